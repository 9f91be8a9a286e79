#include "terminal/HelpOpening.h"

#include "common/Files.h"
#include "common/Paths.h"

namespace rudiv {

namespace {

std::string FindHelpFile(const std::string& programFile, const char* suffix) {
  const std::string name = FileNameOf(PathWithoutExt(programFile)) + suffix;
  const std::string dir = DirOf(programFile);
  const std::string beside = dir + name;
  if (FileExistsName(beside)) return beside;
  const std::string installed = dir + "../share/rudiv-terminal/help/" + name;
  if (FileExistsName(installed)) return installed;
  return beside;
}

}  // namespace

HelpFiles FindHelpFiles(const std::string& programFile) {
  return {FindHelpFile(programFile, "Rus.qch"), FindHelpFile(programFile, "Ukr.qch")};
}

bool HelpAvailable(const HelpFiles& files) {
  return FileExistsName(files.russian) || FileExistsName(files.ukrainian);
}

std::string HelpFileFor(const HelpFiles& files, bool russian) {
  const std::string& own = russian ? files.russian : files.ukrainian;
  const std::string& other = russian ? files.ukrainian : files.russian;
  if (FileExistsName(own)) return own;
  if (FileExistsName(other)) return other;
  return {};
}

bool HelpOpener::Open(const std::string& topic, bool russian) {
  if (!Available()) return false;
  const std::string file = HelpFileFor(files_, russian);
  if (file.empty()) return false;
  if (file != lastFile_ && viewer_.HasWindow()) {
    viewer_.CloseWindow();
    viewer_.Sleep(kHelpCloseDelayMs);
  }
  bool shown = false;
  for (int attempt = 1; attempt <= kHelpShowAttempts && !shown; ++attempt) {
    if (attempt > 1) viewer_.Sleep(kHelpRetryDelayMs);
    shown = viewer_.ShowTopic(file, topic);
  }
  lastFile_ = file;
  return shown;
}

}  // namespace rudiv
