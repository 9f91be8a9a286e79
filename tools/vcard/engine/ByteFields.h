#pragma once
// Fields of card messages by byte position. Positions count from 1, as the layouts of
// CardCrypto.h do; numbers are most significant byte first.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Bytes.h"

namespace rudiv::vcard {

// Bytes from..to of s, both included.
inline std::string Bytes(const std::string& s, std::size_t from, std::size_t to) {
  return s.substr(from - 1, to - from + 1);
}
inline std::uint16_t Be16(const std::string& s, std::size_t from) {
  return ReadBigEndian16(s.data() + from - 1);
}
inline std::uint32_t Be32(const std::string& s, std::size_t from) {
  return ReadBigEndian32(s.data() + from - 1);
}
inline std::string Word(std::uint16_t v) {
  std::string out;
  PutBigEndian16(out, v);
  return out;
}
inline std::string DWord(std::uint32_t v) {
  std::string out;
  PutBigEndian32(out, v);
  return out;
}

}  // namespace rudiv::vcard
