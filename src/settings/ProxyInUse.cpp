#include "settings/ProxyInUse.h"

namespace rudiv {

ProxyInUse ProxyToUse(const TInit& settings) {
  ProxyInUse proxy;
  proxy.host = settings.ProxyServer();
  proxy.port = settings.ProxyPort();
  if (settings.ProxyManual()) {
    proxy.username = settings.ProxyUsername();
    proxy.password = settings.ProxyPassword();
  }
  return proxy;
}

}  // namespace rudiv
