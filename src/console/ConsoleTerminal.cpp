#include "console/ConsoleTerminal.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <thread>

#include "common/Cp1251.h"
#include "common/Numbers.h"
#include "terminal/TextRender.h"

namespace rudiv {

namespace {

constexpr std::chrono::milliseconds kTickInterval{100};
constexpr std::chrono::seconds kWaitLimit{30};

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

}  // namespace

const char* ConsoleTerminal::KeysHelp() {
  return "Keys (words on standard input, separated by blanks or lines):\n"
         "  s, select, ok     the Select key (accept, choose)\n"
         "  c, cancel         the Cancel key (back, refuse, exit)\n"
         "  enter, esc        the keyboard's Enter and Esc (Esc does not leave the menu)\n"
         "  0..9, 1234        digits of a PIN or an amount\n"
         "  bs, backspace     the Back-space key\n"
         "  u, up / d, down   move in a list or scroll a text\n"
         "  #N                select item N of the list shown\n"
         "  x, ext            the extended menu key (all operations)\n"
         "  n, next           the next instrument key\n"
         "  ru, uk            switch the language\n"
         "  fold              fold or unfold the keypad\n"
         "  q, quit           close the terminal (in a card session: leave once the card is out)\n"
         "  help, ?           this text\n"
         "Script lines:\n"
         "  :wait TEXT        hold the next keys until a screen shows TEXT (at most 30 s)\n"
         "  :sleep MS         hold the next keys for MS milliseconds\n"
         "  // ...            a comment\n"
         "At the end of input the terminal closes.\n";
}

ConsoleTerminal::ConsoleTerminal(TClient& client, TInit& settings, int inputFd, std::ostream& out)
    : Terminal(client, settings), inputFd_(inputFd), out_(out) {
  nextTick_ = Clock::now() + kTickInterval;
}

void ConsoleTerminal::SetTimers(std::function<void()> tick100, std::function<void()> tick1000) {
  tick100_ = std::move(tick100);
  tick1000_ = std::move(tick1000);
}

int ConsoleTerminal::Run() {
  while (!Ending()) HandleOneMessage();
  out_.flush();
  return exitCode_;
}

// ---- drawing ----------------------------------------------------------------------------------

void ConsoleTerminal::DrawScreen(const ScreenModel& screen, const PinField& pin,
                                 const AmountField& amount) {
  const std::string text =
      "== [" + IntToText(State().ScreenState) + "] ==\n" + ScreenText(screen, pin, amount);
  seen_ += text;
  if (text == lastScreen_) return;
  lastScreen_ = text;
  out_ << text << std::flush;
}

void ConsoleTerminal::DrawKeys(const TerminalKeys& keys) {
  const std::string shown = KeysText(keys);
  const std::string text = "keys: " + (shown.empty() ? std::string("-") : shown) + "\n";
  if (text == lastKeys_) return;
  lastKeys_ = text;
  out_ << text << std::flush;
}

void ConsoleTerminal::DrawInstrumentPanel(const InstrumentPanelModel& panel) {
  const std::string text = "instrument: " + InstrumentPanelText(panel) + "\n";
  if (text == lastPanel_) return;
  lastPanel_ = text;
  out_ << text << std::flush;
}

void ConsoleTerminal::DrawStatus(const StatusLineModel& status) {
  const std::string text = "status: " + StatusText(status) + "\n";
  if (text == lastStatus_) return;
  lastStatus_ = text;
  out_ << text << std::flush;
}

void ConsoleTerminal::DrawCountdown(bool visible, const ShortText& text, int percent) {
  if (!visible || text.empty()) return;
  out_ << "time: " << Cp1251ToUtf8(text) << " (" << percent << "%)\n" << std::flush;
}

void ConsoleTerminal::OpenReceiptViewer(const std::string& path) {
  out_ << "receipt: " << path << "\n" << std::flush;
}

void ConsoleTerminal::WindowClosing() {
  out_ << "closing\n" << std::flush;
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

void ConsoleTerminal::HandleOneMessage() {
  if (Ending()) return;
  if (RunTimers()) return;

  const Clock::time_point now = Clock::now();
  if (!waitingFor_.empty()) {
    if (seen_.find(waitingFor_) != std::string::npos) {
      waitingFor_.clear();
    } else if (now >= waitUntil_) {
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
        if (!RunWord(word)) out_ << "unknown key: " << word << "\n" << std::flush;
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
    PressCancel();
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
    if (!SelectListItem(item)) out_ << "(no item " << item << " in this list)\n";
  } else if (word == "x" || word == "ext") {
    PressExtMenu();
  } else if (word == "n" || word == "next") {
    PressNextInstrument();
  } else if (word == "ru" || word == "uk") {
    SetLanguage(word == "ru");
  } else if (word == "fold") {
    ToggleCompact();
  } else if (word == "q" || word == "quit") {
    if (!RequestClose()) out_ << "(the terminal closes once the card session ends)\n";
  } else if (word == "help" || word == "?") {
    out_ << KeysHelp();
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
  const char* choices = buttons == ButtonSet::YesNo      ? "yes / no"
                        : buttons == ButtonSet::OkCancel ? "ok / cancel"
                                                         : "ok";
  const std::string box = "== " + Cp1251ToUtf8(caption) + " ==\n" + Cp1251ToUtf8(text) + "\n";
  seen_ += box;
  out_ << box << "[" << choices << "]\n" << std::flush;
  for (;;) {
    const std::string word = Lower(NextWord());
    if (word.empty()) break;  // end of input: the safe answer below
    // A script's wait for the box is met by the box itself.
    if (word.front() == ':') continue;
    if (buttons == ButtonSet::YesNo) {
      if (word == "y" || word == "yes") return kAnswerYes;
      if (word == "n" || word == "no") return kAnswerNo;
    } else {
      if (word == "ok" || word == "s") return kAnswerOk;
      if (buttons == ButtonSet::OkCancel && (word == "c" || word == "cancel")) {
        return kAnswerCancel;
      }
      if (buttons == ButtonSet::Ok) return kAnswerOk;
    }
    out_ << "[" << choices << "]\n" << std::flush;
  }
  return buttons == ButtonSet::YesNo      ? kAnswerNo
         : buttons == ButtonSet::OkCancel ? kAnswerCancel
                                          : kAnswerOk;
}

}  // namespace rudiv
