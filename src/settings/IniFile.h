#pragma once
// One settings file in memory: [Section] and Key=Value lines of cp1251 text. Reading and
// writing go through SimpleIni; the file is always written whole and replaced atomically.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/ShortText.h"

namespace rudiv {

// A settings file or server list is a few kilobytes; a larger one is refused unread.
inline constexpr std::size_t kMaxIniFileBytes = 256 * 1024;

class IniFile {
 public:
  IniFile();
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Reads the file. A missing file reads as empty and succeeds; a file that exists but cannot
  // be read or parsed gives false and leaves the content empty.
  bool Load(const std::string& path);
  // Parses text as the content of a file.
  bool LoadText(std::string_view text);
  // Writes the content whole: a crash leaves either the old file or the new one.
  bool Save(const std::string& path) const;
  std::string Text() const;

  // The stored value, or nothing when the key is missing.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  // Text values are cut to a ShortText; missing keys give the default.
  ShortText ReadText(std::string_view section, std::string_view key,
                     std::string_view fallback = {}) const;
  // Decimal (or the other forms of TextToInt); a missing key or a value that is no number
  // gives the default.
  std::int32_t ReadInteger(std::string_view section, std::string_view key,
                           std::int32_t fallback) const;
  // Any number other than 0 reads as true; a missing or empty value gives the default.
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

  void WriteText(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rudiv
