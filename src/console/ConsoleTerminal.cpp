#include "console/ConsoleTerminal.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <thread>

#include "common/Cp1251.h"
#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Texts.h"
#include "console/ConsoleWords.h"
#include "console/PrintableText.h"
#include "receipts/ReceiptFiles.h"
#include "terminal/KeyRoles.h"
#include "terminal/TextRender.h"

namespace rudiv {

using console::Say;

namespace {

constexpr std::chrono::milliseconds kTickInterval{100};
constexpr std::chrono::seconds kWaitLimit{30};
// Without an updating line the server wait is reported this often.
constexpr long long kServerWaitReportSeconds = 5;

std::string Lower(std::string word) {
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return word;
}

bool AllDigits(const std::string& word) {
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Box texts break lines with CR LF, or with a bare CR that a terminal would print over.
std::string Lines(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

// The keys shown, each with the word that presses it.
std::string KeysLine(const TerminalKeys& keys) {
  std::string out;
  const auto add = [&out](bool shown, const std::string& text) {
    if (!shown) return;
    if (!out.empty()) out += ' ';
    out += '[' + text + ']';
  };
  add(keys.select.enabled, "s: " + Cp1251ToUtf8(SelectCaption(keys.select.role)));
  add(keys.cancel.enabled, "c: " + Cp1251ToUtf8(CancelCaption(keys.cancel.role)));
  add(keys.upDown, "u/d");
  add(keys.digits, "0-9");
  add(keys.backspace, "bs: " + Cp1251ToUtf8(BackspaceCaption()));
  add(keys.extMenuVisible, "x");
  add(keys.nextInstrumentVisible, "n");
  return out.empty() ? std::string("-") : out;
}

}  // namespace

ConsoleTerminal::ConsoleTerminal(TClient& client, TInit& settings, int inputFd, std::ostream& out,
                                 bool liveLine)
    : Terminal(client, settings),
      inputFd_(inputFd),
      echo_(inputFd),
      out_(out),
      liveLine_(liveLine) {
  nextTick_ = Clock::now() + kTickInterval;
}

void ConsoleTerminal::SetTimers(std::function<void()> tick100, std::function<void()> tick1000) {
  tick100_ = std::move(tick100);
  tick1000_ = std::move(tick1000);
}

int ConsoleTerminal::Run() {
  while (!Ending()) HandleOneMessage();
  EndLive();
  out_.flush();
  return exitCode_;
}

// ---- output ------------------------------------------------------------------------------------

void ConsoleTerminal::Print(const std::string& text) {
  EndLive();
  out_ << PrintableText(text) << std::flush;
}

void ConsoleTerminal::ShowLive(const std::string& text) {
  if (!liveLine_) return;
  out_ << '\r' << PrintableText(text) << "\x1b[K" << std::flush;
  liveShown_ = true;
}

void ConsoleTerminal::EndLive() {
  if (!liveShown_) return;
  liveShown_ = false;
  out_ << '\n';
}

void ConsoleTerminal::DrawScreen(const ScreenModel& screen, const PinField& pin,
                                 const AmountField& amount) {
  // Typed PIN digits are not shown by the terminal either.
  echo_.Show(!screen.pinField.shown);
  const std::string text =
      "== [" + IntToText(State().ScreenState) + "] ==\n" + ScreenText(screen, pin, amount);
  seen_ += text;
  if (text == lastScreen_) return;
  lastScreen_ = text;
  Print(text);
}

void ConsoleTerminal::DrawKeys(const TerminalKeys& keys) {
  const std::string text = KeysLine(keys);
  if (text == lastKeys_) return;
  lastKeys_ = text;
  Print(Say(console::kKeys) + text + "\n");
}

void ConsoleTerminal::DrawInstrumentPanel(const InstrumentPanelModel& panel) {
  const std::string text = InstrumentPanelText(panel);
  if (text == lastPanel_) return;
  lastPanel_ = text;
  Print(Say(console::kPanel) + text + "\n");
}

void ConsoleTerminal::DrawStatus(const StatusLineModel& status) {
  const std::string text = StatusText(status);
  if (text == lastStatus_) return;
  lastStatus_ = text;
  Print(Say(console::kStatus) + text + "\n");
}

void ConsoleTerminal::DrawCountdown(bool visible, const ShortText& text, int percent) {
  const bool wasVisible = countdownVisible_;
  countdownVisible_ = visible && !text.empty();
  countdownText_ = Cp1251ToUtf8(text);
  countdownPercent_ = percent;
  if (countdownVisible_) {
    ShowLive(CountdownLine());
  } else if (wasVisible && liveShown_) {
    // The countdown ended: its line goes.
    out_ << "\r\x1b[K" << std::flush;
    liveShown_ = false;
  }
}

std::string ConsoleTerminal::CountdownLine() const {
  if (!countdownVisible_) return Say(console::kNoCountdown);
  return Say(console::kTime) + countdownText_ + " (" + IntToText(countdownPercent_) + "%)";
}

void ConsoleTerminal::Redraw() {
  std::string text = lastScreen_;
  if (!lastKeys_.empty()) text += Say(console::kKeys) + lastKeys_ + "\n";
  if (!lastPanel_.empty()) text += Say(console::kPanel) + lastPanel_ + "\n";
  if (!lastStatus_.empty()) text += Say(console::kStatus) + lastStatus_ + "\n";
  Print(text);
  if (countdownVisible_) ShowLive(CountdownLine());
}

void ConsoleTerminal::OpenReceiptViewer(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text, FileOpenMode::ReadOnlyShared, kMaxReceiptFileBytes)) text.clear();
  PrintReceipt(text, path);
}

void ConsoleTerminal::PrintReceipt(const std::string& cp1251Text, const std::string& file) {
  std::string out = Say(console::kReceipt) + "\n" + Cp1251ToUtf8(cp1251Text) + "\n";
  out += Say(console::kReceiptEnd) + "\n";
  out += file.empty() ? Say(console::kReceiptNotSaved) + "\n"
                      : Say(console::kReceiptFile) + file + "\n";
  Print(out);
}

void ConsoleTerminal::WindowClosing() {
  Print(Say(console::kClosing) + "\n");
}

// ---- the message pump -----------------------------------------------------------------------

bool ConsoleTerminal::RunTimers() {
  const Clock::time_point now = Clock::now();
  if (now < nextTick_) return false;
  // A tick that ran long (a card session runs inside one) does not make up the missed ones.
  nextTick_ = std::max(nextTick_ + kTickInterval, now);
  ++ticks_;
  if (tick100_) tick100_();
  if (ticks_ % 10 == 0 && tick1000_) tick1000_();
  return true;
}

void ConsoleTerminal::ServerWaitStarted() {
  serverWaitStart_ = Clock::now();
  serverWaitShown_ = -1;
}

void ConsoleTerminal::HandleIdleMessages() {
  const long long seconds =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - serverWaitStart_).count();
  if (seconds != serverWaitShown_) {
    const std::string line = Say(console::kServerWait) +
                             IntToText(static_cast<std::int32_t>(seconds)) + Say(console::kSeconds);
    // Most answers come at once: the first second passes without a word.
    if (seconds > 0 && liveLine_) {
      ShowLive(line);
    } else if (seconds > 0 && seconds % kServerWaitReportSeconds == 0) {
      Print(line + "\n");
    }
    serverWaitShown_ = seconds;
  }
  inServerWait_ = true;
  HandleOneMessage();
  inServerWait_ = false;
}

