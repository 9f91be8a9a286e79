#include "settings/SecretLibrary.h"

#include "common/SharedLibrary.h"

namespace rudiv {

namespace {

// The soname of the ABI the headers describe.
constexpr const char* kSecretSoname = "libsecret-1.so.0";

bool Load(SecretLibrary& secret) {
  void* handle = OpenSharedLibrary(kSecretSoname);
  if (handle == nullptr) return false;
  // g_error_free comes from GLib, which the library brings along.
  return ResolveSymbol(handle, "secret_password_store_sync", secret.password_store_sync) &&
         ResolveSymbol(handle, "secret_password_lookup_sync", secret.password_lookup_sync) &&
         ResolveSymbol(handle, "secret_password_clear_sync", secret.password_clear_sync) &&
         ResolveSymbol(handle, "secret_password_free", secret.password_free) &&
         ResolveSymbol(handle, "g_error_free", secret.error_free);
}

}  // namespace

const SecretLibrary* Secret() {
  return LoadOnce(&Load);
}

}  // namespace rudiv
