#pragma once
// The help files, one per language, and the rule by which a topic is opened: the file of the
// interface language or else the other one, the old help window closed when the file changes,
// and a few retries while the help window does not come up.
#include <string>
#include <utility>

namespace rudiv {

struct HelpFiles {
  std::string russian;
  std::string ukrainian;
};

// The help files of the program at programFile: "<name>Rus.qch" and "<name>Ukr.qch" beside it,
// else in the help folder of the installed share folder. A file found in neither place is named
// as beside the program.
HelpFiles FindHelpFiles(const std::string& programFile);

// Help can be shown: the Russian file exists, or else the Ukrainian one.
bool HelpAvailable(const HelpFiles& files);

// The file of the language, or the other language's when that one is missing; empty when
// neither exists.
std::string HelpFileFor(const HelpFiles& files, bool russian);

// What shows a help file's topic in a help window.
class HelpViewer {
 public:
  virtual ~HelpViewer() = default;
  // Shows topic of file, in the help window of that file; false when no window came up.
  virtual bool ShowTopic(const std::string& file, const std::string& topic) = 0;
  // The help window last opened, if it is still open, is asked to close.
  virtual void CloseWindow() = 0;
  virtual bool HasWindow() const = 0;
  virtual void Sleep(int ms) = 0;
};

inline constexpr int kHelpShowAttempts = 5;
inline constexpr int kHelpRetryDelayMs = 10;
inline constexpr int kHelpCloseDelayMs = 50;

class HelpOpener {
 public:
  HelpOpener(HelpFiles files, HelpViewer& viewer) : files_(std::move(files)), viewer_(viewer) {}

  bool Available() const { return HelpAvailable(files_); }
  // Shows topic in the help of the language; false when help is not available or no window
  // came up.
  bool Open(const std::string& topic, bool russian);
  const std::string& LastFile() const { return lastFile_; }

 private:
  HelpFiles files_;
  HelpViewer& viewer_;
  std::string lastFile_;
};

}  // namespace rudiv
