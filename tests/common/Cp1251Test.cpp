#include "common/Cp1251.h"

#include <gtest/gtest.h>

#include <string>

namespace rudiv {
namespace {

TEST(Cp1251Test, KnownBytes) {
  const struct {
    const char* utf8;
    std::string cp1251;
  } cases[] = {
      {"", ""},
      {"abc 123", "abc 123"},
      {"грн", "\xE3\xF0\xED"},
      {"ЁёЇїІіЄєҐґ", "\xA8\xB8\xAF\xBF\xB2\xB3\xAA\xBA\xA5\xB4"},
      {"№ €", "\xB9 \x88"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.utf8;
    EXPECT_EQ(Cp1251ToUtf8(c.cp1251), c.utf8) << c.utf8;
  }
}

TEST(Cp1251Test, EveryAssignedByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    if (b == 0x98) continue;  // unassigned in cp1251
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = Cp1251ToUtf8(byte);
    if (b != '?') {
      EXPECT_NE(utf8, "?") << "byte " << b;
    }
    EXPECT_EQ(Utf8ToCp1251(utf8), byte) << "byte " << b;
  }
}

TEST(Cp1251Test, SubstitutesWhatCannotBeConverted) {
  const struct {
    std::string utf8;
    std::string cp1251;
  } cases[] = {
      {"a中b", "a?b"},  // no cp1251 byte: one '?' per character
      {"a😀b", "a?b"},   // four-byte sequence
      {"a\xFF"
       "b",
       "a?b"},                                           // stray byte
      {"a\xD0", "a?"},                                   // sequence cut at the end
      {"\xD0\xD0\x90", "?\xC0"},                         // lead byte without its continuation
      {std::string("a\0b", 3), std::string("a\0b", 3)},  // NUL is a character like any other
      // Forms that decode to a character but are no UTF-8: never taken for that character.
      {"\xE0\x90\x90", "?"},      // U+0410 (А) in three bytes
      {"\xC0\xAF", "??"},         // '/' in two bytes: a lead that never starts a character
      {"\xED\xA0\x80", "?"},      // a surrogate
      {"\xF4\x90\x80\x80", "?"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251);
  }
  EXPECT_EQ(Cp1251ToUtf8("a\x98z"), "a?z");
}

TEST(Cp1251Test, LongTextsConvertWhole) {
  std::string utf8;
  for (int i = 0; i < 1000; ++i) utf8 += "Привіт, ";
  const std::string cp = Utf8ToCp1251(utf8);
  EXPECT_EQ(cp.size(), 8000u);
  EXPECT_EQ(Cp1251ToUtf8(cp), utf8);
}

}  // namespace
}  // namespace rudiv
