#pragma once
// The program's own help window for one help file: contents, index and search on the left, the
// page on the right. Each window keeps its help collection in a temporary folder of its own, as
// the search index has to be written somewhere and the installed help folder is read-only.
// Built into the help module only; the program reaches it through HelpPane.
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>
#include <memory>
#include <string>

#include "app/HelpPane.h"

class QHelpEngine;
class QLabel;
class QLineEdit;
class QListWidget;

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

class HelpWindow final : public HelpPane {
  Q_OBJECT
 public:
  // Opens the help file; Ready() tells whether it could be read.
  HelpWindow(const std::string& file, HelpTexts texts);
  ~HelpWindow() override;

  bool Ready() const override { return ready_; }
  const std::string& File() const override { return file_; }
  QStringList Pages() const override;
  void ShowPage(const QString& page) override;
  void ShowMissing(const QString& topic) override;
  QString CurrentPage() const override;

  QTextBrowser* Browser() const override { return browser_; }
  QTabWidget* Tabs() const override { return tabs_; }
  QHelpSearchEngine* SearchEngine() const override;
  bool Indexing() const override { return indexing_; }
  void SearchFor(const QString& words) override;

 private:
  void BuildWidgets();
  void Search();
  void ShowResults(int count);
  QUrl PageUrl(const QString& page) const;

  std::string file_;
  HelpTexts texts_;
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
