#include "terminal/CardWatch.h"

#include <utility>

#include "server/PacketsOrder.h"
#include "view/Display.h"

namespace rudiv {

namespace {

BilingualText ReadingCardText() {
  return Bilingual("Чтение карты...", "Зчитування картки...");
}

}  // namespace

CardWatch::CardWatch(Terminal& terminal, ReaderPort& reader)
    : CardWatch(terminal, reader, SessionOperations()) {}

CardWatch::CardWatch(Terminal& terminal, ReaderPort& reader, SessionOperations operations)
    : terminal_(terminal),
      state_(terminal.State()),
      reader_(reader),
      operations_(std::move(operations)) {}

bool CardWatch::SelectReader() {
  return terminal_.Settings().SelectConfiguredReader(reader_);
}

void CardWatch::Start() {
  if (SelectReader()) {
    terminal_.ShowState(kStateInsertCard);
  } else {
    terminal_.ShowState(kStateNoReader);
  }
}

void CardWatch::Tick() {
  if (terminal_.Ending()) return;
  switch (state_.ScreenState) {
    case kStateNoReader:
      if (state_.EventCode == kEventCancel) {
        terminal_.RequestClose();
      } else if (SelectReader()) {
        terminal_.GoInsertCard();
      }
      return;
    case kStateInsertCard:
      if (state_.EventCode == kEventCancel) {
        terminal_.RequestClose();
      } else if (!SelectReader()) {
        terminal_.GoNoReader();
      } else if (reader_.CardPresent() && !state_.SettingsOpen) {
        ReadCard();
      }
      return;
    case kStateRemoveCard:
      if (state_.EventCode == kEventCancel) {
        terminal_.RequestClose();
      } else if (SelectReader()) {
        if (reader_.CardPresent()) return;
        if (state_.ExitRequested) {
          terminal_.RequestClose();
        } else {
          terminal_.GoInsertCard();
        }
      } else if (state_.ExitRequested) {
        terminal_.RequestClose();
      } else {
        terminal_.GoNoReader();
      }
      return;
    default:
      if (reader_.CardPresent()) return;
      state_.CardRemoved = true;
      // An information message is left to run out.
      if (state_.ScreenState != kStateInfo) state_.EventCode = kEventCardRemoved;
      return;
  }
}

void CardWatch::ReadCard() {
  terminal_.ShowState(kStateBusy);
  terminal_.ShowProgress(ReadingCardText());

  std::string atr;
  bool connected = false;
  for (int attempt = 1; attempt <= kConnectAttempts && !connected; ++attempt) {
    if (attempt > 1) terminal_.Pause(kConnectRetryMs);
    connected = reader_.Connect(atr);
  }
  TClient& client = terminal_.Client();
  if (!connected) {
    terminal_.ShowCardError(Lang("Карта не отвечает", "Картка не вiдповiдає"), true);
    return;
  }
  if (!client.IdentifyCard(atr) || !client.ReadInstruments(state_.InstrumentList)) {
    terminal_.ShowCardError(client.CardResultText(), true);
    return;
  }
  if (client.Blocked != 0) {
    // A blocked card can still be looked at; the menu then offers no account operations.
    terminal_.ShowCardError(Lang("Карта блокирована!", "Картка блокована!"), true);
  }
  const int days = client.DaysToExpiry(state_.InstrumentList);
  if (days <= 0) {
    terminal_.ShowInfo(Bilingual("Возможно, срок действия карты или ее инструментов истек!",
                                 "Можливо, термiн дiї картки або її iнструментiв закiнчився!"));
  } else if (days <= kExpiryWarningDays) {
    terminal_.ShowInfo(
        Bilingual("Возможно, срок действия карты или ее инструментов близится к завершению!",
                  "Можливо, термiн дiї картки або її iнструментiв наближається до завершення!"));
  }
  AfterCardRead();
}

void CardWatch::AfterCardRead() {
  for (;;) {
    bool autoSelectAllowed = true;

    const RecoveryOutcome recovery =
        operations_.recoverUnfinished ? operations_.recoverUnfinished() : RecoveryOutcome::NoRecord;
    if (recovery != RecoveryOutcome::NoRecord) autoSelectAllowed = false;
    if (recovery == RecoveryOutcome::Failed) {
      terminal_.GoRemoveCard();
      return;
    }

    if (!state_.PendingOrderFile.empty()) {
      autoSelectAllowed = false;
      if (!RunPendingOrder()) return;
    }

    state_.ReadyForOrder = true;
    if (!CardSessionLoop(state_.CurrentInstrument.Chosen == 0,
                         autoSelectAllowed && terminal_.Settings().AutoSelectEch())) {
      return;
    }
  }
}

bool CardWatch::RunPendingOrder() {
  std::string orderText;
  const bool read =
      ReadOrderFile(state_.PendingOrderFile, orderText, [this](std::chrono::milliseconds delay) {
        terminal_.Pause(static_cast<std::int32_t>(delay.count()));
      });
  // The order is taken or dropped here; it never runs twice.
  state_.PendingOrderFile.clear();
  if (!read) {
    terminal_.ShowError(Bilingual("Неверные входные данные", "Некоректні вхідні дані"),
                        Bilingual("Ошибка чтения из файла", "Помилка при зчитуванні файлу"));
    return true;
  }

  state_.ReadyForOrder = false;
  if (operations_.runOrder) {
    operations_.runOrder(orderText);
  } else {
    ShowNotAvailable();
  }
  state_.ReadyForOrder = true;
  if (state_.CardRemoved || terminal_.Ending()) return true;

  // The order changed the balances: read them again.
  terminal_.ShowProgress(ReadingCardText());
  TClient& client = terminal_.Client();
  bool ok = client.ReadInstruments(state_.InstrumentList);
  if (ok && state_.CurrentInstrument.Chosen != 0) {
    ok = client.RefreshInstrument(state_.CurrentInstrument);
  }
  if (!ok) {
    terminal_.ShowCardError(client.CardResultText(), true);
    return false;
  }
  return true;
}

bool CardWatch::AutoSelectCheck() {
  for (const TInstrument& instrument : state_.InstrumentList) {
    if (instrument.IsPurse == 0 && instrument.IsHryvnia()) {
      state_.CurrentInstrument = instrument;
      state_.CurrentInstrument.Chosen = 1;
      terminal_.RedrawInstrumentPanel();
      return true;
    }
  }
  return false;
}

void CardWatch::TakeSelectedInstrument() {
  InstrumentByRow(state_.InstrumentList, terminal_.SelectedItem(), state_.CurrentInstrument);
  terminal_.RedrawInstrumentPanel();
}

bool CardWatch::CardSessionLoop(bool noInstrument, bool autoSelect) {
  if (noInstrument && autoSelect && AutoSelectCheck()) noInstrument = false;

  if (noInstrument) {
    terminal_.ShowState(kStateFirstChoice);
    for (;;) {
      terminal_.WaitEvent(0);
      if (terminal_.Ending()) return false;
      if (state_.EventCode == kEventCancel) {
        terminal_.GoRemoveCard();
        return false;
      }
      if (state_.EventCode == kEventSelect) {
        TakeSelectedInstrument();
        break;
      }
      if (state_.ReaderChanged) {
        terminal_.GoNoReader();
      } else if (state_.ExitRequested) {
        terminal_.GoRemoveCard();
      } else if (state_.CardRemoved) {
        terminal_.GoInsertCard();
      } else if (!state_.PendingOrderFile.empty()) {
        return true;
      } else {
        continue;
      }
      return false;
    }
  }

  for (;;) {
    terminal_.RedrawInstrumentPanel();
    terminal_.ShowState(kStateMenu);
    terminal_.WaitEvent(0);
    if (terminal_.Ending()) return false;
    if (state_.EventCode == kEventCancel) break;
    if (state_.EventCode == kEventSelect) {
      const int item = terminal_.SelectedItem();
      if (item >= 1 && static_cast<std::size_t>(item) <= state_.MenuCodes.size()) {
        RunMenuOperation(static_cast<std::uint8_t>(state_.MenuCodes[item - 1]));
      }
    }
    if (terminal_.Ending()) return false;
    if (state_.ReaderChanged) {
      terminal_.GoNoReader();
      return false;
    }
    if (state_.ExitRequested) break;
    if (state_.CardRemoved) {
      terminal_.GoInsertCard();
      return false;
    }
    if (!state_.PendingOrderFile.empty()) return true;
  }
  terminal_.GoRemoveCard();
  return false;
}

void CardWatch::RunMenuOperation(std::uint8_t code) {
  if (code == kOpChooseInstrument) {
    ChooseInstrument();
    return;
  }
  if (code < 1 || code > operations_.menu.size()) return;
  const std::function<void()>& operation = operations_.menu[code - 1];
  if (operation) {
    operation();
  } else {
    ShowNotAvailable();
  }
}

void CardWatch::ChooseInstrument() {
  terminal_.ShowProgress(ReadingCardText());
  TClient& client = terminal_.Client();
  if (!client.ReadInstruments(state_.InstrumentList)) {
    terminal_.ShowCardError(client.CardResultText(), false);
    return;
  }
  terminal_.ShowState(kStateChooseInstrument);
  terminal_.WaitEvent(0);
  if (state_.EventCode == kEventSelect) TakeSelectedInstrument();
}

void CardWatch::ShowNotAvailable() {
  terminal_.ShowInfo(Bilingual("Операция недоступна", "Операція недоступна"));
}

}  // namespace rudiv
