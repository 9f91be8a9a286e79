/*
 * These tests cover saving receipts to dated files and browsing them. ReceiptSave writes the text
 * into a file named after a LocalDateTime and falls back to the program's folder when the receipt
 * folder fails, returning a cp1251 message for the window. ReceiptStage writes a receipt ahead of
 * time, and a later save of the same text for a new file puts that staged file in place.
 * ReceiptCheckDirectory checks the receipt folder stored in TInit, repairs it where it can and
 * writes the repair to the ini file. ReceiptArchive lists the receipts of a folder and steps
 * through them, deletes them and saves them, and gives the window its captions and button states.
 * The fixture keeps UiRussian true around each test because every message depends on it.
 */
#include "receipts/ReceiptFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "TempFolder.h"
#include "common/Clock.h"
#include "common/Cp1251.h"
#include "common/Paths.h"
#include "common/Texts.h"
#include "receipts/ReceiptArchive.h"
#include "settings/IniFile.h"
#include "settings/SettingsStore.h"

namespace rudiv {
namespace {

using testing::TempFolder;

// Messages come back in cp1251, so this helper lets the expectations be written as UTF-8 literals.
std::string Utf8(std::string_view cp1251) {
  return Cp1251ToUtf8(cp1251);
}

class ReceiptFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { UiRussian = true; }
  void TearDown() override { UiRussian = true; }

  // One fixed moment gives predictable file names. Its milliseconds (250) never appear in a name.
  const LocalDateTime now_{2008, 3, 15, 14, 5, 9, 250};

