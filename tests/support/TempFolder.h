#pragma once
// A fresh folder for one test, removed with everything in it at the end.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/Files.h"

namespace rudiv::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rudiv-files-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern + "/";
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder with its trailing separator.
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
