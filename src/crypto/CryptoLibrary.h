#pragma once
// OpenSSL's libcrypto, opened when the first frame is sealed or opened rather than when the
// program starts: its relocations alone cost the window's start a tenth of a bare window's.
// Only the types of <openssl/evp.h> are used at build time.
#include <openssl/evp.h>

namespace rudiv {

struct CryptoLibrary {
  EVP_CIPHER* (*cipher_fetch)(OSSL_LIB_CTX* context, const char* algorithm, const char* properties);
  const EVP_CIPHER* (*des_ede_cbc)();
  EVP_CIPHER_CTX* (*context_new)();
  void (*context_free)(EVP_CIPHER_CTX* context);
  int (*context_set_padding)(EVP_CIPHER_CTX* context, int padding);
  int (*cipher_init)(EVP_CIPHER_CTX* context, const EVP_CIPHER* cipher, ENGINE* engine,
                     const unsigned char* key, const unsigned char* iv, int encipher);
  int (*cipher_update)(EVP_CIPHER_CTX* context, unsigned char* out, int* written,
                       const unsigned char* in, int size);
  int (*cipher_final)(EVP_CIPHER_CTX* context, unsigned char* out, int* written);
  const EVP_CIPHER* cipher;  // two-key triple DES in CBC mode, fetched once
};

// The loaded library with the cipher fetched, or nullptr when it cannot be had (then nothing
// can be enciphered). Loaded once; safe to call from any thread.
const CryptoLibrary* Crypto();

}  // namespace rudiv
