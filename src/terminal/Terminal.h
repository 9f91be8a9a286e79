#pragma once
// Terminal: what the flows talk to. It keeps the screen state, the keys and the display's
// content, and waits for the user through WaitEvent. A front end (the Qt window, the console,
// a test script) derives from it and supplies the few things that depend on the platform:
// drawing, the event pump, message boxes, the receipt viewer and the end of the program.
#include <cstdint>
#include <string>
#include <string_view>

#include "card/Client.h"
#include "common/Clock.h"
#include "common/ShortText.h"
#include "common/Texts.h"
#include "server/Transport.h"
#include "settings/SettingsStore.h"
#include "terminal/KeyRoles.h"
#include "terminal/TerminalState.h"
#include "view/Display.h"
#include "view/ScreenModel.h"

namespace rudiv {

// Message box icons and button sets of AskBox.
enum AskBoxIcon : int { kIconWarning = 0, kIconError = 1, kIconInformation = 2, kIconQuestion = 3 };
enum AskBoxButtons : int {
  kButtonsOk = 0,
  kButtonsYesNo = 1 | 2,
  kButtonsOkCancel = 4 | 8,
};
// Results of AskBox.
enum AskBoxResult : int {
  kAnswerOk = 1,
  kAnswerCancel = 2,
  kAnswerAbort = 3,
  kAnswerRetry = 4,
  kAnswerIgnore = 5,
  kAnswerYes = 6,
  kAnswerNo = 7,
  kAnswerOther = 255,
};

// The button set that AskBox shows for a buttons value.
enum class ButtonSet { Ok, OkCancel, YesNo };
ButtonSet ButtonSetOf(int buttons);

// Seconds as "mm:ss" below an hour, else "hh:mm:ss".
std::string FormatDuration(std::int32_t seconds);

class Terminal {
 public:
  Terminal(TClient& client, TInit& settings);
  virtual ~Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  TerminalState& State() { return state_; }
  const TerminalState& State() const { return state_; }
  TClient& Client() { return client_; }
  TInit& Settings() { return settings_; }
  // "Now" as the card session's clock tells it.
  LocalDateTime Now() const;

  // ---- screen states and waiting ------------------------------------------------------------
  // Enters a state and draws it; redrawOnly recomputes the keys alone.
  void ShowState(std::uint8_t screenState, bool redrawOnly = false);
  // Waits until the event code changes (or limitMs passes: Cancel; 0 or less: no limit). The
  // event code tells what happened.
  void WaitEvent(std::int32_t limitMs);

  // ---- messages ------------------------------------------------------------------------------
  // Texts are cp1251. The pair forms turn UTF-8 source literals into cp1251 via Bilingual().
  void ShowInfo(std::string_view ru, std::string_view uk);
  void ShowInfo(const BilingualText& text) { ShowInfo(text.ru, text.uk); }
  void ShowResult(std::string_view ru, std::string_view uk, bool done);
  // Note the order: the Ukrainian text comes before the Russian one.
  void ShowError(std::string_view ruCaption, std::string_view ukCaption, std::string_view ukText,
                 std::string_view ruText);
  void ShowError(const BilingualText& caption, const BilingualText& text) {
    ShowError(caption.ru, caption.uk, text.uk, text.ru);
  }
  // "Ошибка карты" with the text in both places; then the remove-card state when asked.
  void ShowCardError(std::string_view text, bool thenRemoveCard);
  int AskBox(std::string_view caption, std::string_view text, int icon, int buttons);
  // When condition holds: AskBox "Ошибка" with text, error icon, OK. Returns condition.
  bool ErrorBox(bool condition, std::string_view text);
  // A progress text on the display; the screen state stays.
  void ShowProgress(std::string_view text);
  void ShowProgress(const BilingualText& text) { ShowProgress(PickLang(text)); }
  // The status line: hidden while ru is empty; amount in minor units, negative for none.
  void SetStatus(std::string_view ru, std::string_view uk, std::int32_t amount);
  // The receipt viewer with a receipt file.
  void ShowReceipt(const std::string& path) { OpenReceiptViewer(path); }
  void RedrawInstrumentPanel();

  // ---- card watch states ---------------------------------------------------------------------
  void GoNoReader();
  void GoInsertCard();
  // Ends a card session: the remove-card state, or the end of the program when the user asked
  // to leave and needs no reminder.
  void GoRemoveCard();

