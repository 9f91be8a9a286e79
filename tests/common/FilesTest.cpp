#include "common/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FolderSyncFault.h"
#include "TempFolder.h"

namespace rudiv {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::MakeTempFolder("rudiv-files");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  // Files in the folder other than the named ones (left-over temporaries).
  int OtherEntries(const std::string& keep) const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().filename() != keep) ++n;
    }
    return n;
  }

  fs::path dir_;
};

// Another holder of a file, as a second copy of the program would hold it.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) : fd_(open(path.c_str(), O_RDWR)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~LockHolder() { close(fd_); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  int fd_;
};

TEST_F(FilesTest, WriteThenReadExactCounts) {
  const std::string path = PathOf("a.bin");
  const std::string data("\x00\x01\xfe\xff payload", 12);
  ASSERT_TRUE(WriteFileBytes(path, data));
  EXPECT_EQ(FileSizeOf(path), 12);

  const struct {
    std::size_t count;
    bool ok;
    std::string bytes;
  } cases[] = {
      {12, true, data},
      {4, true, data.substr(0, 4)},
      {0, true, ""},
      {20, false, data},  // short read: false, with what was read
  };
  for (const auto& c : cases) {
    std::string bytes = "old";
    EXPECT_EQ(ReadFileBytes(path, bytes, c.count), c.ok) << c.count;
    EXPECT_EQ(bytes, c.bytes) << c.count;
  }
}

TEST_F(FilesTest, WriteEmptiesALongerFile) {
  const std::string path = PathOf("a.txt");
  ASSERT_TRUE(WriteFileBytes(path, "a long first text"));
  ASSERT_TRUE(WriteFileBytes(path, "short"));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "short");
  ASSERT_TRUE(WriteFileBytes(path, ""));
  EXPECT_EQ(FileSizeOf(path), 0);
}

TEST_F(FilesTest, SharedReadsTakeNoLockAndFailLikeExclusiveOnes) {
  const std::string path = PathOf("order.rudiv");
  ASSERT_TRUE(WriteFileBytes(path, "0102"));
  std::string bytes;

  EXPECT_TRUE(ReadFileBytes(path, bytes, 4, FileOpenMode::ReadOnlyShared));
  EXPECT_TRUE(ReadWholeFile(path, bytes, FileOpenMode::ReadOnlyShared));
  // Nothing of the shared reads stays behind: our own reads and writes still get the file.
  EXPECT_TRUE(WriteFileBytes(path, "0304"));
  EXPECT_TRUE(ReadFileBytes(path, bytes, 4));
  EXPECT_EQ(bytes, "0304");

  for (FileOpenMode mode : {FileOpenMode::ReadOnlyShared, FileOpenMode::ReadWriteExclusive}) {
    EXPECT_FALSE(ReadFileBytes(PathOf("missing"), bytes, 4, mode));
    EXPECT_FALSE(ReadWholeFile(PathOf("missing"), bytes, mode));
    EXPECT_FALSE(ReadFileBytes(std::string("a\0b", 3), bytes, 1, mode));
  }
}

TEST_F(FilesTest, ExclusiveOpenFailsWhileAnotherHolderHasTheFile) {
  const std::string path = PathOf("1234.rec");
  ASSERT_TRUE(WriteFileBytes(path, "record"));
  std::string bytes;
  {
    LockHolder holder(path);
    EXPECT_FALSE(ReadFileBytes(path, bytes, 6));
    EXPECT_FALSE(ReadWholeFile(path, bytes));
    EXPECT_FALSE(WriteFileBytes(path, "other"));

    EXPECT_TRUE(ReadFileBytes(path, bytes, 6, FileOpenMode::ReadOnlyShared));
    EXPECT_EQ(bytes, "record");  // the refused write did not empty it
  }
  EXPECT_TRUE(ReadFileBytes(path, bytes, 6));  // the lock went with the holder
  EXPECT_TRUE(ReadFileBytes(path, bytes, 6));  // and each read let go of its own
}

