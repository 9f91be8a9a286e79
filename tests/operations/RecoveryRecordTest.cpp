#include "operations/RecoveryRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FolderSyncFault.h"
#include "ReceiptFixtures.h"
#include "TempFolder.h"
#include "common/Bytes.h"
#include "common/Files.h"

namespace rudiv {
namespace {

using testing::FullCardPayment;
using testing::TempFolder;

std::string Field(std::string_view bytes) {
  std::string out;
  PutLittleEndian16(out, static_cast<std::uint16_t>(bytes.size()));
  out += bytes;
  return out;
}

RecoveryRecordData SampleData() {
  RecoveryRecordData data;
  data.kindName = "OfflinePurchase";
  data.serverUrl = "http://127.0.0.1:8080/pay";
  data.linkId = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  data.record = FullCardPayment().Build();
  return data;
}

// The six fields as the file holds them, with the given third and first fields.
std::string Image(std::string_view kind, std::string_view linkId, std::size_t recordSize = 315) {
  return Field(kind) + Field("http://srv/") + Field(linkId) + Field(std::string(recordSize, 'r')) +
         Field("header") + Field("footer");
}

TEST(RecoveryRecordTest, WriteThenReadGivesTheOperationBack) {
  TempFolder folder;
  const std::string path = RecoveryRecordPath(folder.Path(), "5900010000000000012");
  EXPECT_EQ(path, folder.Path() + "5900010000000000012.rec");
  RecoveryRecordData written = SampleData();
  written.record.Check.HeaderTextSlot[0] = 0x55;  // the text places are not stored
  ASSERT_TRUE(WriteRecoveryRecord(path, written));

  RecoveryRecordData read;
  ASSERT_EQ(ReadRecoveryRecord(path, read), RecordRead::Read);
  EXPECT_EQ(read.kindName, "OfflinePurchase");
  EXPECT_EQ(read.serverUrl, written.serverUrl);
  EXPECT_EQ(read.linkId, written.linkId);
  EXPECT_EQ(read.record.HeaderText, written.record.HeaderText);
  EXPECT_EQ(read.record.FooterText, written.record.FooterText);
  written.record.Check.HeaderTextSlot[0] = 0;
  EXPECT_EQ(RecordImage(read.record.Check), RecordImage(written.record.Check));

  // The file form: six length-prefixed fields, the record image with zeros in its first 8 bytes.
  std::string expectedImage = RecordImage(written.record.Check);
  const std::string file = folder.Read("5900010000000000012.rec");
  EXPECT_EQ(file, Field("OfflinePurchase") + Field(written.serverUrl) + Field(written.linkId) +
                      Field(expectedImage) + Field(written.record.HeaderText) +
                      Field(written.record.FooterText));
}

TEST(RecoveryRecordTest, ReadRules) {
  struct Case {
    std::string image;
    bool readable;
    const char* why;
  };
  const std::string good = Image("Loading", "12345678");
  for (const Case& c : {
           Case{good, true, "well formed"},
           Case{Image("OnlinePurchase", "12345678"), true, "account payment"},
           Case{Image("OfflinePurchase", "12345678"), true, "card payment"},
           Case{good + "trailing bytes", true, "bytes after field 6 are ignored"},
           Case{Image("Loading", "1234567"), false, "7-byte link identifier"},
           Case{Image("Loading", "123456789"), false, "9-byte link identifier"},
           Case{Image("Purchase", "12345678"), false, "unknown kind name"},
           Case{Image("loading", "12345678"), false, "kind names match exactly"},
           Case{Image("", "12345678"), false, "empty kind name"},
           Case{Image("Loading", "12345678", 314), false, "record image too short"},
           Case{Image("Loading", "12345678", 316), false, "record image too long"},
           Case{good.substr(0, good.size() - 1), false, "sixth field cut short"},
           Case{good.substr(0, good.size() - 8), false, "sixth field missing"},
           Case{good.substr(0, 1), false, "half a length"},
           Case{"", false, "empty file"},
       }) {
    SCOPED_TRACE(c.why);
    RecoveryRecordData data;
    data.kindName = "untouched";
    EXPECT_EQ(ParseRecoveryRecord(c.image, data), c.readable);
    if (!c.readable) {
      EXPECT_EQ(data.kindName, "untouched");
    }
  }
  RecoveryRecordData data;
  ASSERT_TRUE(ParseRecoveryRecord(good + "xx", data));
  EXPECT_EQ(data.serverUrl, "http://srv/");
  EXPECT_EQ(data.record.HeaderText, "header");
  EXPECT_EQ(data.record.FooterText, "footer");
  // Whatever the first 8 bytes of the image hold is not taken.
  EXPECT_EQ(RecordImage(data.record.Check), std::string(8, '\0') + std::string(307, 'r'));
}

// When the record was written and the server's window travel behind the six fields, where a
// reader of the six fields alone skips them; a record without them reads as before.
TEST(RecoveryRecordTest, KeepsWhenItWasWrittenAndTheWindow) {
  RecoveryRecordData data = SampleData();
  data.writtenMs = 0x0000018F12345678;
  data.windowSeconds = 1800;
  std::string image;
  ASSERT_TRUE(RecoveryRecordImage(data, image));
  std::string sixFields;
  RecoveryRecordData withoutTiming = SampleData();
  ASSERT_TRUE(RecoveryRecordImage(withoutTiming, sixFields));
  ASSERT_EQ(image.substr(0, sixFields.size()), sixFields);
  EXPECT_EQ(image.substr(sixFields.size()),
            Field(std::string("\x78\x56\x34\x12\x8F\x01\x00\x00\x08\x07\x00\x00", 12)));

  RecoveryRecordData read;
  ASSERT_TRUE(ParseRecoveryRecord(image, read));
  EXPECT_EQ(read.writtenMs, data.writtenMs);
  EXPECT_EQ(read.windowSeconds, 1800);

  read.writtenMs = 1;
  ASSERT_TRUE(ParseRecoveryRecord(sixFields, read));
  EXPECT_FALSE(read.writtenMs.has_value());
  EXPECT_EQ(read.windowSeconds, -1);
  // Anything else after the six fields is no timing.
  ASSERT_TRUE(ParseRecoveryRecord(sixFields + Field("short"), read));
  EXPECT_FALSE(read.writtenMs.has_value());
}

TEST(RecoveryRecordTest, EachCardFindsOnlyItsOwnRecord) {
  TempFolder folder;
  RecoveryRecordData first = SampleData();
  RecoveryRecordData second = SampleData();
  second.kindName = "Loading";
  const std::string firstPath = RecoveryRecordPath(folder.Path(), "5900010000000000012");
  const std::string secondPath = RecoveryRecordPath(folder.Path(), "5900010000000000020");
  ASSERT_TRUE(WriteRecoveryRecord(firstPath, first));
  ASSERT_TRUE(WriteRecoveryRecord(secondPath, second));
  RecoveryRecordData read;
  ASSERT_EQ(ReadRecoveryRecord(firstPath, read), RecordRead::Read);
  EXPECT_EQ(read.kindName, "OfflinePurchase");
  ASSERT_EQ(ReadRecoveryRecord(secondPath, read), RecordRead::Read);
  EXPECT_EQ(read.kindName, "Loading");
  EXPECT_EQ(ReadRecoveryRecord(RecoveryRecordPath(folder.Path(), "5900010000000000038"), read),
            RecordRead::Missing);

  EXPECT_TRUE(DeleteRecoveryRecord(firstPath));
  EXPECT_EQ(ReadRecoveryRecord(firstPath, read), RecordRead::Missing);
  EXPECT_EQ(ReadRecoveryRecord(secondPath, read), RecordRead::Read);
  EXPECT_TRUE(DeleteRecoveryRecord(firstPath));  // already gone
}

TEST(RecoveryRecordTest, NewRecordReplacesOldOneWhole) {
  TempFolder folder;
  const std::string path = RecoveryRecordPath(folder.Path(), "card");
  RecoveryRecordData data = SampleData();
  data.record.HeaderText = std::string(5000, 'h');  // a long old record
  ASSERT_TRUE(WriteRecoveryRecord(path, data));
  data = SampleData();
  data.kindName = "OnlinePurchase";
  ASSERT_TRUE(WriteRecoveryRecord(path, data));
  RecoveryRecordData read;
  ASSERT_EQ(ReadRecoveryRecord(path, read), RecordRead::Read);
  EXPECT_EQ(read.kindName, "OnlinePurchase");
  EXPECT_EQ(read.record.HeaderText, data.record.HeaderText);
  std::string image;
  ASSERT_TRUE(RecoveryRecordImage(data, image));
  EXPECT_EQ(FileSizeOf(path), static_cast<std::int64_t>(image.size()));
}

TEST(RecoveryRecordTest, RecordThatCannotBeWrittenLeavesNothing) {
  TempFolder folder;
  RecoveryRecordData data = SampleData();
  EXPECT_FALSE(WriteRecoveryRecord(folder.Path() + "missing/card.rec", data));

  // A text too long for its length prefix is refused before anything is written.
  data.record.FooterText = std::string(70000, 'f');
  const std::string path = RecoveryRecordPath(folder.Path(), "card");
  EXPECT_FALSE(WriteRecoveryRecord(path, data));
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// A record that is there but cannot be read is an unfinished operation all the same: it must
// never pass for "no record".
TEST(RecoveryRecordTest, RecordThatIsThereButUnreadableIsNotNoRecord) {
  TempFolder folder;
  const std::string path = RecoveryRecordPath(folder.Path(), "card");
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"malformed", [](const std::string& p) { ASSERT_TRUE(WriteFileBytes(p, "\x05\x00Load")); }},
      {"unknown kind",
       [](const std::string& p) { ASSERT_TRUE(WriteFileBytes(p, Image("Refund", "12345678"))); }},
      {"empty", [](const std::string& p) { ASSERT_TRUE(WriteFileBytes(p, "")); }},
      {"far too large",
       [](const std::string& p) {
         ASSERT_TRUE(WriteFileBytes(
             p, Image("Loading", "12345678") + std::string(kMaxRecoveryRecordBytes, 'x')));
       }},
      {"a folder", [](const std::string& p) { ASSERT_TRUE(std::filesystem::create_directory(p)); }},
      {"a dangling link",
       [](const std::string& p) { ASSERT_EQ(symlink("/nonexistent-rudiv", p.c_str()), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path);
    c.make(path);
    RecoveryRecordData read;
    read.kindName = "untouched";
    EXPECT_EQ(ReadRecoveryRecord(path, read), RecordRead::Unreadable);
    EXPECT_EQ(read.kindName, "untouched");
  }
}

// Another holder (a second copy of the program) keeps the file locked, and a user may only be
// allowed to read it: the record is read without a lock and without write access.
TEST(RecoveryRecordTest, RecordIsReadReadOnlyWhileAnotherHolderHasIt) {
  TempFolder folder;
  const std::string path = RecoveryRecordPath(folder.Path(), "card");
  ASSERT_TRUE(WriteRecoveryRecord(path, SampleData()));
  ASSERT_EQ(chmod(path.c_str(), 0400), 0);
  const int holder = open(path.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  RecoveryRecordData read;
  EXPECT_EQ(ReadRecoveryRecord(path, read), RecordRead::Read);
  EXPECT_EQ(read.kindName, "OfflinePurchase");
  close(holder);
}

TEST(RecoveryRecordTest, RecordIsForItsUserAlone) {
  TempFolder folder;
  const std::string path = RecoveryRecordPath(folder.Path(), "card");
  const mode_t saved = umask(022);
  const bool written = WriteRecoveryRecord(path, SampleData());
  umask(saved);
  ASSERT_TRUE(written);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A record that a power loss may take away protects nothing: the operation must not begin on
// it, and none is left to offer a recovery of an operation that never began.
TEST(RecoveryRecordTest, RecordThatIsNotDurableCountsAsNotWritten) {
  TempFolder folder;
  const std::string path = RecoveryRecordPath(folder.Path(), "card");
  {
    testing::FolderSyncFault fault;
    EXPECT_FALSE(WriteRecoveryRecord(path, SampleData()));
  }
  EXPECT_FALSE(FileExistsName(path));

  // The deletion is not flushed: one that a power loss takes back leaves the record that a crash
  // just before it leaves, of an operation that recovery finds finished.
  ASSERT_TRUE(WriteRecoveryRecord(path, SampleData()));
  {
    testing::FolderSyncFault fault;
    EXPECT_TRUE(DeleteRecoveryRecord(path));
  }
  EXPECT_FALSE(FileExistsName(path));
  EXPECT_TRUE(DeleteRecoveryRecord(path));  // already gone

  // A record too large to be read back is not written either.
  RecoveryRecordData data = SampleData();
  data.record.HeaderText = std::string(40000, 'h');
  data.record.FooterText = std::string(40000, 'f');
  EXPECT_FALSE(WriteRecoveryRecord(path, data));
  EXPECT_FALSE(FileExistsName(path));
}

}  // namespace
}  // namespace rudiv
