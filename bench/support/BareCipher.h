#pragma once
// The least a sealed frame costs: one raw OpenSSL 3DES-CBC pass over the padded bytes, for the
// baselines of the figures that seal or open frames.
#include <openssl/evp.h>

#include <string>

namespace rudiv::bench {

struct BareCipher {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "DES-EDE-CBC", nullptr);
  std::string key;

  explicit BareCipher(std::string key16) : key(std::move(key16)) {}
  ~BareCipher() {
    EVP_CIPHER_free(cipher);
    EVP_CIPHER_CTX_free(ctx);
  }
  BareCipher(const BareCipher&) = delete;
  BareCipher& operator=(const BareCipher&) = delete;

  // in is a whole number of blocks; out gets the result.
  void Pass(const std::string& in, std::string& out, bool encipher) {
    const unsigned char iv[8] = {};
    out.resize(in.size() + 8);
    int n = 0;
    int tail = 0;
    EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv,
                      encipher ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                     reinterpret_cast<const unsigned char*>(in.data()),
                     static_cast<int>(in.size()));
    EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    out.resize(in.size());
  }
};

}  // namespace rudiv::bench
