#include "terminal/ScriptedTerminal.h"

#include <memory>
#include <utility>

#include "common/Cp1251.h"
#include "common/Numbers.h"

namespace rudiv {

namespace script {

namespace {

ScriptStep Once(std::function<void(ScriptedTerminal&)> action) {
  return [action = std::move(action)](ScriptedTerminal& t) {
    action(t);
    return true;
  };
}

}  // namespace

ScriptStep Select() {
  return Once([](ScriptedTerminal& t) { t.PressSelect(); });
}
ScriptStep Cancel() {
  return Once([](ScriptedTerminal& t) { t.PressCancel(); });
}
ScriptStep Digits(std::string digits) {
  return Once([digits = std::move(digits)](ScriptedTerminal& t) {
    for (char digit : digits) t.PressDigit(digit);
  });
}
ScriptStep TypeDigits(std::string digits) {
  return Once([digits = std::move(digits)](ScriptedTerminal& t) {
    for (char digit : digits) t.KeyDigit(digit);
  });
}
ScriptStep Backspace() {
  return Once([](ScriptedTerminal& t) { t.PressBackspace(); });
}
ScriptStep Up() {
  return Once([](ScriptedTerminal& t) { t.PressUp(); });
}
ScriptStep Down() {
  return Once([](ScriptedTerminal& t) { t.PressDown(); });
}
ScriptStep ExtMenu() {
  return Once([](ScriptedTerminal& t) { t.PressExtMenu(); });
}
ScriptStep NextInstrument() {
  return Once([](ScriptedTerminal& t) { t.PressNextInstrument(); });
}
ScriptStep Shift(bool down) {
  return Once([down](ScriptedTerminal& t) { t.KeyShift(down); });
}
ScriptStep Enter(bool fromList) {
  return Once([fromList](ScriptedTerminal& t) { t.KeyEnter(fromList); });
}
ScriptStep Escape(bool fromList) {
  return Once([fromList](ScriptedTerminal& t) { t.KeyEscape(fromList); });
}
ScriptStep WaitFor(std::uint8_t screenState) {
  return [screenState](ScriptedTerminal& t) { return t.State().ScreenState == screenState; };
}
ScriptStep SelectItem(int item) {
  return [item](ScriptedTerminal& t) {
    if (t.SelectedItem() == item) return true;
    const int before = t.SelectedItem();
    t.PressDown();
    // A list that cannot move or has no such item would never get there.
    return t.SelectedItem() == before;
  };
}
ScriptStep Idle(int messages) {
  auto left = std::make_shared<int>(messages);
  return [left](ScriptedTerminal&) { return --*left <= 0; };
}
ScriptStep Do(std::function<void(ScriptedTerminal&)> action) {
  return Once(std::move(action));
}

}  // namespace script

ScriptedTerminal::ScriptedTerminal(TClient& client, TInit& settings, LocalDateTime start)
    : Terminal(client, settings), nowMs_(LocalMilliseconds(start)) {
  client.Clock = [this] { return LocalDateTimeFromMilliseconds(nowMs_); };
}

ScriptedTerminal::~ScriptedTerminal() {
  Client().Clock = nullptr;
}

ScriptedTerminal& ScriptedTerminal::Then(ScriptStep step) {
  steps_.push_back(std::move(step));
  return *this;
}

ScriptedTerminal& ScriptedTerminal::Then(std::vector<ScriptStep> steps) {
  for (ScriptStep& step : steps) steps_.push_back(std::move(step));
  return *this;
}

void ScriptedTerminal::AnswerBoxes(std::vector<int> answers) {
  answers_.insert(answers_.end(), answers.begin(), answers.end());
}

void ScriptedTerminal::Run() {
  while (!Ending()) HandleOneMessage();
}

void ScriptedTerminal::HandleOneMessage() {
  if (Ending()) return;
  nowMs_ += 100;
  if (++messages_ > messageLimit_) {
    usedUp_ = true;
    log_.push_back("message limit reached");
    EndProgram();
    return;
  }
  const std::uint8_t eventBefore = State().EventCode;
  if (timer_) timer_();
  if (Ending()) return;
  // A tick that told a waiting flow something ends this message.
  if (State().EventCode != eventBefore && State().EventCode != kEventNone) return;
  if (steps_.empty()) {
    usedUp_ = true;
    log_.push_back("script used up");
    EndProgram();
    return;
  }
  ScriptStep step = steps_.front();
  if (step(*this)) steps_.pop_front();
}

void ScriptedTerminal::DrawScreen(const ScreenModel& screen, const PinField& pin,
                                  const AmountField& amount) {
  ShownScreen shown{State().ScreenState, screen, ScreenText(screen, pin, amount)};
  log_.push_back("screen " + IntToText(shown.state) + ": " + shown.text);
  screens_.push_back(std::move(shown));
  if (trail_.empty() || trail_.back() != State().ScreenState) {
    trail_.push_back(State().ScreenState);
  }
}

void ScriptedTerminal::DrawKeys(const TerminalKeys&) {}

void ScriptedTerminal::DrawInstrumentPanel(const InstrumentPanelModel& panel) {
  panel_ = InstrumentPanelText(panel);
}

void ScriptedTerminal::DrawStatus(const StatusLineModel& status) {
  status_ = StatusText(status);
}

void ScriptedTerminal::DrawCountdown(bool visible, const ShortText& text, int percent) {
  countdownVisible_ = visible;
  countdown_ = Cp1251ToUtf8(text);
  if (visible) log_.push_back("countdown " + countdown_ + " " + IntToText(percent) + "%");
}

void ScriptedTerminal::PauseWithoutInput(std::int32_t ms) {
  nowMs_ += ms;
  pausedMs_ += ms;
  log_.push_back("pause " + IntToText(ms) + " ms, Select " +
                 (Keys().select.enabled ? "enabled" : "disabled"));
}

int ScriptedTerminal::ShowMessageBox(const ShortText& caption, const ShortText& text, int icon,
                                     ButtonSet buttons) {
  int answer = kAnswerOk;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  } else if (buttons == ButtonSet::YesNo) {
    answer = kAnswerNo;
  } else if (buttons == ButtonSet::OkCancel) {
    answer = kAnswerCancel;
  }
  boxes_.push_back({Cp1251ToUtf8(caption), Cp1251ToUtf8(text), icon, buttons, answer});
  log_.push_back("box " + boxes_.back().caption + ": " + boxes_.back().text);
  return answer;
}

void ScriptedTerminal::OpenReceiptViewer(const std::string& path) {
  receipts_.push_back(path);
  log_.push_back("receipt " + path);
}

std::string ScriptedTerminal::LogText() const {
  std::string text;
  for (const std::string& line : log_) text += line + '\n';
  return text;
}

bool ScriptedTerminal::Showed(const std::string& utf8) const {
  for (const ShownScreen& screen : screens_) {
    if (screen.text.find(utf8) != std::string::npos) return true;
  }
  return false;
}

}  // namespace rudiv
