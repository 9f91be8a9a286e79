// The main window's menu and what its items open: help, receipts, and the dialogs.
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>

#include "app/HelpDesk.h"
#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/QtTexts.h"
#include "common/Version.h"
#include "receipts/ReceiptArchive.h"

namespace rudiv::gui {

void MainWindow::BuildMenu() {
  help_ = std::make_unique<HelpDesk>(FindHelpFiles(ProgramPath()));
  MainMenuActions actions;
  actions.settings = [this] { OpenSettingsDialog(); };
  actions.language = [this](bool russian) { ChooseLanguage(russian); };
  actions.receiptOpen = [this] { OpenReceiptFile(); };
  actions.receiptOpenLast = [this] { OpenLastReceipt(); };
  actions.help = [this](const std::string& topic) { OpenHelp(topic); };
  actions.about = [this] { OpenAboutBox(); };
  menu_ = new MainMenu(menuBar(), std::move(actions));
  menu_->SetHelpAvailable(HelpAvailable());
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
  return help_->Open(topic, UiRussian);
}

void MainWindow::OpenReceiptFile() {
  SetDialogOpen(true);
  const QString path =
      QFileDialog::getOpenFileName(this, QString(), ToQ(Settings().ReceiptPath()),
                                   LangQ("Файлы Чеков (*.it$)", "Файли Чеків (*.it$)"));
  SetDialogOpen(false);
  if (!path.isEmpty()) OpenReceiptViewer(path.toStdString());
}

void MainWindow::OpenLastReceipt() {
  ReceiptArchive archive;
  const ReceiptAction action = archive.OpenLast(Settings().ReceiptPath());
  if (action.message) {
    AskBox(action.message->title, action.message->text,
           action.message->kind == ReceiptMessageKind::Error ? kIconError : kIconInformation,
           kButtonsOk);
  }
  if (action.show && !archive.ShownPath().empty()) OpenReceiptViewer(archive.ShownPath());
}

// ---- placeholders until the settings dialog and the About box are built ----------------------
// TODO(dialogs): replace with the real dialogs; the menu already calls these.

void MainWindow::OpenSettingsDialog() {}

void MainWindow::OpenAboutBox() {}

}  // namespace rudiv::gui
