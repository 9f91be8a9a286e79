#pragma once
// Whole-file operations. Each opens and closes the file itself; failures are false (or -1).
//
// "Without sharing" is an exclusive flock(2) taken without waiting on a read-write descriptor:
// the open fails while another holder (this program or another copy of it) has the lock. The
// shared read-only mode opens O_RDONLY and takes no lock, so it reads a file that someone else is
// still writing. Paths with an embedded NUL are refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rudiv {

enum class FileOpenMode {
  ReadWriteExclusive,  // for files of our own: fails while another holder has the file
  ReadOnlyShared,      // for files another program may hold open or still be writing
};

// Opens with mode and reads exactly count bytes from the start into bytes. On a short read bytes
// keeps what was read and the result is false.
bool ReadFileBytes(std::string_view path, std::string& bytes, std::size_t count,
                   FileOpenMode mode = FileOpenMode::ReadWriteExclusive);
// What ReadWholeFile takes at most unless the caller knows a tighter bound.
inline constexpr std::size_t kWholeFileReadLimit = 64u << 20;

// Opens with mode and reads the whole file; false (bytes empty) when it holds more than limit
// bytes, so a file that is too large for what it should be is never taken in whole.
bool ReadWholeFile(std::string_view path, std::string& bytes,
                   FileOpenMode mode = FileOpenMode::ReadWriteExclusive,
                   std::size_t limit = kWholeFileReadLimit);

// Files the program creates are for its user alone (0600).
inline constexpr unsigned kPrivateFileMode = 0600;

// Creates the file or empties an existing one (refused while another holder has it locked),
// then writes all of bytes.
bool WriteFileBytes(std::string_view path, std::string_view bytes);

struct AtomicWrite {
  bool written = false;  // the new content is in place under the path
  bool durable = false;  // and the folder was flushed, so a power loss keeps it there
  explicit operator bool() const { return written; }
};

// A file written and flushed to disk under a temporary name beside its path, not yet in place:
// the slow half of an atomic write, done while the caller waits for something else. Commit
// puts it in place; a staged file that is not committed is removed.
class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile() { Discard(); }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Writes bytes to a new file beside path and flushes it; false, with nothing left behind,
  // when that failed. An existing file's permissions are taken over. Discards an earlier stage.
  bool Stage(std::string_view path, std::string_view bytes);
  bool Staged() const { return !temp_.empty(); }
  const std::string& Path() const { return name_; }
  // Renames the staged file over its path and flushes the folder, as WriteFileAtomically does;
  // nothing is staged afterwards.
  AtomicWrite Commit();
  void Discard();

 private:
  std::string name_;
  std::string temp_;
};

// Writes bytes to a new file in the same folder, flushes it to disk and renames it over path,
// then flushes the folder. Once the rename happened the content is written even when the
// folder flush then fails (durable says which). On a failure before the rename the temporary
// file is removed and the old file (if any) is left as it was. An existing file's permissions
// are kept.
AtomicWrite WriteFileAtomically(std::string_view path, std::string_view bytes);

// True when path names an existing file that is not a folder.
bool FileExistsName(std::string_view path);
// Size in bytes of the file; -1 when there is none (or path is a folder).
std::int64_t FileSizeOf(std::string_view path);
// True when the file does not exist or was deleted; false when deleting failed.
bool DeleteFileIfExists(std::string_view path);
// DeleteFileIfExists, and once a file was deleted its folder is flushed so that the deletion
// survives a power loss; false when deleting or the flush failed.
bool DeleteFileDurably(std::string_view path);

}  // namespace rudiv
