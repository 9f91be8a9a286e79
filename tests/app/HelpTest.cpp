// The window's menu in every screen state, the help files as built, and the help window.
#include <gtest/gtest.h>

#include <QAction>
#include <QHelpContentWidget>
#include <QHelpEngineCore>
#include <QHelpIndexWidget>
#include <QHelpSearchEngine>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <set>

#include "GuiRig.h"
#include "app/HelpDesk.h"
#include "app/HelpPane.h"
#include "app/MainMenu.h"
#include "terminal/HelpTopics.h"

namespace rudiv {
namespace {

using namespace rudiv::guitest;

// The help files as the build passes them in, Russian first and Ukrainian second; the tests that
// need real help pages read these files.
const HelpFiles kBuiltHelp{RUDIV_HELP_RUS, RUDIV_HELP_UKR};

std::string Utf8(const QString& text) {
  return text.toStdString();
}

// Each test gets a fresh server, world and GUI program, so language and state changes do not carry
// over from one test to the next.
class MenuTest : public ::testing::Test {
 protected:
  Server server;
  World world{server};
  GuiProgram p{world, false};
  gui::MainWindow& w = *p.window;
  gui::MainMenu& menu = *w.Menu();

  // Points the window at the built files, so the help items are shown unless a test sets missing
  // files itself.
  void SetUp() override { w.SetHelpFiles(kBuiltHelp); }
  bool Visible(const char* name) const { return menu.Item(name)->isVisible(); }
  std::string Text(const char* name) const { return Utf8(menu.Item(name)->text()); }
};

TEST_F(MenuTest, CaptionsOfBothLanguagesAndTheCheckMarks) {
  struct Row {
    const char* name;
    const char* ru;
    const char* uk;
  };
  const std::vector<Row> table = {
      {"mnOptions", "&Опции", "&Опції"},
      {"mnOptionsApplication", "&Настройка терминала...", "&Настройка терміналу..."},
      {"mnOptionsLanguage", "Язык &интерфейса", "Мова &інтерфейсу"},
      {"mnOptionsLanguageRussian", "&Русский", "&Російська"},
      {"mnOptionsLanguageUkrainian", "&Украинский", "&Українська"},
      {"mnReceipt", "&Чек", "&Чек"},
      {"mnReceiptOpen", "&Открыть...", "&Відкрити..."},
      {"mnReceiptOpenLast", "Открыть &последний", "&Відкрити останній"},
      {"mnHelp", "&Справка", "&Довідка"},
      {"mnHelpCommon", "Общая &информация...", "Загальна &інформація..."},
      {"mnHelpOptions", "&Настройка...", "&Настройка..."},
      {"mnHelpOffline", "&Автономный режим...", "&Автономний режим..."},
      {"mnHelpOperations", "&Операции...", "&Операції..."},
      {"mnHelpErrors", "&Конфликтные ситуации...", "&Конфліктні ситуації..."},
      {"mnHelpAbout", "О &программе...", "Про &програму..."},
  };
  // The order Ukrainian, Russian, Ukrainian checks the switch in both directions, so a caption
  // that changes only once would fail on the third pass.
  for (const bool russian : {false, true, false}) {
    SCOPED_TRACE(russian ? "ru" : "uk");
    (russian ? w.RussianAction() : w.UkrainianAction())->trigger();
    EXPECT_EQ(w.Settings().LanguageRussian(), russian);
    EXPECT_EQ(menu.Item("mnOptionsLanguageRussian")->isChecked(), russian);
    EXPECT_EQ(menu.Item("mnOptionsLanguageUkrainian")->isChecked(), !russian);
    for (const Row& row : table) EXPECT_EQ(Text(row.name), russian ? row.ru : row.uk) << row.name;
  }
  // The order of the help menu, separators included.
  std::vector<std::string> order;
  // Separators are actions too, so their object names appear in the order alongside the real
  // items.
  for (QAction* item : menu.HelpMenu()->actions()) order.push_back(Utf8(item->objectName()));
  const std::vector<std::string> expected = {
      "mnHelpCurrent",    "mnHelpDelimiter1", "mnHelpCommon",     "mnHelpOptions", "mnHelpOffline",
      "mnHelpOperations", "mnHelpErrors",     "mnHelpDelimiter2", "mnHelpAbout"};
  EXPECT_EQ(order, expected);
}

TEST_F(MenuTest, SettingsItemAndCurrentTopicFollowTheState) {
  struct Row {
    std::uint8_t state;
    bool settings;
    const char* ru;  // caption of the current-topic item; empty: hidden
    const char* uk;
  };
  // An empty caption means the current-topic item and its separator are hidden; state 16 keeps a
  // topic while settings are disabled, so the two columns vary independently.
  const std::vector<Row> table = {
      {1, true, "", ""},
      {2, true, "", ""},
      {3, true, "", ""},
      {4, false, "", ""},
      {5, false, "", ""},
      {7, false, "", ""},
      {8, true, "Выбор/смена инструмента...", "Вибір/зміна інструменту..."},
      {9, true, "Выбор/смена инструмента...", "Вибір/зміна інструменту..."},
      {10, true, "Выбор операции...", "Вибір операції..."},
      {11, true, "Информация о карте...", "Інформація про картку..."},
      {12, true, "Параметры инструмента...", "Параметри інструменту..."},
      {13, true, "Просмотр журналов...", "Перегляд журналів..."},
      {14, true, "Лимиты инструмента...", "Ліміти інструменту..."},
      {15, true, "Смена ПИН-кода...", "Зміна ПИН-коду..."},
      {16, false, "Смена ПИН-кода...", "Зміна ПИН-коду..."},
      {17, false, "Платеж...", "Платіж..."},
      {18, false, "Выбор/смена инструмента...", "Вибір/зміна інструменту..."},
      {19, false, "", ""},
      {20, false, "", ""},
      {0, false, "", ""},
  };
  // Each row that has a topic switches to Ukrainian and back, so every row starts in Russian.
  w.ChooseLanguage(true);
  for (const Row& row : table) {
    SCOPED_TRACE("state " + std::to_string(row.state));
    w.ShowState(row.state);
    EXPECT_EQ(menu.Item("mnOptionsApplication")->isEnabled(), row.settings);
    const bool topic = *row.ru != '\0';
    EXPECT_EQ(Visible("mnHelpCurrent"), topic);
    EXPECT_EQ(Visible("mnHelpDelimiter1"), topic);
    EXPECT_TRUE(Visible("mnHelpCommon"));
    // For hidden items there is no caption left to compare.
    if (!topic) continue;
    EXPECT_EQ(Text("mnHelpCurrent"), row.ru);
    w.ChooseLanguage(false);
    EXPECT_EQ(Text("mnHelpCurrent"), row.uk);
    w.ChooseLanguage(true);
  }
}

TEST_F(MenuTest, WithoutHelpFilesEveryHelpItemButAboutIsHidden) {
  // File paths in an empty temporary folder name files that do not exist, so neither language has
  // help.
  QTemporaryDir empty;
  w.SetHelpFiles(
      {empty.filePath("xRus.qch").toStdString(), empty.filePath("xUkr.qch").toStdString()});
  w.ShowState(kStateMenu);
  for (const char* name :
       {"mnHelpCurrent", "mnHelpDelimiter1", "mnHelpCommon", "mnHelpOptions", "mnHelpOffline",
        "mnHelpOperations", "mnHelpErrors", "mnHelpDelimiter2"}) {
    EXPECT_FALSE(Visible(name)) << name;
  }
  EXPECT_TRUE(Visible("mnHelpAbout"));
  // Opening any topic fails and leaves no help window behind.
  EXPECT_FALSE(w.OpenHelp(std::string(kHelpCommon)));
  EXPECT_EQ(w.Help()->Window(), nullptr);
}

// ---- the built help files
// ------------------------------------------------------------------------

struct HelpFile {
  // The engine's collection file lives here and is removed together with the HelpFile.
  QTemporaryDir folder;
  QHelpEngineCore engine{folder.filePath(QStringLiteral("c.qhc"))};
  QString space;
  QStringList pages;

