#pragma once
// The text front end: prints every screen, reads keys from a stream (a person at a terminal or
// a script) and runs the card watch's timer every 100 ms. It is also the breakpoint view: a
// stop prints the command and the answer and takes the operator's keys.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <string>

#include "card/Breakpoints.h"
#include "console/InputEcho.h"
#include "terminal/Terminal.h"

namespace rudiv {

class ConsoleTerminal final : public Terminal, public BreakpointView {
 public:
  using Clock = std::chrono::steady_clock;

  // Keys are read from the file descriptor inputFd; everything is printed to out (UTF-8).
  // liveLine: out is a terminal, where the countdown and the server wait update one line in
  // place; elsewhere (a script, a log) the countdown shows when asked.
  ConsoleTerminal(TClient& client, TInit& settings, int inputFd, std::ostream& out,
                  bool liveLine = false);

  // The first timer (100 ms) and the second (1 s).
  void SetTimers(std::function<void()> tick100, std::function<void()> tick1000);
  // Handles messages until the program ends. Returns the exit code: 0, or 1 when a script's
  // wait ran out.
  int Run();

  // A receipt of an operation just finished: its file (empty when it was not saved) and text.
  void PrintReceipt(const std::string& cp1251Text, const std::string& file);

  // ---- BreakpointView
  void ShowArmed(const ShortText& message) override;
  bool ShowStop(const ShortText& caption, const ShortText& commandText, ShortText& responseText,
                ShortText& statusWordText) override;
  void ShowInvalid(const ShortText& message) override;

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
  void ServerWaitStarted() override;

 private:
  // Prints text after ending an updating line.
  void Print(const std::string& text);
  // Replaces the updating line (a terminal only).
  void ShowLive(const std::string& text);
  void EndLive();
  // The screen, keys, panel and status line as last drawn.
  void Redraw();
  std::string CountdownLine() const;
  // Reads what input there is, waiting until `until` at the most; false at the end of input.
  bool ReadInput(Clock::time_point until);
  // The next word of input, waiting for it; empty at the end of input.
  std::string NextWord();
  // Runs one word; false when it is not a key word.
  bool RunWord(const std::string& word);
  bool RunTimers();

  std::function<void()> tick100_;
  std::function<void()> tick1000_;
  Clock::time_point nextTick_;
  int ticks_ = 0;

  int inputFd_;
  InputEcho echo_;
  bool inputEnded_ = false;
  std::string partialLine_;
  std::deque<std::string> words_;  // words and ":" directives waiting to run
  std::string waitingFor_;         // a ":wait" holds the words until a screen shows this
  std::string seen_;               // the screens drawn since the last key word
  Clock::time_point waitUntil_;
  Clock::time_point sleepUntil_;
  int exitCode_ = 0;

  // A server request is running: Cancel ends it.
  bool inServerWait_ = false;
  Clock::time_point serverWaitStart_;
  long long serverWaitShown_ = -1;  // the seconds last shown

  std::ostream& out_;
  bool liveLine_;
  bool liveShown_ = false;
  std::string lastScreen_;
  std::string lastKeys_;
  std::string lastPanel_;
  std::string lastStatus_;  // the status line starts hidden
  bool countdownVisible_ = false;
  std::string countdownText_;
  int countdownPercent_ = 0;
};

}  // namespace rudiv
