#pragma once
// The only code-page conversion of the program: UTF-8 <-> Windows cp1251.
#include <string>
#include <string_view>

namespace rudiv {

// Each character that cp1251 has no byte for, and each malformed UTF-8 sequence, becomes '?'.
std::string Utf8ToCp1251(std::string_view utf8);

// The one unassigned cp1251 byte (0x98) becomes '?'.
std::string Cp1251ToUtf8(std::string_view cp1251);

}  // namespace rudiv
