#pragma once
// Where the program keeps its files. Files that belong "next to the program" live in the
// program's folder when it is writable (portable use), else in the per-user folders.
#include <string>
#include <vector>

#include "settings/Environment.h"

namespace rudiv {

// Why the folders cannot be used. The program then refuses to start: another user's folder
// could feed it settings and recovery records, or read its receipts.
enum class FolderFault {
  None,
  NoHome,        // HOME is not set, so there is no per-user folder to take
  NotOwned,      // the folder belongs to another user
  CannotCreate,  // the folder is missing and cannot be made
};

// Folders the program makes for itself are for its user alone.
inline constexpr unsigned kPrivateFolderMode = 0700;

struct DataFolders {
  std::string programFile;  // full path of the running program; also part of the password key
  std::string programDir;   // folder of the program, with its trailing separator
  std::string configDir;    // folder of the settings file, with its trailing separator
  std::string dataDir;      // folder of recovery records and of the default Receipts folder
  // Folders searched in turn for the server list file; the first that holds one is used.
  std::vector<std::string> serverListDirs;
  std::string baseName;  // program file name without its extension: names the .ini and .srv
  FolderFault fault = FolderFault::None;
  std::string faultFolder;  // the folder the fault is about

  std::string SettingsFile() const { return configDir + baseName + ".ini"; }
  // The server list file that exists first in serverListDirs, or the one in configDir.
  std::string ServerListFile() const;
};

// Folders for a program installed at programFile: its own folder when it is writable, ours,
// not a build folder (one with a CMakeFiles folder) and not an installed program's (one with
// ../share/rudiv-terminal beside it), else
// $XDG_CONFIG_HOME/rudiv-terminal for settings and $XDG_DATA_HOME/rudiv-terminal for data
// (defaults ~/.config and ~/.local/share). The per-user folders are created 0700 when missing
// and made 0700 when they are ours but open to others. A fault is set when they cannot be.
DataFolders ResolveDataFolders(const std::string& programFile,
                               const EnvironmentLookup& environment = ProcessEnvironment);

// Every file in one folder, as for a program that sits in a writable folder; a folder of
// another user is a fault.
DataFolders DataFoldersIn(const std::string& folder, const std::string& programName);

// True when the folder exists and belongs to the user the program runs as.
bool FolderIsOurs(const std::string& folder);
// Makes a folder 0700 in a folder that exists; an existing one is kept if it is ours (and then
// closed to others), refused if not.
FolderFault MakePrivateFolder(const std::string& folder);

// The message for a fault, in both languages, naming the folder (UTF-8).
std::string FolderFaultText(const DataFolders& folders);

}  // namespace rudiv
