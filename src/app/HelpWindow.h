#pragma once
// The program's own help window for one help file: contents, index and search on the left, the
// page on the right. Each window keeps its help collection in a temporary folder of its own, as
// the search index has to be written somewhere and the installed help folder is read-only.
#include <QPointer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <string>

class QHelpEngine;
class QHelpSearchEngine;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;

namespace rudiv::gui {

// Shows the pages of a help engine, stylesheets and pictures included.
class HelpBrowser final : public QTextBrowser {
  Q_OBJECT
 public:
  HelpBrowser(QHelpEngine& engine, QWidget* parent);
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  QHelpEngine& engine_;
};

class HelpWindow final : public QWidget {
  Q_OBJECT
 public:
  // Opens the help file; Ready() tells whether it could be read.
  explicit HelpWindow(const std::string& file);
  ~HelpWindow() override;

  bool Ready() const { return ready_; }
  const std::string& File() const { return file_; }
  // Shows the page of a topic path; letter case does not matter. A topic the file lacks shows a
  // short notice instead. False when no page fits.
  bool ShowTopic(const std::string& topic);
  // The page shown, as a path inside the help file ("Offline/PIN.html").
  QString CurrentPage() const;
  // Every page of the help file, as paths inside it.
  QStringList Pages() const;

  HelpBrowser* Browser() const { return browser_; }
  QTabWidget* Tabs() const { return tabs_; }
  QHelpSearchEngine* SearchEngine() const;
  // The search index is still being built.
  bool Indexing() const { return indexing_; }
  // Searches the pages for words, as the search page does.
  void SearchFor(const QString& words);

 private:
  void BuildWidgets();
  void Search();
  void ShowResults(int count);
  QUrl PageUrl(const QString& page) const;

  std::string file_;
  QTemporaryDir folder_;
  std::unique_ptr<QHelpEngine> engine_;
  QString namespace_;
  bool ready_ = false;
  bool indexing_ = false;
  HelpBrowser* browser_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QLineEdit* indexFilter_ = nullptr;
  QLineEdit* searchInput_ = nullptr;
  QLabel* searchCount_ = nullptr;
  QListWidget* searchResults_ = nullptr;
};

}  // namespace rudiv::gui
