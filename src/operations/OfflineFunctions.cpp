#include "operations/OfflineFunctions.h"

#include "card/ResultCodes.h"
#include "common/Numbers.h"
#include "common/Texts.h"
#include "view/Display.h"

namespace rudiv {

namespace {

constexpr std::size_t kPinBlockDigits = 16;

void ShowAndWait(Terminal& terminal, std::uint8_t screenState) {
  terminal.ShowState(screenState);
  terminal.WaitEvent(0);
}

bool PinBlocked(std::uint16_t resultCode) {
  return resultCode == 0x63C0 || resultCode == 0x6983;
}

}  // namespace

void ShowCardInfo(Terminal& terminal) {
  ShowAndWait(terminal, kStateCardInfo);
}

void ShowParams(Terminal& terminal) {
  ShowAndWait(terminal, kStateParams);
}

void ShowLimits(Terminal& terminal) {
  ShowAndWait(terminal, kStateLimits);
}

void ShowJournal(Terminal& terminal, bool loadings) {
  TerminalState& state = terminal.State();
  TClient& client = terminal.Client();
  terminal.ShowProgress(Bilingual("Чтение карты...", "Зчитування картки..."));
  if (!client.ReadJournals(state.CurrentInstrument, loadings, !loadings, state.JournalData)) {
    terminal.ShowCardError(client.CardResultText(), false);
    return;
  }
  if (state.JournalData.empty()) {
    terminal.ShowInfo(Bilingual("Журнал пуст!", "Журнал порожнiй!"));
    return;
  }
  state.JournalKind = loadings ? 1 : 0;
  ShowAndWait(terminal, kStateJournal);
}

void ChoosePinToChange(Terminal& terminal) {
  const TerminalState& state = terminal.State();
  do {
    ShowAndWait(terminal, kStatePinChoice);
    if (state.EventCode != kEventSelect) return;
    terminal.State().PinKind = terminal.SelectedItem() == 1;
    ChangePinFlow(terminal);
  } while (!state.ReaderChanged && !state.CardRemoved && !state.ExitRequested &&
           state.PendingOrderFile.empty() && !terminal.Ending());
}

bool PinChangeData(const ShortText& oldPin, const ShortText& newPin, ShortText& data) {
  data.clear();
  if (oldPin.size() > kPinBlockDigits || newPin.size() > kPinBlockDigits) return false;
  std::string digits = oldPin;
  digits.resize(kPinBlockDigits, 'f');
  digits += newPin;
  digits.resize(2 * kPinBlockDigits, 'f');
  const bool ok = ParseHex(digits, data);
  WipeText(digits);
  return ok;
}

void ChangePinFlow(Terminal& terminal) {
  TerminalState& state = terminal.State();
  TClient& client = terminal.Client();
  for (;;) {
    state.PinStage = 1;
    for (;;) {
      ShowAndWait(terminal, kStatePinChange);
      if (state.EventCode != kEventSelect) {
        terminal.ShowInfo(Bilingual("ПИН-код сохранен старым значением!",
                                    "ПIН-код збережений старим значенням!"));
        return;
      }
      ShortText& entry = state.PinStage == 1   ? state.OldPin
                         : state.PinStage == 2 ? state.NewPin
                                               : state.ConfirmPin;
      WipeText(entry);
      entry = PinFieldText(terminal.Pin());
      terminal.WipePinField();
      if (state.PinStage == 3) break;
      ++state.PinStage;
    }

    ShortText data;
    const bool valid = PinChangeData(state.OldPin, state.NewPin, data);
    if (state.NewPin != state.ConfirmPin || !valid) {
      WipeText(data);
      terminal.ShowError(Bilingual("Отказ от смены ПИН-кода", "Вiдмова вiд змiни ПИН-коду"),
                         Bilingual("Новый ПИН-код задан неверно", "Новий ПIН-код заданий невiрно"));
      continue;
    }
    const bool changed = client.ChangePin(state.CurrentInstrument, state.PinKind, data);
    WipeText(data);
    if (changed) {
      terminal.ShowInfo(
          Bilingual("ПИН-код сохранен новым значением!", "ПIН-код збережений новим значенням!"));
      return;
    }
    const ShortText reason = client.CardResultText();
    terminal.ShowError(Bilingual("Ошибка смены ПИН-кода", "Помилка змiни ПIН-коду"),
                       BilingualText{reason, reason});
    if (PinBlocked(client.ResultCode)) return;
  }
}

void InstallOfflineFunctions(SessionOperations& operations, Terminal& terminal) {
  Terminal* t = &terminal;
  operations.menu[kOpInstrumentParams - 1] = [t] { ShowParams(*t); };
  operations.menu[kOpPaymentJournal - 1] = [t] { ShowJournal(*t, false); };
  operations.menu[kOpLoadingJournal - 1] = [t] { ShowJournal(*t, true); };
  operations.menu[kOpLimits - 1] = [t] { ShowLimits(*t); };
  operations.menu[kOpPinChange - 1] = [t] { ChoosePinToChange(*t); };
  operations.menu[kOpCardInfo - 1] = [t] { ShowCardInfo(*t); };
}

}  // namespace rudiv
