/*
 * Holds one help file in a Qt Help engine whose collection lives in a temporary folder. The
 * constructor registers the file; only on success does BuildWidgets add contents, index and search
 * tabs beside a browser that reads pages from the engine. Page paths cross the HelpPane interface
 * without the virtual folder, which PageUrl adds and Pages and CurrentPage strip.
 * rudiv_help_window at the end is the module's exported entry.
 */
#include "app/HelpWindow.h"

#include <QHBoxLayout>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchResult>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <new>
#include <utility>

namespace rudiv::gui {

namespace {

// Pages sit under "/doc/" in qthelp URLs.
constexpr const char* kVirtualFolder = "doc";

}  // namespace

HelpBrowser::HelpBrowser(QHelpEngine& engine, QWidget* parent)
    : QTextBrowser(parent), engine_(engine) {
  setOpenLinks(true);
  setOpenExternalLinks(false);
}

// Relative names are resolved against the current page first. qthelp URLs are answered from the
// engine's data, and any other URL goes to the default loader.
QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
  // Stylesheets come with paths relative to the page.
  const QUrl url = name.isRelative() ? source().resolved(name) : name;
  if (url.scheme() == QLatin1String("qthelp")) return engine_.fileData(url);
  return QTextBrowser::loadResource(type, url);
}

