/*
 * Exercises the settings store TInit and the free helpers around it through Google Test: loading
 * and saving the ini file, the server list, window placement, reader choice, proxy choice,
 * password protection, animation timing and the choice of data folders. Most tests build a store
 * over a fresh TempFolder through the fixture and write raw ini or srv text into it. They then
 * call the store and check either its getters or the bytes left on disk. Parameterised suites pair
 * a raw input with the value the parser must give, and each PrintTo overload names a case by its
 * input so a failure shows which one broke. Some tests change process-wide state (umask, the
 * file-size limit, UiRussian) and set it back around the calls under test.
 */
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "TempFolder.h"
#include "common/Texts.h"
#include "reader/StdReader.h"
#include "settings/IniFile.h"
#include "settings/PasswordProtection.h"
#include "settings/ProxyInUse.h"

namespace rudiv {
namespace {

using testing::TempFolder;

// Program base name behind the .ini and .srv files the fixture writes; DataFoldersIn takes it to
// build the file paths inside the temporary folder.
constexpr const char* kProgram = "rudiv-terminal";

// Gives each test an empty TempFolder and stores whose data folders all point into it, so no test
// touches the real user folders; every store a test makes shares that folder, so a second store
// sees what the first one saved.
class SettingsStoreTest : public ::testing::Test {
 protected:
  // The seed feeds the random order ServerOrder gives within a group of matching servers; tests
  // that do not look at that order keep the default of 1.
  TInit MakeStore(std::uint32_t seed = 1) const {
    return TInit(DataFoldersIn(folder_.Path(), kProgram), seed);
  }
  // ASSERT_TRUE inside a void helper ends only this helper on failure, not the calling test, which
  // then goes on with whatever file is there.
  void WriteIni(std::string_view content) const {
    ASSERT_TRUE(folder_.Write("rudiv-terminal.ini", content));
  }
  void WriteSrv(std::string_view content) const {
    ASSERT_TRUE(folder_.Write("rudiv-terminal.srv", content));
  }
  // Returns the raw file bytes, so tests can check the written form and not only what a load gives
  // back.
  std::string ReadIni() const { return folder_.Read("rudiv-terminal.ini"); }

  TempFolder folder_;
};

TEST_F(SettingsStoreTest, DefaultsWithoutSettingsFile) {
  TInit settings = MakeStore();
  settings.SetLanguageRussian(false);  // something to be reset by the load
  // An empty file here and no file at all below must both leave every property at its default, and
  // both loads count as success.
  ASSERT_TRUE(folder_.Write("rudiv-terminal.ini", ""));
  EXPECT_TRUE(settings.LoadSettings());
  std::filesystem::remove(folder_.File("rudiv-terminal.ini"));
  // A second store made after the file is removed shows that a missing file is not an error.
  TInit fresh = MakeStore();
  EXPECT_TRUE(fresh.LoadSettings());

  for (const TInit* s : {&settings, &fresh}) {
    EXPECT_TRUE(s->LanguageRussian());
    EXPECT_EQ(s->ReaderName(), "");
    EXPECT_EQ(s->ReceiptPath(), "");
    EXPECT_FALSE(s->ReceiptNotSaveAccount());
    EXPECT_FALSE(s->ReceiptNotShowAccount());
    EXPECT_FALSE(s->ReceiptNotShowLoading());
    EXPECT_FALSE(s->ProxyManual());
    EXPECT_EQ(s->ManualProxyServer(), "");
    EXPECT_EQ(s->ManualProxyPort(), 0);
    EXPECT_EQ(s->ProxyUsername(), "");
    EXPECT_EQ(s->ProxyPassword(), "");
    EXPECT_EQ(s->ExtMenu(), 0);
    EXPECT_FALSE(s->AutoSelectEch());
    EXPECT_FALSE(s->ExitAfterOperationExtractCard());
    EXPECT_TRUE(s->RemindExtractCard());
    EXPECT_FALSE(s->AnimateWindowsSetting());
    // The user info default is a single dash, not the empty string.
    EXPECT_EQ(s->UserInfo(), "-");
    EXPECT_FALSE(s->HasServers());
  }
  // The two message durations are static members of TInit, so they hold whatever any store loads.
  EXPECT_EQ(TInit::ShortMessageTime, 2000);
  EXPECT_EQ(TInit::LongMessageTime, 8000);
}

// Sets every stored key to a non-default value, saves, and reads it back in a fresh store, so a
// key written under one name and read under another shows up.
TEST_F(SettingsStoreTest, EveryKeySurvivesSaveAndLoad) {
  // A Cyrillic reader name checks that non-ASCII text passes through the file byte for byte; Lang
  // picks one of the two texts.
  const ShortText cyrillicName = Lang("Считыватель №1", "Зчитувач №1");
  {
    // The saving store lives in its own scope and is destroyed before the load, so the two stores
    // share nothing but the file.
    TInit settings = MakeStore();
    settings.SetLanguageRussian(false);
    settings.SetReaderName(cyrillicName);
    settings.SetReceiptPath("/home/user/receipts");
    settings.SetReceiptNotSaveAccount(true);
    settings.SetReceiptNotShowAccount(true);
    settings.SetReceiptNotShowLoading(true);
    settings.SetProxyManual(true);
    settings.SetManualProxy("proxy.example", 8080);
    settings.SetProxyUsername("ivan");
    settings.SetProxyPassword("s3cret pass");
    // Two flags OR-ed together; the file must hold their combined value as one decimal number,
    // checked below as 36.
    settings.SetExtMenu(kExtMenuPinChange | kExtMenuCardInformation);
    settings.SetAutoSelectEch(true);
    settings.SetExitAfterOperationExtractCard(true);
    settings.SetRemindExtractCard(false);
    settings.SetAnimateWindowsSetting(true);
    settings.SetUserInfo("Ivan Petrenko");
    ASSERT_TRUE(settings.SaveSettings());
  }
  TInit loaded = MakeStore();
  ASSERT_TRUE(loaded.LoadSettings());
  EXPECT_FALSE(loaded.LanguageRussian());
  EXPECT_EQ(loaded.ReaderName(), cyrillicName);
  EXPECT_EQ(loaded.ReceiptPath(), "/home/user/receipts");
  EXPECT_TRUE(loaded.ReceiptNotSaveAccount());
  EXPECT_TRUE(loaded.ReceiptNotShowAccount());
  EXPECT_TRUE(loaded.ReceiptNotShowLoading());
  EXPECT_TRUE(loaded.ProxyManual());
  EXPECT_EQ(loaded.ManualProxyServer(), "proxy.example");
  EXPECT_EQ(loaded.ManualProxyPort(), 8080);
  EXPECT_EQ(loaded.ProxyUsername(), "ivan");
  EXPECT_EQ(loaded.ProxyPassword(), "s3cret pass");
  EXPECT_EQ(loaded.ExtMenu(), kExtMenuPinChange | kExtMenuCardInformation);
  EXPECT_TRUE(loaded.AutoSelectEch());
  EXPECT_TRUE(loaded.ExitAfterOperationExtractCard());
  EXPECT_FALSE(loaded.RemindExtractCard());
  EXPECT_TRUE(loaded.AnimateWindowsSetting());
  EXPECT_EQ(loaded.UserInfo(), "Ivan Petrenko");

  // The file form: 1 and 0, decimal numbers, the password only protected.
  const std::string text = ReadIni();
  // Booleans are written as 1 and 0, not as words.
  EXPECT_NE(text.find("Manual=1"), std::string::npos);
  EXPECT_NE(text.find("RemindExtractCard=0"), std::string::npos);
  EXPECT_NE(text.find("Port=8080"), std::string::npos);
  // 36 is the decimal form of the two ExtMenu flags set above; a hex or named form would not match
  // this search.
  EXPECT_NE(text.find("ExtMenu=36"), std::string::npos);
  // The plain password must appear nowhere in the file.
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  IniFile ini;
  ASSERT_TRUE(ini.Load(folder_.File("rudiv-terminal.ini")));
  const std::string stored = ini.ReadText("Proxy", "Password");
  // The protected password is read through IniFile: its length must be a multiple of 16 characters
  // and it must already be in lower case.
  EXPECT_EQ(stored.size() % 16, 0u);
  EXPECT_EQ(stored, LowerText(stored));
}

// Saving the store's own keys must merge into the existing file and keep sections the store does
// not save itself, here [Window] and [Servers].
TEST_F(SettingsStoreTest, SavingKeepsWindowAndServerKeys) {
  WriteIni("[Window]\nMainLeft=10\nMainTop=20\n[Servers]\nServer1=http://a/,A,1\n");
  TInit settings = MakeStore();
  settings.SetUserInfo("x");
  ASSERT_TRUE(settings.SaveSettings());
  // These setters write the file at once and return whether the write worked; no SaveSettings
  // follows, yet the store loaded below sees both changes.
  ASSERT_TRUE(settings.SetLanguageRussian(false));
  ASSERT_TRUE(settings.SetReceiptPath("/r"));
  // WindowLeft reads from the file: 10 fits a 100-wide window on a 1000-wide screen, so it comes
  // back unchanged.
  EXPECT_EQ(settings.WindowLeft("Main", 100, 1000), 10);
  settings.LoadServerList();
  // The [Servers] entry survived the saves, so the list loads one server.
  EXPECT_EQ(settings.ServerCount(), 1);
  TInit loaded = MakeStore();
  loaded.LoadSettings();
  EXPECT_FALSE(loaded.LanguageRussian());
  EXPECT_EQ(loaded.ReceiptPath(), "/r");
  EXPECT_EQ(loaded.UserInfo(), "x");
}

// Each load starts again from the defaults before reading, so a key that disappears from the file
// does not keep its earlier value.
TEST_F(SettingsStoreTest, LoadSettingsReadsFileAgain) {
  TInit settings = MakeStore();
  WriteIni("[User]\nInfo=first\n");
  settings.LoadSettings();
  EXPECT_EQ(settings.UserInfo(), "first");
  WriteIni("[Language]\nRussian=0\n");
  settings.LoadSettings();
  EXPECT_EQ(settings.UserInfo(), "-");  // missing now: back to the default
  EXPECT_FALSE(settings.LanguageRussian());
}

// One raw ini text and the port, ExtMenu, language and reminder values it must load to.
struct ValueCase {
  const char* file;
  std::int32_t port;
  std::int32_t extMenu;
  bool russian;
  bool remind;
};

// Names a case by its ini text in the test output.
void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.file);
}

