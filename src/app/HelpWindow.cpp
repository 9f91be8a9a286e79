#include "app/HelpWindow.h"

#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <vector>

#include "app/QtTexts.h"
#include "terminal/HelpTopics.h"

namespace rudiv::gui {

namespace {

constexpr const char* kVirtualFolder = "doc";

}  // namespace

HelpBrowser::HelpBrowser(QHelpEngine& engine, QWidget* parent)
    : QTextBrowser(parent), engine_(engine) {
  setOpenLinks(true);
  setOpenExternalLinks(false);
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
  if (name.scheme() == QLatin1String("qthelp")) return engine_.fileData(name);
  return QTextBrowser::loadResource(type, name);
}

HelpWindow::HelpWindow(const std::string& file) : file_(file) {
  setObjectName(QStringLiteral("HelpWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(900, 620);
  if (folder_.isValid()) {
    engine_ = std::make_unique<QHelpEngine>(folder_.filePath(QStringLiteral("help.qhc")));
    engine_->setReadOnly(false);
    engine_->setUsesFilterEngine(true);
    const QString qch = QString::fromStdString(file);
    namespace_ = QHelpEngineCore::namespaceName(qch);
    ready_ = engine_->setupData() && !namespace_.isEmpty() && engine_->registerDocumentation(qch);
  }
  if (ready_) BuildWidgets();
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::BuildWidgets() {
  setWindowTitle(LangQ("Справка: Интернет Терминал", "Довідка: Інтернет Термінал"));
  browser_ = new HelpBrowser(*engine_, this);
  browser_->setObjectName(QStringLiteral("HelpPage"));

  tabs_ = new QTabWidget(this);
  QHelpContentWidget* contents = engine_->contentWidget();
  contents->setObjectName(QStringLiteral("HelpContents"));
  tabs_->addTab(contents, LangQ("Содержание", "Зміст"));
  connect(contents, &QHelpContentWidget::linkActivated, browser_,
          [this](const QUrl& url) { browser_->setSource(url); });

  auto* indexPage = new QWidget(tabs_);
  auto* indexLayout = new QVBoxLayout(indexPage);
  indexFilter_ = new QLineEdit(indexPage);
  indexFilter_->setObjectName(QStringLiteral("HelpIndexFilter"));
  QHelpIndexWidget* index = engine_->indexWidget();
  index->setObjectName(QStringLiteral("HelpIndex"));
  indexLayout->addWidget(indexFilter_);
  indexLayout->addWidget(index);
  tabs_->addTab(indexPage, LangQ("Указатель", "Покажчик"));
  connect(indexFilter_, &QLineEdit::textChanged, index,
          [index](const QString& text) { index->filterIndices(text); });
  connect(indexFilter_, &QLineEdit::returnPressed, index, &QHelpIndexWidget::activateCurrentItem);
  connect(index, &QHelpIndexWidget::documentActivated, browser_,
          [this](const QHelpLink& document, const QString&) { browser_->setSource(document.url); });
  connect(index, &QHelpIndexWidget::documentsActivated, browser_,
          [this](const QList<QHelpLink>& documents, const QString&) {
            if (!documents.isEmpty()) browser_->setSource(documents.first().url);
          });

  QHelpSearchEngine* search = engine_->searchEngine();
  auto* searchPage = new QWidget(tabs_);
  auto* searchLayout = new QVBoxLayout(searchPage);
  search->queryWidget()->setObjectName(QStringLiteral("HelpSearchQuery"));
  search->resultWidget()->setObjectName(QStringLiteral("HelpSearchResults"));
  searchLayout->addWidget(search->queryWidget());
  searchLayout->addWidget(search->resultWidget());
  tabs_->addTab(searchPage, LangQ("Поиск", "Пошук"));
  connect(search->queryWidget(), &QHelpSearchQueryWidget::search, this, &HelpWindow::Search);
  connect(search->resultWidget(), &QHelpSearchResultWidget::requestShowLink, browser_,
          [this](const QUrl& url) { browser_->setSource(url); });
  search->reindexDocumentation();

  auto* splitter = new QSplitter(this);
  splitter->addWidget(tabs_);
  splitter->addWidget(browser_);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({260, 640});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);
}

QHelpSearchEngine* HelpWindow::SearchEngine() const {
  return ready_ ? engine_->searchEngine() : nullptr;
}

void HelpWindow::Search() {
  QHelpSearchEngine* search = engine_->searchEngine();
  search->search(search->queryWidget()->searchInput());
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
    if (path.startsWith(prefix)) path.remove(0, prefix.size());
    pages << path;
  }
  return pages;
}

QString HelpWindow::CurrentPage() const {
  if (browser_ == nullptr) return {};
  const QString prefix = QStringLiteral("/%1/").arg(QLatin1String(kVirtualFolder));
  QString path = browser_->source().path();
  if (path.startsWith(prefix)) path.remove(0, prefix.size());
  return path;
}

bool HelpWindow::ShowTopic(const std::string& topic) {
  if (!ready_) return false;
  std::vector<std::string> pages;
  for (const QString& page : Pages()) pages.push_back(page.toStdString());
  const std::string page = ResolveHelpTopic(topic, pages);
  if (page.empty()) {
    browser_->setHtml(LangQ("<h2>Раздел справки не найден</h2><p>%1</p>",
                            "<h2>Розділ довідки не знайдено</h2><p>%1</p>")
                          .arg(QString::fromStdString(topic).toHtmlEscaped()));
    return false;
  }
  browser_->setSource(PageUrl(QString::fromStdString(page)));
  return true;
}

}  // namespace rudiv::gui
