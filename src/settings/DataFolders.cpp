#include "settings/DataFolders.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "common/Paths.h"

namespace rudiv {

namespace {

constexpr const char* kFolderName = "rudiv-terminal";

std::string WithSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  return dir;
}

// The extension of the file name only: a dot in a folder name is not an extension.
std::string BaseNameOf(const std::string& programFile) {
  return PathWithoutExt(FileNameOf(programFile));
}

std::string DirOfProgram(const std::string& programFile) {
  const std::string dir = DirOf(programFile);
  return dir.empty() ? std::string("./") : dir;
}

bool IsWritableDir(const std::string& dir) {
  return ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// A program run from its build folder is not a portable copy: its files would land among the
// build's outputs. CMake leaves a CMakeFiles folder beside every program it builds.
bool IsBuildDir(const std::string& dir) {
  std::error_code error;
  return std::filesystem::is_directory(dir + "CMakeFiles", error);
}

// An installed program has its shared files in <prefix>/share/rudiv-terminal beside its bin
// folder. Its folder is the system's, not a portable copy's, even where it is writable (root).
std::string SharedFolderOf(const std::string& programDir) {
  return programDir + "../share/" + kFolderName + "/";
}

bool IsInstalled(const std::string& programDir) {
  std::error_code error;
  return std::filesystem::is_directory(SharedFolderOf(programDir), error);
}

std::string UserFolder(const EnvironmentLookup& environment, const char* variable,
                       const char* homeRelative) {
  std::optional<std::string> base = environment(variable);
  // A relative value is not valid for these variables and is ignored.
  if (!base || base->empty() || base->front() != '/') {
    const std::optional<std::string> home = environment("HOME");
    base = WithSeparator(home && !home->empty() ? *home : std::string("/tmp")) + homeRelative;
  }
  const std::string dir = WithSeparator(*base) + kFolderName + "/";
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return dir;
}

}  // namespace

std::string DataFolders::ServerListFile() const {
  for (const std::string& dir : serverListDirs) {
    const std::string path = dir + baseName + ".srv";
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) return path;
  }
  return configDir + baseName + ".srv";
}

DataFolders ResolveDataFolders(const std::string& programFile,
                               const EnvironmentLookup& environment) {
  DataFolders folders;
  folders.programFile = programFile;
  folders.programDir = DirOfProgram(programFile);
  folders.baseName = BaseNameOf(programFile);
  if (IsWritableDir(folders.programDir) && !IsBuildDir(folders.programDir) &&
      !IsInstalled(folders.programDir)) {
    folders.configDir = folders.programDir;
    folders.dataDir = folders.programDir;
  } else {
    folders.configDir = UserFolder(environment, "XDG_CONFIG_HOME", ".config");
    folders.dataDir = UserFolder(environment, "XDG_DATA_HOME", ".local/share");
  }
  folders.serverListDirs = {folders.configDir};
  if (folders.programDir != folders.configDir) folders.serverListDirs.push_back(folders.programDir);
  folders.serverListDirs.push_back(SharedFolderOf(folders.programDir));
  return folders;
}

DataFolders DataFoldersIn(const std::string& folder, const std::string& programName) {
  DataFolders folders;
  const std::string dir = WithSeparator(folder);
  folders.programFile = dir + programName;
  folders.programDir = dir;
  folders.configDir = dir;
  folders.dataDir = dir;
  folders.serverListDirs = {dir};
  folders.baseName = BaseNameOf(programName);
  return folders;
}

}  // namespace rudiv