class SettingsValueTest : public SettingsStoreTest,
                          public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SettingsValueTest, ReadsValuesAsProfileText) {
  const ValueCase& c = GetParam();
  WriteIni(c.file);
  TInit settings = MakeStore();
  settings.LoadSettings();
  EXPECT_EQ(settings.ManualProxyPort(), c.port);
  EXPECT_EQ(settings.ExtMenu(), c.extMenu);
  EXPECT_EQ(settings.LanguageRussian(), c.russian);
  EXPECT_EQ(settings.RemindExtractCard(), c.remind);
}

// Numbers must be whole: abc and 80x both fall back to 0, while a $ prefix reads hexadecimal, so
// $3F gives 63. Booleans turn false only for 0; 2 and no give true, and an empty value leaves the
// default true. Section and key names match in any case, lines starting with ; are comments, and
// CR before LF and spaces around = are dropped.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsValueTest,
    ::testing::Values(
        ValueCase{"[Proxy]\nPort=abc\n", 0, 0, true, true},  // no number: the default
        ValueCase{"[Proxy]\nPort=80x\n", 0, 0, true, true},
        ValueCase{"[Proxy]\nPort=3128\n[Interface]\nExtMenu=$3F\n", 3128, 63, true, true},
        ValueCase{"[Language]\nRussian=0\n[Interface]\nRemindExtractCard=0\n", 0, 0, false, false},
        ValueCase{"[Language]\nRussian=2\n", 0, 0, true, true},
        ValueCase{"[Language]\nRussian=no\n", 0, 0, true, true},  // any value but 0 is true
        ValueCase{"[Language]\nRussian=\n[Interface]\nRemindExtractCard=\n", 0, 0, true, true},
        ValueCase{"[language]\nrussian=0\n", 0, 0, false, true},  // names ignore case
        ValueCase{"; comment\n[Proxy]\r\nPort = 1080\r\n", 1080, 0, true, true}));

// Read texts are cut to 255 bytes: a value of 300 u characters comes back as 255 of them.
TEST_F(SettingsStoreTest, LongTextsAreCutTo255Bytes) {
  WriteIni("[User]\nInfo=" + std::string(300, 'u') + "\n");
  TInit settings = MakeStore();
  settings.LoadSettings();
  EXPECT_EQ(settings.UserInfo(), std::string(255, 'u'));
}

TEST_F(SettingsStoreTest, SettingsFileThatCannotBeWrittenIsReported) {
  // A directory in place of the settings file: it can be neither read as a file nor replaced by
  // one.
  std::filesystem::create_directory(folder_.File("rudiv-terminal.ini"));
  TInit settings = MakeStore();
  EXPECT_TRUE(settings.LoadSettings());  // nothing to read: defaults
  EXPECT_FALSE(settings.SaveSettings());
  // The setter returns false because its immediate save fails.
  EXPECT_FALSE(settings.SetLanguageRussian(false));
  EXPECT_FALSE(settings.LanguageRussian());  // the property changes all the same
}

