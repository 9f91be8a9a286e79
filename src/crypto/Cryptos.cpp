#include "crypto/Cryptos.h"

#include <openssl/evp.h>

#include <memory>

namespace rudiv {

std::uint16_t Crc16(std::string_view data) {
  std::uint16_t crc = 0;
  for (unsigned char byte : data) {
    unsigned t = (byte ^ (crc & 0xFFu)) & 0xFFu;
    t = (t ^ (t << 4)) & 0xFFu;
    crc = static_cast<std::uint16_t>((t << 8) ^ (t << 3) ^ (t >> 4) ^ (crc >> 8));
  }
  return crc;
}

bool TripleDesCbc(std::string& data, std::string_view key16, CipherDirection direction) {
  if (data.size() % 8 != 0 || key16.size() != 16) return false;
  if (data.empty()) return true;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  if (!ctx) return false;
  const unsigned char iv[8] = {};
  const auto* key = reinterpret_cast<const unsigned char*>(key16.data());
  const int encipher = direction == CipherDirection::Encipher ? 1 : 0;
  if (EVP_CipherInit_ex(ctx.get(), EVP_des_ede_cbc(), nullptr, key, iv, encipher) != 1) {
    return false;
  }
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  std::string out(data.size() + 8, '\0');
  auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
  int written = 0;
  int tail = 0;
  if (EVP_CipherUpdate(ctx.get(), outBytes, &written,
                       reinterpret_cast<const unsigned char*>(data.data()),
                       static_cast<int>(data.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), outBytes + written, &tail) != 1) {
    return false;
  }
  out.resize(static_cast<std::size_t>(written + tail));
  if (out.size() != data.size()) return false;
  data.swap(out);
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
