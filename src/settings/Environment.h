#pragma once
// Environment values that the platform uses for what the program would ask the system for:
// the user's folders and the proxy. Passed in so that tests can supply their own.
#include <functional>
#include <optional>
#include <string>

namespace rudiv {

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
std::optional<std::string> ProcessEnvironment(const char* name);

}  // namespace rudiv