  // Each test gets a new folder. Path() ends with a separator, which the plain concatenations
  // below rely on.
  TempFolder folder_;
};

TEST(ReceiptFileNameTest, NamedByDateAndTime) {
  struct Case {
    LocalDateTime at;
    const char* name;
  };
  // Each field is zero-padded to a fixed width and the milliseconds are dropped, so 999 ms still
  // gives "59".
  for (const Case& c : {Case{{2008, 3, 15, 14, 5, 9, 0}, "2008-03-15_14-05-09.it$"},
                        Case{{1999, 12, 31, 23, 59, 59, 999}, "1999-12-31_23-59-59.it$"},
                        Case{{2024, 1, 2, 0, 0, 0, 0}, "2024-01-02_00-00-00.it$"}}) {
    EXPECT_EQ(ReceiptFileName(c.at), c.name);
  }
}

TEST_F(ReceiptFilesTest, SaveNamesFileByClockAndRewritesItWithNote) {
  std::string fileName;
  const ReceiptSaveResult first =
      ReceiptSave("line 1\r\nline 2\r\n", fileName, "", folder_.Path() + "receipts-missing",
                  folder_.Path(), now_);
  // The receipt folder is missing: the program's folder takes the receipt.
  EXPECT_TRUE(first.saved);
  EXPECT_TRUE(first.inFallback);
  // fileName still names the configured folder even though the text went to the program's folder.
  // The message carries the real path.
  EXPECT_EQ(fileName, folder_.Path() + "receipts-missing/2008-03-15_14-05-09.it$");
  EXPECT_EQ(folder_.Read("2008-03-15_14-05-09.it$"), "line 1\r\nline 2\r\n");
  ASSERT_TRUE(first.message);
  EXPECT_EQ(first.message->kind, ReceiptMessageKind::Error);
  EXPECT_EQ(Utf8(first.message->title), "Ошибка");
  EXPECT_EQ(Utf8(first.message->text),
            "Ошибка при сохранениии чека операции! \rЧек сохранен в каталоге размещения "
            "программы. При необходимости воспользуйтесь функцией \"Сохранить как\".\r" +
                folder_.Path() + "2008-03-15_14-05-09.it$");

  std::filesystem::create_directory(folder_.File("receipts"));
  // Clearing the name makes the next save pick a new file instead of rewriting the first one.
  fileName.clear();
  const ReceiptSaveResult second =
      ReceiptSave("line 1\r\n", fileName, "", folder_.Path() + "receipts", folder_.Path(), now_);
  EXPECT_TRUE(second.saved);
  EXPECT_FALSE(second.inFallback);
  EXPECT_FALSE(second.message);
  EXPECT_EQ(fileName, folder_.File("receipts/2008-03-15_14-05-09.it$"));

  // The server's note comes later and goes into the same file.
  const std::string note = "Платеж принят банком, спасибо за использование карты";
  const ReceiptSaveResult third =
      ReceiptSave("line 1\r\n", fileName, Utf8ToCp1251(note), "/ignored", folder_.Path(), now_);
  EXPECT_TRUE(third.saved);
  EXPECT_EQ(Utf8(folder_.Read("receipts/2008-03-15_14-05-09.it$")),
            "line 1\r\n\r\nПлатеж принят банком, спасибо за\r\nиспользование карты");
}

TEST_F(ReceiptFilesTest, TwoReceiptsOfOneSecondKeepTheirOwnFiles) {
  std::filesystem::create_directory(folder_.File("receipts"));
  const std::string dir = folder_.Path() + "receipts";
  std::string names[3];
  const char* texts[3] = {"operation\r\n", "recovery\r\n", "third\r\n"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ReceiptSave(texts[i], names[i], "", dir, folder_.Path(), now_).saved);
  }
  EXPECT_EQ(names[0], folder_.File("receipts/2008-03-15_14-05-09.it$"));
  // A second save within the same second gets _2, and a third gets _3.
  EXPECT_EQ(names[1], folder_.File("receipts/2008-03-15_14-05-09_2.it$"));
  EXPECT_EQ(names[2], folder_.File("receipts/2008-03-15_14-05-09_3.it$"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(folder_.Read("receipts/" + FileNameOf(names[i])), texts[i]);
  }
  // '.' sorts before '_', so the plain name comes before its "_2" twin.
  EXPECT_LT(names[0], names[1]) << "the later receipt sorts after the first";
}

// A receipt staged ahead is put in place only by a save of the same text for a new file; any
// other save drops it and writes as before. Either way one file is left, with the saved text.
TEST_F(ReceiptFilesTest, StagedReceiptIsTakenOnlyForTheSameNewReceipt) {
  struct Case {
    const char* name;
    const char* saved;  // the text saved
    const char* note;   // its note
    bool named;         // the save names a file of an earlier save
    bool takesStaged;   // the staged file is what is put in place
    bool nameTaken;     // another receipt took the staged name meanwhile
  };
  const Case cases[] = {
      {"same text", "receipt\r\n", "", false, true, false},
      {"other text", "changed\r\n", "", false, false, false},
      {"with a note", "receipt\r\n", "note", false, false, false},
      {"written before", "receipt\r\n", "", true, false, false},
      {"name taken meanwhile", "receipt\r\n", "", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string dir = folder.Path() + "receipts";
    std::filesystem::create_directory(dir);
    StagedReceipt staged;
    // The staged text is "receipt\r\n", and the cases vary what the later save passes against it.
    ASSERT_TRUE(ReceiptStage("receipt\r\n", dir, now_, staged));
    // The staged file has no receipt's name: the archive does not see it.
    EXPECT_TRUE(ListReceipts(dir).empty());

    // When the save names a file from an earlier save, it rewrites that file instead and the
    // staged file is dropped.
    std::string fileName = c.named ? dir + "/earlier.it$" : "";
    // Path() is the name the staged receipt would take. In the takesStaged case it becomes
    // fileName.
    const std::string stagedName = staged.file.Path();
    const std::string other = "other receipt\r\n";
    if (c.nameTaken) {
      // Another receipt now sits under that name, so putting the staged file in place would
      // overwrite it. The save has to pick a free name, and the other receipt stays as written.
      ASSERT_TRUE(folder.Write("receipts/" + FileNameOf(stagedName), other));
    }
    const ReceiptSaveResult result =
        ReceiptSave(c.saved, fileName, c.note, dir, folder.Path(), now_, &staged);
    EXPECT_TRUE(result.saved);
    EXPECT_FALSE(result.message);
    // After any save the staging is used up or dropped, and no staged file is left.
    EXPECT_FALSE(staged.file.Staged());
    if (c.takesStaged) {
      EXPECT_EQ(fileName, stagedName);
    }
    if (c.nameTaken) {
      EXPECT_NE(fileName, stagedName);
      EXPECT_EQ(folder.Read("receipts/" + FileNameOf(stagedName)), other);
    }
    std::string content(c.saved);
    // A note is appended after a CRLF. A short note needs no wrapping.
    if (*c.note != '\0') content += "\r\n" + std::string(c.note);
    EXPECT_EQ(folder.Read("receipts/" + FileNameOf(fileName)), content);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      // Apart from the other receipt in the nameTaken case, exactly one file may remain.
      if (c.nameTaken && entry.path().string() == stagedName) continue;
      EXPECT_EQ(entry.path().string(), fileName) << "nothing else is left in the folder";
      ++files;
    }
    EXPECT_EQ(files, 1);
  }
}

TEST_F(ReceiptFilesTest, SaveThatFailsEverywhereSaysSo) {
  UiRussian = false;
  std::string fileName;
  const ReceiptSaveResult result =
      ReceiptSave("text", fileName, "", "/nonexistent-rudiv/a", "/nonexistent-rudiv/b", now_);
  EXPECT_FALSE(result.saved);
  // The name is still filled in, from the first folder tried.
  EXPECT_EQ(fileName, "/nonexistent-rudiv/a/2008-03-15_14-05-09.it$");
  ASSERT_TRUE(result.message);
  EXPECT_EQ(Utf8(result.message->text),
            "Помилка при збереженні чеку операції! \rЧек не був збережений! У разі необхідності "
            "застосуйте функцію \"Зберегти як\".");
}

TEST_F(ReceiptFilesTest, SaveWithSettingsUsesReceiptPathAndDataFolder) {
  // This overload takes its receipt folder from the settings and its fallback folder from them as
  // well.
  TInit settings(DataFoldersIn(folder_.Path(), "rudiv-terminal"), 1);
  std::filesystem::create_directory(folder_.File("r"));
  settings.SetReceiptPath(folder_.File("r"));
  std::string fileName;
  EXPECT_TRUE(ReceiptSave(settings, "x", fileName, "", now_).saved);
  EXPECT_EQ(folder_.Read("r/2008-03-15_14-05-09.it$"), "x");
}

// ---- receipt folder check -----------------------------------------------------------------------

TEST_F(ReceiptFilesTest, EmptySettingCreatesReceiptsFolderSilently) {
  TInit settings(DataFoldersIn(folder_.Path(), "rudiv-terminal"), 1);
  // No message means nothing needs to be shown. The empty setting is quietly replaced by
  // "Receipts" in the data folder, and that folder is created.
  EXPECT_FALSE(ReceiptCheckDirectory(settings));
  EXPECT_EQ(settings.ReceiptPath(), folder_.Path() + "Receipts");
  EXPECT_TRUE(std::filesystem::is_directory(folder_.File("Receipts")));
  IniFile ini;
  ASSERT_TRUE(ini.Load(settings.SettingsFile()));
  EXPECT_EQ(ini.ReadText("Receipt", "Path"), folder_.Path() + "Receipts");  // stored at once
  EXPECT_FALSE(ReceiptCheckDirectory(settings));                            // valid from now on
}

// Receipts say what the user paid, to whom and from which card: theirs alone to read.
TEST_F(ReceiptFilesTest, ReceiptsAndTheirFolderAreForTheirUserAlone) {
  // A umask of 022 would leave new files readable by group and others. Getting 0700 and 0600
  // anyway shows that the modes are set by the saving code, not inherited from the umask. The old
  // umask is restored before the first ASSERT, so a failure cannot leave it changed.
  const mode_t saved = umask(022);
  TInit settings(DataFoldersIn(folder_.Path(), "rudiv-terminal"), 1);
  EXPECT_FALSE(ReceiptCheckDirectory(settings));
  std::string fileName;
  const ReceiptSaveResult result = ReceiptSave(settings, "receipt", fileName, "", now_);
  umask(saved);
  ASSERT_TRUE(result.saved);
  struct stat info {};
  ASSERT_EQ(stat(folder_.File("Receipts").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(fileName.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ReceiptFilesTest, WrongSettingIsRepairedWithNotice) {
  TInit settings(DataFoldersIn(folder_.Path(), "rudiv-terminal"), 1);
  // An existing Receipts folder with a file in it must survive the repair untouched.
  std::filesystem::create_directory(folder_.File("Receipts"));
  ASSERT_TRUE(folder_.Write("Receipts/keep.it$", "old"));
  settings.SetReceiptPath("/nonexistent-rudiv/receipts");
  // The bad path is replaced by the data folder's Receipts, and an Information message reports the
  // change.
  const std::optional<ReceiptMessage> message = ReceiptCheckDirectory(settings);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->kind, ReceiptMessageKind::Information);
  EXPECT_EQ(Utf8(message->title), "Настройка каталога сохранения чеков");
  EXPECT_EQ(Utf8(message->text),
            "Было обнаружено, что каталог для сохранения чеков настроен некорректно. \r"
            "Выполнена перенастройка в каталог\r" +
                folder_.Path() + "Receipts");
  EXPECT_EQ(settings.ReceiptPath(), folder_.Path() + "Receipts");
  EXPECT_EQ(folder_.Read("Receipts/keep.it$"), "old");
}

TEST_F(ReceiptFilesTest, UnusableFolderLeavesSettingAsItWas) {
  DataFolders folders = DataFoldersIn(folder_.Path(), "rudiv-terminal");
  // If the data folder cannot be used either, there is nowhere to repair to, so the setting stays
  // as it was and only an error text comes back.
  folders.dataDir = "/nonexistent-rudiv/data/";
  TInit settings(folders, 1);
  settings.SetReceiptPath("/nonexistent-rudiv/receipts");
  const std::optional<ReceiptMessage> message = ReceiptCheckDirectory(settings);
  ASSERT_TRUE(message);
  EXPECT_EQ(Utf8(message->text), "Каталог для сохранения чеков настроен некорректно");
  EXPECT_EQ(settings.ReceiptPath(), "/nonexistent-rudiv/receipts");
}

// ---- archive ------------------------------------------------------------------------------------

class ReceiptArchiveTest : public ReceiptFilesTest {
 protected:
  // The folder holds three non-empty receipts (one with an upper-case extension), an empty
  // receipt, a text file, a hidden receipt and a folder named like a receipt. Of these,
  // ListReceipts keeps only the three non-empty receipts.
  void SetUp() override {
    ReceiptFilesTest::SetUp();
    ASSERT_TRUE(folder_.Write("2008-03-15_14-05-09.it$", "first"));
    ASSERT_TRUE(folder_.Write("2008-03-16_10-00-00.IT$", "second"));
    ASSERT_TRUE(folder_.Write("2008-03-17_09-30-00.it$", "third"));
    ASSERT_TRUE(folder_.Write("2008-03-18_00-00-00.it$", ""));  // empty: no receipt
    ASSERT_TRUE(folder_.Write("notes.txt", "not a receipt"));
    ASSERT_TRUE(folder_.Write(".hidden.it$", "hidden"));
    std::filesystem::create_directory(folder_.File("folder.it$"));
  }
  std::string Dir() const { return folder_.Path(); }
};

TEST_F(ReceiptArchiveTest, ListHoldsNonEmptyReceiptsSortedIgnoringCase) {
  // The lower-case twin of the .IT$ receipt shows that the sort ignores case and that both names
  // are kept, upper-case first.
  ASSERT_TRUE(folder_.Write("2008-03-16_10-00-00.it$", "lower-case twin"));
  EXPECT_EQ(ListReceipts(Dir()), (std::vector<std::string>{
                                     Dir() + "2008-03-15_14-05-09.it$",
                                     Dir() + "2008-03-16_10-00-00.IT$",
                                     Dir() + "2008-03-16_10-00-00.it$",
                                     Dir() + "2008-03-17_09-30-00.it$",
                                 }));
  // Without the trailing separator the paths are the same.
  EXPECT_EQ(ListReceipts(Dir().substr(0, Dir().size() - 1)).front(),
            Dir() + "2008-03-15_14-05-09.it$");
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(ListReceipts("/nonexistent-rudiv").empty());
}

TEST_F(ReceiptArchiveTest, FolderWithOnlyEmptyReceiptsOpensNothing) {
  TempFolder empty;
  ASSERT_TRUE(empty.Write("a.it$", ""));
  ReceiptArchive archive;
  // The only file is empty, so there is nothing to show and an Error message points to the Open
  // function.
  const ReceiptAction action = archive.OpenLast(empty.Path());
  EXPECT_FALSE(action.show);
  ASSERT_TRUE(action.message);
  EXPECT_EQ(action.message->kind, ReceiptMessageKind::Error);
  EXPECT_EQ(Utf8(action.message->text), "Чек не найден, воспользуйтесь функцией \"Открыть...\"");
}

TEST_F(ReceiptArchiveTest, OpenLastAndStepThroughArchive) {
  ReceiptArchive archive;
  // The archive is opened without the trailing separator, yet the directory label below still ends
  // with one.
  ReceiptAction action = archive.OpenLast(Dir().substr(0, Dir().size() - 1));
  EXPECT_TRUE(action.show);
  EXPECT_FALSE(action.message);
  EXPECT_EQ(archive.Text(), "third");
  // Positions count from 1, so the third receipt is at 3.
  EXPECT_EQ(archive.Position(), 3);
  EXPECT_TRUE(archive.PreviousEnabled());
  EXPECT_FALSE(archive.NextEnabled());
  EXPECT_TRUE(archive.DeleteEnabled());
  EXPECT_TRUE(archive.SaveAsEnabled());
  EXPECT_EQ(Utf8(archive.Caption()), "Чек из архива: 2008-03-17_09-30-00.it$");
  EXPECT_EQ(Utf8(archive.PathLabelPrefix()), "Архив: ");
  EXPECT_EQ(archive.PathLabelDirectory(), Dir());
  EXPECT_EQ(Utf8(archive.NumberLabel()), "Чек 3 из 3");

  // Stepping past either end leaves the position unchanged.
  archive.Step(+1);  // Next on the last receipt stays there
  EXPECT_EQ(archive.Position(), 3);
  archive.Step(-1);
  EXPECT_EQ(archive.Text(), "second");
  archive.Step(-1);
  archive.Step(-1);
  EXPECT_EQ(archive.Position(), 1);
  EXPECT_EQ(archive.Text(), "first");
  EXPECT_FALSE(archive.PreviousEnabled());
  EXPECT_TRUE(archive.NextEnabled());

  // The labels are rebuilt on each call, so a language switch shows at once.
  UiRussian = false;
  EXPECT_EQ(Utf8(archive.NumberLabel()), "Чек 1 з 3");
  EXPECT_EQ(Utf8(archive.Caption()), "Чек з архiву: 2008-03-15_14-05-09.it$");
}

// The newest receipt is listed without its size: empty receipts between and at the ends leave
// the list as the steps meet them, in either direction.
TEST_F(ReceiptArchiveTest, StepsSkipEmptyReceipts) {
  ASSERT_TRUE(folder_.Write("2008-03-15_00-00-00.it$", ""));
  ASSERT_TRUE(folder_.Write("2008-03-16_00-00-00.it$", ""));
  ASSERT_TRUE(folder_.Write("2008-03-16_12-00-00.it$", ""));
  ReceiptArchive archive;
  EXPECT_TRUE(archive.OpenLast(Dir()).show);
  EXPECT_EQ(archive.Text(), "third");
  archive.Step(-1);
  EXPECT_EQ(archive.Text(), "second");
  archive.Step(-1);
  EXPECT_EQ(archive.Text(), "first");
  archive.Step(+1);
  EXPECT_EQ(archive.Text(), "second");
  archive.Step(+1);
  EXPECT_EQ(archive.Text(), "third");
  // The empty receipts of 18th 00:00, 16th 12:00 and 16th 00:00 went as the steps met them. That
  // leaves 15th 00:00 (empty, not met yet), first, second and third, so third is 4 of 4.
  EXPECT_EQ(archive.Position(), 4);
  EXPECT_EQ(Utf8(archive.NumberLabel()), "Чек 4 из 4");  // one empty one not met yet
  archive.Step(-1);
  archive.Step(-1);
  archive.Step(-1);  // onto the first empty one: it goes, the first receipt stays shown
  EXPECT_EQ(archive.Text(), "first");
  EXPECT_EQ(archive.Position(), 1);
  EXPECT_EQ(Utf8(archive.NumberLabel()), "Чек 1 из 3");
}

TEST_F(ReceiptArchiveTest, OpenFileFindsItsPosition) {
  ReceiptArchive archive;
  const ReceiptAction action = archive.OpenFile(Dir() + "2008-03-16_10-00-00.IT$");
  EXPECT_TRUE(action.show);
  EXPECT_FALSE(action.message);
  // The name is matched as given, upper-case extension included, and found at place 2 among the
  // three listed receipts.
  EXPECT_EQ(archive.Position(), 2);
  EXPECT_EQ(archive.Text(), "second");
  EXPECT_EQ(archive.List().size(), 3u);
}

TEST_F(ReceiptArchiveTest, OpeningFileOutsideListShowsReadError) {
  ReceiptArchive archive;
  const std::string path = Dir() + "2008-03-18_00-00-00.it$";
  const ReceiptAction action = archive.OpenFile(path);
  // The empty file is still shown, with a read error. Save As and Print are disabled, but Delete
  // stays enabled so the user can remove the file.
  EXPECT_TRUE(action.show);
  ASSERT_TRUE(action.message);
  EXPECT_EQ(Utf8(action.message->text), "Ошибка чтения файла " + path);
  EXPECT_EQ(archive.Position(), 1);
  EXPECT_EQ(archive.Text(), "");
  EXPECT_FALSE(archive.SaveAsEnabled());
  EXPECT_FALSE(archive.PrintEnabled());
  EXPECT_TRUE(archive.DeleteEnabled());

  // A file of a folder without receipts: nothing opens.
  TempFolder other;
  ASSERT_TRUE(other.Write("x.it$", "x"));
  // After removal the folder exists but holds no receipt, and the path names no file.
  std::filesystem::remove(other.File("x.it$"));
  EXPECT_FALSE(archive.OpenFile(other.File("x.it$")).show);
  EXPECT_EQ(archive.List().size(), 3u);  // the open archive is kept
}

// What is not a receipt under a receipt's name is reported, shows nothing and keeps the archive
// usable: the next step shows the next receipt.
TEST_F(ReceiptArchiveTest, FilesThatAreNoReceiptsShowTheReadError) {
  struct Case {
    const char* what;
    std::string content;
  };
  const Case cases[] = {
      {"binary", std::string("MZ\x90\0\x03\0\0\0", 8)},
      {"huge", std::string(kMaxReceiptFileBytes + 1, 'x')},
  };
  // Each case writes its file at 15th 20:00, between first and second, which puts it at position
  // 2. Stepping forward then reaches second without a message.
  for (const Case& c : cases) {
    const std::string path = Dir() + "2008-03-15_20-00-00.it$";
    ASSERT_TRUE(folder_.Write("2008-03-15_20-00-00.it$", c.content)) << c.what;
    ReceiptArchive archive;
    const ReceiptAction action = archive.OpenFile(path);
    EXPECT_TRUE(action.show) << c.what;
    ASSERT_TRUE(action.message) << c.what;
    EXPECT_EQ(Utf8(action.message->text), "Ошибка чтения файла " + path) << c.what;
    EXPECT_EQ(archive.Text(), "") << c.what;
    EXPECT_FALSE(archive.PrintEnabled()) << c.what;
    EXPECT_EQ(archive.Position(), 2) << c.what;
    EXPECT_FALSE(archive.Step(+1).message) << c.what;
    EXPECT_EQ(archive.Text(), "second") << c.what;
  }
  // The largest receipt still read.
  ASSERT_TRUE(folder_.Write("2008-03-15_20-00-00.it$", std::string(kMaxReceiptFileBytes, 'x')));
  ReceiptArchive archive;
  EXPECT_FALSE(archive.OpenFile(Dir() + "2008-03-15_20-00-00.it$").message);
}

// Paths are the file system's UTF-8 and the window's texts cp1251: a folder with a Cyrillic name
// reads right in the caption and the messages.
TEST_F(ReceiptArchiveTest, CyrillicFolderNamesReadRightInTexts) {
  std::filesystem::create_directory(folder_.File("Чеки"));
  ASSERT_TRUE(folder_.Write("Чеки/Квитанция.it$", "receipt"));
  ASSERT_TRUE(folder_.Write("Чеки/Пустой.it$", ""));
  ReceiptArchive archive;
  // The path is UTF-8 on disk, but the caption comes back in cp1251 and is converted here for the
  // comparison.
  EXPECT_FALSE(archive.OpenFile(Dir() + "Чеки/Квитанция.it$").message);
  EXPECT_EQ(Utf8(archive.Caption()), "Чек из архива: Квитанция.it$");
  // The directory label keeps the file system's UTF-8 and is compared without conversion.
  EXPECT_EQ(archive.PathLabelDirectory(), Dir() + "Чеки/");
  const ReceiptAction action = archive.OpenFile(Dir() + "Чеки/Пустой.it$");
  ASSERT_TRUE(action.message);
  EXPECT_EQ(Utf8(action.message->text), "Ошибка чтения файла " + Dir() + "Чеки/Пустой.it$");
}

// A file far larger than any receipt is not taken in whole to be shown.
TEST_F(ReceiptArchiveTest, OversizedReceiptIsNotRead) {
  const std::string path = Dir() + "2008-03-19_00-00-00.it$";
  // The file is written with WriteFileBytes directly, without TempFolder.
  ASSERT_TRUE(WriteFileBytes(path, std::string(kMaxReceiptFileBytes + 1, 'r')));
  ReceiptArchive archive;
  const ReceiptAction action = archive.OpenFile(path);
  ASSERT_TRUE(action.message);
  EXPECT_EQ(Utf8(action.message->text), "Ошибка чтения файла " + path);
  EXPECT_EQ(archive.Text(), "");
}

TEST_F(ReceiptArchiveTest, DeletingLastReceiptShowsTheNewLast) {
  ReceiptArchive archive;
  archive.OpenLast(Dir());
  // Deleting the last receipt shows the new last one, so the view stays open.
  const ReceiptAction action = archive.DeleteCurrent();
  EXPECT_TRUE(action.show);
  EXPECT_FALSE(action.close);
  EXPECT_FALSE(std::filesystem::exists(folder_.File("2008-03-17_09-30-00.it$")));
  EXPECT_EQ(archive.Position(), 2);
  EXPECT_EQ(archive.Text(), "second");
  EXPECT_FALSE(archive.NextEnabled());

  archive.Step(-1);
  // When position 1 is deleted, the receipt after it moves up into place 1.
  archive.DeleteCurrent();  // the first: its place is taken by the next
  EXPECT_EQ(archive.Position(), 1);
  EXPECT_EQ(archive.Text(), "second");

  // Deleting the only receipt left closes the view with an Information message.
  const ReceiptAction last = archive.DeleteCurrent();
  EXPECT_TRUE(last.close);
  ASSERT_TRUE(last.message);
  EXPECT_EQ(last.message->kind, ReceiptMessageKind::Information);
  EXPECT_EQ(Utf8(last.message->title), "Просмотр чеков");
  EXPECT_TRUE(archive.List().empty());
  // The empty file of the fixture is still on disk, but ListReceipts does not count it.
  EXPECT_TRUE(ListReceipts(Dir()).empty());
}

TEST_F(ReceiptArchiveTest, OperationReceiptEmptiesArchive) {
  ReceiptArchive archive;
  archive.OpenLast(Dir());
  // A receipt from an operation replaces the archive. No list remains, so stepping and deleting
  // are disabled, and only Save As works.
  archive.ShowOperationReceipt("receipt", ReceiptMode::Loading);
  EXPECT_TRUE(archive.List().empty());
  EXPECT_FALSE(archive.PreviousEnabled());
  EXPECT_FALSE(archive.NextEnabled());
  EXPECT_FALSE(archive.DeleteEnabled());
  EXPECT_TRUE(archive.SaveAsEnabled());
  EXPECT_FALSE(archive.DeleteCurrent().message);  // nothing to delete
  EXPECT_EQ(Utf8(archive.Caption()), "Чек операции");
  EXPECT_EQ(archive.NumberLabel(), "");
  EXPECT_EQ(archive.PathLabelDirectory(), "");
  struct Case {
    ReceiptMode mode;
    const char* ru;
    const char* uk;
  };
  for (const Case& c :
       {Case{ReceiptMode::AccountBalance, "Операция: запрос остатков счета",
             "Операція: запит залишков рахунку"},
        Case{ReceiptMode::Loading, "Операция: загрузка со счета",
             "Операція: завантаження з рахунку"},
        Case{ReceiptMode::CardPayment, "Операция: платеж с карты", "Операція: платіж з картки"},
        Case{ReceiptMode::AccountPayment, "Операция: платеж со счета",
             "Операція: платіж з рахунку"}}) {
    // An empty text disables Print. The path prefix then names the operation in the current
    // language.
    archive.ShowOperationReceipt("", c.mode);
    EXPECT_FALSE(archive.PrintEnabled());
    UiRussian = true;
    EXPECT_EQ(Utf8(archive.PathLabelPrefix()), c.ru);
    UiRussian = false;
    EXPECT_EQ(Utf8(archive.PathLabelPrefix()), c.uk);
  }
}

TEST_F(ReceiptArchiveTest, SaveAsWritesTheRawText) {
  ReceiptArchive archive;
  archive.ShowOperationReceipt("raw\r\ntext", ReceiptMode::CardPayment);
  // Save As returns a message only on failure, and it writes the text exactly as given.
  EXPECT_FALSE(archive.SaveAs(folder_.File("copy.it$")));
  EXPECT_EQ(folder_.Read("copy.it$"), "raw\r\ntext");
  const std::optional<ReceiptMessage> failed = archive.SaveAs("/nonexistent-rudiv/copy.it$");
  ASSERT_TRUE(failed);
  EXPECT_EQ(Utf8(failed->text), "Ошибка при сохранениии чека");
}

// ---- path label ---------------------------------------------------------------------------------

TEST(ShortenPathTest, DropsFoldersUntilTheLabelFits) {
  // Width here is simply the byte count of the text, so widths in the cases are character counts
  // of prefix plus path.
  const auto chars = [](std::string_view text) { return static_cast<int>(text.size()); };
  struct Case {
    const char* directory;
    int width;  // characters, the prefix "P: " included
    const char* shortened;
  };
  // Leading folders are replaced by "/../" one at a time until prefix plus path fits. For width
  // 22, "P: /home/user/Receipts/" is 23 characters, too long, while "P: /../user/Receipts/" is 21
  // and fits. "/../" is as short as a path gets, and a relative or empty path stays as it is.
  for (const Case& c :
       {Case{"/home/user/Receipts/", 40, "/home/user/Receipts/"},
        Case{"/home/user/Receipts/", 22, "/../user/Receipts/"},
        Case{"/home/user/Receipts/", 16, "/../Receipts/"}, Case{"/home/user/Receipts/", 5, "/../"},
        Case{"/a/b/", 7, "/../"},  // by way of the longer "/../b/"
        Case{"relative/", 3, "relative/"}, Case{"", 0, ""}}) {
    SCOPED_TRACE(c.directory);
    EXPECT_EQ(ShortenPath("P: ", c.directory, c.width, chars), c.shortened);
  }
  // A width function that never fits ends all the same.
  EXPECT_EQ(ShortenPath("", "/a/b/c/d/", 0, [](std::string_view) { return 1; }), "/../");
}

}  // namespace
}  // namespace rudiv