  // ---- countdown (the second timer) ----------------------------------------------------------
  void StartCountdown();
  void StopCountdown();
  void CountdownTick(std::int32_t intervalMs);

  // ---- the display's content -----------------------------------------------------------------
  const ScreenModel& Screen() const { return screen_; }
  const TerminalKeys& Keys() const { return keys_; }
  const PinField& Pin() const { return pin_; }
  // Overwrites the typed PIN once the flow has taken it; leaving the screen does the same.
  void WipePinField() { PinFieldClear(pin_); }
  const AmountField& Amount() const { return amount_; }
  // 1-based selected item of the shown list (0 without one).
  int SelectedItem() const { return ViewSelectedItem(screen_); }

  // ---- input from the front end --------------------------------------------------------------
  // On-screen keys; a disabled key does nothing.
  void PressSelect();
  void PressCancel();
  void PressDigit(char digit);
  void PressBackspace();
  void PressUp();
  void PressDown();
  void PressExtMenu();
  void PressNextInstrument();
  // Keyboard keys. fromList: the display's list or text box had the focus.
  void KeyEnter(bool fromList);
  void KeyEscape(bool fromList);
  void KeyDigit(char digit);
  void KeyBackspace();
  void KeyArrow(int keyCode);  // 37..40, while the list has the focus
  // A click on a list row: item (1-based) becomes the selected one. False without such an item.
  bool SelectListItem(int item);
  void KeyShift(bool down);
  // Fold or unfold the keypad.
  void ToggleCompact();
  // The language menu.
  void SetLanguage(bool russian);
  // The user closes the window. True when the program may end now.
  bool RequestClose();
  // The settings dialog: opened, then closed with OK (accepted) or not.
  void SettingsOpened();
  void SettingsClosed(bool accepted, bool readerChanged);

  // True once the program is ending; every wait returns then.
  bool Ending() const { return ending_; }
  // Ends the program from outside (console input closed, window system quitting).
  void EndProgram() { ending_ = true; }
  bool MessageBoxOpen() const { return messageBoxOpen_; }

  // Hooks for the server transport: repaint and timers while a request runs, cancel on refuse.
  TransportHooks MakeTransportHooks();
  // The user's Cancel while a server request runs, whatever the screen: the request ends as a
  // failed one.
  void CancelServerRequest() { state_.EventCode = kEventCancel; }

  // Sleeps without taking input (retries of card connection and file reads).
  void Pause(std::int32_t ms) { PauseWithoutInput(ms); }

 protected:
  // ---- what a front end supplies ----
  // Draws the display. The fields hold the PIN and amount shown by the screens that have them.
  virtual void DrawScreen(const ScreenModel& screen, const PinField& pin,
                          const AmountField& amount) = 0;
  virtual void DrawKeys(const TerminalKeys& keys) = 0;
  virtual void DrawInstrumentPanel(const InstrumentPanelModel& panel) = 0;
  virtual void DrawStatus(const StatusLineModel& status) = 0;
  // The countdown label and gauge; hidden when visible is false.
  virtual void DrawCountdown(bool visible, const ShortText& text, int percent) = 0;
  // Handles one event of the front end: a key, a timer tick, a window message. Blocks until one
  // came; the 100 ms timer makes sure that one comes at least that often.
  virtual void HandleOneMessage() = 0;
  // Repaints and sleeps without taking input.
  virtual void PauseWithoutInput(std::int32_t ms) = 0;
  // The message box; returns an AskBoxResult.
  virtual int ShowMessageBox(const ShortText& caption, const ShortText& text, int icon,
                             ButtonSet buttons) = 0;
  virtual void OpenReceiptViewer(const std::string& path) = 0;
  // The program is about to end (the window closes).
  virtual void WindowClosing() {}
  // While a server request runs: repaint, timers, mouse; no keyboard.
  virtual void HandleIdleMessages() { HandleOneMessage(); }
  // A server request has begun its wait.
  virtual void ServerWaitStarted() {}

 private:
  void DrawStateScreen(std::uint8_t screenState);
  void DrawCurrent() { DrawScreen(screen_, pin_, amount_); }
  void RecomputeKeys();
  void RedrawMenuIfShown();
  bool PinState() const;

  TClient& client_;
  TInit& settings_;
  TerminalState state_;
  ScreenModel screen_;
  PinField pin_;
  AmountField amount_;
  StatusLine status_;
  TerminalKeys keys_;
  bool ending_ = false;
  bool messageBoxOpen_ = false;
};

}  // namespace rudiv
