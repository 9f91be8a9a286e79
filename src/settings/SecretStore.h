#pragma once
// A place for secrets outside the settings file: the desktop's secret service. The settings
// store asks it first and keeps a secret in the file only when there is none.
#include <memory>
#include <string>
#include <string_view>

#include "settings/Environment.h"

namespace rudiv {

enum class SecretResult {
  Done,         // stored, found or removed
  NotFound,     // the service runs but holds no such secret
  Unavailable,  // no service, or it refused: the caller falls back to the file
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Secrets are found by a name of the caller's (one per settings file).
  virtual SecretResult Store(std::string_view name, std::string_view secret) = 0;
  virtual SecretResult Lookup(std::string_view name, std::string& secret) = 0;
  virtual SecretResult Remove(std::string_view name) = 0;
};

// The desktop's secret service over the session bus; nothing when no session bus is there to
// ask (so that no bus is started on the program's behalf).
std::unique_ptr<SecretStore> MakeSecretServiceStore(
    const EnvironmentLookup& environment = ProcessEnvironment);

}  // namespace rudiv
