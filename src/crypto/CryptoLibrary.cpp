#include "crypto/CryptoLibrary.h"

#include "common/SharedLibrary.h"

namespace rudiv {

namespace {

// The soname of the ABI the headers describe.
constexpr const char* kCryptoSoname = "libcrypto.so.3";

bool Load(CryptoLibrary& crypto) {
  void* handle = OpenSharedLibrary(kCryptoSoname);
  if (handle == nullptr) return false;
  const bool all =
      ResolveSymbol(handle, "EVP_CIPHER_fetch", crypto.cipher_fetch) &&
      ResolveSymbol(handle, "EVP_des_ede_cbc", crypto.des_ede_cbc) &&
      ResolveSymbol(handle, "EVP_CIPHER_CTX_new", crypto.context_new) &&
      ResolveSymbol(handle, "EVP_CIPHER_CTX_free", crypto.context_free) &&
      ResolveSymbol(handle, "EVP_CIPHER_CTX_set_padding", crypto.context_set_padding) &&
      ResolveSymbol(handle, "EVP_CipherInit_ex", crypto.cipher_init) &&
      ResolveSymbol(handle, "EVP_CipherUpdate", crypto.cipher_update) &&
      ResolveSymbol(handle, "EVP_CipherFinal_ex", crypto.cipher_final);
  if (!all) return false;
  // Fetched once, not at every call: an implicit lookup through the provider tables costs more
  // than enciphering a whole packet.
  const EVP_CIPHER* fetched = crypto.cipher_fetch(nullptr, "DES-EDE-CBC", nullptr);
  crypto.cipher = fetched != nullptr ? fetched : crypto.des_ede_cbc();
  return crypto.cipher != nullptr;
}

}  // namespace

const CryptoLibrary* Crypto() {
  return LoadOnce(&Load);
}

}  // namespace rudiv
