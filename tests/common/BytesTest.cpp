#include "common/Bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace rudiv {
namespace {

TEST(BytesTest, SameAndCompareTreatBytesAsUnsigned) {
  const std::string a("\x01\x80\x03", 3);
  const std::string b("\x01\x7f\x03", 3);
  EXPECT_TRUE(SameBytes(0, a.data(), b.data()));
  EXPECT_TRUE(SameBytes(1, a.data(), b.data()));
  EXPECT_FALSE(SameBytes(2, a.data(), b.data()));
  EXPECT_EQ(CompareBytes(a.data(), b.data(), 1), 0);
  EXPECT_EQ(CompareBytes(a.data(), b.data(), 3), 1);  // 0x80 > 0x7f
  EXPECT_EQ(CompareBytes(b.data(), a.data(), 3), -1);
  EXPECT_EQ(CompareBytes(a.data(), b.data(), 0), 0);
}

TEST(BytesTest, ReverseBytesCopiesAndWorksInPlace) {
  const std::string source = "abcde";
  std::string out(5, '?');
  ReverseBytes(source.data(), out.data(), 5);
  EXPECT_EQ(out, "edcba");

  std::string same = "abcd";
  ReverseBytes(same.data(), same.data(), 4);
  EXPECT_EQ(same, "dcba");

  std::string untouched = "xy";
  ReverseBytes(source.data(), untouched.data(), 0);
  EXPECT_EQ(untouched, "xy");
}

TEST(BytesTest, ByteOrders) {
  const std::string bytes("\x12\x34\x56\xf8", 4);
  EXPECT_EQ(ReadBigEndian32(bytes.data()), 0x123456F8u);
  EXPECT_EQ(ReadLittleEndian32(bytes.data()), 0xF8563412u);
  EXPECT_EQ(ReadBigEndian16(bytes.data() + 2), 0x56F8u);
  EXPECT_EQ(ReadLittleEndian16(bytes.data() + 2), 0xF856u);
  EXPECT_EQ(SwapInt32(0x123456F8u), 0xF8563412u);

  std::string out = "#";
  PutBigEndian16(out, 0x0102);
  PutLittleEndian16(out, 0x0102);
  PutBigEndian32(out, 0xA1B2C3D4u);
  PutLittleEndian32(out, 0xA1B2C3D4u);
  EXPECT_EQ(out, std::string("#\x01\x02\x02\x01\xa1\xb2\xc3\xd4\xd4\xc3\xb2\xa1", 13));
  EXPECT_EQ(ReadBigEndian32(out.data() + 5), 0xA1B2C3D4u);
  EXPECT_EQ(ReadLittleEndian32(out.data() + 9), 0xA1B2C3D4u);
}

}  // namespace
}  // namespace rudiv
