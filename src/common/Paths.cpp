#include "common/Paths.h"

namespace rudiv {

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  std::string_view rest = path;
  // The extension search deliberately runs through separators (see the header).
  if (std::size_t dot = rest.rfind('.'); dot != std::string_view::npos) {
    parts.extension = rest.substr(dot);
    rest = rest.substr(0, dot);
  }
  if (std::size_t slash = rest.rfind(kPathSeparator); slash != std::string_view::npos) {
    parts.directory = rest.substr(0, slash + 1);
    parts.name = rest.substr(slash + 1);
  } else {
    parts.name = rest;
  }
  return parts;
}

std::string DirOf(std::string_view path) {
  return SplitPath(path).directory;
}

std::string FileNameOf(std::string_view path) {
  PathParts parts = SplitPath(path);
  return parts.name + parts.extension;
}

std::string ExtOf(std::string_view path) {
  return SplitPath(path).extension;
}

std::string PathWithoutExt(std::string_view path) {
  PathParts parts = SplitPath(path);
  return parts.directory + parts.name;
}

}  // namespace rudiv
