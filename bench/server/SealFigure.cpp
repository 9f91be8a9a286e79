// Seal and open of a 2 KiB body against the bare cipher calls and the CRC on the same bytes.
#include <openssl/evp.h>

#include <string>

#include "crypto/Cryptos.h"
#include "support/Figure.h"

namespace {

const std::string kKey = "0123456789ABCDEF";

// The least a sealed frame needs: CRC, trailer, one 3DES-CBC pass each way, CRC again.
void BareSealOpen(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, const std::string& body,
                  std::string& buffer, std::string& out) {
  const unsigned char iv[8] = {};
  const auto* key = reinterpret_cast<const unsigned char*>(kKey.data());
  buffer = body;
  const std::uint16_t crc = rudiv::Crc16(buffer);
  buffer.push_back(static_cast<char>(crc & 0xFF));
  buffer.push_back(static_cast<char>(crc >> 8));
  buffer.push_back(static_cast<char>(0x80));
  buffer.append((8 - buffer.size() % 8) % 8, '\0');
  out.resize(buffer.size() + 8);
  for (int encipher : {1, 0}) {
    int n = 0;
    int tail = 0;
    EVP_CipherInit_ex(ctx, cipher, nullptr, key, iv, encipher);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                     reinterpret_cast<const unsigned char*>(buffer.data()),
                     static_cast<int>(buffer.size()));
    EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    buffer.assign(out.data(), buffer.size());
  }
  if (rudiv::Crc16(std::string_view(buffer).substr(0, body.size())) != crc) std::abort();
}

}  // namespace

int main() {
  std::string body(2048, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "DES-EDE-CBC", nullptr);
  std::string buffer;
  std::string out;
  const rudiv::bench::Medians m = rudiv::bench::Interleaved(
      301,
      [&] {
        std::string frame = body;
        rudiv::SealFrame(frame, kKey);
        if (!rudiv::OpenFrame(frame, kKey)) std::abort();
      },
      [&] { BareSealOpen(ctx, cipher, body, buffer, out); }, 20);
  EVP_CIPHER_free(cipher);
  EVP_CIPHER_CTX_free(ctx);
  rudiv::bench::PrintFigure("seal + open, 2 KiB body", m, 1.10);
}
