#include "terminal/Terminal.h"

#include <cmath>

#include "common/Bytes.h"
#include "common/Clock.h"
#include "common/Numbers.h"
#include "terminal/OperationMenu.h"
#include "view/Screens.h"

namespace rudiv {

namespace {

ShortText Pick(std::string_view ru, std::string_view uk) {
  return CutShortText(UiRussian ? ru : uk);
}

std::string TwoDigits(std::int32_t value) {
  std::string text = IntToText(value);
  return text.size() < 2 ? "0" + text : text;
}

}  // namespace

std::string FormatDuration(std::int32_t seconds) {
  if (seconds < 0) seconds = 0;
  const std::string minutesSeconds = TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60);
  if (seconds < 3600) return minutesSeconds;
  return TwoDigits(seconds / 3600) + ":" + minutesSeconds;
}

ButtonSet ButtonSetOf(int buttons) {
  if ((buttons & 4) != 0 && (buttons & 8) != 0) return ButtonSet::OkCancel;
  if ((buttons & 1) != 0 && (buttons & 2) != 0) return ButtonSet::YesNo;
  return ButtonSet::Ok;
}

Terminal::Terminal(TClient& client, TInit& settings) : client_(client), settings_(settings) {}

// ---- screen states ------------------------------------------------------------------------------

void Terminal::ShowState(std::uint8_t screenState, bool redrawOnly) {
  if (!redrawOnly) {
    const bool changed = screenState != state_.ScreenState;
    state_.ScreenState = screenState;
    if (screenState == kStateInsertCard) {
      state_.CurrentInstrument = TInstrument{};
      RedrawInstrumentPanel();
    }
    if (changed) {
      WipePins(state_);
      PinFieldClear(pin_);
    }
    DrawStateScreen(screenState);
  }
  RecomputeKeys();
}

void Terminal::DrawStateScreen(std::uint8_t screenState) {
  TInstrument& current = state_.CurrentInstrument;
  switch (screenState) {
    case kStateNoReader:
      screen_ = ViewShowMessage(Lang("Ридер не обнаружен!", "Зчитувач не знайдено!"));
      break;
    case kStateInsertCard:
      screen_ = ViewShowMessage(Lang("Вставьте карту...", "Вставте картку..."));
      break;
    case kStateRemoveCard:
      screen_ = ViewShowMessage(Lang("Заберите карту...", "Заберіть картку..."));
      break;
    case kStateInfo:
      screen_ = ViewShowMessage(PickLang(state_.Message1));
      break;
    case kStateError:
      screen_ = ViewShowMessageWithNote(PickLang(state_.Message1), PickLang(state_.Message2));
      break;
    case kStateFirstChoice:
    case kStateChooseInstrument:
      screen_ = ViewShowInstrumentTable(state_.InstrumentList, false);
      break;
    case kStateMenu: {
      const MenuOptions options{settings_.ExtMenu(), state_.ExtendedMenu, settings_.HasServers(),
                                client_.Blocked != 0};
      const std::vector<MenuItem> items = BuildOperationMenu(current, options);
      state_.MenuCodes = MenuCodesOf(items);
      screen_ = ViewShowOperationMenu(state_.InstrumentList, MenuItemList(items), current);
      break;
    }
    case kStateCardInfo:
      screen_ = ViewShowCardInfo(client_.CopyCardInfo());
      break;
    case kStateParams:
      screen_ = ViewShowInstrumentParams(current);
      break;
    case kStateJournal:
      ViewShowJournal(state_.JournalData, current.IsPurse != 0, state_.JournalKind != 0, screen_);
      break;
    case kStateLimits:
      screen_ = ViewShowLimits(current);
      break;
    case kStatePinChoice:
      screen_ = ViewShowPinChoice(current);
      break;
    case kStatePinChange:
      screen_ = ViewShowPinChange(state_.PinStage, PinChangePrompt(state_.PinStage), current,
                                  state_.PinKind, pin_);
      break;
    case kStateConfirmPayment:
      screen_ = ViewShowPaymentConfirmation(static_cast<std::int32_t>(state_.OrderAmount),
                                            state_.OrderText1);
      break;
    case kStateOrderInstrument:
      screen_ =
          ViewShowInstrumentTable(state_.InstrumentList, state_.OperationKind == kPaymentFromCard);
      break;
    case kStateLoadAmount:
      screen_ = ViewShowLoadAmount(current, static_cast<std::int32_t>(state_.LoadLimit), amount_);
      break;
    case kStatePinEntry:
      screen_ = ViewShowPinEntry(current, state_.OperationKind == kPaymentFromCard, pin_);
      break;
    default:
      // States 0 and 7 keep what a flow wrote.
      return;
  }
  DrawCurrent();
}

