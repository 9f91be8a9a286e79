#pragma once
// The proxy the system is set to use. On this platform the system setting is the http_proxy
// environment value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/ShortText.h"
#include "settings/Environment.h"

namespace rudiv {

struct ProxyAddress {
  ShortText host;
  std::int32_t port = 0;
};

// Reads a proxy text such as "http://proxy.local:3128": lower-cased, the scheme prefix
// removed, host before the first ":" and the port after it. No ":" or a port that is no
// number gives no proxy (empty host, port 0).
ProxyAddress ParseSystemProxyText(std::string_view text);

// The system's proxy text, or nothing when none is set.
std::optional<std::string> SystemProxyText(
    const EnvironmentLookup& environment = ProcessEnvironment);

}  // namespace rudiv
