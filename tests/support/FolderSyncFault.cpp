// The program's own fsync: folders fail while a FolderSyncFault is alive, everything else goes
// to the system's fsync.
#include "FolderSyncFault.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>

namespace rudiv::testing {
std::atomic<bool> gFailFolderSync{false};
}  // namespace rudiv::testing

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const Fsync system = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  struct stat info {};
  if (rudiv::testing::gFailFolderSync && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EIO;
    return -1;
  }
  return system(fd);
}
