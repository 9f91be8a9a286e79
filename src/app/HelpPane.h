#pragma once
// The help window as the main window knows it. The window itself is built in a module of its own
// (rudiv-help.so, with the help and SQL libraries it brings), opened when help is first asked for:
// the program's start does not load them. The module speaks only this interface.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>

class QHelpSearchEngine;
class QTabWidget;
class QTextBrowser;

namespace rudiv::gui {

// The help window's own texts, in the interface language of its opening.
struct HelpTexts {
  QString title;
  QString contents;
  QString index;
  QString search;
  QString find;
  QString found;    // "%1": the number of pages found
  QString missing;  // "%1": the topic, as HTML
};

class HelpPane : public QWidget {
 public:
  using QWidget::QWidget;

  // The help file could be read.
  virtual bool Ready() const = 0;
  virtual const std::string& File() const = 0;
  // Every page of the help file, as paths inside it ("Offline/PIN.html").
  virtual QStringList Pages() const = 0;
  virtual void ShowPage(const QString& page) = 0;
  // Shows a short notice for a topic the file lacks.
  virtual void ShowMissing(const QString& topic) = 0;
  // The page shown, as a path inside the help file.
  virtual QString CurrentPage() const = 0;

  virtual QTextBrowser* Browser() const = 0;
  virtual QTabWidget* Tabs() const = 0;
  virtual QHelpSearchEngine* SearchEngine() const = 0;
  // The search index is still being built.
  virtual bool Indexing() const = 0;
  // Searches the pages for words, as the search page does.
  virtual void SearchFor(const QString& words) = 0;
};

// The module's one entry: a new help window for the file (nullptr for no memory), owned by the
// caller.
using HelpWindowEntry = HelpPane* (*)(const char* file, const HelpTexts* texts);
inline constexpr const char* kHelpModule = "rudiv-help.so";
inline constexpr const char* kHelpWindowEntry = "rudiv_help_window";

}  // namespace rudiv::gui