void ConsoleTerminal::HandleOneMessage() {
  if (Ending()) return;
  if (RunTimers()) return;

  const Clock::time_point now = Clock::now();
  if (!waitingFor_.empty()) {
    if (seen_.find(waitingFor_) != std::string::npos) {
      waitingFor_.clear();
    } else if (now >= waitUntil_) {
      EndLive();
      std::cerr << "rudiv-console: no screen showed \"" << waitingFor_ << "\"\n";
      exitCode_ = 1;
      EndProgram();
      return;
    }
  }
  if (waitingFor_.empty() && now >= sleepUntil_) {
    if (!words_.empty()) {
      const std::string word = words_.front();
      words_.pop_front();
      if (word.rfind(":wait ", 0) == 0) {
        waitingFor_ = Trim(word.substr(6));
        waitUntil_ = now + kWaitLimit;
      } else if (word.rfind(":sleep ", 0) == 0) {
        std::int32_t ms = 0;
        TextToInt(Trim(word.substr(7)), ms);
        sleepUntil_ = now + std::chrono::milliseconds(std::max(ms, 0));
      } else {
        seen_.clear();
        if (!RunWord(word)) Print(Say(console::kUnknownKey) + word + "\n");
      }
      return;
    }
    if (inputEnded_) {
      EndProgram();
      return;
    }
  }
  ReadInput(nextTick_);
}

