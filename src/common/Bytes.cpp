#include "common/Bytes.h"

#include <cstring>
#include <vector>

namespace rudiv {
namespace {

const unsigned char* AsBytes(const void* p) {
  return static_cast<const unsigned char*>(p);
}

}  // namespace

bool SameBytes(std::size_t count, const void* a, const void* b) {
  return count == 0 || std::memcmp(a, b, count) == 0;
}

int CompareBytes(const void* a, const void* b, std::size_t count) {
  if (count == 0) return 0;
  int c = std::memcmp(a, b, count);  // compares as unsigned char
  return c > 0 ? 1 : c < 0 ? -1 : 0;
}

void ReverseBytes(const void* source, void* destination, std::size_t count) {
  if (count == 0) return;
  std::vector<unsigned char> copy(AsBytes(source), AsBytes(source) + count);
  auto* out = static_cast<unsigned char*>(destination);
  for (std::size_t i = 0; i < count; ++i) out[i] = copy[count - 1 - i];
}

std::uint32_t SwapInt32(std::uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
         (value << 24);
}

std::uint16_t ReadBigEndian16(const void* bytes2) {
  const unsigned char* p = AsBytes(bytes2);
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t ReadBigEndian32(const void* bytes4) {
  const unsigned char* p = AsBytes(bytes4);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

std::uint16_t ReadLittleEndian16(const void* bytes2) {
  const unsigned char* p = AsBytes(bytes2);
  return static_cast<std::uint16_t>((p[1] << 8) | p[0]);
}

std::uint32_t ReadLittleEndian32(const void* bytes4) {
  const unsigned char* p = AsBytes(bytes4);
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
         std::uint32_t{p[0]};
}

void PutBigEndian16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value));
}

void PutBigEndian32(std::string& out, std::uint32_t value) {
  PutBigEndian16(out, static_cast<std::uint16_t>(value >> 16));
  PutBigEndian16(out, static_cast<std::uint16_t>(value));
}

void PutLittleEndian16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value));
  out.push_back(static_cast<char>(value >> 8));
}

void PutLittleEndian32(std::string& out, std::uint32_t value) {
  PutLittleEndian16(out, static_cast<std::uint16_t>(value));
  PutLittleEndian16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace rudiv
