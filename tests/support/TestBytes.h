#pragma once
// Byte strings written as spaced hexadecimal in test tables.
#include <string>
#include <string_view>

#include "common/Numbers.h"

namespace rudiv::testing {

// "00 A4 04 00" -> the four bytes. An unreadable text is a fault of the test itself.
inline std::string Bytes(std::string_view spacedHex) {
  std::string digits;
  for (char c : spacedHex) {
    if (c != ' ') digits.push_back(c);
  }
  std::string bytes;
  if (!ParseHex(digits, bytes)) std::abort();
  return bytes;
}

}  // namespace rudiv::testing
