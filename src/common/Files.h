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
// Opens with mode and reads the whole file.
bool ReadWholeFile(std::string_view path, std::string& bytes,
                   FileOpenMode mode = FileOpenMode::ReadWriteExclusive);

// Creates the file or empties an existing one (refused while another holder has it locked),
// then writes all of bytes.
bool WriteFileBytes(std::string_view path, std::string_view bytes);

// Writes bytes to a new file in the same folder, flushes it to disk and renames it over path,
// then flushes the folder. On any failure the temporary file is removed and the old file (if
// any) is left as it was. An existing file's permissions are kept.
bool WriteFileAtomically(std::string_view path, std::string_view bytes);

// True when path names an existing file that is not a folder.
bool FileExistsName(std::string_view path);
// Size in bytes of the file; -1 when there is none (or path is a folder).
std::int64_t FileSizeOf(std::string_view path);
// True when the file does not exist or was deleted; false when deleting failed.
bool DeleteFileIfExists(std::string_view path);

}  // namespace rudiv