  explicit HelpFile(const std::string& qch) {
    // The collection file does not exist yet; a writable engine lets setupData create it and
    // register the documentation.
    engine.setReadOnly(false);
    engine.setUsesFilterEngine(true);
    const QString file = QString::fromStdString(qch);
    // The namespace is read from the .qch file itself and is later used to build page URLs.
    space = QHelpEngineCore::namespaceName(file);
    // On failure pages stays empty; the tests assert it is not empty and print engine.error().
    if (!engine.setupData() || !engine.registerDocumentation(file)) return;
    // For example the path "/doc/Offline/PIN.html" becomes "Offline/PIN.html".
    for (const QUrl& url : engine.files(space, QString())) pages << url.path().mid(5);  // "/doc/"
  }
  // Builds the qthelp URL back from the namespace and a relative page path; an unknown page yields
  // empty text.
  QString Page(const QString& page) const {
    return QString::fromUtf8(
        engine.fileData(QUrl(QStringLiteral("qthelp://%1/doc/%2").arg(space, page))));
  }
};

class BuiltHelpTest : public ::testing::TestWithParam<bool> {};

// The parameter is true for the Russian file and false for the Ukrainian one.
TEST_P(BuiltHelpTest, EveryTopicOpensARealPage) {
  const bool russian = GetParam();
  HelpFile help(russian ? kBuiltHelp.russian : kBuiltHelp.ukrainian);
  ASSERT_FALSE(help.pages.isEmpty()) << help.engine.error().toStdString();
  std::vector<std::string> pages;
  for (const QString& page : help.pages) pages.push_back(page.toStdString());
  for (const std::string& topic : AllHelpTopics()) {
    // An empty result means that no page of the file answers the topic.
    const std::string page = ResolveHelpTopic(topic, pages);
    EXPECT_FALSE(page.empty()) << topic;
  }
  // Every page: filled, in its language, and every link leads to a page of the same file.
  const QRegularExpression link(QStringLiteral("href=\"([^\"#]+)"));
  for (const QString& page : help.pages) {
    SCOPED_TRACE(page.toStdString());
    const QString text = help.Page(page);
    // Images and other non-HTML files are only checked for being listed; their text is skipped.
    if (!page.endsWith(QLatin1String(".html"))) continue;
    QString body = text;
    // Tags are stripped so that the 600-character minimum counts only visible text, with runs of
    // whitespace collapsed.
    body.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    EXPECT_GT(body.simplified().size(), 600);
    EXPECT_TRUE(text.contains(QLatin1String("<h1>")));
    for (const char* filler : {"TODO", "placeholder", "lorem", "TBD", "FIXME"}) {
      EXPECT_FALSE(body.contains(QLatin1String(filler), Qt::CaseInsensitive)) << filler;
    }
    // Russian pages have the letter ы, Ukrainian ones never; Ukrainian ones have і.
    EXPECT_EQ(body.contains(QStringLiteral("ы")), russian);
    EXPECT_EQ(body.contains(QStringLiteral("і")), !russian);
    // For "Error/Recovery.html" this gives "Error/"; for a page at the top level lastIndexOf
    // returns -1 and the result is empty.
    const QString dir = page.left(page.lastIndexOf(QLatin1Char('/')) + 1);
    for (auto it = link.globalMatch(text); it.hasNext();) {
      // cleanPath resolves "..", e.g. "Error/" plus "../Offline/PIN.html" gives
      // "Offline/PIN.html"; an absolute URL matches no page and fails.
      const QString target = QDir::cleanPath(dir + it.next().captured(1));
      EXPECT_TRUE(help.pages.contains(target)) << target.toStdString();
    }
  }
}

// Names the two instances "ru" and "uk" instead of index numbers.
INSTANTIATE_TEST_SUITE_P(Languages, BuiltHelpTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& language) {
                           return language.param ? "ru" : "uk";
                         });

// Compared as sets, so the order in which the engine lists the files does not matter.
TEST(BuiltHelp, BothLanguagesHaveTheSamePages) {
  HelpFile ru(kBuiltHelp.russian);
  HelpFile uk(kBuiltHelp.ukrainian);
  EXPECT_FALSE(ru.pages.isEmpty());
  EXPECT_EQ(std::set<QString>(ru.pages.begin(), ru.pages.end()),
            std::set<QString>(uk.pages.begin(), uk.pages.end()));
  // The two files must carry different namespaces.
  EXPECT_NE(ru.space, uk.space);
}

// ---- the help window
// -----------------------------------------------------------------------------

TEST_F(MenuTest, HelpWindowShowsTheStateTopicWithContentsIndexAndSearch) {
  w.ChooseLanguage(true);
  w.ShowState(kStatePinChoice);
  menu.Item("mnHelpCurrent")->trigger();
  gui::HelpPane* help = w.Help()->Window();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->File(), kBuiltHelp.russian);
  // "OffLine/PIN.html" is asked for; the file holds "Offline/PIN.html".
  EXPECT_EQ(help->CurrentPage(), QStringLiteral("Offline/PIN.html"));
  EXPECT_TRUE(help->Browser()->toPlainText().contains(QStringLiteral("Смена ПИН-кода")));
  EXPECT_EQ(Utf8(help->Tabs()->tabText(0)), "Содержание");
  EXPECT_EQ(Utf8(help->Tabs()->tabText(1)), "Указатель");
  EXPECT_EQ(Utf8(help->Tabs()->tabText(2)), "Поиск");

