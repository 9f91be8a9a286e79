#pragma once
// Byte comparison and byte order. The card sends numbers most significant byte first, packets
// least significant byte first. Pointers name fixed-size fields inside records and buffers.
#include <cstddef>
#include <cstdint>
#include <string>

namespace rudiv {

// True when the first count bytes are equal; true for count 0.
bool SameBytes(std::size_t count, const void* a, const void* b);
// 1 when a is greater at the first differing byte (bytes unsigned), -1 when smaller, 0 when the
// first count bytes are equal.
int CompareBytes(const void* a, const void* b, std::size_t count);
// destination[i] = source[count - 1 - i]; also right when the two overlap.
void ReverseBytes(const void* source, void* destination, std::size_t count);
std::uint32_t SwapInt32(std::uint32_t value);

std::uint16_t ReadBigEndian16(const void* bytes2);
std::uint32_t ReadBigEndian32(const void* bytes4);
std::uint16_t ReadLittleEndian16(const void* bytes2);
std::uint32_t ReadLittleEndian32(const void* bytes4);

// Append the value's bytes to out.
void PutBigEndian16(std::string& out, std::uint16_t value);
void PutBigEndian32(std::string& out, std::uint32_t value);
void PutLittleEndian16(std::string& out, std::uint16_t value);
void PutLittleEndian32(std::string& out, std::uint32_t value);

}  // namespace rudiv
