// The desktop's secret service for real: gnome-keyring in a private D-Bus session that the
// with-keyring script starts (and unlocks with a test password) around this program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "TempFolder.h"
#include "common/Cp1251.h"
#include "settings/IniFile.h"
#include "settings/SecretStore.h"
#include "settings/SettingsStore.h"

namespace rudiv {
namespace {

using testing::TempFolder;

class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(bus, nullptr) << "run through tests/settings/with-keyring";
    store_ = MakeSecretServiceStore();
    ASSERT_NE(store_, nullptr);
  }
  std::unique_ptr<SecretStore> store_;
};

TEST_F(SecretServiceTest, SecretsAreStoredFoundAndRemovedByName) {
  const std::string cyrillic = Utf8ToCp1251("пароль-Ґ1");
  ASSERT_EQ(store_->Store("/a/rudiv-terminal.ini", cyrillic), SecretResult::Done);
  ASSERT_EQ(store_->Store("/b/rudiv-terminal.ini", "other"), SecretResult::Done);
  std::string found;
  ASSERT_EQ(store_->Lookup("/a/rudiv-terminal.ini", found), SecretResult::Done);
  EXPECT_EQ(found, cyrillic);
  ASSERT_EQ(store_->Lookup("/b/rudiv-terminal.ini", found), SecretResult::Done);
  EXPECT_EQ(found, "other");

  ASSERT_EQ(store_->Store("/a/rudiv-terminal.ini", "replaced"), SecretResult::Done);
  ASSERT_EQ(store_->Lookup("/a/rudiv-terminal.ini", found), SecretResult::Done);
  EXPECT_EQ(found, "replaced");

  EXPECT_EQ(store_->Remove("/a/rudiv-terminal.ini"), SecretResult::Done);
  EXPECT_EQ(store_->Lookup("/a/rudiv-terminal.ini", found), SecretResult::NotFound);
  EXPECT_EQ(store_->Remove("/a/rudiv-terminal.ini"), SecretResult::NotFound);
  EXPECT_EQ(store_->Remove("/b/rudiv-terminal.ini"), SecretResult::Done);
}

TEST_F(SecretServiceTest, SettingsKeepTheProxyPasswordInTheKeyring) {
  TempFolder folder;
  {
    TInit settings(DataFoldersIn(folder.Path(), "rudiv-terminal"), 1);
    settings.SetSecretStore(MakeSecretServiceStore());
    settings.SetProxyUsername("ivan");
    settings.SetProxyPassword("s3cret pass");
    ASSERT_TRUE(settings.SaveSettings());
    EXPECT_TRUE(settings.PasswordInSecretStore());
  }
  EXPECT_EQ(folder.Read("rudiv-terminal.ini").find("Password=\r"), std::string::npos);
  IniFile ini;
  ASSERT_TRUE(ini.Load(folder.File("rudiv-terminal.ini")));
  EXPECT_EQ(ini.ReadText("Proxy", "Password"), "");

  TInit loaded(DataFoldersIn(folder.Path(), "rudiv-terminal"), 1);
  loaded.SetSecretStore(MakeSecretServiceStore());
  ASSERT_TRUE(loaded.LoadSettings());
  EXPECT_EQ(loaded.ProxyPassword(), "s3cret pass");
  std::string inKeyring;
  ASSERT_EQ(store_->Lookup(folder.File("rudiv-terminal.ini"), inKeyring), SecretResult::Done);
  EXPECT_EQ(inKeyring, "s3cret pass");
  EXPECT_EQ(store_->Remove(folder.File("rudiv-terminal.ini")), SecretResult::Done);
}

// No session bus to ask: no store, and nothing is started on the program's behalf.
TEST(SecretServiceAbsentTest, NoSessionBusNoStore) {
  TempFolder runtime;
  const auto env = [&](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "XDG_RUNTIME_DIR") return runtime.Path();
    return std::nullopt;
  };
  EXPECT_EQ(MakeSecretServiceStore(env), nullptr);
}

}  // namespace
}  // namespace rudiv