// A settings file that exists but cannot take the new content keeps its old content, byte for
// byte, whatever stops the write.
TEST_F(SettingsStoreTest, UnwritableSettingsFileIsLeftAsItWas) {
  // Holds a [Window] section the store does not own, so the byte comparison also shows those keys
  // were left alone.
  const std::string old = "[Language]\nRussian=1\n[Window]\nMainLeft=12\nMainTop=34\n";
  // Each way of stopping the write: apply sets it up and undo removes it again before the checks.
  struct Stop {
    const char* name;
    std::function<bool()> apply;  // false: cannot be set up here
    std::function<void()> undo;
  };
  const std::string file = folder_.File("rudiv-terminal.ini");
  // The current file-size limit is kept so the full-disk case can put it back exactly.
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  const std::vector<Stop> stops = {
      // The owner may write any file; a read-only mark only stops the others.
      {"read-only file", [&] { return geteuid() != 0 && chmod(file.c_str(), 0400) == 0; },
       [&] { chmod(file.c_str(), 0600); }},
      // A full disk: no byte of the new file may be written.
      {"full disk",
       [&] {
         // A write past the file-size limit raises SIGXFSZ, which by default ends the process;
         // with the signal ignored the write fails with an error the store can report instead.
         signal(SIGXFSZ, SIG_IGN);
         rlimit limit = before;
         // A limit of 1 byte means the new content cannot be written in full.
         limit.rlim_cur = 1;
         return setrlimit(RLIMIT_FSIZE, &limit) == 0;
       },
       [&] { setrlimit(RLIMIT_FSIZE, &before); }},
  };
  // For each stop the file is rewritten and loaded fresh, then two keys change so the save has
  // different content to write.
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.name);
    WriteIni(old);
    TInit settings = MakeStore();
    ASSERT_TRUE(settings.LoadSettings());
    settings.SetReaderName("Other");
    settings.SetProxyPassword("secret");
    // A stop that cannot be set up here, such as read-only when running as root, skips its case
    // instead of failing it.
    if (!stop.apply()) continue;
    const bool saved = settings.SaveSettings();
    // Undo comes before the checks so ReadIni and any later test run with the mode and limit as
    // before.
    stop.undo();
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadIni(), old);
    // Counting the folder's entries catches a temporary file left over from a write meant to
    // replace the settings file.
    const auto entries = std::distance(std::filesystem::directory_iterator(folder_.Path()),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1) << "no temporary file is left behind";
  }
}

// ---- server list --------------------------------------------------------------------------------

struct ServerCase {
  // One raw server line, whether it must parse, and the address, name and number it must give.
  const char* line;
  bool valid;
  const char* address;
  const char* name;
  std::int32_t number;
};

void PrintTo(const ServerCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.line);
}

class ServerLineTest : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ServerLineTest, ParsesAddressNameNumber) {
  const ServerCase& c = GetParam();
  // ParseServerLine returns no value for a line it rejects.
  const std::optional<ServerInfo> info = ParseServerLine(c.line);
  ASSERT_EQ(info.has_value(), c.valid);
  if (!c.valid) return;
  EXPECT_EQ(info->address, c.address);
  EXPECT_EQ(info->name, c.name);
  EXPECT_EQ(info->number, c.number);
}

// A line is address, name and number split at commas, with the number taking everything after the
// second comma. The number may be decimal, 0x-prefixed hex, h-suffixed hex or negative, so 0x1A
// and 1Ah both give 26. An empty address, a missing or malformed number, or too few commas reject
// the line, while an empty name is allowed. The long case shows address and name each cut to their
// first 32 characters.
INSTANTIATE_TEST_SUITE_P(
    Lines, ServerLineTest,
    ::testing::Values(ServerCase{"http://srv/,Bank,7", true, "http://srv/", "Bank", 7},
                      ServerCase{"http://srv/,,7", true, "http://srv/", "", 7},
                      ServerCase{"http://srv/,Bank,0x1A", true, "http://srv/", "Bank", 26},
                      ServerCase{"http://srv/,Bank,1Ah", true, "http://srv/", "Bank", 26},
                      ServerCase{"http://srv/,Bank,-5", true, "http://srv/", "Bank", -5},
                      ServerCase{"http://srv/,A,B,7", false, "", "", 0},  // "B,7" is no number
                      ServerCase{",Bank,7", false, "", "", 0},
                      ServerCase{"http://srv/,Bank,7x", false, "", "", 0},
                      ServerCase{"http://srv/,Bank,", false, "", "", 0},
                      ServerCase{"http://srv/,Bank", false, "", "", 0},
                      ServerCase{"http://srv/", false, "", "", 0}, ServerCase{"", false, "", "", 0},
                      ServerCase{"http://a-very-long-server-address.example/rudiv/,"
                                 "Name-of-forty-characters-0123456789abcde,1",
                                 true, "http://a-very-long-server-addres",
                                 "Name-of-forty-characters-0123456", 1}));

// Entries are taken by key number, not by file order. Server2 has no address and is dropped, and
// the valid ones are numbered 1, 2, 3 with no gap, so Server3 becomes entry 2 and Server64 entry
// 3. Neither Server65 nor the Server4 under [Other] is read.
TEST_F(SettingsStoreTest, ServerListNumbersEntriesInOrderRead) {
  WriteSrv(
      "[Servers]\nServer3=http://c/,C,3\nServer1=http://a/,,1\nServer2=,B,2\n"
      "Server64=http://z/,Z,64\nServer65=http://y/,Y,65\n[Other]\nServer4=http://x/,X,4\n");
  TInit settings = MakeStore();
  settings.LoadServerList();
  ASSERT_EQ(settings.ServerCount(), 3);
  EXPECT_TRUE(settings.HasServers());

  struct Expected {
    int index;
    const char* address;
    const char* caption;
    std::int32_t number;
  };
  for (const Expected& e : {Expected{1, "http://a/", "(1)", 1}, Expected{2, "http://c/", "(C)", 3},
                            Expected{3, "http://z/", "(Z)", 64}, Expected{0, "", "(\?\?\?)", 0},
                            Expected{4, "", "(\?\?\?)", 0}, Expected{-1, "", "(\?\?\?)", 0}}) {
    SCOPED_TRACE(e.index);
    const ServerEntryText entry = settings.ServerEntry(e.index);
    EXPECT_EQ(entry.address, e.address);
    EXPECT_EQ(entry.caption, e.caption);
    EXPECT_EQ(entry.number, e.number);
  }
}

// The .srv file wins only when it holds at least one valid entry; without one, or without the
// file, the [Servers] section of the settings file is used.
TEST_F(SettingsStoreTest, ServerListFallsBackToSettingsFile) {
  WriteIni("[Servers]\nServer1=http://ini/,Ini,1\n");
  TInit settings = MakeStore();

  settings.LoadServerList();  // no .srv at all
  ASSERT_EQ(settings.ServerCount(), 1);
  EXPECT_EQ(settings.ServerEntry(1).address, "http://ini/");

  // Both entries are invalid: one has no address, and the other has a number that does not parse.
  WriteSrv("[Servers]\nServer1=,bad,1\nServer2=http://srv/,bad,no\n");
  settings.LoadServerList();  // .srv without a valid entry
  ASSERT_EQ(settings.ServerCount(), 1);
  EXPECT_EQ(settings.ServerEntry(1).address, "http://ini/");

  WriteSrv("[Servers]\nServer1=http://srv/,Srv,1\n");
  settings.LoadServerList();
  ASSERT_EQ(settings.ServerCount(), 1);
  EXPECT_EQ(settings.ServerEntry(1).address, "http://srv/");
}

