#include "settings/IniFile.h"

// Bytes stay as they are: the file is cp1251, not UTF-8. The packaged header keeps its
// template bodies behind SI_IMPLEMENTATION; this is the one file that instantiates them.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Texts.h"

namespace rudiv {

struct IniFile::Impl {
  // Bytes are kept as they are (cp1251); keys and sections match regardless of case, as the
  // Windows profile functions do.
  CSimpleIniA ini{/*isUtf8=*/false, /*multiKey=*/false, /*multiLine=*/false};
};

IniFile::IniFile() : impl_(std::make_unique<Impl>()) {
  impl_->ini.SetSpaces(false);
}

IniFile::~IniFile() = default;

bool IniFile::Load(const std::string& path) {
  impl_->ini.Reset();
  if (!FileExistsName(path)) return true;
  std::string content;
  // Read-only: the installed server list is not ours to write, and another copy of the
  // program may be reading the file at the same moment.
  if (!ReadWholeFile(path, content, FileOpenMode::ReadOnlyShared, kMaxIniFileBytes)) return false;
  return LoadText(content);
}

bool IniFile::LoadText(std::string_view text) {
  impl_->ini.Reset();
  if (text.empty()) return true;
  if (impl_->ini.LoadData(text.data(), text.size()) < 0) {
    impl_->ini.Reset();
    return false;
  }
  return true;
}

std::string IniFile::Text() const {
  std::string text;
  if (impl_->ini.Save(text) < 0) text.clear();
  return text;
}

bool IniFile::Save(const std::string& path) const {
  std::string text;
  if (impl_->ini.Save(text) < 0) return false;
  return WriteFileAtomically(path, text).written;
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
  const char* value =
      impl_->ini.GetValue(std::string(section).c_str(), std::string(key).c_str(), nullptr);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

ShortText IniFile::ReadText(std::string_view section, std::string_view key,
                            std::string_view fallback) const {
  const std::optional<std::string> value = Value(section, key);
  return CutShortText(value ? *value : std::string(fallback), kShortTextCapacity);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t fallback) const {
  const std::optional<std::string> value = Value(section, key);
  std::int32_t number = 0;
  if (!value || !TextToInt(*value, number)) return fallback;
  return number;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  const std::optional<std::string> value = Value(section, key);
  if (!value || value->empty()) return fallback;
  std::int32_t number = 0;
  if (TextToInt(*value, number)) return number != 0;
  return true;
}

void IniFile::WriteText(std::string_view section, std::string_view key, std::string_view value) {
  impl_->ini.SetValue(std::string(section).c_str(), std::string(key).c_str(),
                      std::string(value).c_str());
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  WriteText(section, key, IntToText(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteText(section, key, value ? "1" : "0");
}

}  // namespace rudiv
