#include "settings/DataFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  return ::access(dir.c_str(), W_OK | X_OK) == 0 && FolderIsOurs(dir);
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

// The per-user folder, made private; empty with the fault set when there is none to use.
std::string UserFolder(const EnvironmentLookup& environment, const char* variable,
                       const char* homeRelative, DataFolders& folders) {
  std::optional<std::string> base = environment(variable);
  // A relative value is not valid for these variables and is ignored.
  if (!base || base->empty() || base->front() != '/') {
    // Without a home there is no folder of this user: a shared one such as /tmp would let
    // others plant or read our files.
    const std::optional<std::string> home = environment("HOME");
    if (!home || home->empty() || home->front() != '/') {
      if (folders.fault == FolderFault::None) folders.fault = FolderFault::NoHome;
      return std::string();
    }
    base = WithSeparator(*home) + homeRelative;
  }
  // The base (~/.config and the like) is made as the system makes folders; ours is private.
  std::error_code ignored;
  std::filesystem::create_directories(*base, ignored);
  const std::string dir = WithSeparator(*base) + kFolderName + "/";
  const FolderFault fault = MakePrivateFolder(dir);
  if (fault != FolderFault::None && folders.fault == FolderFault::None) {
    folders.fault = fault;
    folders.faultFolder = dir;
  }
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
    folders.configDir = UserFolder(environment, "XDG_CONFIG_HOME", ".config", folders);
    folders.dataDir = UserFolder(environment, "XDG_DATA_HOME", ".local/share", folders);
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
  std::error_code error;
  if (std::filesystem::exists(dir, error) && !FolderIsOurs(dir)) {
    folders.fault = FolderFault::NotOwned;
    folders.faultFolder = dir;
  }
  return folders;
}

bool FolderIsOurs(const std::string& folder) {
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

FolderFault MakePrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
    return FolderFault::CannotCreate;
  }
  if (!FolderIsOurs(folder)) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? FolderFault::NotOwned
                                                                       : FolderFault::CannotCreate;
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
    ::chmod(folder.c_str(), info.st_mode & 07700);
  }
  return FolderFault::None;
}

std::string FolderFaultText(const DataFolders& folders) {
  switch (folders.fault) {
    case FolderFault::None:
      return std::string();
    case FolderFault::NoHome:
      return "Не задан домашний каталог пользователя (HOME): негде хранить настройки и чеки.\n"
             "Не задано домашній каталог користувача (HOME): нема де зберігати налаштування та "
             "чеки.";
    case FolderFault::NotOwned:
      return "Каталог данных принадлежит другому пользователю: " + folders.faultFolder +
             "\nКаталог даних належить іншому користувачеві: " + folders.faultFolder;
    case FolderFault::CannotCreate:
      return "Не удалось создать каталог данных: " + folders.faultFolder +
             "\nНе вдалося створити каталог даних: " + folders.faultFolder;
  }
  return std::string();
}

}  // namespace rudiv
