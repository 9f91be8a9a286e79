#include "common/Texts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <cwctype>
#include <string>

#include "common/Cp1251.h"

namespace rudiv {
namespace {

class LanguageTest : public ::testing::Test {
 protected:
  void TearDown() override { UiRussian = false; }
};

TEST_F(LanguageTest, PicksByFlag) {
  const BilingualText pair = Bilingual("Отмена", "Відміна");
  EXPECT_EQ(pair.ru, Utf8ToCp1251("Отмена"));
  EXPECT_EQ(pair.uk, Utf8ToCp1251("Відміна"));

  EXPECT_FALSE(UiRussian);  // Ukrainian until the settings say otherwise
  EXPECT_EQ(PickLang(pair), pair.uk);
  EXPECT_EQ(Lang("Отмена", "Відміна"), pair.uk);
  UiRussian = true;
  EXPECT_EQ(PickLang(pair.ru, pair.uk), pair.ru);
  EXPECT_EQ(Lang("Отмена", "Відміна"), pair.ru);
}

TEST_F(LanguageTest, PickIntoOneOfTheArguments) {
  ShortText ru = "ru";
  ShortText uk = "uk";
  UiRussian = true;
  uk = PickLang(ru, uk);
  EXPECT_EQ(uk, "ru");
}

TEST(CaseTest, RussianAndUkrainianLetters) {
  const struct {
    const char* lower;
    const char* upper;
  } cases[] = {
      {"abc xyz 09!", "ABC XYZ 09!"},
      {"абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
      {"ґєії", "ҐЄІЇ"},
      {"c:/receipts/2008-03-15_14-05-09.it$", "C:/RECEIPTS/2008-03-15_14-05-09.IT$"},
  };
  for (const auto& c : cases) {
    const std::string lower = Utf8ToCp1251(c.lower);
    const std::string upper = Utf8ToCp1251(c.upper);
    EXPECT_EQ(UpperText(lower), upper) << c.lower;
    EXPECT_EQ(LowerText(upper), lower) << c.upper;
  }
}

// Every cp1251 byte against the C library's Unicode case mapping: a letter maps to its partner
// when cp1251 has it, anything else stays.
TEST(CaseTest, AgreesWithUnicodeForEveryByte) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) GTEST_SKIP() << "no C.UTF-8 locale";
  locale_t previous = uselocale(utf8);
  auto mapped = [](const std::string& byte, bool upper) {
    std::string utf = Cp1251ToUtf8(byte);
    wchar_t wc = 0;
    std::mbstate_t state{};
    if (std::mbrtowc(&wc, utf.data(), utf.size(), &state) != utf.size()) return byte;
    wint_t other =
        upper ? std::towupper(static_cast<wint_t>(wc)) : std::towlower(static_cast<wint_t>(wc));
    char buffer[MB_LEN_MAX];
    state = {};
    std::size_t n = std::wcrtomb(buffer, static_cast<wchar_t>(other), &state);
    std::string back = Utf8ToCp1251(std::string(buffer, n));
    return back == "?" ? byte : back;
  };
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(UpperText(byte), mapped(byte, true)) << "byte " << b;
    EXPECT_EQ(LowerText(byte), mapped(byte, false)) << "byte " << b;
  }
  uselocale(previous);
  freelocale(utf8);
}

TEST(RepeatCharTest, Counts) {
  EXPECT_EQ(RepeatChar('-', 0), "");
  EXPECT_EQ(RepeatChar('-', 3), "---");
  EXPECT_EQ(RepeatChar('=', 255).size(), 255u);
}

TEST(CutShortTextTest, CutsAtCapacity) {
  EXPECT_EQ(CutShortText("abcdef", 3), "abc");
  EXPECT_EQ(CutShortText("ab", 3), "ab");
  EXPECT_EQ(CutShortText(std::string(300, 'x')).size(), kShortTextCapacity);
  EXPECT_EQ(CutShortText("abc", 0), "");
}

TEST(WrapTextTest, Table) {
  const struct {
    const char* text;
    std::size_t width;
    const char* wrapped;
  } cases[] = {
      {"abc def ghi", 7, "abc def\r\nghi"},
      {"abc def ghi", 11, "abc def ghi"},
      {"abc def ghi", 6, "abc\r\ndef\r\nghi"},
      {"abcdefghij", 4, "abcdefghij"},                    // a long word stays whole
      {"ab abcdefghij cd", 4, "ab\r\nabcdefghij\r\ncd"},  // and gets a line of its own
      {"abc\r\n  def", 20, "abc\r\ndef"},                 // blanks after a break go
      {"abc\r\n\r\ndef", 20, "abc\r\n\r\ndef"},           // blank lines stay
      {"abc\ndef", 20, "abc\ndef"},                       // breaks are kept as they stand
      {"ab  cd", 3, "ab \r\ncd"},                         // a blank within the width stays
      {"abc   ", 3, "abc\r\n"},
      {"", 5, ""},
      {"   abc", 10, "   abc"},  // leading blanks of the first line stay
      {"a b", 0, "a\r\nb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WrapText(c.text, c.width), c.wrapped) << '"' << c.text << "\" at " << c.width;
  }
}

TEST(WrapTextTest, LongTextKeepsEveryWordAndWidth) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "word" + std::to_string(i) + " ";
  const std::string wrapped = WrapText(text, 32);
  EXPECT_GT(wrapped.size(), 255u);  // not cut to a ShortText
  std::size_t start = 0;
  std::string joined;
  while (start < wrapped.size()) {
    std::size_t end = wrapped.find("\r\n", start);
    if (end == std::string::npos) end = wrapped.size();
    EXPECT_LE(end - start, 32u);
    joined += wrapped.substr(start, end - start) + " ";
    start = end + 2;
  }
  std::string squeezed;
  for (char c : joined) {
    if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
  }
  EXPECT_EQ(squeezed, text);
}

}  // namespace
}  // namespace rudiv