// serverListDirs lists where a .srv is sought, in order; the fixture's folder comes first, so the
// program folder added at the end is used only while the user's folder has no list.
TEST_F(SettingsStoreTest, ServerListFoundBesideTheProgram) {
  TempFolder programDir;
  ASSERT_TRUE(programDir.Write("rudiv-terminal.srv", "[Servers]\nServer1=http://shipped/,S,1\n"));
  DataFolders folders = DataFoldersIn(folder_.Path(), kProgram);
  folders.serverListDirs.push_back(programDir.Path());
  TInit settings(folders, 1);
  settings.LoadServerList();
  ASSERT_EQ(settings.ServerCount(), 1);
  EXPECT_EQ(settings.ServerEntry(1).address, "http://shipped/");

  WriteSrv("[Servers]\nServer1=http://own/,O,1\n");  // the user's own list comes first
  settings.LoadServerList();
  EXPECT_EQ(settings.ServerEntry(1).address, "http://own/");
}

// Servers whose number matches come first in a random order, then the rest; over 40 seeds, entries
// 1 and 3 (number 7) must fill the first two places and entry 2 the last.
TEST_F(SettingsStoreTest, ServerOrderPutsMatchingGroupFirst) {
  WriteSrv("[Servers]\nServer1=http://a/,A,7\nServer2=http://b/,B,3\nServer3=http://c/,C,7\n");
  // The orders seen, kept as byte strings (a set of vectors trips a false warning of g++ 12 -O3).
  std::set<std::string> seen;
  for (std::uint32_t seed = 0; seed < 40; ++seed) {
    TInit settings = MakeStore(seed);
    settings.LoadServerList();
    const std::vector<std::uint8_t> order = settings.ServerOrder(7);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(std::set<std::uint8_t>(order.begin(), order.begin() + 2),
              (std::set<std::uint8_t>{1, 3}));
    EXPECT_EQ(order[2], 2);
    seen.insert(std::string(order.begin(), order.end()));
  }
  EXPECT_EQ(seen.size(), 2u);  // both orders of the matching group occur

  TInit settings = MakeStore(5);
  settings.LoadServerList();
  // With no match there is no leading group, but the result is still a permutation of all entries,
  // checked by sorting.
  std::vector<std::uint8_t> none = settings.ServerOrder(99);
  std::sort(none.begin(), none.end());
  EXPECT_EQ(none, (std::vector<std::uint8_t>{1, 2, 3}));
}

// An empty server list gives an empty order whatever the number and random source.
TEST(ServerOrderTest, EmptyListGivesEmptyOrder) {
  std::mt19937 random(1);
  EXPECT_TRUE(ServerOrderOf({}, 7, random).empty());
}

// ---- window positions ---------------------------------------------------------------------------

struct WindowCase {
  // Stored [Window] text and the place the main window must get for it.
  const char* stored;
  std::int32_t left;
  std::int32_t top;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.stored);
}

class WindowPositionTest : public SettingsStoreTest,
                           public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowPositionTest, KeepsWindowOnScreen) {
  WriteIni(GetParam().stored);
  TInit settings = MakeStore();
  // A 400 x 300 window on a 1280 x 1024 screen.
  EXPECT_EQ(settings.WindowLeft("Main", 400, 1280), GetParam().left);
  // Screen and window sizes are passed in, so the clamping is checked without a display.
  EXPECT_EQ(settings.WindowTop("Main", 300, 1024), GetParam().top);
}

// A stored place is kept while the window fits and pushed back inside otherwise: left 5000 becomes
// 1280 - 400 = 880, top 9999 becomes 1024 - 300 = 724, and negatives become 0. With either
// coordinate missing, left at 65535, or only another window's keys, the window is centred at (1280
// - 400) / 2 = 440 and (1024 - 300) / 2 = 362.
INSTANTIATE_TEST_SUITE_P(
    Positions, WindowPositionTest,
    ::testing::Values(WindowCase{"[Window]\nMainLeft=100\nMainTop=50\n", 100, 50},
                      WindowCase{"[Window]\nMainLeft=5000\nMainTop=50\n", 880, 50},
                      WindowCase{"[Window]\nMainLeft=-20\nMainTop=-1\n", 0, 0},
                      WindowCase{"[Window]\nMainLeft=100\nMainTop=9999\n", 100, 724},
                      WindowCase{"[Window]\nMainLeft=100\n", 440, 362},  // no top: centred
                      WindowCase{"[Window]\nMainLeft=65535\nMainTop=50\n", 440, 362},
                      WindowCase{"[Window]\nConfigLeft=1\nConfigTop=1\n", 440, 362},
                      WindowCase{"", 440, 362}));

// SaveWindowPosition writes at once; its last argument is stored only for the window named Main
// and read back through MainShortStored.
TEST_F(SettingsStoreTest, SavedWindowPositionIsRestored) {
  TInit settings = MakeStore();
  ASSERT_TRUE(settings.SaveWindowPosition("Receipt", 30, 40, true));
  EXPECT_FALSE(settings.MainShortStored());  // only the main window stores its form
  ASSERT_TRUE(settings.SaveWindowPosition("Main", 10, 20, true));
  EXPECT_TRUE(settings.MainShortStored());
  // A 352 x 636 window at 30, 40 fits on 1280 x 1024, so the saved place comes back unchanged.
  EXPECT_EQ(settings.WindowLeft("Receipt", 352, 1280), 30);
  EXPECT_EQ(settings.WindowTop("Receipt", 636, 1024), 40);
  EXPECT_EQ(settings.WindowLeft("Main", 100, 1280), 10);
  ASSERT_TRUE(settings.SaveWindowPosition("Main", 10, 20, false));
  EXPECT_FALSE(settings.MainShortStored());
}

// Every close saves the window's place; when it has not moved, the file is not written again
// (the atomic write would replace the file: a new inode).
TEST_F(SettingsStoreTest, UnchangedWindowPositionLeavesTheFileAlone) {
  TInit settings = MakeStore();
  ASSERT_TRUE(settings.SaveWindowPosition("Main", 10, 20, false));
  struct stat first {};
  ASSERT_EQ(::stat(folder_.File("rudiv-terminal.ini").c_str(), &first), 0);
  ASSERT_TRUE(settings.SaveWindowPosition("Main", 10, 20, false));
  struct stat again {};
  ASSERT_EQ(::stat(folder_.File("rudiv-terminal.ini").c_str(), &again), 0);
  // The same inode number shows the second, unchanged save did not rewrite the file.
  EXPECT_EQ(again.st_ino, first.st_ino);
  // A real change is still written and read back.
  ASSERT_TRUE(settings.SaveWindowPosition("Main", 11, 20, false));
  EXPECT_EQ(settings.WindowLeft("Main", 100, 1280), 11);
}

// ---- reader choice ------------------------------------------------------------------------------

struct FakeReader {
  // Lists the attached readers and records every name SetReader is given; its two member functions
  // are the ones SelectConfiguredReader calls on a reader.
  std::vector<ShortText> attached;
  std::vector<ShortText> taken;
  std::size_t limitAsked = 0;

  // Records the limit asked for and returns at most that many readers from the front, so a reader
  // past the limit is invisible to the caller.
  std::vector<ShortText> AvailableReaders(std::size_t limit) {
    limitAsked = limit;
    return {attached.begin(),
            attached.begin() + static_cast<std::ptrdiff_t>(std::min(limit, attached.size()))};
  }
  void SetReader(const ShortText& name) { taken.push_back(name); }
};

