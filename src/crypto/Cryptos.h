#pragma once
// CRC-16 and the sealed frame: data, CRC, 0x80 marker, zero fill to 8, two-key triple DES CBC
// under a zero initial vector. The block cipher is OpenSSL's, opened on first use.
#include <cstdint>
#include <string>
#include <string_view>

namespace rudiv {

// CRC-16/KERMIT (reflected 0x1021, initial 0, no final XOR).
std::uint16_t Crc16(std::string_view data);

enum class CipherDirection { Encipher, Decipher };

// Two-key triple DES (K1 = key[0..7], K2 = key[8..15], K3 = K1) in CBC mode, zero initial
// vector, in place. The length must be a multiple of 8 (returns false otherwise, data untouched).
// One block in CBC with a zero vector is the plain block cipher.
bool TripleDesCbc(std::string& data, std::string_view key16, CipherDirection direction);

// Appends CRC (low byte first), 0x80 and zeros to a multiple of 8, then enciphers in place.
// With a key that is not 16 bytes the result is empty rather than the data in the clear.
void SealFrame(std::string& data, std::string_view key16);

// Deciphers in place and checks marker and CRC; true leaves the data alone in place. After a
// failure the string holds deciphered bytes and must not be used.
bool OpenFrame(std::string& data, std::string_view key16);

}  // namespace rudiv