TEST_F(FilesTest, ExistenceSizeAndDeletion) {
  const std::string empty = PathOf("empty");
  const std::string full = PathOf("full");
  const std::string folder = PathOf("folder");
  ASSERT_TRUE(WriteFileBytes(empty, ""));
  ASSERT_TRUE(WriteFileBytes(full, "12345"));
  fs::create_directory(folder);

  const struct {
    std::string path;
    bool exists;
    std::int64_t size;
  } cases[] = {
      {PathOf("missing"), false, -1},
      {empty, true, 0},
      {full, true, 5},
      {folder, false, -1},
      {PathOf("full/below"), false, -1},
      {std::string(full + '\0' + "x"), false, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExistsName(c.path), c.exists) << c.path;
    EXPECT_EQ(FileSizeOf(c.path), c.size) << c.path;
  }

  EXPECT_TRUE(DeleteFileIfExists(full));
  EXPECT_FALSE(FileExistsName(full));
  EXPECT_TRUE(DeleteFileIfExists(full));  // already gone
  EXPECT_TRUE(DeleteFileIfExists(PathOf("missing")));
  EXPECT_FALSE(DeleteFileIfExists(folder));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_FALSE(DeleteFileIfExists(empty + '\0' + "x"));
  EXPECT_TRUE(FileExistsName(empty));
}

TEST_F(FilesTest, PathWithNulIsRefusedNotShortened) {
  const std::string shortened = PathOf("a");
  EXPECT_FALSE(WriteFileBytes(shortened + '\0' + ".rec", "data"));
  EXPECT_FALSE(WriteFileAtomically(shortened + '\0' + ".rec", "data"));
  EXPECT_FALSE(FileExistsName(shortened));
}

TEST_F(FilesTest, WholeFileReadsAnySize) {
  const std::string path = PathOf("big");
  std::string data;
  for (int i = 0; i < 50000; ++i) data.push_back(static_cast<char>(i * 7));
  ASSERT_TRUE(WriteFileBytes(path, data));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, data);
  EXPECT_FALSE(ReadWholeFile(dir_.string(), bytes));
}

TEST_F(FilesTest, AtomicWriteCreatesAndReplaces) {
  const std::string path = PathOf("settings.ini");
  ASSERT_TRUE(WriteFileAtomically(path, "first"));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "first");

  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  ASSERT_TRUE(WriteFileAtomically(path, "second, longer"));
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "second, longer");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // permissions of the replaced file are kept
  EXPECT_EQ(OtherEntries("settings.ini"), 0);
}

TEST_F(FilesTest, AtomicWriteThatCannotFinishKeepsTheOldFile) {
  const std::string path = PathOf("1234.rec");
  ASSERT_TRUE(WriteFileAtomically(path, "old record"));

  // A file size limit makes the write of the new contents fail part way.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WriteFileAtomically(path, std::string(100, 'n')).written;
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(written);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "old record");
  EXPECT_EQ(OtherEntries("1234.rec"), 0);  // no temporary left behind
}

// A staged file is on disk beside its path but not in place: the old file stays what the path
// holds until the commit, and a stage that is dropped leaves nothing behind.
TEST_F(FilesTest, StagedFileTakesThePathOnlyOnCommit) {
  const std::string path = PathOf("receipt.it$");
  ASSERT_TRUE(WriteFileAtomically(path, "old"));
  std::string bytes;
  {
    StagedFile dropped;
    ASSERT_TRUE(dropped.Stage(path, "dropped"));
    EXPECT_EQ(OtherEntries("receipt.it$"), 1);
  }
  EXPECT_EQ(OtherEntries("receipt.it$"), 0);
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "old");

  StagedFile staged;
  ASSERT_TRUE(staged.Stage(path, "first"));
  ASSERT_TRUE(staged.Stage(path, "new"));  // a second stage replaces the first
  EXPECT_EQ(OtherEntries("receipt.it$"), 1);
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "old");
  const AtomicWrite committed = staged.Commit();
  EXPECT_TRUE(committed.written);
  EXPECT_TRUE(committed.durable);
  EXPECT_FALSE(staged.Staged());
  EXPECT_FALSE(staged.Commit().written);  // nothing is left to commit
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "new");
  EXPECT_EQ(OtherEntries("receipt.it$"), 0);

  StagedFile nowhere;
  EXPECT_FALSE(nowhere.Stage(PathOf("no/such/folder.it$"), "x"));
  EXPECT_FALSE(nowhere.Staged());
}