// The configured name, the readers attached, and the one expected to be taken.
struct ReaderCase {
  const char* configured;
  std::vector<ShortText> attached;
  const char* taken;  // nullptr: none
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
  *os << "configured " << ::testing::PrintToString(c.configured) << ", attached "
      << ::testing::PrintToString(c.attached);
}

class ReaderChoiceTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderChoiceTest, TakesConfiguredOrOnlyReader) {
  const ReaderCase& c = GetParam();
  // A folder that does not exist: these tests use only the reader name held in memory.
  TInit settings(DataFoldersIn("/nonexistent", kProgram), 1);
  settings.SetReaderName(c.configured);
  FakeReader reader{c.attached, {}, 0};
  // SelectConfiguredReader returns whether it handed a reader to SetReader, and it hands at most
  // one.
  EXPECT_EQ(settings.SelectConfiguredReader(reader), c.taken != nullptr);
  if (c.taken == nullptr) {
    EXPECT_TRUE(reader.taken.empty());
  } else {
    EXPECT_EQ(reader.taken, std::vector<ShortText>{c.taken});
  }
}

// An exactly matching name is taken, and with no name the first reader is taken. An unattached
// name still takes the reader when it is the only one. Otherwise, or with no readers, nothing is
// taken, and matching is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Readers, ReaderChoiceTest,
    ::testing::Values(ReaderCase{"", {"R1", "R2"}, "R1"}, ReaderCase{"R2", {"R1", "R2"}, "R2"},
                      ReaderCase{"R1", {"R1", "R2"}, "R1"}, ReaderCase{"Gone", {"R1"}, "R1"},
                      ReaderCase{"Gone", {"R1", "R2"}, nullptr},
                      ReaderCase{"r2", {"R1", "R2"}, nullptr},  // names match exactly
                      ReaderCase{"", {}, nullptr}, ReaderCase{"R1", {}, nullptr}));

// The main window hands its PC/SC reader over as it is.
[[maybe_unused]] bool SelectPcscReader(const TInit& settings, TScReader& reader) {
  // Compiled but never called: it shows the real TScReader fits SelectConfiguredReader the same
  // way FakeReader does.
  return settings.SelectConfiguredReader(reader);
}

// The store asks for at most 32 readers, so a configured R40 among 40 attached is never listed
// and, with more than one reader listed, nothing is taken.
TEST(ReaderChoiceLimitTest, ListsAtMost32Readers) {
  TInit settings(DataFoldersIn("/nonexistent", kProgram), 1);
  settings.SetReaderName("R40");
  FakeReader reader;
  for (int i = 1; i <= 40; ++i) reader.attached.push_back("R" + std::to_string(i));
  EXPECT_FALSE(settings.SelectConfiguredReader(reader));  // R40 is beyond the list
  EXPECT_EQ(reader.limitAsked, 32u);
}

// ---- proxy --------------------------------------------------------------------------------------

struct ProxyCase {
  // System proxy text and the host and port it must parse to; an empty host with port 0 means the
  // text was rejected.
  const char* text;
  const char* host;
  std::int32_t port;
};

void PrintTo(const ProxyCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.text);
}

class SystemProxyTest : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(SystemProxyTest, ParsesSystemText) {
  const ProxyAddress proxy = ParseSystemProxyText(GetParam().text);
  EXPECT_EQ(proxy.host, GetParam().host);
  EXPECT_EQ(proxy.port, GetParam().port);
}

// The scheme is dropped in any case, the host is lower-cased, a trailing slash is allowed, and the
// port may be hex, so 0x50 gives 80. No port, a non-numeric port, a path, credentials in the text,
// or empty text all give no proxy.
INSTANTIATE_TEST_SUITE_P(
    Texts, SystemProxyTest,
    ::testing::Values(ProxyCase{"http://proxy.local:3128", "proxy.local", 3128},
                      ProxyCase{"HTTP://Proxy.Local:8080", "proxy.local", 8080},
                      ProxyCase{"proxy:80", "proxy", 80},
                      ProxyCase{"http://proxy:3128/", "proxy", 3128},
                      ProxyCase{"10.0.0.1:0x50", "10.0.0.1", 80}, ProxyCase{"proxy", "", 0},
                      ProxyCase{"http://proxy", "", 0}, ProxyCase{"proxy:port", "", 0},
                      ProxyCase{"proxy:3128/path", "", 0},
                      ProxyCase{"http://user:pw@proxy:3128", "", 0}, ProxyCase{"", "", 0}));

// The lookup passed in takes the place of the environment; an empty http_proxy counts as no proxy.
TEST(SystemProxyLookupTest, ReadsHttpProxyVariable) {
  const auto env = [](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "http_proxy") return std::string("http://cache:3128");
    return std::nullopt;
  };
  EXPECT_EQ(SystemProxyText(env), "http://cache:3128");
  EXPECT_EQ(SystemProxyText([](const char*) { return std::optional<std::string>(""); }),
            std::nullopt);
}

// ProxyServer and ProxyPort give the manual proxy only while ProxyManual is set, else the one
// DetectSystemProxy stored, else empty text and 0.
TEST_F(SettingsStoreTest, ProxyFollowsManualFlag) {
  TInit settings = MakeStore();
  settings.DetectSystemProxy(std::string("http://system:3128"));
  settings.SetManualProxy("manual", 8080);
  EXPECT_EQ(settings.ProxyServer(), "system");
  EXPECT_EQ(settings.ProxyPort(), 3128);
  settings.SetProxyManual(true);
  EXPECT_EQ(settings.ProxyServer(), "manual");
  EXPECT_EQ(settings.ProxyPort(), 8080);
  settings.SetProxyManual(false);
  settings.DetectSystemProxy(std::nullopt);
  EXPECT_EQ(settings.ProxyServer(), "");
  EXPECT_EQ(settings.ProxyPort(), 0);
}

// The stored credentials belong to the proxy the user typed in; a proxy that only the
// environment names gets none of them.
TEST_F(SettingsStoreTest, CredentialsGoOnlyToTheManualProxy) {
  // Per case: whether the manual proxy is chosen, what the environment offers, the host expected,
  // and whether the credentials must reach it.
  struct Case {
    const char* name;
    bool manual;
    std::optional<std::string> system;
    const char* host;
    bool credentials;
  };
  const Case cases[] = {
      {"manual", true, std::nullopt, "manual", true},
      {"manual over the system's", true, std::string("http://system:3128"), "manual", true},
      {"the system's", false, std::string("http://system:3128"), "system", false},
      {"none", false, std::nullopt, "", false},
  };
  for (const Case& c : cases) {
    TInit settings = MakeStore();
    settings.DetectSystemProxy(c.system);
    settings.SetManualProxy("manual", 8080);
    settings.SetProxyManual(c.manual);
    settings.SetProxyUsername("ivan");
    settings.SetProxyPassword("secret");
    // ProxyToUse builds the proxy a connection will use from the store's current values.
    const ProxyInUse proxy = ProxyToUse(settings);
    EXPECT_EQ(proxy.host, c.host) << c.name;
    EXPECT_EQ(proxy.username, c.credentials ? "ivan" : "") << c.name;
    EXPECT_EQ(proxy.password, c.credentials ? "secret" : "") << c.name;
  }
}

