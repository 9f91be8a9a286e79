// The operations on the account behind an instrument: an order paid from the account, the
// balance request and the loading of the card from the account.
#include "card/ResultCodes.h"
#include "common/Bytes.h"
#include "common/Texts.h"
#include "operations/FlowTexts.h"
#include "operations/OnlineOperations.h"
#include "server/ResultTexts.h"

namespace rudiv {

using flowtexts::Same;

// ---- the menu entries ---------------------------------------------------------------------------

void OnlineOperations::RequestBalance() {
  // Balance and loading share one path; the flag picks the document kind and adds the limit check.
  RequestDocument(false);
}

void OnlineOperations::RequestLoading() {
  RequestDocument(true);
}

// Refuses a non-hryvnia instrument, and for loading an instrument already at its limit. It then
// fetches a document from the servers of the card's group and runs it through RunOrder like an
// order. A failed fetch shows a connection error and runs nothing. Afterwards the instrument is
// read again while the card is still in.
void OnlineOperations::RequestDocument(bool loading) {
  const TInstrument& current = state_.CurrentInstrument;
  const BilingualText impossible = Bilingual("Операция невозможна", "Операція неможлива");
  if (!current.IsHryvnia()) {
    terminal_.ShowError(impossible,
                        Bilingual("Валюта не поддерживается", "Валюта не підтримується"));
    return;
  }
  // The two balances are compared byte for byte over the size of Balance. Equal means the
  // instrument already holds its highest allowed balance, so a loading could add nothing.
  if (loading && SameBytes(sizeof current.Balance, current.Balance, current.LimitBalance)) {
    terminal_.ShowError(
        impossible, Bilingual("Предельный остаток инструмента", "Граничний залишок інструменту"));
    return;
  }

  TInit& settings = terminal_.Settings();
  std::vector<DocumentServer> servers;
  // The servers are listed in the order the settings give for the card's group; each index is
  // turned into address, caption and number.
  for (std::uint8_t index :
       settings.ServerOrder(static_cast<std::int32_t>(client_.CardGroupValue()))) {
    const ServerEntryText entry = settings.ServerEntry(index);
    servers.push_back(DocumentServer{entry.address, entry.caption, entry.number});
  }
  terminal_.ShowState(kStateFetchDocument);
  std::string document;
  const bool fetched = transport_.FetchDocument(
      servers, loading ? DocumentKind::Loading : DocumentKind::Account, document);
  // The observer is called after every fetch, whether or not it succeeded.
  if (observer_) observer_();
  if (!fetched) {
    terminal_.ShowError(
        Bilingual("Ошибка связи", "Помилка зв'язку"),
        Bilingual("Связь с сервером не установлена", "Зв'язок з сервером не встановлений"));
    return;
  }
  // ReadyForOrder stays false while the fetched document runs and is set back to true afterwards,
  // whatever RunOrder did.
  state_.ReadyForOrder = false;
  RunOrder(document);
  state_.ReadyForOrder = true;
  // A removed card is not read; a failed read shows the card's own result text.
  if (!state_.CardRemoved && !client_.RefreshInstrument(state_.CurrentInstrument)) {
    terminal_.ShowCardError(client_.CardResultText(), false);
  }
}

// ---- payment from the account and loading ----------------------------------------------------

void OnlineOperations::PerformAccountPayment(const ShortText& lastPurchase) {
  // Each step stops the operation on failure and leaves run_.errorClass naming where it failed,
  // which FinalHandling then reports. The order is fixed: ConfirmOrder parses the answer that
  // InitAccount reads, and InitAccount yields the card data that ChangeAtBank sends.
  terminal_.ShowProgress(Bilingual("Подтверждение заказа...", "Підтвердження замовлення..."));
  ShortText cardData;
  if (!ConfirmOrder(lastPurchase) || !InitAccount(kPaymentFromAccount, cardData)) return;
  ChangeAtBank(kPaymentFromAccount, cardData);
}

// Unlike a payment there is no order confirmation. The load request carries the exchange buffer
// and LoadAmount. The answer's DF53 approval and DF58 terms go to the card, and InitLoad's card
// data is sent on through ChangeAtBank.
void OnlineOperations::PerformLoading() {
  ServerSession& session = Session();
  terminal_.ShowProgress(Bilingual("Запрос в Банк...", "Запит до Банку..."));
  ClearRequest(session.request);
  if (!SetLoadRequest(session.request, state_.ExchangeBuffer, state_.LoadAmount)) {
    // Nothing was exchanged, so this counts as a card exchange error and the phase is left
    // unchanged.
    run_.cardResult = kCardExchangeError;
    return;
  }
  // errorClass is set before each step, so a failure inside that step is reported as a transfer,
  // server-data or card error.
  run_.errorClass = ErrorClass::Transfer;
  if (!Exchange(true)) return;
  run_.errorClass = ErrorClass::ServerData;
  std::string approval;
  std::string orderTerms;
  if (!ParseAnswer() || !Answer(PacketTag::DF53, approval) ||
      !Answer(PacketTag::DF58, orderTerms)) {
    return;
  }
  state_.ExchangeBuffer = approval;
  client_.StoreOrderTerms(orderTerms);
  run_.errorClass = ErrorClass::Card;
  ShortText cardData;
  std::uint16_t operationResult = 0;
  if (!client_.InitLoad(approval, state_.LoadAmount, cardData, operationResult)) {
    CardFailed(operationResult);
    return;
  }
  ChangeAtBank(kLoadingFromAccount, cardData);
}

bool OnlineOperations::ConfirmOrder(const ShortText& lastPurchase) {
  ServerSession& session = Session();
  ClearRequest(session.request);
  // DF07 carries the exchange buffer and DF08 the last purchase; a failed Put ends the
  // confirmation before anything is sent.
  if (!Put(PacketTag::DF07, state_.ExchangeBuffer) || !Put(PacketTag::DF08, lastPurchase)) {
    return false;
  }
  run_.errorClass = ErrorClass::Transfer;
  if (!Exchange(false)) return false;
  run_.errorClass = ErrorClass::ServerData;
  // The parsed answer stays in the session for InitAccount, which reads DF42 and DF58 from it.
  return ParseAnswer();
}

bool OnlineOperations::InitAccount(std::uint8_t kind, ShortText& cardData) {
  std::string approval;
  std::string orderTerms;
  if (!Answer(PacketTag::DF42, approval) || !Answer(PacketTag::DF58, orderTerms)) return false;
  state_.ExchangeBuffer = approval;
  client_.StoreOrderTerms(orderTerms);
  // Any kind other than a payment is treated as a balance request.
  const bool payment = kind == kPaymentFromAccount;
  if (payment) {
    terminal_.ShowProgress(Bilingual("Инициализация платежа...", "Ініціалізація платежу..."));
  }
  run_.errorClass = ErrorClass::Card;
  std::uint16_t operationResult = 0;
  const bool ok = payment ? client_.InitAccountPayment(approval, cardData, operationResult)
                          : client_.InitBalanceRequest(approval, cardData, operationResult);
  if (!ok) {
    CardFailed(operationResult);
    return false;
  }
  // The card's data becomes the exchange buffer; each step keeps there the last data passed
  // between card and server.
  state_.ExchangeBuffer = cardData;
  return true;
}

// The snapshot and recovery record are written before the request that may change the account. The
// phase becomes Changing only once the record exists, so if WriteRecord fails nothing has been
// sent. While the phase is Changing, AdviseAfterFailure can recover with this snapshot. The card's
// log of the bank's answer is then put into a fresh request, which Settle sends.
void OnlineOperations::ChangeAtBank(std::uint8_t kind, const ShortText& cardData) {
  ServerSession& session = Session();
  const bool payment = kind == kPaymentFromAccount;
  state_.ExchangeBuffer = cardData;

  // The bank may change the account from the next request on.
  run_.errorClass = ErrorClass::File;
  client_.SnapshotOperation(run_.snapshot);
  if (!WriteRecord(kind)) return;
  run_.phase = OperationPhase::Changing;

  terminal_.ShowProgress(payment
                             ? Bilingual("Запрос в Банк...", "Запит до Банку...")
                             : Bilingual("Выполнение загрузки...", "Виконання завантаження..."));
  ClearRequest(session.request);
  if (!Put(payment ? PacketTag::DF43 : PacketTag::DF54, cardData)) return;
  run_.errorClass = ErrorClass::Transfer;
  bool nothingDone = false;
  // ExchangeEx also reports whether the bank did nothing; then the phase returns to Untouched and
  // the record is removed, so no recovery is tried.
  if (!ExchangeEx(true, nothingDone)) {
    // The bank says it did nothing: there is nothing to recover.
    if (nothingDone) {
      run_.phase = OperationPhase::Untouched;
      DeleteRecord();
    }
    return;
  }
  run_.errorClass = ErrorClass::ServerData;
  std::string bankAnswer;
  if (!ParseAnswer() || !Answer(payment ? PacketTag::DF40 : PacketTag::DF55, bankAnswer)) return;
  state_.ExchangeBuffer = bankAnswer;
  run_.errorClass = ErrorClass::Card;
  ShortText log;
  BankOutcome bank;
  const bool logged = payment ? client_.DebitAccount(bankAnswer, log, bank)
                              : client_.CreditPurse(bankAnswer, log, bank);
  if (!logged) {
    // No operation result exists at this point, so 0 is passed.
    CardFailed(0);
    return;
  }
  state_.ExchangeBuffer = log;
  ClearRequest(session.request);
  // The log is only put into the request here; Settle, called through AccountOutcome, does the
  // sending.
  if (!Put(payment ? PacketTag::DF08 : PacketTag::DF56, log)) return;
  AccountOutcome(kind, bank);
}

// Turns Settle's result into the phase FinalHandling acts on. None leaves the phase at Changing,
// so a recovery is tried. For an approval, Final gives Finished and shows the amount, while
// Settled gives CardDone. A decline becomes Blocked only when final. A refusal becomes Blocked
// when final and Refused otherwise. Blocked, like Finished, is not reported as a failure.
void OnlineOperations::AccountOutcome(std::uint8_t kind, const BankOutcome& bank) {
  std::uint8_t resultCode = 0;
  const Settlement settled = Settle(kind, bank, false, resultCode);
  if (settled == Settlement::None) return;
  const bool final = settled == Settlement::Final;
  if (bank.Approved) {
    run_.phase = final ? OperationPhase::Finished : OperationPhase::CardDone;
    if (!final) return;
    if (kind == kPaymentFromAccount) {
      ShowAmountResult(Bilingual("Оплачено со счета ", "Сплачено з рахунку "), false);
    } else {
      ShowAmountResult(Bilingual("Загружено со счета ", "Завантажено з рахунку "),
                       terminal_.Settings().ReceiptNotShowLoading());
    }
  } else if (bank.Declined) {
    if (final) run_.phase = OperationPhase::Blocked;
  } else {
    run_.phase = final ? OperationPhase::Blocked : OperationPhase::Refused;
  }
}

// Sends the request the caller built, which already holds the card's log, then settles by the
// bank's outcome. Approval and refusal make the receipt, delete the record, take the note and send
// a status: Final means the status was sent, Settled that it was not. A decline locks at the
// bank's demand, makes the receipt and deletes the record without a status, and is Final only when
// the block was confirmed. Every None returns before the record is deleted, so it stays for
// recovery.
OnlineOperations::Settlement OnlineOperations::Settle(std::uint8_t kind, const BankOutcome& bank,
                                                      bool recovery, std::uint8_t& resultCode) {
  ServerSession& session = Session();
  const bool payment = kind == kPaymentFromAccount;
  // The card's log of the bank's answer goes to the server (the request holds it already).
  run_.errorClass = ErrorClass::Transfer;
  if (!Exchange(false)) return Settlement::None;
  // Set as soon as the enciphered exchange went through, before its answer is checked.
  session.encipheredExchangeDone = true;
  run_.errorClass = ErrorClass::ServerData;
  std::uint32_t logged = 0;
  if (!ParseAnswer() || !GetStatus(session.reply, logged)) return Settlement::None;

  std::uint32_t status = 0;
  if (bank.Approved) {
    // There are four receipt codes: payment or loading, each normal or recovered; a loading
    // approved during recovery, for example, gives kReceiptLoadRecovered.
    resultCode = recovery ? (payment ? kReceiptAccountRecovered : kReceiptLoadRecovered)
                          : (payment ? kReceiptAccountPaid : kReceiptLoaded);
    // A payment the bank approved but did not confirm reports kStatusUnconfirmed; a confirmed
    // payment or any loading reports 0.
    status = payment && !bank.Confirmed ? kStatusUnconfirmed : 0;
  } else if (bank.Declined) {
    bool blockedConfirmed = false;
    if (!LockAtBankDemand(client_.OperationLockKey(), blockedConfirmed)) return Settlement::None;
    ShowCardBlocked();
    resultCode = payment ? kReceiptAccountDeclined : kReceiptLoadDeclined;
    MakeReceipt(kind, recovery, resultCode);
    DeleteRecord();
    return blockedConfirmed ? Settlement::Final : Settlement::Settled;
  } else {
    run_.cardResult = bank.OpResult;
    terminal_.ShowError(payment ? Bilingual("В платеже отказано", "У платежі відмовлено")
                                : Bilingual("В загрузке отказано", "У завантаженні відмовлено"),
                        Same(OperationResultText(run_.cardResult)));
    resultCode = payment ? kReceiptAccountRefused : kReceiptLoadRefused;
    // For a refusal the card's operation result is sent as the status.
    status = run_.cardResult;
  }
  MakeReceipt(kind, recovery, resultCode);
  DeleteRecord();
  TakeNote();
  return SendStatus(status) ? Settlement::Final : Settlement::Settled;
}

// ---- balance request
// ------------------------------------------------------------------------------

void OnlineOperations::PerformBalanceRequest(const ShortText& lastPurchase) {
  // Uses the same confirmation and card setup as a payment, but the card only checks the bank's
  // DF44 answer, so no snapshot or recovery record is made.
  ServerSession& session = Session();
  ShortText cardData;
  if (!ConfirmOrder(lastPurchase) || !InitAccount(kAccountBalanceRequest, cardData)) return;

  terminal_.ShowProgress(Bilingual("Запрос в Банк...", "Запит до Банку..."));
  ClearRequest(session.request);
  if (!Put(PacketTag::DF43, cardData)) return;
  run_.errorClass = ErrorClass::Transfer;
  if (!Exchange(true)) return;
  run_.errorClass = ErrorClass::ServerData;
  std::string bankAnswer;
  if (!ParseAnswer() || !Answer(PacketTag::DF44, bankAnswer)) return;
  state_.ExchangeBuffer = bankAnswer;
  run_.errorClass = ErrorClass::Card;
  BankOutcome bank;
  if (!client_.VerifyAmount(bankAnswer, bank)) {
    CardFailed(bank.OpResult);
    return;
  }

  const TInit& settings = terminal_.Settings();
  if (bank.Approved) {
    MakeReceipt(kAccountBalanceRequest, false, kReceiptBalanceGiven,
                !settings.ReceiptNotSaveAccount());
    // The phase stays CardDone until the status is sent. If SendStatus fails, FinalHandling
    // reports the failure but gives no advice, since it gives none for balance requests.
    run_.phase = OperationPhase::CardDone;
    TakeNote();
    if (!SendStatus(0)) return;
    run_.phase = OperationPhase::Finished;
    ShowAmountResult(Bilingual("Остаток счета ", "Залишок рахунку "),
                     settings.ReceiptNotShowAccount());
    return;
  }

  if (bank.Declined) {
    bool blockedConfirmed = false;
    if (!LockAtBankDemand(client_.OperationLockKey(), blockedConfirmed)) return;
    ShowCardBlocked();
    MakeReceipt(kAccountBalanceRequest, false, kReceiptBalanceDeclined);
    // Without a confirmed block the phase is left as it was, so FinalHandling reports a failure.
    if (blockedConfirmed) run_.phase = OperationPhase::Blocked;
    return;
  }

  run_.cardResult = bank.OpResult;
  terminal_.ShowError(Bilingual("В доступе к счету отказано", "У доступі до рахунку відмовлено"),
                      Same(OperationResultText(run_.cardResult)));
  MakeReceipt(kAccountBalanceRequest, false, kReceiptBalanceRefused);
  // Once the refusal status reaches the server the request ends as Blocked, which FinalHandling
  // does not report as a failure.
  if (SendStatus(run_.cardResult)) run_.phase = OperationPhase::Blocked;
}

}  // namespace rudiv
