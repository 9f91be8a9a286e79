/*
 * Shows the window's dialogs one by one, lets Qt handle pending events so each is laid out and
 * painted, hands it with a fixed name to take, then hides it. Each dialog lives only within its
 * own block or call, so one is hidden before the next appears.
 */
#include "DialogShots.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>

#include "DialogKit.h"
#include "app/AboutBox.h"
#include "app/BreakpointDialog.h"
#include "app/SettingsDialog.h"
#include "card/Breakpoints.h"
#include "common/Cp1251.h"

namespace rudiv::guitest {

void TakeDialogShots(gui::MainWindow& window, ReaderPort& mainReader, const TakeShot& take) {
  gui::SettingsDialogHooks hooks;
  hooks.makeReader = [] {
    return std::make_unique<ListedReaders>(
        std::vector<std::string>{"Virtual PCD 00 00", "Virtual PCD 00 01"});
  };
  hooks.helpExists = [] { return true; };
  {
    gui::SettingsDialog settings(window.Settings(), mainReader, hooks, &window);
    settings.show();
    settings.TestReader();
    // Names in tab order; the loop reads this array by page index, so the dialog may have no more
    // than four pages.
    const char* pages[] = {"settings-reader", "settings-internet", "settings-receipts",
                           "settings-interface"};
    for (int page = 0; page < settings.Pages()->count(); ++page) {
      settings.Pages()->setCurrentIndex(page);
      QApplication::processEvents();
      take(&settings, pages[page]);
    }
    settings.hide();
  }
  {
    gui::AboutBox about(&window);
    about.show();
    QApplication::processEvents();
    take(&about, "about");
    about.hide();
  }
  // The breakpoint picture is taken only when the window provides that dialog.
  if (gui::BreakpointDialog* stop = window.Breakpoints()) {
    stop->Fill(Utf8ToCp1251("Точка останова: ICC_INIT_IEP_PURCHASE"),
               BreakpointBytesText(std::string("\xE0\x50\x01\x00\x0B\x01\x00\x00\x27\x10", 10)),
               BreakpointBytesText(std::string("\x00\x00\x61\xA8\x01\x23\x45\x67", 8)),
               BreakpointStatusText(0x9000));
    stop->show();
    QApplication::processEvents();
    take(stop, "breakpoint");
    stop->hide();
  }
}

}  // namespace rudiv::guitest
