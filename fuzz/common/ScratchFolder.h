#pragma once
// A folder of the harness's own for the files a run writes, in memory where the machine has
// /dev/shm (the simulated card and the program sync what they write), removed at exit.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace rudiv::fuzz {

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name) {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / (name + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern + "/";
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // With its trailing separator.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace rudiv::fuzz
