#pragma once
// Fresh folders for tests under the system's temporary folder.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/Files.h"

namespace rudiv::testing {

// A new folder named stem-XXXXXX; empty when none could be made.
inline std::filesystem::path MakeTempFolder(std::string_view stem) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// A fresh folder for one test, removed with everything in it at the end.
class TempFolder {
 public:
  explicit TempFolder(std::string_view stem = "rudiv-test") {
    const std::filesystem::path made = MakeTempFolder(stem);
    if (!made.empty()) path_ = made.string() + "/";
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder with its trailing separator; empty when it could not be made.
  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + std::string(name); }

  bool Write(std::string_view name, std::string_view content) const {
    return WriteFileBytes(File(name), content);
  }
  std::string Read(std::string_view name) const {
    std::string content;
    ReadWholeFile(File(name), content);
    return content;
  }

 private:
  std::string path_;
};

}  // namespace rudiv::testing
