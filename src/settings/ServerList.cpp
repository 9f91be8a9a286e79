#include "settings/ServerList.h"

#include <string>

#include "common/Numbers.h"
#include "settings/IniFile.h"

namespace rudiv {

std::optional<ServerInfo> ParseServerLine(std::string_view value) {
  const std::size_t first = value.find(',');
  if (first == std::string_view::npos || first == 0) return std::nullopt;
  const std::size_t second = value.find(',', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  ServerInfo info;
  if (!TextToInt(value.substr(second + 1), info.number)) return std::nullopt;
  info.address = ShortText(value.substr(0, std::min(first, kServerTextCapacity)));
  info.name = ShortText(value.substr(first + 1, std::min(second - first - 1, kServerTextCapacity)));
  return info;
}

std::vector<ServerInfo> ReadServerSection(const IniFile& ini) {
  std::vector<ServerInfo> servers;
  for (int i = 1; i <= kMaxServers; ++i) {
    const std::optional<std::string> value = ini.Value("Servers", "Server" + IntToText(i));
    if (!value) continue;
    if (std::optional<ServerInfo> info = ParseServerLine(*value)) servers.push_back(*info);
  }
  return servers;
}

ServerEntryText ServerEntryOf(const std::vector<ServerInfo>& servers, int index) {
  ServerEntryText entry;
  if (index < 1 || index > static_cast<int>(servers.size())) {
    entry.caption = "(\?\?\?)";
    return entry;
  }
  const ServerInfo& info = servers[static_cast<std::size_t>(index - 1)];
  entry.address = info.address;
  entry.caption = "(" + (info.name.empty() ? IntToText(index) : info.name) + ")";
  entry.number = info.number;
  return entry;
}

std::vector<std::uint8_t> ServerOrderOf(const std::vector<ServerInfo>& servers, std::int32_t number,
                                        std::mt19937& random) {
  std::vector<std::uint8_t> matching;
  std::vector<std::uint8_t> others;
  for (std::size_t i = 0; i < servers.size(); ++i) {
    std::vector<std::uint8_t>& group = servers[i].number == number ? matching : others;
    std::uniform_int_distribution<std::size_t> place(0, group.size());
    group.insert(group.begin() + static_cast<std::ptrdiff_t>(place(random)),
                 static_cast<std::uint8_t>(i + 1));
  }
  matching.insert(matching.end(), others.begin(), others.end());
  return matching;
}

}  // namespace rudiv
