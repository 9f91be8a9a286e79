#include "settings/SettingsStore.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Texts.h"
#include "common/Wipe.h"
#include "settings/IniFile.h"
#include "settings/PasswordProtection.h"

namespace rudiv {

namespace {

std::string WindowKey(std::string_view window, std::string_view suffix) {
  return std::string(window) + std::string(suffix);
}

std::int32_t PlaceOnScreen(std::int32_t stored, std::int32_t otherStored, std::int32_t windowSize,
                           std::int32_t screenSize) {
  if (stored == kWindowPositionNotStored || otherStored == kWindowPositionNotStored) {
    return (screenSize - windowSize) / 2;
  }
  return std::min(std::max(stored, 0), screenSize - windowSize);
}

}  // namespace

TInit::TInit(DataFolders folders, std::uint32_t seed)
    : folders_(std::move(folders)), random_(seed) {}

template <class Change>
bool TInit::UpdateFile(Change change) {
  IniFile ini;
  // A file that exists but cannot be read is not overwritten: that would drop its other keys.
  if (!ini.Load(SettingsFile())) return false;
  const std::string before = ini.Text();
  change(ini);
  // Nothing new: the file stays as it is (every close saves the window's place).
  if (ini.Text() == before && FileExistsName(SettingsFile())) return true;
  return ini.Save(SettingsFile());
}

void TInit::LoadAllSettings(const EnvironmentLookup& environment) {
  DetectSystemProxy(SystemProxyText(environment));
  LoadSettings();
  LoadServerList();
  UiRussian = languageRussian_;
}

// Every key that LoadSettings and SaveSettings carry, with its default. The password is not
// here: it is stored protected.
template <class Visit>
void TInit::VisitSettingKeys(Visit&& visit) {
  visit("Language", "Russian", languageRussian_, true);
  visit("Reader", "Name", readerName_, ShortText());
  visit("Receipt", "Path", receiptPath_, ShortText());
  visit("Receipt", "NotSaveAccount", receiptNotSaveAccount_, false);
  visit("Receipt", "NotShowAccount", receiptNotShowAccount_, false);
  visit("Receipt", "NotShowLoading", receiptNotShowLoading_, false);
  visit("Proxy", "Manual", proxyManual_, false);
  visit("Proxy", "Server", manualProxyServer_, ShortText());
  visit("Proxy", "Port", manualProxyPort_, std::int32_t{0});
  visit("Proxy", "Username", proxyUsername_, ShortText());
  visit("Interface", "ExtMenu", extMenu_, std::int32_t{0});
  visit("Interface", "AutoSelectEch", autoSelectEch_, false);
  visit("Interface", "ExitAfterOperationExtractCard", exitAfterOperationExtractCard_, false);
  visit("Interface", "RemindExtractCard", remindExtractCard_, true);
  visit("Interface", "AnimateWindows", animateWindows_, false);
  visit("User", "Info", userInfo_, ShortText());
}

bool TInit::LoadSettings() {
  IniFile ini;
  if (!ini.Load(SettingsFile())) return false;
  VisitSettingKeys([&](const char* section, const char* key, auto& value, const auto& fallback) {
    using Value = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<Value, bool>) {
      value = ini.ReadBool(section, key, fallback);
    } else if constexpr (std::is_same_v<Value, std::int32_t>) {
      value = ini.ReadInteger(section, key, fallback);
    } else {
      value = ini.ReadText(section, key, fallback);
    }
  });
  std::string keyBase;
  const std::optional<std::string> configuredBase = ini.Value("Proxy", "PasswordKeyBase");
  if (!configuredBase || !ParseHex(*configuredBase, keyBase) || keyBase.size() != 16) {
    ParseHex(kDefaultPasswordKeyBase, keyBase);
  }
  passwordKeyBase_ = keyBase;
  LoadPassword(ini);
  return true;
}

namespace {

// Proxy/PasswordStore says where the password is: this value, or the file (any other).
constexpr const char* kPasswordInSecretStore = "SecretService";

}  // namespace

// The secret is found by the settings file it belongs to: two installations keep two.
void TInit::LoadPassword(const IniFile& ini) {
  WipeText(proxyPassword_);
  passwordInSecretStore_ = false;
  if (ini.Value("Proxy", "PasswordStore").value_or("") == kPasswordInSecretStore) {
    std::string secret;
    if (secrets_ && secrets_->Lookup(SettingsFile(), secret) == SecretResult::Done) {
      proxyPassword_ = CutShortText(secret);
      passwordInSecretStore_ = true;
    }
    WipeText(secret);
    return;
  }
  proxyPassword_ = UnprotectPassword(ini.Value("Proxy", "Password").value_or(""), PasswordKey());
}

void TInit::SavePassword(IniFile& ini) {
  passwordInSecretStore_ = false;
  if (secrets_) {
    const SecretResult result = proxyPassword_.empty()
                                    ? secrets_->Remove(SettingsFile())
                                    : secrets_->Store(SettingsFile(), proxyPassword_);
    if (result != SecretResult::Unavailable) {
      // Nothing of the password stays in the file once the store has it.
      ini.WriteText("Proxy", "PasswordStore", kPasswordInSecretStore);
      ini.WriteText("Proxy", "Password", "");
      passwordInSecretStore_ = true;
      return;
    }
  }
  ini.WriteText("Proxy", "PasswordStore", "File");
  ini.WriteText("Proxy", "Password", ProtectPassword(proxyPassword_, PasswordKey()));
}

