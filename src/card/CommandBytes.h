#pragma once
// Small helpers to write card commands and take answers apart the way the card's layouts are
// told: commands as hexadecimal text, byte positions counted from 1.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/ShortText.h"

namespace rudiv::cardbytes {

// "00 A4 00 00 02 3F 00 00" as bytes; blanks are ignored.
ShortText Hex(std::string_view text);

// Bytes first..last of data, counted from 1 and inclusive. The caller has checked the length.
ShortText Bytes(std::string_view data, std::size_t first, std::size_t last);

// Byte n of data, counted from 1.
inline std::uint8_t Byte(std::string_view data, std::size_t n) {
  return static_cast<std::uint8_t>(data[n - 1]);
}

inline char Char(std::uint8_t value) {
  return static_cast<char>(value);
}

// Bytes first..first+3 as a big-endian number, and first..first+1.
std::uint32_t Value32(std::string_view data, std::size_t first);
std::uint16_t Value16(std::string_view data, std::size_t first);

// The path of an older card's instrument directory (0xDF01, 0xDF02), most significant byte
// first as the card wants it.
inline ShortText DirPath(std::uint16_t dirId) {
  return ShortText{Char(static_cast<std::uint8_t>(dirId >> 8)),
                   Char(static_cast<std::uint8_t>(dirId))};
}

// Operation results of the refusals that every init command maps (blocked, not active,
// expired), and the purchase init's extra ones (limits, funds); 0 for other status words.
std::uint16_t InitRefusal(std::uint16_t statusWord);
std::uint16_t InitPurchaseRefusal(std::uint16_t statusWord);

}  // namespace rudiv::cardbytes
