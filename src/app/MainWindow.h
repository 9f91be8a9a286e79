#pragma once
// The main window: a picture of a payment terminal and the Qt form of the Terminal that the
// flows talk to. Flows wait in a nested pass of the event loop; the card watch runs from the
// 100 ms timer, the countdown from the 1 s timer.
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "app/ReaderDoctorNote.h"
#include "card/Breakpoints.h"
#include "receipts/ReceiptArchive.h"
#include "terminal/HelpOpening.h"
#include "terminal/Terminal.h"

namespace rudiv {
class ReaderPort;
class TerminalProgram;
}  // namespace rudiv

namespace rudiv::gui {

class AboutBox;
class BreakpointDialog;
class CountdownGauge;
class DisplayWidget;
class FoldStrip;
class HelpDesk;
class InstrumentPanelWidget;
class KeypadWidget;
class MainKeysWidget;
class MainMenu;
class ReceiptViewer;
class SettingsDialog;

class MainWindow final : public QMainWindow, public Terminal {
  Q_OBJECT
 public:
  // Designed sizes: the display with its margin, the right column, the strip.
  static constexpr int kMargin = 16;
  static constexpr int kDisplayWidth = 551;
  static constexpr int kDisplayHeight = 257;
  static constexpr int kColumnWidth = 212;
  static constexpr int kFullWidth = kMargin + kDisplayWidth + kMargin + kColumnWidth + kMargin + 20;
  static constexpr int kCompactWidth = kDisplayWidth + 2 * kMargin + 20;
  static constexpr int kBodyHeight = 393;

  MainWindow(TClient& client, TInit& settings);
  ~MainWindow() override;

  // The first timer (100 ms, the card watch) and the second (1 s, the countdown).
  void SetTimers(std::function<void()> tick100, std::function<void()> tick1000);
  // The first show: settings-dependent look, saved place and fold, then the timers start.
  void FirstShow();

  // Who tells why no reader works, in the no-reader state; without one nothing is told.
  void SetReaderDoctor(ReaderDoctorNote::Doctor doctor) {
    doctorNote_->SetDoctor(std::move(doctor));
  }

  // A file handed over by a second start, by the receiving rules.
  void TakeHandOver(const QByteArray& argument);
  // Brings the window to the front (a second start without an argument).
  void BringForward();

  // The program was started for one receipt: the window stays hidden, the receipt viewer is
  // the whole program and a second start may hand it further receipts.
  void SetReceiptOnly(bool receiptOnly);
  // What the flows call with the receipt of an operation just finished.
  std::function<void(const std::string& text, ReceiptMode mode, const std::string& file)>
  OperationReceiptView();
  // The receipt menu: the open dialog, and the newest receipt of the receipt folder.
  void ChooseReceiptFile();
  void OpenLastReceipt();

  // A settings dialog or About box that is open is closed before a hand-over is taken (set by
  // AttachProgram).
  std::function<void()> closeDialogs;

  // The program around the window: the reader the card watch holds and the transport that
  // takes changed settings; breakpoint stops show in the window's dialog from now on.
  void AttachProgram(TerminalProgram& program);
  // The menu's commands: the settings dialog (only where the settings item is enabled) and the
  // About box, both modal.
  void OpenSettingsDialog();
  void OpenAboutBox();
  // Makes the settings dialog's own reader; empty: a PC/SC reader of its own.
  std::function<std::unique_ptr<ReaderPort>()> makeSettingsReader;
  // Where the settings dialog's help button leads; without them it is hidden.
  std::function<bool()> helpExists;
  std::function<void(const std::string& topic)> openHelp;

  // ---- what tests and the screenshots look at
  DisplayWidget* Display() const { return display_; }
  InstrumentPanelWidget* InstrumentPanel() const { return panel_; }
  MainKeysWidget* MainKeys() const { return mainKeys_; }
  KeypadWidget* Keypad() const { return keypad_; }
  FoldStrip* Strip() const { return strip_; }
  CountdownGauge* Countdown() const { return countdown_; }
  MainMenu* Menu() const { return menu_; }
  QMenu* LanguageMenu() const;
  QAction* RussianAction() const;
  QAction* UkrainianAction() const;
  HelpDesk* Help() const { return help_.get(); }
  // Made on first use: its text box costs the window's start more than the rest of it.
  ReceiptViewer* Receipt() const;
  SettingsDialog* OpenSettings() const;
  AboutBox* About() const;
  // Made on first use, as the receipt window is.
  BreakpointDialog* Breakpoints() const;
  ReaderDoctorNote* DoctorNote() const { return doctorNote_; }
  // True while a server request runs (keyboard input is dropped).
  bool ServerBusy() const { return serverBusy_; }
  int RaiseCount() const { return raises_; }

  // Sets the language as the language menu does.
  void ChooseLanguage(bool russian);

  // Help: the files the program found at its start, or others (tests); whether help can be
  // shown; a topic in the help of the interface language (the settings dialog's help button).
  void SetHelpFiles(HelpFiles files);
  bool HelpAvailable() const;
  bool OpenHelp(const std::string& topic);

 protected:
  void DrawScreen(const ScreenModel& screen, const PinField& pin,
                  const AmountField& amount) override;
  void DrawKeys(const TerminalKeys& keys) override;
  void DrawInstrumentPanel(const InstrumentPanelModel& panel) override;
  void DrawStatus(const StatusLineModel& status) override;
  void DrawCountdown(bool visible, const ShortText& text, int percent) override;
  void HandleOneMessage() override;
  void PauseWithoutInput(std::int32_t ms) override;
  int ShowMessageBox(const ShortText& caption, const ShortText& text, int icon,
                     ButtonSet buttons) override;
  void OpenReceiptViewer(const std::string& path) override;
  void WindowClosing() override;
  void HandleIdleMessages() override;

  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenu();
  void RefreshCaptions();
  void ApplyCompact();
  void Fade(bool in);
  void SavePosition();
  // Keyboard rules; true when the key was used.
  bool HandleKeyPress(QKeyEvent* event);
  bool ListHasFocus() const;
  void MoveFocus(bool next);

  QWidget* body_;
  DisplayWidget* display_;
  InstrumentPanelWidget* panel_;
  MainKeysWidget* mainKeys_;
  KeypadWidget* keypad_;
  FoldStrip* strip_;
  CountdownGauge* countdown_;
  MainMenu* menu_ = nullptr;
  std::unique_ptr<HelpDesk> help_;
  mutable ReceiptViewer* receipt_ = nullptr;
  TerminalProgram* program_ = nullptr;
  QPointer<SettingsDialog> settingsDialog_;
  QPointer<AboutBox> about_;
  mutable BreakpointDialog* breakpoints_ = nullptr;
  std::unique_ptr<BreakpointView> breakpointView_;
  ReaderDoctorNote* doctorNote_;
  QTimer timer1_;
  QTimer timer2_;
  std::function<void()> tick100_;
  std::function<void()> tick1000_;
  bool tickQueued_ = false;
  bool serverBusy_ = false;  // keyboard dropped
  bool pausing_ = false;     // keyboard and mouse input dropped
  bool closing_ = false;
  bool receiptOnly_ = false;
  bool shown_ = false;
  bool selectWasEnabled_ = false;
  int raises_ = 0;
};

}  // namespace rudiv::gui
