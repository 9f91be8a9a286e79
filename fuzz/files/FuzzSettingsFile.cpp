// Settings and server list files as a user or another program may leave them: any bytes. Every
// key the store reads is read; what the file parser writes back must parse again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/IniFile.h"
#include "settings/PasswordProtection.h"
#include "settings/ServerList.h"
#include "settings/SystemProxy.h"

namespace {

constexpr std::string_view kTextKeys[][2] = {{"Reader", "Name"},  {"Receipt", "Path"},
                                             {"Proxy", "Server"}, {"Proxy", "Username"},
                                             {"User", "Info"},    {"Proxy", "Password"}};
constexpr std::string_view kNumberKeys[][2] = {{"Language", "Russian"},  {"Proxy", "Port"},
                                               {"Interface", "ExtMenu"}, {"Window", "MainLeft"},
                                               {"Window", "MainTop"},    {"Window", "MainShort"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  rudiv::IniFile ini;
  if (ini.LoadText(input)) {
    for (const auto& key : kTextKeys) {
      if (ini.ReadText(key[0], key[1]).size() > 255) std::abort();
    }
    for (const auto& key : kNumberKeys) {
      ini.ReadInteger(key[0], key[1], 65535);
      ini.ReadBool(key[0], key[1], true);
    }
    const std::string key = rudiv::BuildPasswordKey(std::string(16, 'k'), "user", "/opt/p");
    rudiv::UnprotectPassword(ini.Value("Proxy", "Password").value_or(""), key);
    const std::vector<rudiv::ServerInfo> servers = rudiv::ReadServerSection(ini);
    if (servers.size() > 64) std::abort();
    for (const rudiv::ServerInfo& server : servers) {
      if (server.address.empty() || server.address.size() > 32 || server.name.size() > 32) {
        std::abort();
      }
    }
    rudiv::IniFile again;
    if (!again.LoadText(ini.Text())) std::abort();
    if (rudiv::ReadServerSection(again).size() != servers.size()) std::abort();
  }
  if (rudiv::ParseSystemProxyText(input).host.size() > 255) std::abort();
  return 0;
}
