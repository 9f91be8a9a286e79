// The main window's menu and the help it opens.
#include <QMenu>
#include <QMenuBar>

#include "app/HelpDesk.h"
#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/QtTexts.h"
#include "common/Version.h"

namespace rudiv::gui {

void MainWindow::BuildMenu() {
  // The help files are looked for from the program's path at build time; SetHelpFiles replaces
  // this desk later.
  help_ = std::make_unique<HelpDesk>(FindHelpFiles(ProgramPath()));
  MainMenuActions actions;
  actions.settings = [this] { OpenSettingsDialog(); };
  actions.language = [this](bool russian) { ChooseLanguage(russian); };
  actions.receiptOpen = [this] { ChooseReceiptFile(); };
  actions.receiptOpenLast = [this] { OpenLastReceipt(); };
  actions.help = [this](const std::string& topic) { OpenHelp(topic); };
  actions.about = [this] { OpenAboutBox(); };
  // LanguageMenu, RussianAction and UkrainianAction dereference menu_, which is set only here, so
  // they need BuildMenu to have run.
  menu_ = new MainMenu(menuBar(), std::move(actions));
  // The help item follows the current desk; SetHelpFiles sets this again for a new desk.
  menu_->SetHelpAvailable(HelpAvailable());
  // The settings dialog's help button.
  helpExists = [this] { return HelpAvailable(); };
  // The settings dialog's help goes through the same desk as the menu's help.
  openHelp = [this](const std::string& topic) { OpenHelp(topic); };
}

QMenu* MainWindow::LanguageMenu() const {
  return menu_->LanguageMenu();
}

QAction* MainWindow::RussianAction() const {
  return menu_->Item("mnOptionsLanguageRussian");
}

QAction* MainWindow::UkrainianAction() const {
  return menu_->Item("mnOptionsLanguageUkrainian");
}

void MainWindow::SetHelpFiles(HelpFiles files) {
  help_ = std::make_unique<HelpDesk>(std::move(files));
  menu_->SetHelpAvailable(HelpAvailable());
}

bool MainWindow::HelpAvailable() const {
  return help_->Available();
}

bool MainWindow::OpenHelp(const std::string& topic) {
  // The UiRussian flag picks the help language.
  return help_->Open(topic, UiRussian);
}

}  // namespace rudiv::gui
