#include "common/Cp1251.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace rudiv {
namespace {

// The code points of the bytes 0x80-0xBF (0: unassigned); 0xC0-0xFF are U+0410-U+044F in
// order and 0x00-0x7F are ASCII. A table, not iconv: every screen and packet text goes through
// here, and iconv costs more per call than the texts are long.
constexpr std::array<char32_t, 64> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

constexpr char32_t kCyrillicA = 0x0410;

// The byte of a code point, or -1 when cp1251 has none.
int ByteOf(char32_t code) {
  if (code < 0x80) return static_cast<int>(code);
  if (code >= kCyrillicA && code < kCyrillicA + 64)
    return static_cast<int>(0xC0 + code - kCyrillicA);
  for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
    if (kUpperHalf[i] == code) return static_cast<int>(0x80 + i);
  }
  return -1;
}

// Length of the UTF-8 sequence at the start of rest when it is well formed, else 1, so that a
// character that cp1251 lacks becomes one '?' and a stray byte becomes one '?' too.
std::size_t Utf8SequenceLength(std::string_view rest) {
  auto lead = static_cast<unsigned char>(rest[0]);
  std::size_t n = lead < 0x80                    ? 1
                  : lead >= 0xC2 && lead <= 0xDF ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 1;
  if (n > rest.size()) return 1;
  for (std::size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

// The code point of a sequence of n bytes as Utf8SequenceLength measured it; false for an
// overlong form, a surrogate or a value above U+10FFFF.
bool Decode(std::string_view sequence, std::size_t n, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
  switch (n) {
    case 1:
      code = byte(0);
      return code < 0x80;
    case 2:
      code = (char32_t{byte(0) & 0x1Fu} << 6) | (byte(1) & 0x3Fu);
      return true;  // leads 0xC0 and 0xC1, the overlong ones, never measure 2
    case 3:
      code =
          (char32_t{byte(0) & 0x0Fu} << 12) | (char32_t{byte(1) & 0x3Fu} << 6) | (byte(2) & 0x3Fu);
      return code >= 0x800 && (code < 0xD800 || code > 0xDFFF);
    case 4:
      code = (char32_t{byte(0) & 0x07u} << 18) | (char32_t{byte(1) & 0x3Fu} << 12) |
             (char32_t{byte(2) & 0x3Fu} << 6) | (byte(3) & 0x3Fu);
      return code >= 0x10000 && code <= 0x10FFFF;
    default:
      return false;
  }
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const std::size_t n = Utf8SequenceLength(utf8);
    char32_t code = 0;
    const int byte = Decode(utf8, n, code) ? ByteOf(code) : -1;
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    utf8.remove_prefix(n);
  }
  return out;
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size() * 2);
  for (char c : cp1251) {
    const auto byte = static_cast<unsigned char>(c);
    const char32_t code = byte < 0x80    ? byte
                          : byte >= 0xC0 ? kCyrillicA + (byte - 0xC0)
                                         : kUpperHalf[byte - 0x80];
    if (code == 0 && byte != 0) {
      out.push_back('?');
    } else {
      AppendUtf8(out, code);
    }
  }
  return out;
}

}  // namespace rudiv
