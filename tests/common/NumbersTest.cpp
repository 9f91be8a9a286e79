#include "common/Numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace rudiv {
namespace {

TEST(HexTextTest, FixedWidthLowerCase) {
  EXPECT_EQ(ByteToHex(0xAB), "ab");
  EXPECT_EQ(ByteToHex(0x05), "05");
  EXPECT_EQ(WordToHex(0x0A0B), "0a0b");
  EXPECT_EQ(DWordToHex(1), "00000001");
  EXPECT_EQ(DWordToHex(0xDEADBEEF), "deadbeef");
  EXPECT_EQ(Hex3Text(std::string("\x09\x80\x02", 3)), "098002");
  EXPECT_EQ(HexText(std::string("\x00\xff\x10", 3)), "00ff10");
  EXPECT_EQ(HexText(""), "");
}

TEST(DecimalTextTest, SignedAndUnsigned) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-42), "-42");
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(CardinalToText(0xFFFFFFFFu), "4294967295");
}

struct IntCase {
  const char* text;
  bool ok;
  std::int32_t value;
};

TEST(TextToIntTest, Forms) {
  const IntCase cases[] = {
      {"10", true, 10},
      {"1Ah", true, 26},
      {"0x1A", true, 26},
      {"$1a", true, 26},
      {"x1A", true, 26},
      {"X1a", true, 26},
      {"0X1A", true, 26},
      {"1A", false, 0},
      {"  7", true, 7},
      {"+7", true, 7},
      {"-7", true, -7},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"$80000000", true, INT32_MIN},
      {"$100000000", false, 0},  // nine significant digits
      {"$000000001", true, 1},   // leading zeros do not count
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"h", false, 0},
      {"0x", false, 0},
      {"1AH", false, 0},  // only a lower-case h marks hexadecimal
      {"7 ", false, 0},
      {"- 7", false, 0},
      {"1.5", false, 0},
      {"12a", false, 0},
  };
  for (const auto& c : cases) {
    std::int32_t value = 12345;
    EXPECT_EQ(TextToInt(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(TextToIntTest, EmbeddedNulIsNotTheEnd) {
  std::int32_t value = 0;
  EXPECT_FALSE(TextToInt(std::string("12\0"
                                     "3",
                                     4),
                         value));
}

TEST(TextToByteTest, RangeAndLowBits) {
  const struct {
    const char* text;
    bool ok;
    std::uint8_t value;
  } cases[] = {
      {"0", true, 0},    {"255", true, 255}, {"0xff", true, 255}, {"ffh", true, 255},
      {"256", false, 0}, {"257", false, 1},  {"-1", false, 255},  {"zz", false, 0},
  };
  for (const auto& c : cases) {
    std::uint8_t value = 77;
    EXPECT_EQ(TextToByte(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(TextToWordTest, RangeAndLowBits) {
  const struct {
    const char* text;
    bool ok;
    std::uint16_t value;
  } cases[] = {
      {"65535", true, 65535}, {"0x9000", true, 0x9000}, {"65536", false, 0},
      {"-1", false, 65535},   {"", false, 0},
  };
  for (const auto& c : cases) {
    std::uint16_t value = 77;
    EXPECT_EQ(TextToWord(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(ParseHexTest, AcceptsEitherCaseEvenLengthOnly) {
  const struct {
    const char* text;
    bool ok;
    std::string bytes;
  } cases[] = {
      {"", true, ""},
      {"00ff", true, std::string("\x00\xff", 2)},
      {"A0b1", true, "\xa0\xb1"},
      {"abc", false, ""},
      {"0g", false, ""},
      {"00 ff", false, ""},
      {"0x00", false, ""},
  };
  for (const auto& c : cases) {
    std::string bytes = "old";
    EXPECT_EQ(ParseHex(c.text, bytes), c.ok) << c.text;
    EXPECT_EQ(bytes, c.bytes) << c.text;
  }
}

TEST(ParseHexTest, RoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string back;
  ASSERT_TRUE(ParseHex(HexText(all), back));
  EXPECT_EQ(back, all);
}

}  // namespace
}  // namespace rudiv
