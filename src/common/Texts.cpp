#include "common/Texts.h"

#include <algorithm>

#include "common/Cp1251.h"

namespace rudiv {

std::atomic<bool> UiRussian{false};

ShortText PickLang(const ShortText& ru, const ShortText& uk) {
  return UiRussian ? ru : uk;
}

ShortText PickLang(const BilingualText& text) {
  return PickLang(text.ru, text.uk);
}

BilingualText Bilingual(std::string_view ruUtf8, std::string_view ukUtf8) {
  return {Utf8ToCp1251(ruUtf8), Utf8ToCp1251(ukUtf8)};
}

ShortText Lang(std::string_view ruUtf8, std::string_view ukUtf8) {
  return Utf8ToCp1251(UiRussian ? ruUtf8 : ukUtf8);
}

namespace {

// Pairs of cp1251 letters outside the two regular blocks (A..Z / a..z and 0xC0..0xDF /
// 0xE0..0xFF): upper case, lower case.
constexpr unsigned char kCasePairs[][2] = {
    {0x80, 0x90},  // Ђ ђ
    {0x81, 0x83},  // Ѓ ѓ
    {0x8A, 0x9A},  // Љ љ
    {0x8C, 0x9C},  // Њ њ
    {0x8D, 0x9D},  // Ќ ќ
    {0x8E, 0x9E},  // Ћ ћ
    {0x8F, 0x9F},  // Џ џ
    {0xA1, 0xA2},  // Ў ў
    {0xA3, 0xBC},  // Ј ј
    {0xA5, 0xB4},  // Ґ ґ
    {0xA8, 0xB8},  // Ё ё
    {0xAA, 0xBA},  // Є є
    {0xAF, 0xBF},  // Ї ї
    {0xB2, 0xB3},  // І і
    {0xBD, 0xBE},  // Ѕ ѕ
};

unsigned char ToUpper(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || c >= 0xE0) return static_cast<unsigned char>(c - 0x20);
  for (const auto& pair : kCasePairs) {
    if (pair[1] == c) return pair[0];
  }
  return c;
}

unsigned char ToLower(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF)) {
    return static_cast<unsigned char>(c + 0x20);
  }
  for (const auto& pair : kCasePairs) {
    if (pair[0] == c) return pair[1];
  }
  return c;
}

template <typename Map>
std::string MapBytes(std::string_view text, Map map) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(map(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string UpperText(std::string_view text) {
  return MapBytes(text, ToUpper);
}

std::string LowerText(std::string_view text) {
  return MapBytes(text, ToLower);
}

std::string RepeatChar(char c, std::size_t count) {
  return std::string(count, c);
}

std::string WrapText(std::string_view text, std::size_t width) {
  std::string result;
  std::string_view rest = text;
  auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
  while (!rest.empty()) {
    // Find where this line ends: at a line break, or at a blank once the line is full.
    std::size_t end = rest.size();
    bool atBreak = false;
    std::size_t lastBlank = std::string_view::npos;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      char c = rest[i];
      if (isBreak(c)) {
        end = i;
        atBreak = true;
        break;
      }
      if (i < width) {
        if (c == ' ') lastBlank = i;
        continue;
      }
      if (c == ' ') {
        end = i;
        break;
      }
      if (lastBlank != std::string_view::npos) {
        end = lastBlank;
        break;
      }
    }
    if (end == rest.size()) {
      result.append(rest);
      break;
    }
    if (atBreak) {
      while (end < rest.size() && isBreak(rest[end])) ++end;
      result.append(rest.substr(0, end));
    } else {
      result.append(rest.substr(0, end));
      result.append("\r\n");
    }
    rest.remove_prefix(end);
    std::size_t blanks = std::min(rest.find_first_not_of(' '), rest.size());
    rest.remove_prefix(blanks);
  }
  return result;
}

ShortText CutShortText(std::string_view text, std::size_t capacity) {
  return ShortText(text.substr(0, std::min(text.size(), capacity)));
}

}  // namespace rudiv
