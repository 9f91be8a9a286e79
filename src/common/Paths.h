#pragma once
// Path splitting. The separator is the platform's '/'.
#include <string>
#include <string_view>

namespace rudiv {

inline constexpr char kPathSeparator = '/';

struct PathParts {
  std::string directory;  // up to and including the last separator, or empty
  std::string name;
  std::string extension;  // from the last '.', or empty
};

// The extension is found first, searching the whole path backwards for '.', so a dot in a
// folder name counts ("/my.dir/file" has extension ".dir/file", name "my", directory "/").
PathParts SplitPath(std::string_view path);
std::string DirOf(std::string_view path);           // directory with its trailing separator
std::string FileNameOf(std::string_view path);      // name and extension
std::string ExtOf(std::string_view path);           // extension with its leading '.'
std::string PathWithoutExt(std::string_view path);  // directory and name

}  // namespace rudiv