// LoadAllSettings must copy the loaded language into the global UiRussian, take the proxy from the
// given lookup, load the servers and leave a positive loop speed in the animation timing.
TEST_F(SettingsStoreTest, LoadAllSettingsSetsLanguageAndProxy) {
  WriteIni("[Language]\nRussian=0\n[Servers]\nServer1=http://a/,A,1\n");
  TInit settings = MakeStore();
  // UiRussian is a global shared by every test, so it is set before the call and put back to true
  // after.
  UiRussian = true;
  settings.LoadAllSettings([](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "http_proxy") return std::string("proxy:3128");
    return std::nullopt;
  });
  EXPECT_FALSE(UiRussian);
  EXPECT_EQ(settings.ProxyServer(), "proxy");
  EXPECT_TRUE(settings.HasServers());
  EXPECT_GT(settings.Animation().LoopSpeed(), 0.0);
  UiRussian = true;
}

// ---- password -----------------------------------------------------------------------------------

TEST_F(SettingsStoreTest, ChangedUserNameMakesPasswordUnreadable) {
  {
    // Saving with a user name ties the protected password to that name.
    TInit settings = MakeStore();
    settings.SetProxyUsername("ivan");
    settings.SetProxyPassword("secret");
    ASSERT_TRUE(settings.SaveSettings());
  }
  std::string text = ReadIni();
  const std::size_t at = text.find("Username=ivan");
  ASSERT_NE(at, std::string::npos);
  // 13 is the length of Username=ivan, so exactly that key gets a new name.
  text.replace(at, 13, "Username=petro");
  WriteIni(text);
  TInit settings = MakeStore();
  settings.LoadSettings();
  EXPECT_EQ(settings.ProxyUsername(), "petro");
  // The password was protected with ivan in its key, so under petro it no longer opens and reads
  // as empty.
  EXPECT_EQ(settings.ProxyPassword(), "");
}

TEST_F(SettingsStoreTest, MovedProgramMakesPasswordUnreadable) {
  {
    TInit settings = MakeStore();
    settings.SetProxyUsername("ivan");
    settings.SetProxyPassword("secret");
    ASSERT_TRUE(settings.SaveSettings());
  }
  // Same folder and program name as the saving store, so the password opens; the store below
  // differs only in programFile and gets nothing.
  TInit moved(DataFoldersIn(folder_.Path(), "rudiv-terminal"), 1);
  DataFolders elsewhere = DataFoldersIn(folder_.Path(), kProgram);
  elsewhere.programFile = "/opt/other/rudiv-terminal";
  TInit other(elsewhere, 1);
  moved.LoadSettings();
  other.LoadSettings();
  EXPECT_EQ(moved.ProxyPassword(), "secret");
  EXPECT_EQ(other.ProxyPassword(), "");
}

TEST_F(SettingsStoreTest, PasswordKeyBaseComesFromSettings) {
  {
    TInit settings = MakeStore();
    settings.SetProxyUsername("ivan");
    settings.SetProxyPassword("secret");
    ASSERT_TRUE(settings.SaveSettings());
  }
  const std::string saved = ReadIni();
  // A PasswordKeyBase key in the file replaces the built-in base; given the same base, the
  // password still opens.
  WriteIni(saved + "[Proxy]\nPasswordKeyBase=" + std::string(kDefaultPasswordKeyBase) + "\n");
  TInit same = MakeStore();
  same.LoadSettings();
  EXPECT_EQ(same.ProxyPassword(), "secret");

  std::string other(kDefaultPasswordKeyBase);
  // Flips the first character between 0 and 1 so the base surely differs from the default.
  other[0] = other[0] == '0' ? '1' : '0';
  WriteIni(saved + "[Proxy]\nPasswordKeyBase=" + other + "\n");
  TInit changed = MakeStore();
  changed.LoadSettings();
  EXPECT_EQ(changed.ProxyPassword(), "");
}

// ProtectPassword and UnprotectPassword round-trip, and an empty password stays empty.
TEST(PasswordProtectionTest, StoredTextForms) {
  const std::string key = BuildPasswordKey("0123456789abcdef", "user", "/opt/rudiv-terminal");
  const std::string stored = ProtectPassword("pa55word", key);
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(UnprotectPassword(stored, key), "pa55word");
  EXPECT_EQ(ProtectPassword("", key), "");

  EXPECT_EQ(UnprotectPassword(UpperText(stored), key), "pa55word");  // either case reads

  struct Case {
    std::string text;
    const char* why;
  };
  // Each damaged stored form must read back as empty, never as partial or wrong text.
  for (const Case& c : {Case{"", "empty"}, Case{stored.substr(1), "odd digit count"},
                        Case{stored.substr(0, stored.size() - 2) + "zz", "not hexadecimal"},
                        Case{stored.substr(0, 16), "frame cut short"},
                        Case{std::string(stored.size(), '0'), "frame does not open"}}) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(UnprotectPassword(c.text, key), "");
  }
}

TEST(PasswordProtectionTest, KeyMixesUserNameAndProgramPath) {
  // A base of zero bytes makes the key show exactly what the user name and path add.
  const std::string base(16, '\0');
  // Character k goes into byte k mod 16, upper-cased.
  const std::string key = BuildPasswordKey(base, "ab", "/x");
  // ab then /x fill bytes 0 to 3, upper-cased; the other 12 bytes keep the base.
  EXPECT_EQ(key, std::string("AB/X") + std::string(12, '\0'));
  const std::string wrapped = BuildPasswordKey(base, std::string(16, 'a'), "b");
  // Seventeen characters wrap: the 17th, b upper-cased, lands on byte 0 and combines with A by
  // XOR.
  EXPECT_EQ(static_cast<unsigned char>(wrapped[0]), 'A' ^ 'B');
  // Upper-casing makes the key blind to letter case in both name and path.
  EXPECT_EQ(BuildPasswordKey(base, "Ivan", "/p"), BuildPasswordKey(base, "IVAN", "/P"));
}

// ---- animation ----------------------------------------------------------------------------------

struct AnimationCase {
  // A measured loop speed, whether animation is allowed at it, and the expected step delay in
  // microseconds.
  double speed;
  bool possible;
  long delayMicroseconds;
};

void PrintTo(const AnimationCase& c, std::ostream* os) {
  *os << "speed " << c.speed;
}

class AnimationTimingTest : public ::testing::TestWithParam<AnimationCase> {};

TEST_P(AnimationTimingTest, SlowMachinesGetNoAnimation) {
  AnimationTiming timing;
  timing.SetLoopSpeed(GetParam().speed);
  EXPECT_EQ(timing.AnimationPossible(), GetParam().possible);
  EXPECT_EQ(timing.StepDelay().count(), GetParam().delayMicroseconds);
}

// Animation is allowed from 181 upward and refused at 180 and below, including zero and negative
// speeds, where the delay is 0; above the threshold the delay rises with speed, from 81
// microseconds at 181 to 13544 at 1000.
INSTANTIATE_TEST_SUITE_P(Speeds, AnimationTimingTest,
                         ::testing::Values(AnimationCase{200.0, true, 2600},    // g = 10.4
                                           AnimationCase{1000.0, true, 13544},  // g = -0.544
                                           AnimationCase{181.0, true, 81},      // just fast enough
                                           AnimationCase{180.0, false, 0},      // g = 13.07
                                           AnimationCase{10.0, false, 0},
                                           AnimationCase{0.0, false, 0},
                                           AnimationCase{-5.0, false, 0}));

