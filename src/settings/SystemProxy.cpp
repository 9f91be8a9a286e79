#include "settings/SystemProxy.h"

#include "common/Numbers.h"
#include "common/Texts.h"

namespace rudiv {

ProxyAddress ParseSystemProxyText(std::string_view text) {
  ProxyAddress proxy;
  std::string lower = LowerText(std::string(text));
  constexpr std::string_view kScheme = "http://";
  if (lower.compare(0, kScheme.size(), kScheme) == 0) lower.erase(0, kScheme.size());
  // The environment form usually ends in "/" (http://host:3128/); the path is no part of the
  // port.
  if (!lower.empty() && lower.back() == '/') lower.pop_back();
  const std::size_t colon = lower.find(':');
  if (colon == std::string::npos) return proxy;
  std::int32_t port = 0;
  if (!TextToInt(std::string_view(lower).substr(colon + 1), port)) return proxy;
  proxy.host = CutShortText(lower.substr(0, colon), kShortTextCapacity);
  proxy.port = port;
  return proxy;
}

std::optional<std::string> SystemProxyText(const EnvironmentLookup& environment) {
  std::optional<std::string> value = environment("http_proxy");
  if (value && value->empty()) value.reset();
  return value;
}

}  // namespace rudiv
