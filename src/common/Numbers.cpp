#include "common/Numbers.h"

#include <utility>

namespace rudiv {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number reader behind TextToInt, after the "h" suffix and the "0x" prefix have become "$".
bool ReadNumber(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  std::string_view digits = text.substr(i);
  if (digits.empty()) return false;

  if (hex) {
    std::uint32_t pattern = 0;
    for (char c : digits) {
      int d = HexDigitValue(c);
      if (d < 0 || pattern > 0x0FFFFFFFu) return false;
      pattern = (pattern << 4) | static_cast<std::uint32_t>(d);
    }
    // The digits are a 32-bit pattern; the sign then negates it as a signed value.
    auto signedValue = static_cast<std::int32_t>(pattern);
    value = negative ? static_cast<std::int32_t>(0u - pattern) : signedValue;
    return true;
  }

  std::uint64_t magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > 2147483648ull) return false;
  }
  if (!negative && magnitude > 2147483647ull) return false;
  value =
      negative ? static_cast<std::int32_t>(0 - magnitude) : static_cast<std::int32_t>(magnitude);
  return true;
}

}  // namespace

std::string ByteToHex(std::uint8_t value) {
  return {kHexDigits[value >> 4], kHexDigits[value & 0x0F]};
}

std::string WordToHex(std::uint16_t value) {
  return ByteToHex(static_cast<std::uint8_t>(value >> 8)) +
         ByteToHex(static_cast<std::uint8_t>(value));
}

std::string DWordToHex(std::uint32_t value) {
  return WordToHex(static_cast<std::uint16_t>(value >> 16)) +
         WordToHex(static_cast<std::uint16_t>(value));
}

std::string Hex3Text(std::string_view bytes3) {
  return HexText(bytes3.substr(0, 3));
}

std::string IntToText(std::int32_t value) {
  return std::to_string(value);
}

std::string CardinalToText(std::uint32_t value) {
  return std::to_string(value);
}

bool TextToInt(std::string_view text, std::int32_t& value) {
  std::string s(text);
  if (!s.empty() && s.back() == 'h') {
    s.pop_back();
    s.insert(s.begin(), '$');
  }
  if (s.size() >= 2 && s[0] == '0' && s[1] == 'x') s.replace(0, 2, "$");
  value = 0;
  if (ReadNumber(s, value)) return true;
  value = 0;
  return false;
}

bool TextToByte(std::string_view text, std::uint8_t& value) {
  std::int32_t number = 0;
  bool ok = TextToInt(text, number);
  value = static_cast<std::uint8_t>(number);
  return ok && number >= 0 && number <= 0xFF;
}

bool TextToWord(std::string_view text, std::uint16_t& value) {
  std::int32_t number = 0;
  bool ok = TextToInt(text, number);
  value = static_cast<std::uint16_t>(number);
  return ok && number >= 0 && number <= 0xFFFF;
}

std::string HexText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char b : bytes) {
    auto v = static_cast<unsigned char>(b);
    out.push_back(kHexDigits[v >> 4]);
    out.push_back(kHexDigits[v & 0x0F]);
  }
  return out;
}

bool ParseHex(std::string_view text, std::string& bytes) {
  bytes.clear();
  if (text.size() % 2 != 0) return false;
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int high = HexDigitValue(text[i]);
    int low = HexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<char>((high << 4) | low));
  }
  bytes = std::move(out);
  return true;
}

}  // namespace rudiv