  auto* contents = help->findChild<QHelpContentWidget*>(QStringLiteral("HelpContents"));
  ASSERT_NE(contents, nullptr);
  // The contents and index models fill asynchronously, so the test polls for up to 5 s before
  // looking at them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return contents->model()->rowCount() > 0; }, 5000));
  auto* index = help->findChild<QHelpIndexWidget*>(QStringLiteral("HelpIndex"));
  ASSERT_NE(index, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return index->model()->rowCount() > 10; }, 5000));

  QHelpSearchEngine* search = help->SearchEngine();
  ASSERT_NE(search, nullptr);
  // A search run before indexing ends could return no hits.
  ASSERT_TRUE(QTest::qWaitFor([help] { return !help->Indexing(); }, 10000));
  QSignalSpy found(search, &QHelpSearchEngine::searchingFinished);
  help->SearchFor(QStringLiteral("восстановление"));
  // The count check covers a searchingFinished emitted inside SearchFor itself, before wait starts
  // listening.
  ASSERT_TRUE(found.wait(5000) || found.count() > 0);
  auto* results = help->findChild<QListWidget*>(QStringLiteral("HelpSearchResults"));
  ASSERT_NE(results, nullptr);
  ASSERT_GT(results->count(), 1);
  // The signal's first argument is the hit count, and the list must show every hit.
  EXPECT_EQ(results->count(), found.first().first().toInt());
  const QList<QListWidgetItem*> recovery =
      results->findItems(QStringLiteral("Восстановление операции"), Qt::MatchExactly);
  ASSERT_EQ(recovery.size(), 1);
  // Emitting the signal directly activates the item without simulated mouse clicks.
  emit results->itemActivated(recovery.first());
  EXPECT_EQ(help->CurrentPage(), QStringLiteral("Error/Recovery.html"));
}

