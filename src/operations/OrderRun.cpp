// The order run: the order document opens an enciphered link with the server it names, the user
// confirms and chooses an instrument, the card prepares the operation and checks the PIN.
#include "card/ResultCodes.h"
#include "common/Numbers.h"
#include "common/Texts.h"
#include "common/Version.h"
#include "operations/FlowTexts.h"
#include "operations/OnlineOperations.h"
#include "server/PacketsOrder.h"
#include "server/ResultTexts.h"
#include "view/Display.h"

namespace rudiv {

namespace {

// How far the order analysis got; decides the failure text.
enum OrderStage : int {
  // OpenOrderLink leaves the stage here when it succeeds and when the document carries the
  // server's refusal, so RunOrder adds no failure text of its own in either case.
  kStageNone = 0,
  kStageDocument = 1,
  kStageExchange = 2,
  kStageServerData = 3,
  kStageCard = 4,
};

// Why RunOperation stopped before the operation proper.
enum PrepareFailure : std::uint8_t {
  // The starting value of RunOperation's failure; its switch shows nothing for it.
  kFailNone = 0,
  kFailCard = 1,
  kFailNoInstrument = 2,
  kFailUnfit = 3,
  kFailPinBlocked = 4,
  kFailRefused = 5,
};

BilingualText OperationCancelled() {
  return Bilingual("Операция отменена", "Операцiя відмінена");
}

BilingualText ExchangeError() {
  return Bilingual("Ошибка обмена с сервером", "Помилка обміну з сервером");
}

// The reason letter comes from TClient::CheckAccountInstrument or CheckLoadInstrument in
// SelectAccountEntry; any other letter, including RunOperation's initial blank, falls to the
// general text.
BilingualText UnfitReason(char reason) {
  switch (reason) {
    case 'C':
      return Bilingual("Валюта не поддерживается", "Валюта не підтримується");
    case 'D':
      return Bilingual("Срок действия платежного инструмента истек",
                       "Термiн дiї платiжного iнструменту закiнчився");
    case 'L':
      return Bilingual("Предельный остаток инструмента", "Граничний залишок інструменту");
    default:
      return Bilingual("Инструмент не соответствует операции", "Інструмент не відповідає операції");
  }
}

}  // namespace

using flowtexts::Same;

// ---- order analysis -----------------------------------------------------------------------------

void OnlineOperations::RunOrder(const std::string& document) {
  // Each order starts from a clean session and state, so nothing an earlier order left behind
  // (URL, flags, run result) can shape this one.
  terminal_.ShowState(kStateBusy);
  ServerSession& session = Session();
  ResetServerSession(session);
  state_.ServerUrl.clear();
  state_.ServerFlags = 0;
  // Timing of an earlier order must not outlive it: no window sent means the default advice.
  state_.OperationTimeout = -1;
  state_.RecoveryWindow = -1;
  // Clearing run_ also clears cardResult, which the card-stage failure text below reads.
  run_ = Run{};

  // OpenOrderLink moves the stage forward as it goes; on failure, the last stage reached picks the
  // notice and the text. For example, a failed exchange leaves kStageExchange and shows the
  // data-transfer error.
  int stage = kStageNone;
  if (OpenOrderLink(document, stage)) {
    RunOperation();
  } else if (stage != kStageNone && session.reportErrors) {
    switch (stage) {
      case kStageDocument:
        transport_.SendFailureNotice(session, kNoticeExchange, client_.StatusWord);
        terminal_.ShowError(OperationCancelled(),
                            Bilingual("Неверные входные данные", "Невірні вхідні дані"));
        break;
      case kStageExchange:
        transport_.SendFailureNotice(session, kNoticeExchange, client_.StatusWord);
        terminal_.ShowError(ExchangeError(),
                            Bilingual("Ошибка передачи данных", "Помилка передачи даних"));
        break;
      case kStageServerData:
        transport_.SendFailureNotice(session, kNoticeExchange, client_.StatusWord);
        terminal_.ShowError(ExchangeError(),
                            Bilingual("Неверные входные данные", "Невірні вхідні дані"));
        break;
      // Only kStageCard reaches this branch. The reason text comes from the card result recorded
      // for this run, and the notice is the card kind rather than the exchange kind.
      default: {
        transport_.SendFailureNotice(session, kNoticeCard, client_.StatusWord);
        const ShortText reason = OperationResultText(run_.cardResult);
        terminal_.ShowError(OperationCancelled(), Same(reason));
        break;
      }
    }
  }
  // Set on every path, whether the order ran or stopped early.
  state_.OperationDone = true;
}

// Reads the order document, checks the card, opens the link, then runs two exchanges: a plain one
// that agrees the key, and an enciphered one whose answer defines the operation. It returns true
// only when state_ holds a complete operation; on false, stage tells RunOrder how far it got.
bool OnlineOperations::OpenOrderLink(const std::string& document, int& stage) {
  ServerSession& session = Session();
  OrderDocument order;
  // The parser fills session.link and session.reply as well as order, so the link settings come
  // from the document.
  const OrderDocumentStatus status =
      ParseOrderDocument(document, session.link, session.reply, order);
  // A refusal leaves the stage at kStageNone. Clearing reportErrors keeps RunOrder, and any later
  // step that checks it, from sending a failure notice.
  if (status == OrderDocumentStatus::Refused) {
    session.serverResult = order.refusalCode;
    session.reportErrors = false;
    terminal_.ShowError(Bilingual("Отказ сервера", "Відмова сервера"),
                        Same(ServerResultText(order.refusalCode)));
    return false;
  }
  // The stage is set before the validity check, so any other non-valid status is reported as wrong
  // input data.
  stage = kStageDocument;
  if (status != OrderDocumentStatus::Valid) return false;
  session.url = order.url.text;
  state_.ServerUrl = session.url;

  terminal_.ShowProgress(Bilingual("Анализ карты...", "Аналіз картки..."));
  // One card stage covers both the payment-card check and the reading of authentication data.
  stage = kStageCard;
  std::uint16_t operationResult = 0;
  if (!client_.CheckPaymentCard(operationResult)) {
    CardFailed(operationResult);
    return false;
  }
  ShortText authData;
  if (!client_.CardAuthData(authData)) {
    CardFailed(0);
    return false;
  }

  // The plain first exchange: the server's half of the link key.
  stage = kStageExchange;
  terminal_.ShowProgress(Bilingual("Установление соединения...", "Встановлення з`єднання..."));
  ClearRequest(session.request);
  AddOperationCode(session.request, kOrderOperationCode);
  // If the Put or the exchange fails, the stage stays at kStageExchange, which gives the
  // data-transfer error.
  if (!Put(PacketTag::DF03, authData) || !Exchange(false)) return false;
  stage = kStageServerData;
  std::string serverData;
  // A reply that cannot be parsed, or that lacks DF03, is classed as server data.
  if (!ParseAnswer() || !Answer(PacketTag::DF03, serverData)) return false;
  stage = kStageCard;
  std::string key;
  // The card derives the link key from its own authentication data and the server's half; the link
  // is enciphered only once SetLinkKey accepts that key.
  if (!client_.CardSessionKey(authData, serverData, key) || !SetLinkKey(session.link, key)) {
    CardFailed(0);
    return false;
  }
  session.linkEncrypted = true;

  // The first enciphered exchange: who we are; the answer is the operation itself.
  stage = kStageExchange;
  ClearRequest(session.request);
  // The user information text is "VUZI ", then the program's file version, the card number and the
  // terminal's user info, separated by ", ".
  SetClientInfo(session.request, client_.CardGroupValue(), client_.NumberFormatValue(),
                "VUZI " + FileVersionText(ProgramPath()) + ", " + client_.CardNumberText() + ", " +
                    terminal_.Settings().UserInfo());
  if (!Exchange(false)) return false;
  // Set only after the first enciphered exchange succeeds.
  session.encipheredExchangeDone = true;

  stage = kStageServerData;
  if (!ParseAnswer()) return false;
  const TRxdPacket& reply = session.reply;
  TTlvVendor vendor;
  // Every branch below needs the vendor block; without it the reply is rejected as server data.
  const bool hasVendor = GetVendor(reply, vendor);
  std::string terms;
  TTlvInvoice invoice;
  // Tags are tried in this order: DF05 with an invoice means payment from card, DF41 means a
  // balance request, DF51 means loading. Each call to Answer overwrites terms, so terms holds the
  // block of the branch that matched.
  if (Answer(PacketTag::DF05, terms) && GetInvoice(reply, invoice) && hasVendor) {
    state_.OperationKind = kPaymentFromCard;
    state_.OrderNumber = invoice.orderNumber;
    // The invoice amount is narrowed to 32 bits for the state; RunOperation later shows it as a
    // signed 32-bit value.
    state_.OrderAmount = static_cast<std::uint32_t>(invoice.amount);
    state_.OrderDescription = CutShortText(invoice.text);
  } else if (Answer(PacketTag::DF41, terms) && hasVendor) {
    state_.OperationKind = kAccountBalanceRequest;
  } else if (Answer(PacketTag::DF51, terms) && hasVendor) {
    state_.OperationKind = kLoadingFromAccount;
  } else {
    return false;
  }
  // These terms are what RunOperation's preparation passes to the card.
  state_.ExchangeBuffer = terms;

  TlvTiming timing;
  // The timing block is optional; without it the -1 values set in RunOrder stay in place.
  if (GetTiming(reply, timing)) {
    state_.OperationTimeout = timing.timeoutSeconds;
    state_.RecoveryWindow = timing.recoveryWindowSeconds;
    state_.ServerFlags = timing.flags;
    // Bit 0 of the server flags arms the points object, and only when client_.Points is a TPoints.
    if (auto* points = dynamic_cast<TPoints*>(client_.Points)) points->Arm((timing.flags & 1) != 0);
  }

  const VendorTextParts parts = SplitVendorText(vendor.text);
  state_.OrderText1 = CutShortText(parts.part1);
  state_.OrderText2 = CutShortText(parts.part2);
  // For a payment, the first order line is rebuilt from the order number, the invoice description
  // and the vendor's first part, then cut to ShortText length.
  if (state_.OperationKind == kPaymentFromCard) {
    state_.OrderText1 = CutShortText(
        OrderHeaderText(Lang("Заказ N", "Замовлення N") + CardinalToText(state_.OrderNumber),
                        state_.OrderDescription, state_.OrderText1));
  }
  // Reset so that RunOrder reports nothing on success.
  stage = kStageNone;
  return true;
}

// ---- confirmation, instrument, preparation and PIN
// ------------------------------------------------

void OnlineOperations::RunOperation() {
  // Gets the user's confirmation and instrument, lets the card prepare the operation, checks the
  // PIN, then hands over to PerformOperation. Any stop before that is reported here, chosen by the
  // failure step that was reached.
  terminal_.ShowState(kStateBusy);
  run_.cardResult = 0;
  std::uint8_t failure = kFailNone;
  char reason = ' ';
  bool done = false;
  // The countdown is always started, but a time-out is claimed below only when the server sent a
  // positive operation timeout.
  terminal_.StartCountdown();
  const bool countdownStarted = state_.OperationTimeout > 0;

  // Every step sets failure before it can fail, so when prepare returns false the switch below
  // knows which step stopped it.
  const auto prepare = [&]() -> bool {
    // kind is a reference: switching to kPaymentFromAccount here changes state_.OperationKind,
    // which PerformOperation dispatches on.
    std::uint8_t& kind = state_.OperationKind;
    bool pinNeeded = true;
    if (kind == kPaymentFromCard) {
      const BilingualText payment = Bilingual("Платеж", "Платіж");
      terminal_.SetStatus(payment.ru, payment.uk, static_cast<std::int32_t>(state_.OrderAmount));
      // The confirmation wait ends with false on cancel, time-out, reader change or card removal;
      // all of these count as a refusal, and the time check below tells a time-out apart.
      failure = kFailRefused;
      if (!ConfirmPayment()) return false;
      failure = kFailCard;
      if (!client_.ChooseInstruments(state_.ExchangeBuffer, state_.InstrumentList)) {
        CardFailed(0);
        return false;
      }
      failure = kFailNoInstrument;
      if (state_.InstrumentList.empty()) return false;
      failure = kFailRefused;
      if (!ChooseOrderInstrument()) return false;
      // An instrument drawn from an account turns the card payment into an account payment for the
      // rest of the run.
      if (state_.CurrentInstrument.FromAccount != 0) kind = kPaymentFromAccount;

      failure = kFailCard;
      const bool purse = state_.CurrentInstrument.IsPurse != 0;
      const BilingualText title =
          kind == kPaymentFromCard
              ? (purse ? Bilingual("Платеж кошельком с карты", "Платіж гаманцем з картки")
                       : Bilingual("Платеж чеком с карты", "Платіж чеком з картки"))
              : (purse ? Bilingual("Платеж кошельком со счета", "Платіж гаманцем з рахунку")
                       : Bilingual("Платеж чеком со счета", "Платіж чеком з рахунку"));
      terminal_.SetStatus(title.ru, title.uk, static_cast<std::int32_t>(state_.OrderAmount));
      BeginResult begin;
      // The terms are copied before BeginOperation's data block replaces them in ExchangeBuffer.
      const ShortText terms = state_.ExchangeBuffer;
      if (!client_.BeginOperation(state_.OrderText1, state_.OrderText2, terms,
                                  state_.CurrentInstrument, begin)) {
        CardFailed(begin.OpResult);
        return false;
      }
      // The card decides whether a PIN is needed; if not, the PIN loop is skipped entirely.
      pinNeeded = begin.PinNeeded;
      state_.ExchangeBuffer = begin.DataBlock;
    } else if (!SelectAccountEntry(failure, reason)) {
      return false;
    }

    // The loop repeats until the PIN is accepted. attemptsLeft stays -1 on acceptance, 0 means the
    // PIN is blocked, and a positive count shows the card error and asks again. For example,
    // attemptsLeft 2 leads to another entry.
    while (pinNeeded) {
      failure = kFailRefused;
      if (!EnterPin()) return false;
      ShortText block = PinFieldBlock(terminal_.Pin());
      // The entry field is wiped as soon as the block is built, and the block itself is wiped
      // right after the check.
      terminal_.WipePinField();
      failure = kFailCard;
      int attemptsLeft = -1;
      // Both payment kinds check the PIN against the chosen instrument; balance and loading check
      // the account PIN.
      const bool verified = kind == kPaymentFromCard || kind == kPaymentFromAccount
                                ? client_.VerifyPin(block, state_.CurrentInstrument, attemptsLeft)
                                : client_.VerifyAccountPin(block, attemptsLeft);
      WipeText(block);
      if (!verified) {
        CardFailed(0);
        return false;
      }
      failure = kFailPinBlocked;
      if (attemptsLeft == 0) {
        CardFailed(0);
        return false;
      }
      if (attemptsLeft > 0) {
        const ShortText text = OperationResultText(client_.ResultCode);
        terminal_.ShowError(Bilingual("Ошибка карты", "Помилка картки"), Same(text));
        continue;
      }
      terminal_.ShowProgress(Bilingual("ПИН-код принят!", "ПІН-код прийнятий!"));
      pinNeeded = false;
    }
    return true;
  };

  // The countdown stops before PerformOperation, so the operation's own exchanges are not timed
  // against the user's time.
  if (prepare()) {
    terminal_.StopCountdown();
    PerformOperation();
    done = true;
  }

  // Runs on the failure path too; on success it simply repeats the earlier stop.
  terminal_.StopCountdown();
  terminal_.SetStatus("", "", -1);
  // Clears the account choice so the next order does not inherit it.
  state_.CurrentInstrument.FromAccount = 0;
  ServerSession& session = Session();
  // Nothing is reported after success, or when the server's refusal has already been shown.
  if (done || !session.reportErrors) return;
  switch (failure) {
    case kFailCard:
    case kFailPinBlocked:
      transport_.SendFailureNotice(session, kNoticeCard, client_.StatusWord);
      terminal_.ShowError(Bilingual("Операция прервана", "Операцiя перервана"),
                          Same(OperationResultText(run_.cardResult)));
      break;
    case kFailNoInstrument:
      transport_.SendFailureNotice(session, kNoticeRefusal, client_.StatusWord);
      terminal_.ShowError(OperationCancelled(),
                          Bilingual("Нет подходящего платежного инструмента",
                                    "Немає відповідного платіжного інструменту"));
      break;
    case kFailUnfit:
      transport_.SendFailureNotice(session, kNoticeRefusal, client_.StatusWord);
      terminal_.ShowError(OperationCancelled(), UnfitReason(reason));
      break;
    case kFailRefused: {
      transport_.SendFailureNotice(session, kNoticeRefusal, client_.StatusWord);
      const CountdownState& countdown = state_.Countdown;
      // A time-out is claimed only when elapsed has reached total. With OperationTimeout -1, every
      // refusal is shown as the user's own.
      const bool timeOver = countdownStarted && countdown.elapsed >= countdown.total;
      terminal_.ShowError(OperationCancelled(),
                          timeOver ? Bilingual("Время выполнения операции истекло",
                                               "Час виконання операції закінчився")
                                   : Bilingual("Отказ пользователя", "Відмова користувача"));
      break;
    }
    default:
      break;
  }
}

// Prepares a balance request or a loading. It checks an instrument already marked as chosen
// against the terms, or otherwise lists the fitting ones and lets the user pick. Then the card
// begins the operation. It reports which step failed through failure and, when the instrument does
// not fit, the reason letter.
bool OnlineOperations::SelectAccountEntry(std::uint8_t& failure, char& reason) {
  const bool balance = state_.OperationKind == kAccountBalanceRequest;
  // The terms are copied because ExchangeBuffer is replaced by the card's block further down.
  const ShortText terms = state_.ExchangeBuffer;
  TInstrument& current = state_.CurrentInstrument;
  const BilingualText title =
      balance ? Bilingual("Запрос остатка счета", "Запит залишку рахунку")
              : Bilingual("Загрузка карты со счета", "Завантаження картки з рахунку");
  terminal_.SetStatus(title.ru, title.uk, -1);
  // With an instrument already chosen, no list is offered. A mismatch is kFailUnfit, and the
  // static check fills reason.
  if (current.Chosen != 0) {
    failure = kFailUnfit;
    const bool fits = balance ? TClient::CheckAccountInstrument(terms, current, reason)
                              : TClient::CheckLoadInstrument(terms, current, reason);
    if (!fits) return false;
  } else {
    failure = kFailCard;
    const bool listed = balance ? client_.AccountInstruments(terms, state_.InstrumentList)
                                : client_.LoadInstruments(terms, state_.InstrumentList);
    if (!listed) {
      CardFailed(0);
      return false;
    }
    failure = kFailNoInstrument;
    if (state_.InstrumentList.empty()) return false;
    failure = kFailRefused;
    if (!ChooseOrderInstrument()) return false;
  }

  // At this point current holds either the preset instrument or the one the user picked.
  const bool purse = current.IsPurse != 0;
  failure = kFailCard;
  if (balance) {
    const BilingualText status =
        purse ? Bilingual("Запрос остатка счета кошелька", "Запит залишку рахунку гаманця")
              : Bilingual("Запрос остатка счета чека", "Запит залишку рахунку чеку");
    terminal_.SetStatus(status.ru, status.uk, -1);
    std::uint16_t operationResult = 0;
    ShortText dataBlock;
    if (!client_.BeginBalanceRequest(state_.OrderText1, state_.OrderText2, terms, current,
                                     operationResult, dataBlock)) {
      CardFailed(operationResult);
      return false;
    }
    state_.ExchangeBuffer = dataBlock;
    return true;
  }

  const BilingualText status =
      purse ? Bilingual("Загрузка кошелька карты", "Завантаження гаманця картки")
            : Bilingual("Загрузка чека карты", "Завантаження чеку картки");
  terminal_.SetStatus(status.ru, status.uk, -1);
  LoadBegin load;
  if (!client_.BeginLoad(state_.OrderText1, state_.OrderText2, terms, current, load)) {
    CardFailed(load.OpResult);
    return false;
  }
  state_.ExchangeBuffer = load.LoadBlock;
  // The largest load the card allows; EnterLoadAmount checks the typed amount against it.
  state_.LoadLimit = load.LargestLoad;
  failure = kFailRefused;
  if (!EnterLoadAmount()) return false;
  // The status line now shows the accepted load amount.
  terminal_.SetStatus(status.ru, status.uk, static_cast<std::int32_t>(state_.LoadAmount));
  return true;
}

// ---- waiting for the user -----------------------------------------------------------------------

bool OnlineOperations::WaitForSelect(std::uint8_t screenState,
                                     const std::function<bool()>& onSelect) {
  // Shows the screen state and waits for events. Select returns true, unless onSelect rejects the
  // input, in which case waiting goes on. Cancel returns false only if the user confirms the
  // refusal. Time-out, reader change, card removal or the terminal ending also return false.
  terminal_.ShowState(screenState);
  for (;;) {
    terminal_.WaitEvent(0);
    if (terminal_.Ending()) return false;
    const std::uint8_t event = state_.EventCode;
    if (event == kEventSelect) {
      if (!onSelect || onSelect()) return true;
    } else if (event == kEventCancel) {
      if (AskRefusal()) return false;
    } else if (event == kEventTimeOver || event == kEventReaderChanged ||
               event == kEventCardRemoved || state_.ReaderChanged || state_.CardRemoved) {
      return false;
    }
  }
}

bool OnlineOperations::ConfirmPayment() {
  return WaitForSelect(kStateConfirmPayment, nullptr);
}

bool OnlineOperations::ChooseOrderInstrument() {
  // If the selected row does not map to an instrument, the callback returns false and the wait
  // goes on.
  return WaitForSelect(kStateOrderInstrument, [this] {
    TInstrument chosen;
    if (!InstrumentByRow(state_.InstrumentList, terminal_.SelectedItem(), chosen)) return false;
    state_.CurrentInstrument = chosen;
    terminal_.RedrawInstrumentPanel();
    return true;
  });
}

bool OnlineOperations::EnterPin() {
  return WaitForSelect(kStatePinEntry, nullptr);
}

bool OnlineOperations::EnterLoadAmount() {
  return WaitForSelect(kStateLoadAmount, [this] {
    // A typed value of zero or below is stored as 0 before it is compared with the limit. For
    // example, with a limit of 5000, an entry of 7000 shows the error and the user types again.
    const std::int32_t amount = AmountFieldValue(terminal_.Amount());
    state_.LoadAmount = amount > 0 ? static_cast<std::uint32_t>(amount) : 0;
    if (state_.LoadAmount <= state_.LoadLimit) return true;
    terminal_.ShowError(Bilingual("Слишком большая сумма!", "Занадто велика сума!"),
                        Bilingual("Неверные данные", "Невірні дані"));
    // Drawing the entry again empties the field.
    terminal_.ShowState(kStateLoadAmount);
    return false;
  });
}

// Only a Yes answer counts as a refusal; any other answer returns to the wait.
bool OnlineOperations::AskRefusal() {
  return terminal_.AskBox(Lang("Отказ пользователя", "Відмова користувача"),
                          Lang("Вы действительно хотите отказаться от выполнения операции?",
                               "Ви дійсно бажаєте відмовитися від виконання операції?"),
                          kIconQuestion, kButtonsYesNo) == kAnswerYes;
}

}  // namespace rudiv
