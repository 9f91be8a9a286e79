#include "common/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "common/Paths.h"

namespace rudiv {

namespace {

// A path as the system takes it; false when an embedded NUL would make the system see a
// different, shorter path than the caller named.
bool SystemPath(std::string_view path, std::string& out) {
  if (path.find('\0') != std::string_view::npos) return false;
  out.assign(path);
  return true;
}

// Closes on destruction; Close() reports whether the close itself went well (a failed close
// after a write can mean lost data).
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool LockExclusive(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

int OpenForRead(std::string_view path, FileOpenMode mode) {
  std::string name;
  if (!SystemPath(path, name)) return -1;
  if (mode == FileOpenMode::ReadOnlyShared) return ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0 && !LockExclusive(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads up to count bytes; the number read, or -1 on an error.
ssize_t ReadUpTo(int fd, char* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Flushes the folder that holds name, so that a rename or a deletion in it is on disk.
bool SyncFolderOf(const std::string& name) {
  const std::string folder = DirOf(name);
  FileHandle dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.valid() && ::fsync(dir.fd()) == 0 && dir.Close();
}

bool StatPath(std::string_view path, struct stat& info) {
  std::string name;
  return SystemPath(path, name) && ::stat(name.c_str(), &info) == 0;
}

}  // namespace

bool ReadFileBytes(std::string_view path, std::string& bytes, std::size_t count,
                   FileOpenMode mode) {
  bytes.clear();
  FileHandle file(OpenForRead(path, mode));
  if (!file.valid() || ::lseek(file.fd(), 0, SEEK_SET) != 0) return false;
  bytes.resize(count);
  ssize_t n = ReadUpTo(file.fd(), bytes.data(), count);
  bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return file.Close() && n >= 0 && static_cast<std::size_t>(n) == count;
}

bool ReadWholeFile(std::string_view path, std::string& bytes, FileOpenMode mode,
                   std::size_t limit) {
  bytes.clear();
  FileHandle file(OpenForRead(path, mode));
  if (!file.valid()) return false;
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  if (info.st_size > 0 && static_cast<std::uint64_t>(info.st_size) > limit) return false;
  // The size is only a hint: read to the end, the file may still be growing (or be no regular
  // file at all), so the limit is kept while reading too.
  std::string data;
  data.reserve(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0);
  char chunk[16384];
  for (;;) {
    ssize_t n = ReadUpTo(file.fd(), chunk, sizeof chunk);
    if (n < 0) return false;
    data.append(chunk, static_cast<std::size_t>(n));
    if (data.size() > limit) return false;
    if (static_cast<std::size_t>(n) < sizeof chunk) break;
  }
  if (!file.Close()) return false;
  bytes = std::move(data);
  return true;
}

bool WriteFileBytes(std::string_view path, std::string_view bytes) {
  std::string name;
  if (!SystemPath(path, name)) return false;
  // Truncate only once the lock is held, so a file another holder has open is not emptied.
  FileHandle file(::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kPrivateFileMode));
  if (!file.valid() || !LockExclusive(file.fd()) || ::ftruncate(file.fd(), 0) != 0) return false;
  bool written = WriteAll(file.fd(), bytes);
  return file.Close() && written;
}

bool StagedFile::Stage(std::string_view path, std::string_view bytes) {
  Discard();
  std::string name;
  if (!SystemPath(path, name) || name.empty() || name.back() == kPathSeparator) return false;

  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = name + ".~" + std::to_string(::getpid()) + "." + std::to_string(counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode);
    if (fd < 0 && errno != EEXIST) return false;
  }
  FileHandle file(fd);
  if (!file.valid()) return false;

  struct stat old {};
  bool ok = true;
  if (::stat(name.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    ok = ::fchmod(file.fd(), old.st_mode & 07777) == 0;
  }
  ok = ok && WriteAll(file.fd(), bytes) && ::fsync(file.fd()) == 0;
  ok = file.Close() && ok;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  name_ = std::move(name);
  temp_ = std::move(temp);
  return true;
}

AtomicWrite StagedFile::Commit() {
  AtomicWrite result;
  if (temp_.empty()) return result;
  const std::string temp = std::exchange(temp_, {});
  if (::rename(temp.c_str(), name_.c_str()) != 0) {
    ::unlink(temp.c_str());
    return result;
  }
  // From here the new content is what the path holds, whatever the flush says.
  result.written = true;
  result.durable = SyncFolderOf(name_);
  return result;
}

void StagedFile::Discard() {
  if (temp_.empty()) return;
  ::unlink(temp_.c_str());
  temp_.clear();
}

AtomicWrite WriteFileAtomically(std::string_view path, std::string_view bytes) {
  StagedFile file;
  if (!file.Stage(path, bytes)) return {};
  return file.Commit();
}

bool FileExistsName(std::string_view path) {
  struct stat info {};
  return StatPath(path, info) && !S_ISDIR(info.st_mode);
}

std::int64_t FileSizeOf(std::string_view path) {
  struct stat info {};
  if (!StatPath(path, info) || S_ISDIR(info.st_mode)) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

bool DeleteFileIfExists(std::string_view path) {
  std::string name;
  if (!SystemPath(path, name)) return false;
  if (::unlink(name.c_str()) == 0) return true;
  return errno == ENOENT || errno == ENOTDIR;
}

bool DeleteFileDurably(std::string_view path) {
  std::string name;
  if (!SystemPath(path, name)) return false;
  if (::unlink(name.c_str()) != 0) return errno == ENOENT || errno == ENOTDIR;
  return SyncFolderOf(name);
}

}  // namespace rudiv