TEST_F(MenuTest, F1OpensTheTopicOfTheScreen) {
  // A key click reaches the F1 shortcut only in a shown, exposed and active window.
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.activateWindow();
  w.ShowState(kStateLimits);
  QTest::keyClick(&w, Qt::Key_F1);
  ASSERT_NE(w.Help()->Window(), nullptr);
  EXPECT_EQ(w.Help()->Window()->CurrentPage(), QStringLiteral("Offline/InstrLimit.html"));
}

TEST_F(MenuTest, OtherLanguageServesWhenOwnFileIsMissingAndALanguageChangeSwapsTheWindow) {
  w.ChooseLanguage(true);
  QTemporaryDir empty;
  // The Russian path is missing while the Ukrainian file is real, so help counts as available and
  // opens from the Ukrainian file.
  w.SetHelpFiles({empty.filePath("xRus.qch").toStdString(), kBuiltHelp.ukrainian});
  EXPECT_TRUE(w.HelpAvailable());
  EXPECT_TRUE(w.OpenHelp(std::string(kHelpErrors)));
  ASSERT_NE(w.Help()->Window(), nullptr);
  EXPECT_EQ(w.Help()->Window()->File(), kBuiltHelp.ukrainian);

  w.SetHelpFiles(kBuiltHelp);
  EXPECT_TRUE(w.OpenHelp(std::string(kHelpErrors)));
  // A QPointer turns null when its pane is deleted, which shows that the Russian window was
  // destroyed and not merely hidden.
  QPointer<gui::HelpPane> russian = w.Help()->Window();
  ASSERT_FALSE(russian.isNull());
  EXPECT_EQ(russian->File(), kBuiltHelp.russian);
  w.ChooseLanguage(false);
  EXPECT_TRUE(w.OpenHelp(std::string(kHelpErrors)));
  EXPECT_TRUE(russian.isNull());  // closed before the Ukrainian one opened
  ASSERT_NE(w.Help()->Window(), nullptr);
  EXPECT_EQ(w.Help()->Window()->File(), kBuiltHelp.ukrainian);
  EXPECT_EQ(Utf8(w.Help()->Window()->Tabs()->tabText(0)), "Зміст");
  w.ChooseLanguage(true);
}

TEST(HelpWindow, AFileThatIsNotHelpDoesNotComeUp) {
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("brokenRus.qch"));
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("not a help file");
  out.close();
  // The Ukrainian path is left empty, so only the broken Russian file is offered.
  gui::HelpDesk desk({file.toStdString(), {}});
  // The broken file still counts as available; only Open finds that it is not help, and it leaves
  // no window.
  EXPECT_TRUE(desk.Available());
  EXPECT_FALSE(desk.Open(std::string(kHelpCommon), true));
  EXPECT_EQ(desk.Window(), nullptr);
}

}  // namespace
}  // namespace rudiv
