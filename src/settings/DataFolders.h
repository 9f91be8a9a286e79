#pragma once
// Where the program keeps its files. Files that belong "next to the program" live in the
// program's folder when it is writable (portable use), else in the per-user folders.
#include <string>
#include <vector>

#include "settings/Environment.h"

namespace rudiv {

struct DataFolders {
  std::string programFile;  // full path of the running program; also part of the password key
  std::string programDir;   // folder of the program, with its trailing separator
  std::string configDir;    // folder of the settings file, with its trailing separator
  std::string dataDir;      // folder of recovery records and of the default Receipts folder
  // Folders searched in turn for the server list file; the first that holds one is used.
  std::vector<std::string> serverListDirs;
  std::string baseName;  // program file name without its extension: names the .ini and .srv

  std::string SettingsFile() const { return configDir + baseName + ".ini"; }
  // The server list file that exists first in serverListDirs, or the one in configDir.
  std::string ServerListFile() const;
};

// Folders for a program installed at programFile: its own folder when writable, not a build
// folder (one with a CMakeFiles folder) and not an installed program's (one with
// ../share/rudiv-terminal beside it), else
// $XDG_CONFIG_HOME/rudiv-terminal for settings and $XDG_DATA_HOME/rudiv-terminal for data
// (defaults ~/.config and ~/.local/share). The per-user folders are created when missing.
DataFolders ResolveDataFolders(const std::string& programFile,
                               const EnvironmentLookup& environment = ProcessEnvironment);

// Every file in one folder, as for a program that sits in a writable folder.
DataFolders DataFoldersIn(const std::string& folder, const std::string& programName);

}  // namespace rudiv