TEST_F(FilesTest, AtomicWriteFailures) {
  const std::string folder = PathOf("taken");
  fs::create_directory(folder);
  EXPECT_FALSE(WriteFileAtomically(folder, "x"));  // cannot replace a folder
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(OtherEntries("taken"), 0);

  EXPECT_FALSE(WriteFileAtomically(PathOf("no/such/folder.ini"), "x"));
  EXPECT_FALSE(WriteFileAtomically(PathOf("") + "/", "x"));
  EXPECT_FALSE(WriteFileAtomically("", "x"));
}

// Settings, recovery records and receipts are the user's alone, whatever the umask lets through.
TEST_F(FilesTest, NewFilesAreForTheirUserAlone) {
  const mode_t saved = umask(022);
  struct Case {
    const char* name;
    bool (*write)(const std::string& path);
  };
  const Case cases[] = {
      {"plain", [](const std::string& path) { return WriteFileBytes(path, "x"); }},
      {"atomic", [](const std::string& path) { return WriteFileAtomically(path, "x").written; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf(c.name);
    ASSERT_TRUE(c.write(path));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  umask(saved);
}

TEST_F(FilesTest, WholeFileReadKeepsItsLimit) {
  const std::string path = PathOf("limited");
  ASSERT_TRUE(WriteFileBytes(path, std::string(1000, 'a')));
  struct Case {
    std::size_t limit;
    bool read;
  };
  for (const Case c : {Case{1000, true}, Case{999, false}, Case{0, false}}) {
    SCOPED_TRACE(c.limit);
    std::string bytes = "old";
    EXPECT_EQ(ReadWholeFile(path, bytes, FileOpenMode::ReadOnlyShared, c.limit), c.read);
    EXPECT_EQ(bytes.size(), c.read ? 1000u : 0u);
  }
  // A file whose size says nothing (a pipe, a device) is held to the limit while it is read.
  std::string bytes;
  EXPECT_FALSE(ReadWholeFile("/dev/zero", bytes, FileOpenMode::ReadOnlyShared, 100000));
  EXPECT_TRUE(bytes.empty());
}

// Once the rename happened the new content is what the file holds: a failed folder flush is no
// reason to report the write as failed, only as not durable.
TEST_F(FilesTest, FolderFlushFailureAfterTheRenameIsReportedApart) {
  const std::string path = PathOf("settings.ini");
  const AtomicWrite sound = WriteFileAtomically(path, "first");
  EXPECT_TRUE(sound.written);
  EXPECT_TRUE(sound.durable);

  AtomicWrite flaky;
  {
    testing::FolderSyncFault fault;
    flaky = WriteFileAtomically(path, "second");
  }
  EXPECT_TRUE(flaky.written);
  EXPECT_FALSE(flaky.durable);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "second");
  EXPECT_EQ(OtherEntries("settings.ini"), 0);
}

TEST_F(FilesTest, DurableDeletionFlushesTheFolder) {
  const std::string path = PathOf("card.rec");
  ASSERT_TRUE(WriteFileBytes(path, "record"));
  EXPECT_TRUE(DeleteFileDurably(path));
  EXPECT_FALSE(FileExistsName(path));
  EXPECT_TRUE(DeleteFileDurably(path));  // nothing there: nothing to flush

  ASSERT_TRUE(WriteFileBytes(path, "record"));
  {
    testing::FolderSyncFault fault;
    EXPECT_FALSE(DeleteFileDurably(path));
  }
  EXPECT_FALSE(FileExistsName(path));

  const std::string folder = PathOf("taken.rec");
  fs::create_directory(folder);
  EXPECT_FALSE(DeleteFileDurably(folder));
  EXPECT_FALSE(DeleteFileDurably(path + '\0' + "x"));
}

}  // namespace
}  // namespace rudiv
