#pragma once
// Makes fsync fail on folders while a FolderSyncFault lives: what a disk that loses a folder
// flush looks like to the program. Link FolderSyncFault.cpp into the test program to use it.
#include <atomic>

namespace rudiv::testing {

extern std::atomic<bool> gFailFolderSync;

class FolderSyncFault {
 public:
  FolderSyncFault() { gFailFolderSync = true; }
  ~FolderSyncFault() { gFailFolderSync = false; }
  FolderSyncFault(const FolderSyncFault&) = delete;
  FolderSyncFault& operator=(const FolderSyncFault&) = delete;
};

}  // namespace rudiv::testing
