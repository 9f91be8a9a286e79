// The main window's dialogs: settings, About and the breakpoint stops.
#include "app/AboutBox.h"
#include "app/BreakpointDialog.h"
#include "app/MainWindow.h"
#include "app/SettingsDialog.h"
#include "terminal/TerminalProgram.h"

namespace rudiv::gui {

namespace {

// Stands in for the breakpoint dialog until the first stop needs it.
class DialogOnFirstStop final : public BreakpointView {
 public:
  // Each call goes through window_.Breakpoints(), so no BreakpointDialog is made until the program
  // first reports an armed breakpoint, a stop or an invalid one. After that, every call reaches
  // the same dialog.
  explicit DialogOnFirstStop(const MainWindow& window) : window_(window) {}

  void ShowArmed(const ShortText& message) override { window_.Breakpoints()->ShowArmed(message); }
  bool ShowStop(const ShortText& caption, const ShortText& commandText, ShortText& responseText,
                ShortText& statusWordText) override {
    // The response and status word texts are passed by reference, so the dialog's edits reach the
    // caller along with its answer.
    return window_.Breakpoints()->ShowStop(caption, commandText, responseText, statusWordText);
  }
  void ShowInvalid(const ShortText& message) override {
    window_.Breakpoints()->ShowInvalid(message);
  }

 private:
  const MainWindow& window_;
};

}  // namespace

BreakpointDialog* MainWindow::Breakpoints() const {
  if (breakpoints_ == nullptr) {
    // The getter is const but makes the dialog lazily, hence the const_cast and the mutable
    // breakpoints_. It is made once and then reused.
    auto* self = const_cast<MainWindow*>(this);
    breakpoints_ = new BreakpointDialog(*self, self);
  }
  return breakpoints_;
}

SettingsDialog* MainWindow::OpenSettings() const {
  return settingsDialog_.data();
}

AboutBox* MainWindow::About() const {
  return about_.data();
}

void MainWindow::AttachProgram(TerminalProgram& program) {
  program_ = &program;
  // The view is made only once, so attaching a program again hands it the same view.
  if (!breakpointView_) breakpointView_ = std::make_unique<DialogOnFirstStop>(*this);
  program.SetBreakpointView(breakpointView_.get());
  // Each QPointer becomes null when its dialog, which lives on the stack, leaves scope. With no
  // dialog open, this does nothing.
  closeDialogs = [this] {
    if (settingsDialog_) settingsDialog_->reject();
    if (about_) about_->reject();
  };
}

void MainWindow::OpenSettingsDialog() {
  // Returns when no program is attached, when a dialog is already open (the nested loop could come
  // here again) or when the keys have the settings item disabled.
  if (program_ == nullptr || settingsDialog_ || !Keys().settingsMenu) return;
  SettingsOpened();
  SettingsDialogHooks hooks;
  hooks.makeReader = makeSettingsReader;
  hooks.modalOpen = [this](bool open) { SetMessageBoxOpen(open); };
  hooks.helpExists = helpExists;
  hooks.openHelp = openHelp;
  ReaderPort& reader = program_->Reader();
  bool changed = false;
  bool released = false;
  {
    // The dialog lives in its own scope, so it is destroyed before ApplySettings runs, and
    // OpenSettings() returns null from then on.
    SettingsDialog dialog(Settings(), reader, hooks, this);
    settingsDialog_ = &dialog;
    changed = dialog.Run();
    released = dialog.ReaderReleased();
  }
  bool readerChanged = false;
  if (changed) {
    program_->ApplySettings();
    // A reader that the test took away must be looked for again even when its name stays.
    readerChanged = released || Settings().ReaderName() != reader.ReaderName();
  }
  SettingsClosed(changed, readerChanged);
}

void MainWindow::OpenAboutBox() {
  // exec runs a nested loop, so a second menu click while the box is open returns here. The
  // QPointer clears once box leaves scope.
  if (about_) return;
  AboutBox box(this);
  about_ = &box;
  box.exec();
}

}  // namespace rudiv::gui
