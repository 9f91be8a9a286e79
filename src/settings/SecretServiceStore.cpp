// SecretStore over libsecret. The secret travels as UTF-8 text, as the service expects; the
// settings hold it in cp1251.
#include <sys/stat.h>

#include "common/Cp1251.h"
#include "common/Wipe.h"
#include "settings/SecretLibrary.h"
#include "settings/SecretStore.h"

namespace rudiv {

namespace {

const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "org.rudiv.Terminal.Secret",
      SECRET_SCHEMA_NONE,
      {{"settings", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

// Frees a GError and says whether there was one.
bool Failed(const SecretLibrary& library, GError* error) {
  if (error == nullptr) return false;
  library.error_free(error);
  return true;
}

// The library is opened by the first secret asked for, not when the store is made.
class SecretServiceStore final : public SecretStore {
 public:
  SecretResult Store(std::string_view name, std::string_view secret) override {
    const SecretLibrary* library = Secret();
    if (library == nullptr) return SecretResult::Unavailable;
    std::string text = Cp1251ToUtf8(secret);
    const std::string key(name);
    GError* error = nullptr;
    const gboolean stored = library->password_store_sync(
        Schema(), SECRET_COLLECTION_DEFAULT, "RUDIV proxy password", text.c_str(), nullptr, &error,
        "settings", key.c_str(), nullptr);
    WipeText(text);
    return Failed(*library, error) || !stored ? SecretResult::Unavailable : SecretResult::Done;
  }

  SecretResult Lookup(std::string_view name, std::string& secret) override {
    const SecretLibrary* library = Secret();
    if (library == nullptr) return SecretResult::Unavailable;
    const std::string key(name);
    GError* error = nullptr;
    gchar* found =
        library->password_lookup_sync(Schema(), nullptr, &error, "settings", key.c_str(), nullptr);
    if (Failed(*library, error)) return SecretResult::Unavailable;
    if (found == nullptr) return SecretResult::NotFound;
    secret = Utf8ToCp1251(found);
    library->password_free(found);  // wipes the memory before it goes
    return SecretResult::Done;
  }

  SecretResult Remove(std::string_view name) override {
    const SecretLibrary* library = Secret();
    if (library == nullptr) return SecretResult::Unavailable;
    const std::string key(name);
    GError* error = nullptr;
    const gboolean removed =
        library->password_clear_sync(Schema(), nullptr, &error, "settings", key.c_str(), nullptr);
    if (Failed(*library, error)) return SecretResult::Unavailable;
    return removed ? SecretResult::Done : SecretResult::NotFound;
  }
};

// A session bus named in the environment, or the one at the user's runtime folder.
bool SessionBusThere(const EnvironmentLookup& environment) {
  const std::optional<std::string> address = environment("DBUS_SESSION_BUS_ADDRESS");
  if (address && !address->empty()) return true;
  const std::optional<std::string> runtime = environment("XDG_RUNTIME_DIR");
  if (!runtime || runtime->empty()) return false;
  struct stat info {};
  return ::stat((*runtime + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

std::unique_ptr<SecretStore> MakeSecretServiceStore(const EnvironmentLookup& environment) {
  if (!SessionBusThere(environment)) return nullptr;
  return std::make_unique<SecretServiceStore>();
}

}  // namespace rudiv