bool ConsoleTerminal::ReadInput(Clock::time_point until) {
  if (inputEnded_) {
    std::this_thread::sleep_until(until);
    return false;
  }
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  pollfd descriptor{inputFd_, POLLIN, 0};
  if (::poll(&descriptor, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) return true;
  char buffer[4096];
  const ssize_t count = ::read(inputFd_, buffer, sizeof buffer);
  if (count <= 0) {
    inputEnded_ = true;
    partialLine_ += '\n';
  } else {
    partialLine_.append(buffer, static_cast<std::size_t>(count));
  }
  std::size_t end = 0;
  while ((end = partialLine_.find('\n')) != std::string::npos) {
    const std::string line = Trim(partialLine_.substr(0, end));
    partialLine_.erase(0, end + 1);
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    if (line.front() == ':') {
      words_.push_back(line);
      continue;
    }
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t start = line.find_first_not_of(" \t", at);
      if (start == std::string::npos) break;
      const std::size_t stop = line.find_first_of(" \t", start);
      words_.push_back(line.substr(start, stop == std::string::npos ? stop : stop - start));
      at = stop == std::string::npos ? line.size() : stop;
    }
  }
  return !inputEnded_;
}

std::string ConsoleTerminal::NextWord() {
  while (words_.empty() && !inputEnded_) ReadInput(Clock::now() + kTickInterval);
  if (words_.empty()) return std::string();
  std::string word = words_.front();
  words_.pop_front();
  return word;
}

bool ConsoleTerminal::RunWord(const std::string& rawWord) {
  const std::string word = Lower(rawWord);
  const bool list = ViewHasList(Screen());
  if (word == "s" || word == "select" || word == "ok") {
    PressSelect();
  } else if (word == "c" || word == "cancel") {
    // The window's Cancel button works during a server request whatever the screen.
    if (inServerWait_) {
      CancelServerRequest();
    } else {
      PressCancel();
    }
  } else if (word == "enter") {
    KeyEnter(list);
  } else if (word == "esc") {
    KeyEscape(list);
  } else if (AllDigits(word)) {
    for (char digit : word) KeyDigit(digit);
  } else if (word == "bs" || word == "backspace") {
    KeyBackspace();
  } else if (word == "u" || word == "up") {
    PressUp();
  } else if (word == "d" || word == "down") {
    PressDown();
  } else if (word.size() > 1 && word[0] == '#' && AllDigits(word.substr(1))) {
    std::int32_t item = 0;
    TextToInt(word.substr(1), item);
    if (!SelectListItem(item)) Print(Say(console::kNoItem) + IntToText(item) + ")\n");
  } else if (word == "x" || word == "ext") {
    PressExtMenu();
  } else if (word == "n" || word == "next") {
    PressNextInstrument();
  } else if (word == "ru" || word == "uk") {
    SetLanguage(word == "ru");
  } else if (word == "fold") {
    ToggleCompact();
  } else if (word == "r" || word == "screen") {
    Redraw();
  } else if (word == "t" || word == "time") {
    Print(CountdownLine() + "\n");
  } else if (word == "q" || word == "quit") {
    if (!RequestClose()) Print(Say(console::kClosesLater) + "\n");
  } else if (word == "help" || word == "?") {
    Print(console::KeysHelp());
  } else {
    return false;
  }
  out_ << std::flush;
  return true;
}

