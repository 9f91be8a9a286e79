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
  ReadWriteExclusive,  // the resting mode
  ReadOnlyShared,
};

// The open mode of the next ReadFileBytes or ReadWholeFile. That open puts the resting mode back,
// whether it succeeded or not. Main thread only.
extern FileOpenMode OpenModeOnce;

// Opens with OpenModeOnce and reads exactly count bytes from the start into bytes. On a short
// read bytes keeps what was read and the result is false.
bool ReadFileBytes(std::string_view path, std::string& bytes, std::size_t count);
// Opens with OpenModeOnce and reads the whole file.
bool ReadWholeFile(std::string_view path, std::string& bytes);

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
