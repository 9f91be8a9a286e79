#include "settings/Environment.h"

#include <cstdlib>

namespace rudiv {

std::optional<std::string> ProcessEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace rudiv
