#pragma once
// The text front end: prints every screen, reads keys from a stream (a person at a terminal or
// a script) and runs the card watch's timer every 100 ms.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <string>

#include "terminal/Terminal.h"

namespace rudiv {

class ConsoleTerminal final : public Terminal {
 public:
  using Clock = std::chrono::steady_clock;

  // Keys are read from the file descriptor inputFd; everything is printed to out (UTF-8).
  ConsoleTerminal(TClient& client, TInit& settings, int inputFd, std::ostream& out);

  // The first timer (100 ms) and the second (1 s).
  void SetTimers(std::function<void()> tick100, std::function<void()> tick1000);
  // Handles messages until the program ends. Returns the exit code: 0, or 1 when a script's
  // wait ran out.
  int Run();

  // The key words, for --help.
  static const char* KeysHelp();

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

 private:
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
  bool inputEnded_ = false;
  std::string partialLine_;
  std::deque<std::string> words_;  // words and ":" directives waiting to run
  std::string waitingFor_;         // a ":wait" holds the words until a screen shows this
  std::string seen_;               // the screens drawn since the last key word
  Clock::time_point waitUntil_;
  Clock::time_point sleepUntil_;
  int exitCode_ = 0;

  std::ostream& out_;
  std::string lastScreen_;
  std::string lastKeys_;
  std::string lastPanel_;
  std::string lastStatus_ = "status: \n";  // the status line starts hidden
};

}  // namespace rudiv
