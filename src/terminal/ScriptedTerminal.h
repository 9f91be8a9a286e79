#pragma once
// A terminal driven by a script, for tests: every handled message advances a simulated clock by
// 100 ms, runs the timer (the card watch tick) and then takes the next step of the script (a
// key, a wait for a state, any action). It records every screen, key set, panel, status line
// and message box. Waits never sleep: pauses move the simulated clock.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "terminal/Terminal.h"
#include "terminal/TextRender.h"

namespace rudiv {

class ScriptedTerminal;

// One step: true when done; false keeps it for the next message (a wait for a condition).
using ScriptStep = std::function<bool(ScriptedTerminal&)>;

namespace script {
ScriptStep Select();
ScriptStep Cancel();
// On-screen digit keys, one after another.
ScriptStep Digits(std::string digits);
ScriptStep Backspace();
ScriptStep Up();
ScriptStep Down();
ScriptStep ExtMenu();
ScriptStep NextInstrument();
ScriptStep Shift(bool down);
ScriptStep Enter(bool fromList);
ScriptStep Escape(bool fromList);
// Keyboard digits (as typed, not the on-screen keys).
ScriptStep TypeDigits(std::string digits);
// Waits until the terminal shows the screen state.
ScriptStep WaitFor(std::uint8_t screenState);
// Moves the list selection down until item (1-based) is selected, then stays.
ScriptStep SelectItem(int item);
// Lets the given number of messages pass.
ScriptStep Idle(int messages);
ScriptStep Do(std::function<void(ScriptedTerminal&)> action);
}  // namespace script

class ScriptedTerminal : public Terminal {
 public:
  // Starts the simulated clock at `start`; the real clock comes back when the terminal goes.
  // The clock is process-wide: one scripted terminal at a time.
  ScriptedTerminal(TClient& client, TInit& settings,
                   LocalDateTime start = {2024, 6, 1, 12, 0, 0, 0});
  ~ScriptedTerminal() override;

  // What runs first on every message (the card watch's tick); empty: nothing.
  void SetTimer(std::function<void()> tick) { timer_ = std::move(tick); }
  ScriptedTerminal& Then(ScriptStep step);
  ScriptedTerminal& Then(std::vector<ScriptStep> steps);
  // Answers for the next message boxes, in order; without one a box gets OK, No or Cancel.
  void AnswerBoxes(std::vector<int> answers);
  // The main loop: handles messages until the program ends or the script is used up.
  void Run();
  bool ScriptUsedUp() const { return usedUp_; }
  // More messages than this end the run as used up (a script that waits for what never comes).
  void SetMessageLimit(int limit) { messageLimit_ = limit; }

  void AdvanceClock(std::int32_t ms) { nowMs_ += ms; }
  std::int64_t NowMs() const { return nowMs_; }

  // ---- what was shown ----
  struct ShownScreen {
    std::uint8_t state = 0;  // the screen state when it was drawn
    ScreenModel model;
    std::string text;  // ScreenText, UTF-8
  };
  struct ShownBox {
    std::string caption;  // UTF-8
    std::string text;
    int icon = 0;
    ButtonSet buttons = ButtonSet::Ok;
    int answer = 0;
  };
  const std::vector<ShownScreen>& Screens() const { return screens_; }
  const std::vector<ShownBox>& Boxes() const { return boxes_; }
  const std::vector<std::string>& Receipts() const { return receipts_; }
  // Every screen, box, pause and step in order, one line each (UTF-8).
  const std::vector<std::string>& Log() const { return log_; }
  std::string LogText() const;
  // The states entered, in order, without repeats of the same state.
  const std::vector<std::uint8_t>& StateTrail() const { return trail_; }
  const std::string& PanelText() const { return panel_; }
  const std::string& StatusLineText() const { return status_; }
  const std::string& CountdownText() const { return countdown_; }
  bool CountdownVisible() const { return countdownVisible_; }
  std::int32_t PausedMs() const { return pausedMs_; }
  // True when some screen's text contains utf8.
  bool Showed(const std::string& utf8) const;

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

 private:
  std::function<void()> timer_;
  std::deque<ScriptStep> steps_;
  std::deque<int> answers_;
  bool usedUp_ = false;
  int messages_ = 0;
  int messageLimit_ = 200000;
  std::int64_t nowMs_ = 0;

  std::vector<ShownScreen> screens_;
  std::vector<ShownBox> boxes_;
  std::vector<std::string> receipts_;
  std::vector<std::string> log_;
  std::vector<std::uint8_t> trail_;
  std::string panel_;
  std::string status_;
  std::string countdown_;
  bool countdownVisible_ = false;
  std::int32_t pausedMs_ = 0;
};

}  // namespace rudiv
