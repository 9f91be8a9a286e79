#pragma once
// The list of RUDIV servers that account balance requests and loadings go to.
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "common/ShortText.h"

namespace rudiv {

class IniFile;

inline constexpr int kMaxServers = 64;
inline constexpr std::size_t kServerTextCapacity = 32;

struct ServerInfo {
  ShortText address;  // start of the request URL
  ShortText name;     // may be empty
  std::int32_t number = 0;
};

// What ServerEntry gives for one list position.
struct ServerEntryText {
  ShortText address;
  ShortText caption;  // "(" name ")", "(" position ")" for an unnamed entry, "(???)" off the list
  std::int32_t number = 0;
};

// One value "address,name,number": nothing when the address is empty, a comma is missing or
// the number is not an integer. Longer address and name texts are cut to 32 characters.
std::optional<ServerInfo> ParseServerLine(std::string_view value);

// Keys Server1 to Server64 of section Servers, in key order; bad or missing keys are skipped.
std::vector<ServerInfo> ReadServerSection(const IniFile& ini);

// Entry i (from 1) of the list, or the empty entry for any other i.
ServerEntryText ServerEntryOf(const std::vector<ServerInfo>& servers, int index);

// Every entry number (from 1) once: the entries whose number equals `number` first, then the
// others, each group in random order.
std::vector<std::uint8_t> ServerOrderOf(const std::vector<ServerInfo>& servers, std::int32_t number,
                                        std::mt19937& random);

}  // namespace rudiv
