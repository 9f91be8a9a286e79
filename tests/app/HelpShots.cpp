/*
 * Drives the main window into its drop-down menus and into the help window, and passes each
 * visible widget with a name to the caller's capture callback. The menus pop up one at a time at
 * the window's top-left corner and are hidden after their shot. The help window is shot three
 * ways: on a page, on the index tab with a filter typed in, and on the search tab once a search
 * has run. Settle runs between the steps so that Qt lays out and paints before each capture.
 */
#include "HelpShots.h"

#include <QApplication>
#include <QHelpSearchEngine>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "app/HelpDesk.h"
#include "app/HelpPane.h"
#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "common/Texts.h"
#include "terminal/HelpTopics.h"

namespace rudiv::guitest {

namespace {

// Five rounds of event handling and 20 ms waits, about 100 ms in all, so that popups and tabs are
// painted before they are captured.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QTest::qWait(20);
  }
}

}  // namespace

void TakeMenuShots(gui::MainWindow& window, const TakeShot& take) {
  gui::MainMenu& menu = *window.Menu();
  const struct {
    QMenu* menu;
    const char* name;
  } menus[] = {{menu.OptionsMenu(), "menu-options"},
               {menu.LanguageMenu(), "menu-language"},
               {menu.ReceiptMenu(), "menu-receipt"},
               {menu.HelpMenu(), "menu-help"}};
  for (const auto& shown : menus) {
    shown.menu->popup(window.mapToGlobal(QPoint(0, 0)));
    Settle();
    take(shown.menu, shown.name);
    shown.menu->hide();
  }
}

void TakeHelpShots(gui::MainWindow& window, const TakeShot& take) {
  // Without usable help files nothing opens, and no help shot is taken.
  if (!window.OpenHelp("OffLine/Operation_Card.html")) return;
  gui::HelpPane* help = window.Help()->Window();
  Settle();
  take(help, "help-page");
  help->Tabs()->setCurrentIndex(1);
  if (auto* filter = help->findChild<QLineEdit*>(QStringLiteral("HelpIndexFilter"))) {
    filter->setText(UiRussian ? QStringLiteral("ПИН") : QStringLiteral("ПІН"));
  }
  Settle();
  take(help, "help-index");
  QHelpSearchEngine* search = help->SearchEngine();
  QSignalSpy indexed(search, &QHelpSearchEngine::indexingFinished);
  // Waits only while indexing still runs; a spy made after the signal had fired would otherwise
  // sit out the full 10 s.
  if (help->Indexing()) indexed.wait(10000);
  help->Tabs()->setCurrentIndex(2);
  const QString word = UiRussian ? QStringLiteral("восстановление") : QStringLiteral("відновлення");
  QSignalSpy found(search, &QHelpSearchEngine::searchingFinished);
  help->SearchFor(word);
  // On a timeout the shot is still taken, with whatever results are shown.
  found.wait(5000);
  Settle();
  take(help, "help-search");
  help->close();
}

}  // namespace rudiv::guitest