// AnimateWindows holds only when the setting is on and the loop speed is fast enough: 100 is too
// slow, 400 is enough.
TEST_F(SettingsStoreTest, AnimateWindowsNeedsSettingAndFastMachine) {
  TInit settings = MakeStore();
  settings.SetAnimateWindowsSetting(true);
  settings.Animation().SetLoopSpeed(100.0);
  EXPECT_FALSE(settings.AnimateWindows());
  settings.Animation().SetLoopSpeed(400.0);
  EXPECT_TRUE(settings.AnimateWindows());
  settings.SetAnimateWindowsSetting(false);
  EXPECT_FALSE(settings.AnimateWindows());
}

// ---- data folders -------------------------------------------------------------------------------

TEST(DataFoldersTest, WritableProgramFolderHoldsEverything) {
  // With the program's folder writable and no variables set, every folder is that folder, so the
  // copy runs portable.
  TempFolder dir;
  const DataFolders folders =
      ResolveDataFolders(dir.File("rudiv-terminal"), [](const char*) { return std::nullopt; });
  EXPECT_EQ(folders.programDir, dir.Path());
  EXPECT_EQ(folders.configDir, dir.Path());
  EXPECT_EQ(folders.dataDir, dir.Path());
  EXPECT_EQ(folders.SettingsFile(), dir.File("rudiv-terminal.ini"));
  EXPECT_EQ(folders.ServerListFile(), dir.File("rudiv-terminal.srv"));
}

// A program run where it was built keeps its files out of the build folder.
TEST(DataFoldersTest, BuildFolderIsNotAPortableCopy) {
  TempFolder build;
  TempFolder home;
  // A CMakeFiles folder beside the program marks it as a build folder.
  ASSERT_TRUE(std::filesystem::create_directory(build.File("CMakeFiles")));
  const auto env = [&](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "HOME") return home.Path();
    return std::nullopt;
  };
  const DataFolders folders = ResolveDataFolders(build.File("rudiv-console"), env);
  // The home path ends in a slash, so names are appended directly; the user folders are named
  // rudiv-terminal although the program file is rudiv-console.
  EXPECT_EQ(folders.configDir, home.Path() + ".config/rudiv-terminal/");
  EXPECT_EQ(folders.dataDir, home.Path() + ".local/share/rudiv-terminal/");
  EXPECT_EQ(folders.programDir, build.Path());
}

// An installed program (bin/ with share/rudiv-terminal/ beside it) never writes into its own
// folder, even where it may (root); its server list comes from the shared folder until the
// user has one of their own.
TEST(DataFoldersTest, InstalledProgramUsesUserFoldersAndTheSharedServerList) {
  TempFolder prefix;
  TempFolder home;
  ASSERT_TRUE(std::filesystem::create_directories(prefix.File("bin")));
  ASSERT_TRUE(std::filesystem::create_directories(prefix.File("share/rudiv-terminal")));
  // The path keeps bin/.. as written, and ServerListFile must return the same text, so the
  // comparison is by string.
  const std::string shared = prefix.File("bin/../share/rudiv-terminal/rudiv-terminal.srv");
  ASSERT_TRUE(WriteFileBytes(shared, "[Servers]\r\n"));
  const auto env = [&](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "HOME") return home.Path();
    return std::nullopt;
  };
  const DataFolders folders = ResolveDataFolders(prefix.File("bin/rudiv-terminal"), env);
  EXPECT_EQ(folders.configDir, home.Path() + ".config/rudiv-terminal/");
  EXPECT_EQ(folders.dataDir, home.Path() + ".local/share/rudiv-terminal/");
  EXPECT_EQ(folders.ServerListFile(), shared);
  // Once the user has a list in the config folder it is preferred, and the same DataFolders value
  // now returns it.
  const std::string own = folders.configDir + "rudiv-terminal.srv";
  ASSERT_TRUE(WriteFileBytes(own, "[Servers]\r\n"));
  EXPECT_EQ(folders.ServerListFile(), own);
}

TEST(DataFoldersTest, OtherwiseUserFoldersAreUsedAndCreated) {
  TempFolder home;
  // XDG_CONFIG_HOME is absolute and used; XDG_DATA_HOME is relative and ignored, so the data
  // folder falls back to HOME.
  const std::string config = home.File("cfg");
  const auto env = [&](const char* name) -> std::optional<std::string> {
    const std::string_view n(name);
    if (n == "XDG_CONFIG_HOME") return config;
    if (n == "XDG_DATA_HOME") return std::string("relative/ignored");
    if (n == "HOME") return home.Path();
    return std::nullopt;
  };
  const DataFolders folders = ResolveDataFolders("/nonexistent-rudiv/bin/rudiv-terminal.bin", env);
  // The base name drops the .bin ending of the program file.
  EXPECT_EQ(folders.baseName, "rudiv-terminal");
  EXPECT_EQ(folders.configDir, config + "/rudiv-terminal/");
  EXPECT_EQ(folders.dataDir, home.Path() + ".local/share/rudiv-terminal/");
  // Resolving creates both folders.
  EXPECT_TRUE(std::filesystem::is_directory(folders.configDir));
  EXPECT_TRUE(std::filesystem::is_directory(folders.dataDir));
  EXPECT_EQ(folders.SettingsFile(), config + "/rudiv-terminal/rudiv-terminal.ini");
  // The server list is sought in the config folder, then beside the program, then in the shared
  // folder of an install layout.
  EXPECT_EQ(folders.serverListDirs,
            (std::vector<std::string>{folders.configDir, "/nonexistent-rudiv/bin/",
                                      "/nonexistent-rudiv/bin/../share/rudiv-terminal/"}));
}

// Permission bits of a path, or 01000 when stat fails; no value masked with 0777 can equal it, so
// a missing path never matches an expected mode.
unsigned ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 01000;
}

// Settings, records and receipts tell others what the user pays for and where: the per-user
// folders are the user's alone, made so or closed when they were open.
TEST(DataFoldersTest, UserFoldersAreForTheirUserAlone) {
  TempFolder home;
  // Under umask 022 new folders would be 0755, so the 0700 expected below shows the mode is set
  // explicitly; the config folder is opened to 0755 first to check that an existing open folder
  // gets closed.
  const mode_t saved = umask(022);
  ASSERT_TRUE(std::filesystem::create_directories(home.File(".config/rudiv-terminal")));
  ASSERT_EQ(::chmod(home.File(".config/rudiv-terminal").c_str(), 0755), 0);
  const auto env = [&](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "HOME") return home.Path();
    return std::nullopt;
  };
  const DataFolders folders = ResolveDataFolders("/nonexistent-rudiv/bin/rudiv-terminal", env);
  umask(saved);
  EXPECT_EQ(folders.fault, FolderFault::None);
  EXPECT_EQ(ModeOf(folders.configDir), 0700u);  // was open: closed
  EXPECT_EQ(ModeOf(folders.dataDir), 0700u);    // new
}

