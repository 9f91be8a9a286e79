#pragma once
// The proxy the connection goes through, as the settings decide it.
#include <cstdint>

#include "common/ShortText.h"
#include "settings/SettingsStore.h"

namespace rudiv {

struct ProxyInUse {
  ShortText host;  // empty: direct
  std::int32_t port = 0;
  ShortText username;  // empty: no proxy authentication
  ShortText password;
};

// The manual proxy with the stored credentials, or the system's proxy without them: the user
// typed the credentials in for their own proxy, and whoever can set http_proxy must not
// collect them.
ProxyInUse ProxyToUse(const TInit& settings);

}  // namespace rudiv
