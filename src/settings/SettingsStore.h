#pragma once
// TInit: every user setting of the program, its settings file (.ini) and server list (.srv),
// window positions, the system proxy, the protected proxy password, the reader choice and the
// animation timing. One instance lives for the whole run.
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/ShortText.h"
#include "settings/AnimationTiming.h"
#include "settings/DataFolders.h"
#include "settings/SecretStore.h"
#include "settings/ServerList.h"
#include "settings/SystemProxy.h"

namespace rudiv {

// Bits of ExtMenu: a set bit hides that offline function until the extended menu is opened.
enum ExtMenuBit : std::int32_t {
  kExtMenuPaymentJournal = 1,
  kExtMenuLoadingJournal = 2,
  kExtMenuPinChange = 4,
  kExtMenuLimits = 8,
  kExtMenuInstrumentParameters = 16,
  kExtMenuCardInformation = 32,
};

inline constexpr std::int32_t kWindowPositionNotStored = 65535;

class IniFile;

class TInit {
 public:
  static constexpr int ShortMessageTime = 2000;  // ms
  static constexpr int LongMessageTime = 8000;   // ms

  explicit TInit(DataFolders folders, std::uint32_t seed = std::random_device{}());

  const DataFolders& Folders() const { return folders_; }
  std::string SettingsFile() const { return folders_.SettingsFile(); }

  // At the main window's first show: the system proxy, the settings, the server list, the
  // animation timing; then the interface language follows LanguageRussian.
  void LoadAllSettings(const EnvironmentLookup& environment = ProcessEnvironment);

  // Every key but the window keys and the server list. A file that cannot be read leaves the
  // values as they were; missing keys take their defaults.
  bool LoadSettings();
  bool SaveSettings();

  // The system's proxy text (see ParseSystemProxyText); none clears the detected proxy.
  void DetectSystemProxy(const std::optional<std::string>& systemText);
  // Servers from the .srv file, or from the .ini when the .srv gives no valid entry.
  void LoadServerList();
  void CalibrateDelay() { animation_.Calibrate(); }

  // Interface language; the setter stores it at once.
  bool LanguageRussian() const { return languageRussian_; }
  bool SetLanguageRussian(bool russian);

  const ShortText& ReaderName() const { return readerName_; }
  void SetReaderName(const ShortText& name);

  // Receipt folder; the setter stores it at once.
  const ShortText& ReceiptPath() const { return receiptPath_; }
  bool SetReceiptPath(const ShortText& path);

  bool ReceiptNotSaveAccount() const { return receiptNotSaveAccount_; }
  void SetReceiptNotSaveAccount(bool value) { receiptNotSaveAccount_ = value; }
  bool ReceiptNotShowAccount() const { return receiptNotShowAccount_; }
  void SetReceiptNotShowAccount(bool value) { receiptNotShowAccount_ = value; }
  bool ReceiptNotShowLoading() const { return receiptNotShowLoading_; }
  void SetReceiptNotShowLoading(bool value) { receiptNotShowLoading_ = value; }

  // Proxy: the manual pair when ProxyManual is set, else the one detected from the system.
  bool ProxyManual() const { return proxyManual_; }
  void SetProxyManual(bool value) { proxyManual_ = value; }
  const ShortText& ManualProxyServer() const { return manualProxyServer_; }
  std::int32_t ManualProxyPort() const { return manualProxyPort_; }
  void SetManualProxy(const ShortText& host, std::int32_t port);
  const ProxyAddress& DetectedProxy() const { return detectedProxy_; }
  const ShortText& ProxyServer() const;
  std::int32_t ProxyPort() const;
  const ShortText& ProxyUsername() const { return proxyUsername_; }
  void SetProxyUsername(const ShortText& name);
  // The password in the clear. It is kept in the secret store when there is one that works;
  // only without one does the file hold it, and then merely obfuscated (its key is made from
  // values that sit beside it).
  const ShortText& ProxyPassword() const { return proxyPassword_; }
  void SetProxyPassword(const ShortText& password);
  // Where the password goes from now on; none (the default) keeps it in the file.
  void SetSecretStore(std::unique_ptr<SecretStore> store) { secrets_ = std::move(store); }
  // True when the password was last loaded from or saved to the secret store.
  bool PasswordInSecretStore() const { return passwordInSecretStore_; }