void Terminal::RecomputeKeys() {
  KeyInputs inputs;
  inputs.listRows = ViewListRows(screen_);
  inputs.textScrollable = ViewTextScrollable(screen_);
  inputs.pinDigits = PinFieldText(pin_).size();
  const std::int32_t amount = AmountFieldValue(amount_);
  inputs.amount = amount > 0 ? static_cast<std::uint32_t>(amount) : 0;
  inputs.serverFlags = state_.ServerFlags;
  inputs.extMenuMask = settings_.ExtMenu();
  inputs.extendedMenu = state_.ExtendedMenu;
  inputs.instrumentCount = state_.InstrumentList.size();
  inputs.compact = state_.Compact;
  keys_ = ComputeKeys(state_.ScreenState, inputs, keys_);
  DrawKeys(keys_);
}

LocalDateTime Terminal::Now() const {
  return ClockNow(client_.Clock);
}

void Terminal::WaitEvent(std::int32_t limitMs) {
  state_.EventCode = kEventNone;
  state_.ReaderChanged = false;
  const std::int64_t start = LocalMilliseconds(Now());
  while (state_.EventCode == kEventNone && !ending_) {
    if (limitMs <= 0 || LocalMilliseconds(Now()) - start <= limitMs) {
      HandleOneMessage();
    } else {
      state_.EventCode = kEventCancel;
    }
    if (state_.CardRemoved && state_.OperationDone && settings_.ExitAfterOperationExtractCard()) {
      state_.ExitRequested = true;
      state_.EventCode = kEventLeave;
    }
    if (state_.ScreenState == kStateNoReader) break;
    if (!state_.HandedOverOrderFile.empty()) {
      state_.PendingOrderFile = state_.HandedOverOrderFile;
      state_.HandedOverOrderFile.clear();
      break;
    }
  }
  state_.OperationDone = false;
}

// ---- messages
// -------------------------------------------------------------------------------------

void Terminal::ShowInfo(std::string_view ru, std::string_view uk) {
  state_.Message1 = {CutShortText(ru), CutShortText(uk)};
  ShowState(kStateInfo);
  WaitEvent(TInit::ShortMessageTime);
}

void Terminal::ShowResult(std::string_view ru, std::string_view uk, bool done) {
  state_.OperationDone = done;
  state_.Message1 = {CutShortText(ru), CutShortText(uk)};
  ShowState(kStateInfo);
  WaitEvent(TInit::LongMessageTime);
}

void Terminal::ShowError(std::string_view ruCaption, std::string_view ukCaption,
                         std::string_view ukText, std::string_view ruText) {
  // Both places hold the text of the language it was first shown in.
  const ShortText caption = Pick(ruCaption, ukCaption);
  const ShortText text = Pick(ruText, ukText);
  state_.Message1 = {caption, caption};
  state_.Message2 = {text, text};
  ShowState(kStateError);
  // A key pressed by habit must not dismiss the error unread.
  keys_.select.enabled = false;
  DrawKeys(keys_);
  PauseWithoutInput(TInit::ShortMessageTime / 2);
  ShowState(kStateError);
  WaitEvent(TInit::LongMessageTime);
}

void Terminal::ShowCardError(std::string_view text, bool thenRemoveCard) {
  const BilingualText caption = Bilingual("Ошибка карты", "Помилка картки");
  ShowError(caption.ru, caption.uk, text, text);
  if (thenRemoveCard) GoRemoveCard();
}

int Terminal::AskBox(std::string_view caption, std::string_view text, int icon, int buttons) {
  messageBoxOpen_ = true;
  // Box texts are not short texts: the recovery offer and advice run past 255 bytes.
  const int result =
      ShowMessageBox(CutShortText(caption), std::string(text), icon, ButtonSetOf(buttons));
  messageBoxOpen_ = false;
  return result;
}

bool Terminal::ErrorBox(bool condition, std::string_view text) {
  if (condition) AskBox(Lang("Ошибка", "Помилка"), text, kIconError, kButtonsOk);
  return condition;
}

void Terminal::ShowProgress(std::string_view text) {
  screen_ = ViewShowMessage(text);
  DrawCurrent();
}