bool TInit::SaveSettings() {
  return UpdateFile([&](IniFile& ini) {
    VisitSettingKeys([&](const char* section, const char* key, const auto& value, const auto&) {
      using Value = std::decay_t<decltype(value)>;
      if constexpr (std::is_same_v<Value, bool>) {
        ini.WriteBool(section, key, value);
      } else if constexpr (std::is_same_v<Value, std::int32_t>) {
        ini.WriteInteger(section, key, value);
      } else {
        ini.WriteText(section, key, value);
      }
    });
    SavePassword(ini);
  });
}

void TInit::DetectSystemProxy(const std::optional<std::string>& systemText) {
  detectedProxy_ = systemText ? ParseSystemProxyText(*systemText) : ProxyAddress{};
}

void TInit::LoadServerList() {
  servers_.clear();
  IniFile list;
  if (list.Load(folders_.ServerListFile())) servers_ = ReadServerSection(list);
  if (!servers_.empty()) return;
  IniFile ini;
  if (ini.Load(SettingsFile())) servers_ = ReadServerSection(ini);
}

bool TInit::SetLanguageRussian(bool russian) {
  languageRussian_ = russian;
  return UpdateFile([&](IniFile& ini) { ini.WriteBool("Language", "Russian", russian); });
}

void TInit::SetReaderName(const ShortText& name) {
  readerName_ = CutShortText(name);
}

bool TInit::SetReceiptPath(const ShortText& path) {
  receiptPath_ = CutShortText(path);
  return UpdateFile([&](IniFile& ini) { ini.WriteText("Receipt", "Path", receiptPath_); });
}

void TInit::SetManualProxy(const ShortText& host, std::int32_t port) {
  manualProxyServer_ = CutShortText(host);
  manualProxyPort_ = port;
}

const ShortText& TInit::ProxyServer() const {
  return proxyManual_ ? manualProxyServer_ : detectedProxy_.host;
}

std::int32_t TInit::ProxyPort() const {
  return proxyManual_ ? manualProxyPort_ : detectedProxy_.port;
}

void TInit::SetProxyUsername(const ShortText& name) {
  proxyUsername_ = CutShortText(name);
}

void TInit::SetProxyPassword(const ShortText& password) {
  proxyPassword_ = CutShortText(password);
}

ShortText TInit::UserInfo() const {
  return userInfo_.empty() ? ShortText("-") : userInfo_;
}

std::vector<std::uint8_t> TInit::ServerOrder(std::int32_t number) {
  return ServerOrderOf(servers_, number, random_);
}

std::string TInit::PasswordKey() const {
  std::string base = passwordKeyBase_;
  if (base.size() != 16) ParseHex(kDefaultPasswordKeyBase, base);
  return BuildPasswordKey(base, proxyUsername_, folders_.programFile);
}

std::int32_t TInit::WindowLeft(std::string_view window, std::int32_t windowWidth,
                               std::int32_t screenWidth) const {
  IniFile ini;
  ini.Load(SettingsFile());
  return PlaceOnScreen(
      ini.ReadInteger("Window", WindowKey(window, "Left"), kWindowPositionNotStored),
      ini.ReadInteger("Window", WindowKey(window, "Top"), kWindowPositionNotStored), windowWidth,
      screenWidth);
}

std::int32_t TInit::WindowTop(std::string_view window, std::int32_t windowHeight,
                              std::int32_t screenHeight) const {
  IniFile ini;
  ini.Load(SettingsFile());
  return PlaceOnScreen(
      ini.ReadInteger("Window", WindowKey(window, "Top"), kWindowPositionNotStored),
      ini.ReadInteger("Window", WindowKey(window, "Left"), kWindowPositionNotStored), windowHeight,
      screenHeight);
}

bool TInit::SaveWindowPosition(std::string_view window, std::int32_t left, std::int32_t top,
                               bool compact) {
  return UpdateFile([&](IniFile& ini) {
    ini.WriteInteger("Window", WindowKey(window, "Left"), left);
    ini.WriteInteger("Window", WindowKey(window, "Top"), top);
    if (window == "Main") ini.WriteBool("Window", "MainShort", compact);
  });
}

bool TInit::MainShortStored() const {
  IniFile ini;
  ini.Load(SettingsFile());
  return ini.ReadBool("Window", "MainShort", false);
}

std::optional<ShortText> TInit::ChooseReader(const std::vector<ShortText>& attached) const {
  if (attached.empty()) return std::nullopt;
  ShortText chosen = attached.front();
  for (const ShortText& name : attached) {
    if (name == readerName_) chosen = name;
  }
  if (readerName_.empty() || readerName_ == chosen || attached.size() == 1) return chosen;
  return std::nullopt;
}

}  // namespace rudiv