  std::int32_t ExtMenu() const { return extMenu_; }
  void SetExtMenu(std::int32_t bits) { extMenu_ = bits; }
  bool AutoSelectEch() const { return autoSelectEch_; }
  void SetAutoSelectEch(bool value) { autoSelectEch_ = value; }
  bool ExitAfterOperationExtractCard() const { return exitAfterOperationExtractCard_; }
  void SetExitAfterOperationExtractCard(bool value) { exitAfterOperationExtractCard_ = value; }
  bool RemindExtractCard() const { return remindExtractCard_; }
  void SetRemindExtractCard(bool value) { remindExtractCard_ = value; }

  // The stored animation choice, and whether windows are animated (the choice and a fast
  // enough machine).
  bool AnimateWindowsSetting() const { return animateWindows_; }
  void SetAnimateWindowsSetting(bool value) { animateWindows_ = value; }
  bool AnimateWindows() const { return animateWindows_ && AnimationPossible(); }
  bool AnimationPossible() const { return animation_.AnimationPossible(); }
  AnimationTiming& Animation() { return animation_; }
  const AnimationTiming& Animation() const { return animation_; }
  void AnimationDelay() const { animation_.Delay(); }

  // User/Info, or "-" when it is empty.
  ShortText UserInfo() const;
  void SetUserInfo(const ShortText& text) { userInfo_ = text; }

  // Server list.
  int ServerCount() const { return static_cast<int>(servers_.size()); }
  bool HasServers() const { return !servers_.empty(); }
  const std::vector<ServerInfo>& Servers() const { return servers_; }
  ServerEntryText ServerEntry(int index) const { return ServerEntryOf(servers_, index); }
  std::vector<std::uint8_t> ServerOrder(std::int32_t number);

  // Window positions by window name ("Main", "Config", "Receipt"): the stored place kept on
  // the screen, or centred when nothing is stored.
  std::int32_t WindowLeft(std::string_view window, std::int32_t windowWidth,
                          std::int32_t screenWidth) const;
  std::int32_t WindowTop(std::string_view window, std::int32_t windowHeight,
                         std::int32_t screenHeight) const;
  bool SaveWindowPosition(std::string_view window, std::int32_t left, std::int32_t top,
                          bool compact);
  bool MainShortStored() const;

  // Chooses the reader named in the settings from the attached readers (at most 32, see
  // ChooseReader) and hands it to the reader with SetReader. Works with TScReader and anything
  // else that has AvailableReaders(limit) and SetReader(name).
  template <class Reader>
  bool SelectConfiguredReader(Reader& reader) const {
    const std::vector<ShortText> names = reader.AvailableReaders(32);
    const std::optional<ShortText> chosen = ChooseReader(names);
    if (!chosen) return false;
    reader.SetReader(*chosen);
    return true;
  }
  // The reader named ReaderName when attached, else the first; nothing when the configured
  // reader is missing while several others are attached.
  std::optional<ShortText> ChooseReader(const std::vector<ShortText>& attached) const;

 private:
  // Reads the file, changes it and writes it back whole.
  template <class Change>
  bool UpdateFile(Change change);
  template <class Visit>
  void VisitSettingKeys(Visit&& visit);
  std::string PasswordKey() const;
  // Loads or saves the password with the secret store when there is one, else in the file.
  void LoadPassword(const IniFile& ini);
  void SavePassword(IniFile& ini);

  DataFolders folders_;
  std::mt19937 random_;
  AnimationTiming animation_;

  bool languageRussian_ = true;
  ShortText readerName_;
  ShortText receiptPath_;
  bool receiptNotSaveAccount_ = false;
  bool receiptNotShowAccount_ = false;
  bool receiptNotShowLoading_ = false;
  bool proxyManual_ = false;
  ShortText manualProxyServer_;
  std::int32_t manualProxyPort_ = 0;
  ProxyAddress detectedProxy_;
  ShortText proxyUsername_;
  ShortText proxyPassword_;
  std::unique_ptr<SecretStore> secrets_;
  bool passwordInSecretStore_ = false;
  std::string passwordKeyBase_;
  std::int32_t extMenu_ = 0;
  bool autoSelectEch_ = false;
  bool exitAfterOperationExtractCard_ = false;
  bool remindExtractCard_ = true;
  bool animateWindows_ = false;
  ShortText userInfo_;
  std::vector<ServerInfo> servers_;
};

}  // namespace rudiv