void Terminal::SetStatus(std::string_view ru, std::string_view uk, std::int32_t amount) {
  ViewSetStatus(status_, ru, uk, amount);
  DrawStatus(ViewRefreshStatus(status_));
}

void Terminal::RedrawInstrumentPanel() {
  DrawInstrumentPanel(ViewShowInstrument(state_.CurrentInstrument));
}

// ---- card watch states ------------------------------------------------------------------------

void Terminal::GoNoReader() {
  state_.ReaderChanged = false;
  state_.EventCode = kEventNone;
  ShowState(kStateNoReader);
}

void Terminal::GoInsertCard() {
  state_.CardRemoved = false;
  state_.OperationDone = false;
  state_.EventCode = kEventNone;
  ShowState(kStateInsertCard);
}

void Terminal::GoRemoveCard() {
  if (state_.ExitRequested && !settings_.RemindExtractCard()) {
    state_.ScreenState = kStateRemoveCard;
    RequestClose();
    return;
  }
  state_.CardRemoved = false;
  state_.OperationDone = false;
  state_.EventCode = kEventNone;
  ShowState(kStateRemoveCard);
}

bool Terminal::RequestClose() {
  if (IsCardWatchState(state_.ScreenState)) {
    ending_ = true;
    WindowClosing();
    return true;
  }
  if (state_.ScreenState >= kStateFirstChoice && state_.ScreenState <= kStatePinChoice) {
    state_.ExitRequested = true;
    state_.EventCode = kEventLeave;
  }
  return false;
}

// ---- countdown ----------------------------------------------------------------------------------

void Terminal::StartCountdown() {
  if (state_.OperationTimeout <= 0) return;
  DrawCountdown(true, ShortText(), 0);
  CountdownState& c = state_.Countdown;
  c.accumulatedMs = 1000;
  c.total = state_.OperationTimeout;
  c.elapsed = 0;
  c.running = true;
}

void Terminal::StopCountdown() {
  state_.Countdown.running = false;
  DrawCountdown(false, ShortText(), 0);
}

void Terminal::CountdownTick(std::int32_t intervalMs) {
  CountdownState& c = state_.Countdown;
  if (!c.running) return;
  c.accumulatedMs += intervalMs;
  if (c.accumulatedMs <= 1000) return;
  const auto percent = [&c] {
    return c.total > 0 ? static_cast<int>(std::lround(c.elapsed * 100.0 / c.total)) : 100;
  };
  if (c.elapsed < c.total) {
    ++c.elapsed;
    DrawCountdown(
        true, Lang("Осталось времени ", "Залишилося часу ") + FormatDuration(c.total - c.elapsed),
        percent());
  } else {
    c.running = false;
    DrawCountdown(true, Lang("Время истекло", "Час закінчився"), percent());
    state_.EventCode = kEventTimeOver;
  }
  c.accumulatedMs -= 1000;
}

// ---- input
// ----------------------------------------------------------------------------------------

bool Terminal::PinState() const {
  return state_.ScreenState == kStatePinChange || state_.ScreenState == kStatePinEntry;
}

void Terminal::PressSelect() {
  if (!keys_.select.enabled) return;
  SetKeyEvent(state_.EventCode, kEventSelect);
}

void Terminal::PressCancel() {
  if (!keys_.cancel.enabled) return;
  if (state_.EventCode == kEventReaderChanged || state_.EventCode == kEventCardRemoved) return;
  if (state_.ScreenState == kStateFirstChoice || state_.ScreenState == kStateMenu) {
    state_.ExitRequested = true;
    state_.EventCode = kEventLeave;
    return;
  }
  state_.EventCode = kEventCancel;
}

void Terminal::PressDigit(char digit) {
  if (keys_.digits) KeyDigit(digit);
}

void Terminal::PressBackspace() {
  if (keys_.backspace) KeyBackspace();
}

void Terminal::PressUp() {
  if (!keys_.upDown) return;
  ViewScrollLine(screen_, kKeyUp);
  DrawCurrent();
}

void Terminal::PressDown() {
  if (!keys_.upDown) return;
  ViewScrollLine(screen_, kKeyDown);
  DrawCurrent();
}

void Terminal::RedrawMenuIfShown() {
  if (state_.ScreenState == kStateMenu) {
    ShowState(kStateMenu);
  } else {
    RecomputeKeys();
  }
}

void Terminal::PressExtMenu() {
  if (state_.ScreenState != kStateMenu || !keys_.extMenuVisible) return;
  state_.ExtendedMenu = !state_.ExtendedMenu;
  ShowState(kStateMenu);
}

