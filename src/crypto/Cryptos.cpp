#include "crypto/Cryptos.h"

#include <array>
#include <memory>

#include "crypto/CryptoLibrary.h"

namespace rudiv {

namespace {

// The byte-at-a-time table of the reflected polynomial 0x8408 (0x1021 reversed).
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0x8408u : crc >> 1;
    table[byte] = static_cast<std::uint16_t>(crc);
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

std::uint16_t Crc16(std::string_view data) {
  std::uint16_t crc = 0;
  for (unsigned char byte : data) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ byte) & 0xFFu]);
  }
  return crc;
}

bool TripleDesCbc(std::string& data, std::string_view key16, CipherDirection direction) {
  if (data.size() % 8 != 0 || key16.size() != 16) return false;
  if (data.empty()) return true;
  const CryptoLibrary* crypto = Crypto();
  if (crypto == nullptr) return false;
  // One context per thread, set up again for every call.
  thread_local std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(crypto->context_new(),
                                                                              crypto->context_free);
  if (!ctx) return false;
  const unsigned char iv[8] = {};
  const auto* key = reinterpret_cast<const unsigned char*>(key16.data());
  const int encipher = direction == CipherDirection::Encipher ? 1 : 0;
  if (crypto->cipher_init(ctx.get(), crypto->cipher, nullptr, key, iv, encipher) != 1) {
    return false;
  }
  crypto->context_set_padding(ctx.get(), 0);
  // In place: the cipher reads each block before it writes it. On a failure the data is
  // cleared, never left half enciphered.
  auto* bytes = reinterpret_cast<unsigned char*>(data.data());
  int written = 0;
  int tail = 0;
  if (crypto->cipher_update(ctx.get(), bytes, &written, bytes, static_cast<int>(data.size())) !=
          1 ||
      crypto->cipher_final(ctx.get(), bytes + written, &tail) != 1 ||
      static_cast<std::size_t>(written + tail) != data.size()) {
    data.clear();
    return false;
  }
  return true;
}

void SealFrame(std::string& data, std::string_view key16) {
  const std::uint16_t crc = Crc16(data);
  data.push_back(static_cast<char>(crc & 0xFF));
  data.push_back(static_cast<char>(crc >> 8));
  data.push_back(static_cast<char>(0x80));
  data.append((8 - data.size() % 8) % 8, '\0');
  // Never let the frame go out in the clear: a cipher failure leaves nothing to send.
  if (!TripleDesCbc(data, key16, CipherDirection::Encipher)) data.clear();
}

bool OpenFrame(std::string& data, std::string_view key16) {
  if (data.size() < 8 || data.size() % 8 != 0) return false;
  if (!TripleDesCbc(data, key16, CipherDirection::Decipher)) return false;
  for (int i = 0; i < 7 && !data.empty() && data.back() == '\0'; ++i) data.pop_back();
  if (data.empty() || static_cast<unsigned char>(data.back()) != 0x80) return false;
  if (data.size() < 4) return false;
  const std::size_t n = data.size();
  const std::uint16_t stored = static_cast<std::uint16_t>(
      static_cast<unsigned char>(data[n - 3]) | (static_cast<unsigned char>(data[n - 2]) << 8));
  data.resize(n - 3);
  return Crc16(data) == stored;
}

}  // namespace rudiv