// Another user's folder could hand the program settings and recovery records or read its
// receipts: it is refused, not used.
TEST(DataFoldersTest, AnotherUsersFolderIsRefused) {
  // Handing a folder to another uid needs chown, which only root may do here.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder away needs root";
  TempFolder home;
  const std::string data = home.File(".local/share/rudiv-terminal");
  ASSERT_TRUE(std::filesystem::create_directories(data));
  ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
  const auto env = [&](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "HOME") return home.Path();
    return std::nullopt;
  };
  const DataFolders user = ResolveDataFolders("/nonexistent-rudiv/bin/rudiv-terminal", env);
  EXPECT_EQ(user.fault, FolderFault::NotOwned);
  // The fault names the refused folder with a trailing slash, and the fault text includes its
  // path.
  EXPECT_EQ(user.faultFolder, data + "/");
  EXPECT_NE(FolderFaultText(user).find(data), std::string::npos);

  TempFolder given;
  ASSERT_EQ(::chown(given.Path().c_str(), 65534, 65534), 0);
  // DataFoldersIn also refuses a folder its user does not own.
  EXPECT_EQ(DataFoldersIn(given.Path(), kProgram).fault, FolderFault::NotOwned);
  // A program in another user's folder is no portable copy of ours: the user folders are used.
  const DataFolders installed = ResolveDataFolders(given.File("rudiv-terminal"), env);
  EXPECT_NE(installed.configDir, given.Path());
  EXPECT_EQ(DataFoldersIn(home.Path(), kProgram).fault, FolderFault::None);
}

// Without a home there is no folder of this user; a shared one would do for anyone.
TEST(DataFoldersTest, NoHomeIsAFaultNotTheSharedTemporaryFolder) {
  // Unset, empty and relative HOME all count as no home: none may fall back to a folder under
  // /tmp, and each yields a message to show.
  for (const std::optional<std::string>& home :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative")}) {
    const auto env = [&](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "HOME") return home;
      return std::nullopt;
    };
    const DataFolders folders = ResolveDataFolders("/nonexistent-rudiv/bin/rudiv-terminal", env);
    EXPECT_EQ(folders.fault, FolderFault::NoHome);
    EXPECT_EQ(folders.configDir.rfind("/tmp", 0), std::string::npos);
    EXPECT_EQ(folders.dataDir.rfind("/tmp", 0), std::string::npos);
    EXPECT_FALSE(FolderFaultText(folders).empty());
  }
}

TEST_F(SettingsStoreTest, SettingsFileIsForItsUserAlone) {
  // Under umask 022 the file would be 0644 unless the store sets 0600 itself.
  const mode_t saved = umask(022);
  TInit settings = MakeStore();
  const bool written = settings.SaveSettings();
  umask(saved);
  ASSERT_TRUE(written);
  EXPECT_EQ(ModeOf(settings.SettingsFile()), 0600u);
}

TEST_F(SettingsStoreTest, OversizedSettingsFileIsNotTakenIn) {
  // The file is larger than kMaxIniFileBytes in total, so the load fails without taking any key
  // and the value set before survives.
  WriteIni("[User]\nInfo=kept?\n" + std::string(kMaxIniFileBytes, ';'));
  TInit settings = MakeStore();
  settings.SetUserInfo("before");
  EXPECT_FALSE(settings.LoadSettings());
  EXPECT_EQ(settings.UserInfo(), "before");
}

// A secret store in memory, or one that is not there.
class MemorySecrets final : public SecretStore {
 public:
  // Holds a reference to a map the test owns, so stored secrets outlive each store and a later
  // store can read them; with works false every call returns Unavailable.
  explicit MemorySecrets(std::map<std::string, std::string>& secrets, bool works = true)
      : secrets_(secrets), works_(works) {}
  SecretResult Store(std::string_view name, std::string_view secret) override {
    if (!works_) return SecretResult::Unavailable;
    secrets_[std::string(name)] = std::string(secret);
    return SecretResult::Done;
  }
  // Leaves secret untouched unless the name is found.
  SecretResult Lookup(std::string_view name, std::string& secret) override {
    if (!works_) return SecretResult::Unavailable;
    const auto found = secrets_.find(std::string(name));
    if (found == secrets_.end()) return SecretResult::NotFound;
    secret = found->second;
    return SecretResult::Done;
  }
  SecretResult Remove(std::string_view name) override {
    if (!works_) return SecretResult::Unavailable;
    return secrets_.erase(std::string(name)) != 0 ? SecretResult::Done : SecretResult::NotFound;
  }

 private:
  std::map<std::string, std::string>& secrets_;
  bool works_;
};

TEST_F(SettingsStoreTest, PasswordGoesToTheSecretStoreAndNotIntoTheFile) {
  std::map<std::string, std::string> secrets;
  {
    TInit settings = MakeStore();
    settings.SetSecretStore(std::make_unique<MemorySecrets>(secrets));
    settings.SetProxyUsername("ivan");
    settings.SetProxyPassword("s3cret pass");
    ASSERT_TRUE(settings.SaveSettings());
    EXPECT_TRUE(settings.PasswordInSecretStore());
  }
  // The secret is filed under the settings file's full path.
  EXPECT_EQ(secrets[folder_.File("rudiv-terminal.ini")], "s3cret pass");
  IniFile ini;
  ASSERT_TRUE(ini.Load(folder_.File("rudiv-terminal.ini")));
  // With the password in the secret store, the file's Password key stays empty.
  EXPECT_EQ(ini.ReadText("Proxy", "Password"), "");

  TInit withStore = MakeStore();
  withStore.SetSecretStore(std::make_unique<MemorySecrets>(secrets));
  ASSERT_TRUE(withStore.LoadSettings());
  EXPECT_EQ(withStore.ProxyPassword(), "s3cret pass");
  // Without the store the file has nothing to give.
  TInit withoutStore = MakeStore();
  ASSERT_TRUE(withoutStore.LoadSettings());
  EXPECT_EQ(withoutStore.ProxyPassword(), "");

  // An emptied password leaves the store too.
  withStore.SetProxyPassword("");
  ASSERT_TRUE(withStore.SaveSettings());
  // Saving an empty password removes its entry, leaving the map empty.
  EXPECT_TRUE(secrets.empty());
}

// A secret store that reports Unavailable makes the save fall back to the protected form in the
// file, so a later store with the same broken secret store still reads the password.
TEST_F(SettingsStoreTest, WithoutAWorkingSecretStoreThePasswordStaysInTheFile) {
  std::map<std::string, std::string> secrets;
  {
    TInit settings = MakeStore();
    settings.SetSecretStore(std::make_unique<MemorySecrets>(secrets, false));
    settings.SetProxyPassword("s3cret pass");
    ASSERT_TRUE(settings.SaveSettings());
    EXPECT_FALSE(settings.PasswordInSecretStore());
  }
  EXPECT_TRUE(secrets.empty());
  TInit loaded = MakeStore();
  loaded.SetSecretStore(std::make_unique<MemorySecrets>(secrets, false));
  ASSERT_TRUE(loaded.LoadSettings());
  EXPECT_EQ(loaded.ProxyPassword(), "s3cret pass");
  // Even in the fallback form, the plain text never reaches the file.
  EXPECT_EQ(ReadIni().find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace rudiv