void Terminal::PressNextInstrument() {
  if (state_.ScreenState != kStateMenu || !keys_.nextInstrumentVisible) return;
  const TInstrument& current = state_.CurrentInstrument;
  const InstrumentRecords& list = state_.InstrumentList;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TInstrument& candidate = list[i];
    if (candidate.IsPurse == current.IsPurse &&
        SameBytes(sizeof current.Currency, candidate.Currency, current.Currency) &&
        SameBytes(sizeof current.InstrumentId, candidate.InstrumentId, current.InstrumentId)) {
      TInstrument next = list[(i + 1) % list.size()];
      next.Chosen = 1;
      state_.CurrentInstrument = next;
      RedrawInstrumentPanel();
      ShowState(kStateMenu);
      return;
    }
  }
}

void Terminal::KeyEnter(bool fromList) {
  if (PinState() || state_.ScreenState == kStateLoadAmount || fromList) PressSelect();
}

void Terminal::KeyEscape(bool fromList) {
  if (PinState()) {
    if (PinFieldText(pin_).empty()) PressCancel();
  } else if (state_.ScreenState == kStateLoadAmount) {
    if (AmountFieldValue(amount_) == 0) PressCancel();
  } else if (fromList) {
    // In the first instrument choice and the menu only the on-screen key leaves.
    if (state_.ScreenState != kStateFirstChoice && state_.ScreenState != kStateMenu) PressCancel();
  }
}

void Terminal::KeyDigit(char digit) {
  const std::string text(1, digit);
  if (PinState()) {
    PinFieldDigit(pin_, text);
  } else if (state_.ScreenState == kStateLoadAmount) {
    AmountFieldDigit(amount_, text, state_.CurrentInstrument);
  } else {
    return;
  }
  DrawCurrent();
  RecomputeKeys();
}

void Terminal::KeyBackspace() {
  if (PinState()) {
    PinFieldBack(pin_);
  } else if (state_.ScreenState == kStateLoadAmount) {
    AmountFieldBack(amount_, state_.CurrentInstrument);
  } else {
    return;
  }
  DrawCurrent();
  RecomputeKeys();
}

void Terminal::KeyArrow(int keyCode) {
  if (!ViewHasList(screen_)) return;
  int key = keyCode;
  ViewListKey(screen_, key);
  // What the table does with an arrow it is left: up and down move one row.
  if (key == kKeyUp || key == kKeyDown) ViewScrollLine(screen_, key);
  DrawCurrent();
}

bool Terminal::SelectListItem(int item) {
  if (!screen_.table || item < 1 || item > ViewListRows(screen_)) return false;
  screen_.table->selectedRow = item - 1 + screen_.table->HeaderRows();
  DrawCurrent();
  return true;
}

void Terminal::KeyShift(bool down) {
  if (settings_.ExtMenu() == 0 || state_.ExtendedMenu == down) return;
  state_.ExtendedMenu = down;
  RedrawMenuIfShown();
}

void Terminal::ToggleCompact() {
  state_.Compact = !state_.Compact;
  RecomputeKeys();
}

void Terminal::SetLanguage(bool russian) {
  UiRussian = russian;
  settings_.SetLanguageRussian(russian);
  DrawStatus(ViewRefreshStatus(status_));
  RedrawInstrumentPanel();
  ShowState(state_.ScreenState);
}

void Terminal::SettingsOpened() {
  state_.SettingsOpen = true;
}

void Terminal::SettingsClosed(bool accepted, bool readerChanged) {
  if (accepted) {
    if (readerChanged) {
      state_.ReaderChanged = true;
      state_.EventCode = kEventReaderChanged;
    }
    if (IsCardWatchState(state_.ScreenState)) {
      ShowState(kStateNoReader);
    } else if (state_.ScreenState == kStateMenu) {
      ShowState(kStateMenu);
    }
  }
  state_.SettingsOpen = false;
}

TransportHooks Terminal::MakeTransportHooks() {
  TransportHooks hooks;
  hooks.waitStarted = [this] {
    if (state_.EventCode == kEventCancel) state_.EventCode = kEventNone;
    ServerWaitStarted();
  };
  hooks.idle = [this] {
    HandleIdleMessages();
    return state_.EventCode == kEventCancel || ending_;
  };
  hooks.showProgress = [this](const ShortText& text) { ShowProgress(text); };
  hooks.showError = [this](const ShortText& caption, const ShortText& text) {
    ShowError(caption, caption, text, text);
  };
  return hooks;
}

}  // namespace rudiv