// ---- boxes and pauses -------------------------------------------------------------------------

void ConsoleTerminal::PauseWithoutInput(std::int32_t ms) {
  out_ << std::flush;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int ConsoleTerminal::ShowMessageBox(const ShortText& caption, const ShortText& text, int,
                                    ButtonSet buttons) {
  const std::string choices = Say(buttons == ButtonSet::YesNo      ? console::kYesNo
                                  : buttons == ButtonSet::OkCancel ? console::kOkCancel
                                                                   : console::kOk);
  const std::string box = "== " + Cp1251ToUtf8(caption) + " ==\n" + Lines(Cp1251ToUtf8(text));
  seen_ += box;
  Print(box + choices + "\n");
  for (;;) {
    const std::string word = Lower(NextWord());
    if (word.empty()) break;  // end of input: the safe answer below
    // A script's wait for the box is met by the box itself.
    if (word.front() == ':') continue;
    const bool select = word == "s" || word == "select" || word == "ok" || word == "enter";
    const bool cancel = word == "c" || word == "cancel" || word == "esc";
    if (buttons == ButtonSet::YesNo) {
      if (word == "y" || word == "yes" || select) return kAnswerYes;
      if (word == "n" || word == "no" || cancel) return kAnswerNo;
    } else {
      if (select) return kAnswerOk;
      if (buttons == ButtonSet::OkCancel && cancel) return kAnswerCancel;
      if (buttons == ButtonSet::Ok) return kAnswerOk;
    }
    Print(choices + "\n");
  }
  return buttons == ButtonSet::YesNo      ? kAnswerNo
         : buttons == ButtonSet::OkCancel ? kAnswerCancel
                                          : kAnswerOk;
}

// ---- breakpoints ------------------------------------------------------------------------------

void ConsoleTerminal::ShowArmed(const ShortText& message) {
  ShowMessageBox(Lang("Информация", "Інформація"), message, kIconInformation, ButtonSet::Ok);
}

bool ConsoleTerminal::ShowStop(const ShortText& caption, const ShortText& commandText,
                               ShortText& responseText, ShortText& statusWordText) {
  const auto show = [&] {
    Print("== " + Cp1251ToUtf8(caption) + " ==\n" + Say(console::kStop) + commandText + "\n" +
          Say(console::kStopAnswer) + responseText + "\n" + Say(console::kStopStatus) +
          statusWordText + "\n" + Say(console::kStopChoices) + "\n");
  };
  show();
  for (;;) {
    const std::string line = NextWord();
    if (line.empty()) return false;  // end of input: the card's answer stands
    const std::string word = Lower(line);
    if (word == "s" || word == "select" || word == "ok" || word == "enter") return true;
    if (word == "c" || word == "cancel" || word == "esc") return false;
    if (word.rfind(":answer", 0) == 0) {
      responseText = CutShortText(Trim(line.substr(7)));
    } else if (word.rfind(":status", 0) == 0) {
      statusWordText = CutShortText(Trim(line.substr(7)));
    } else if (word.front() == ':') {
      continue;
    }
    show();
  }
}

void ConsoleTerminal::ShowInvalid(const ShortText& message) {
  ShowMessageBox(Lang("Ошибка", "Помилка"), message, kIconError, ButtonSet::Ok);
}

}  // namespace rudiv