HelpWindow::HelpWindow(const std::string& file, HelpTexts texts)
    : file_(file), texts_(std::move(texts)) {
  setObjectName(QStringLiteral("HelpWindow"));
  // Closing the window deletes it.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(900, 620);
  // If the temporary folder could not be made, ready_ stays false and no widgets are built.
  if (folder_.isValid()) {
    engine_ = std::make_unique<QHelpEngine>(folder_.filePath(QStringLiteral("help.qhc")));
    // The collection must be writable so that documentation can be registered and the search index
    // stored.
    engine_->setReadOnly(false);
    engine_->setUsesFilterEngine(true);
    const QString qch = QString::fromStdString(file);
    namespace_ = QHelpEngineCore::namespaceName(qch);
    // && short-circuits: registration is tried only after setup succeeds and the file yields a
    // namespace.
    ready_ = engine_->setupData() && !namespace_.isEmpty() && engine_->registerDocumentation(qch);
  }
  // Without this, browser_, tabs_ and the search widgets stay null, so every later use of them is
  // guarded by ready_.
  if (ready_) BuildWidgets();
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::BuildWidgets() {
  setWindowTitle(texts_.title);
  browser_ = new HelpBrowser(*engine_, this);
  browser_->setObjectName(QStringLiteral("HelpPage"));

  tabs_ = new QTabWidget(this);
  QHelpContentWidget* contents = engine_->contentWidget();
  contents->setObjectName(QStringLiteral("HelpContents"));
  tabs_->addTab(contents, texts_.contents);
  connect(contents, &QHelpContentWidget::linkActivated, browser_,
          [this](const QUrl& url) { browser_->setSource(url); });
  // The contents open fully and follow the page shown.
  const auto selectPage = [this, contents] {
    const QModelIndex page = contents->indexOf(browser_->source());
    if (page.isValid()) contents->setCurrentIndex(page);
  };
  // Runs when the content model has been filled: the tree is expanded, then the page already shown
  // is selected.
  connect(engine_->contentModel(), &QHelpContentModel::contentsCreated, contents,
          [contents, selectPage] {
            contents->expandAll();
            selectPage();
          });
  connect(browser_, &QTextBrowser::sourceChanged, contents, selectPage);

  auto* indexPage = new QWidget(tabs_);
  auto* indexLayout = new QVBoxLayout(indexPage);
  indexFilter_ = new QLineEdit(indexPage);
  indexFilter_->setObjectName(QStringLiteral("HelpIndexFilter"));
  QHelpIndexWidget* index = engine_->indexWidget();
  index->setObjectName(QStringLiteral("HelpIndex"));
  indexLayout->addWidget(indexFilter_);
  indexLayout->addWidget(index);
  tabs_->addTab(indexPage, texts_.index);
  // Each keystroke narrows the index; Return opens the current entry.
  connect(indexFilter_, &QLineEdit::textChanged, index,
          [index](const QString& text) { index->filterIndices(text); });
  connect(indexFilter_, &QLineEdit::returnPressed, index, &QHelpIndexWidget::activateCurrentItem);
  connect(index, &QHelpIndexWidget::documentActivated, browser_,
          [this](const QHelpLink& document, const QString&) { browser_->setSource(document.url); });
  // When a keyword leads to several documents, the first one is opened.
  connect(index, &QHelpIndexWidget::documentsActivated, browser_,
          [this](const QList<QHelpLink>& documents, const QString&) {
            if (!documents.isEmpty()) browser_->setSource(documents.first().url);
          });

  // The search page is built of plain widgets so that all its texts are the program's own.
  QHelpSearchEngine* search = engine_->searchEngine();
  auto* searchPage = new QWidget(tabs_);
  auto* searchLayout = new QVBoxLayout(searchPage);
  auto* searchRow = new QHBoxLayout();
  searchInput_ = new QLineEdit(searchPage);
  searchInput_->setObjectName(QStringLiteral("HelpSearchInput"));
  auto* searchButton = new QPushButton(texts_.find, searchPage);
  searchRow->addWidget(searchInput_);
  searchRow->addWidget(searchButton);
  searchCount_ = new QLabel(searchPage);
  searchResults_ = new QListWidget(searchPage);
  searchResults_->setObjectName(QStringLiteral("HelpSearchResults"));
  searchResults_->setWordWrap(true);
  searchLayout->addLayout(searchRow);
  searchLayout->addWidget(searchCount_);
  searchLayout->addWidget(searchResults_);
  tabs_->addTab(searchPage, texts_.search);
  connect(searchInput_, &QLineEdit::returnPressed, this, &HelpWindow::Search);
  connect(searchButton, &QPushButton::clicked, this, &HelpWindow::Search);
  // searchingFinished carries the hit count, which ShowResults uses to fetch the results.
  connect(search, &QHelpSearchEngine::searchingFinished, this, &HelpWindow::ShowResults);
  // Both a single click and activation open the result's URL, which is stored in the item's
  // UserRole.
  connect(searchResults_, &QListWidget::itemActivated, browser_,
          [this](QListWidgetItem* item) { browser_->setSource(item->data(Qt::UserRole).toUrl()); });
  connect(searchResults_, &QListWidget::itemClicked, browser_,
          [this](QListWidgetItem* item) { browser_->setSource(item->data(Qt::UserRole).toUrl()); });
  connect(search, &QHelpSearchEngine::indexingStarted, this, [this] { indexing_ = true; });
  connect(search, &QHelpSearchEngine::indexingFinished, this, [this] { indexing_ = false; });
  // Set before reindexing starts, so Indexing() is already true before indexingStarted arrives.
  indexing_ = true;
  search->reindexDocumentation();

  auto* splitter = new QSplitter(this);
  splitter->addWidget(tabs_);
  splitter->addWidget(browser_);
  // The browser takes any extra width; the starting sizes of 260 + 640 fill the 900-pixel window.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({260, 640});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);
}

QHelpSearchEngine* HelpWindow::SearchEngine() const {
  // Null before the engine is ready, since no widgets or search exist then.
  return ready_ ? engine_->searchEngine() : nullptr;
}

void HelpWindow::SearchFor(const QString& words) {
  searchInput_->setText(words);
  Search();
}

void HelpWindow::Search() {
  // simplified() trims and collapses whitespace, so input of only spaces becomes empty and starts
  // no search.
  const QString words = searchInput_->text().simplified();
  if (words.isEmpty()) return;
  engine_->searchEngine()->search(words);
}

void HelpWindow::ShowResults(int count) {
  searchResults_->clear();
  // The label shows the count, for example 3 in the found text.
  searchCount_->setText(texts_.found.arg(count));
  for (const QHelpSearchResult& result : engine_->searchEngine()->searchResults(0, count)) {
    auto* item = new QListWidgetItem(result.title(), searchResults_);
    item->setData(Qt::UserRole, result.url());
    QString snippet = result.snippet();
    // Tags are stripped for the tooltip: "<b>PIN</b> code" becomes "PIN code".
    snippet.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    item->setToolTip(snippet);
  }
}

QUrl HelpWindow::PageUrl(const QString& page) const {
  return QUrl(
      QStringLiteral("qthelp://%1/%2/%3").arg(namespace_, QLatin1String(kVirtualFolder), page));
}

QStringList HelpWindow::Pages() const {
  QStringList pages;
  if (!ready_) return pages;
  const QString prefix = QStringLiteral("/%1/").arg(QLatin1String(kVirtualFolder));
  for (const QUrl& url : engine_->files(namespace_, QString())) {
    QString path = url.path();
    // Paths outside the virtual folder are kept whole.
    if (path.startsWith(prefix)) path.remove(0, prefix.size());
    pages << path;
  }
  return pages;
}

QString HelpWindow::CurrentPage() const {
  // Empty until the widgets exist.
  if (browser_ == nullptr) return {};
  const QString prefix = QStringLiteral("/%1/").arg(QLatin1String(kVirtualFolder));
  QString path = browser_->source().path();
  if (path.startsWith(prefix)) path.remove(0, prefix.size());
  return path;
}

void HelpWindow::ShowPage(const QString& page) {
  if (ready_) browser_->setSource(PageUrl(page));
}

void HelpWindow::ShowMissing(const QString& topic) {
  // The topic is HTML-escaped, so a "<" in it shows as text rather than markup.
  if (ready_) browser_->setHtml(texts_.missing.arg(topic.toHtmlEscaped()));
}

}  // namespace rudiv::gui

// Exported with C linkage and default visibility so the program can find it by the name
// kHelpWindowEntry. The nothrow new returns nullptr when memory runs out. texts is dereferenced,
// so it must not be null. The caller still checks Ready().
extern "C" __attribute__((visibility("default"))) rudiv::gui::HelpPane* rudiv_help_window(
    const char* file, const rudiv::gui::HelpTexts* texts) {
  return new (std::nothrow) rudiv::gui::HelpWindow(file, *texts);
}
