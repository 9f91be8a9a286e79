// The operation proper and the payment of an order from the card's purse or check.
#include "card/ResultCodes.h"
#include "common/Bytes.h"
#include "common/CardDates.h"
#include "common/Texts.h"
#include "operations/OnlineOperations.h"

namespace rudiv {

// Run fields are reset so that FinalHandling sees only this operation's receipt, note, phase and
// error class. Card is the default error class until a step changes it.
void OnlineOperations::PerformOperation() {
  terminal_.ShowState(kStateBusy);
  run_.receiptText.clear();
  run_.receiptFile.clear();
  run_.note.clear();
  run_.phase = OperationPhase::Untouched;
  run_.errorClass = ErrorClass::Card;

  ShortText lastPurchase;
  std::uint16_t operationResult = 0;
  // The card's last purchase state is needed by every kind of operation; if it cannot be read, no
  // operation is attempted, but FinalHandling still runs.
  if (!client_.LastPurchaseState(lastPurchase, operationResult)) {
    CardFailed(operationResult);
  } else {
    switch (state_.OperationKind) {
      case kPaymentFromCard:
        PerformCardPayment(lastPurchase);
        break;
      case kPaymentFromAccount:
        PerformAccountPayment(lastPurchase);
        break;
      case kAccountBalanceRequest:
        PerformBalanceRequest(lastPurchase);
        break;
      // The default covers loading from an account and any other kind.
      default:
        PerformLoading();
        break;
    }
  }
  // Runs on every path, success or failure.
  FinalHandling();
}

// Pays the order from the card's purse or check through four server exchanges. The card's debit
// comes only after a recovery record is written. The run's phase and error class are kept current
// at each step so that FinalHandling can judge what an early return left behind.
void OnlineOperations::PerformCardPayment(const ShortText& lastPurchase) {
  ServerSession& session = Session();
  terminal_.ShowProgress(Bilingual("Подтверждение заказа...", "Підтвердження замовлення..."));
  if (!ConfirmOrder(lastPurchase)) return;
  std::string lockKey;
  // DF0F in the answer is the bank's demand to lock the card; the payment ends here whether the
  // lock succeeds or not.
  if (Answer(PacketTag::DF0F, lockKey)) {
    state_.ExchangeBuffer = lockKey;
    bool finalStatus = false;
    if (LockAtBankDemand(lockKey, finalStatus)) {
      ShowCardBlocked();
      run_.phase = OperationPhase::Blocked;
    }
    return;
  }
  std::string invoice;
  std::string orderTerms;
  if (!Answer(PacketTag::DF09, invoice) || !Answer(PacketTag::DF58, orderTerms)) return;
  // The server must confirm exactly the order the user accepted, in hryvnia: the amount and
  // currency where the card takes them (bytes 3 to 6 and 7 to 9, counted from 1). The card is
  // asked to debit this amount, so a different one is refused in so many words.
  const auto amount = static_cast<std::int32_t>(ReadBigEndian32(invoice.data() + 2));
  // A currency mismatch leaves the error class at Card, while an amount mismatch below is classed
  // as Amounts.
  if (invoice.compare(6, kHryvniaCurrency.size(), kHryvniaCurrency) != 0) return;
  // For example, an invoice amount of 15000 passes only if the user confirmed an order of 15000; a
  // negative value never matches.
  if (amount < 0 || static_cast<std::uint32_t>(amount) != state_.OrderAmount) {
    run_.errorClass = ErrorClass::Amounts;
    return;
  }
  state_.ExchangeBuffer = invoice;
  client_.StoreOrderTerms(orderTerms);

  terminal_.ShowProgress(Bilingual("Инициализация платежа...", "Ініціалізація платежу..."));
  run_.errorClass = ErrorClass::Card;
  ShortText purchase;
  std::uint16_t operationResult = 0;
  if (!client_.InitPurchase(invoice, purchase, operationResult)) {
    CardFailed(operationResult);
    return;
  }
  state_.ExchangeBuffer = purchase;
  ClearRequest(session.request);
  if (!Put(PacketTag::DF0A, purchase)) return;
  // The error class is set before each step so a failure is charged to where it happened: Transfer
  // for the exchange, ServerData for the answer.
  run_.errorClass = ErrorClass::Transfer;
  if (!Exchange(false)) return;
  run_.errorClass = ErrorClass::ServerData;
  std::string approval;
  if (!ParseAnswer() || !Answer(PacketTag::DF0B, approval)) return;
  state_.ExchangeBuffer = approval;

  // From the debit on, the purse changes: the record must be on disk first.
  run_.errorClass = ErrorClass::File;
  // KeepServerAnswer fills run_.snapshot, and WriteRecord then writes it; a failure in writing
  // remains classed as File.
  if (!client_.KeepServerAnswer(approval, run_.snapshot)) {
    run_.errorClass = ErrorClass::Card;
    CardFailed(0);
    return;
  }
  if (!WriteRecord(kPaymentFromCard)) return;

  // From this phase on, an interruption leaves work for recovery.
  run_.phase = OperationPhase::Changing;
  terminal_.ShowProgress(Bilingual("Дебетование карты...", "Дебетування картки..."));
  run_.errorClass = ErrorClass::Card;
  ShortText debit;
  if (!client_.DebitPurse(approval, debit)) {
    CardFailed(0);
    return;
  }
  ClearRequest(session.request);
  if (!Put(PacketTag::DF0C, debit)) return;
  run_.errorClass = ErrorClass::Transfer;
  if (!Exchange(false)) return;
  run_.errorClass = ErrorClass::ServerData;
  std::string completion;
  if (!ParseAnswer() || !Answer(PacketTag::DF0D, completion)) return;
  state_.ExchangeBuffer = completion;
  run_.errorClass = ErrorClass::Card;
  std::uint16_t completed = 0;
  if (!client_.CompletePurchase(completion, completed)) {
    CardFailed(0);
    return;
  }
  ClearRequest(session.request);
  // The completion code from the card is sent to the server as a single byte.
  if (!Put(PacketTag::DF0E, std::string(1, static_cast<char>(completed)))) return;
  run_.errorClass = ErrorClass::Transfer;
  // The receipt is written and flushed while the server hears of the payment, and put in place
  // only once it has.
  StagedReceipt staged;
  if (!ExchangeMeanwhile(false,
                         [&] { StageReceipt(kPaymentFromCard, kReceiptCardPaid, staged); })) {
    return;
  }

  // The receipt is completed from the staged copy before the record is deleted; after this the
  // card side is done and only the server's final status remains.
  MakeReceipt(kPaymentFromCard, false, kReceiptCardPaid, true, &staged);
  DeleteRecord();
  run_.phase = OperationPhase::CardDone;
  run_.errorClass = ErrorClass::ServerData;
  std::uint32_t finalStatus = 0;
  if (!ParseAnswer() || !GetFinalStatus(session.reply, finalStatus)) return;
  TakeNote();
  run_.phase = OperationPhase::Finished;
  ShowAmountResult(Bilingual("Оплачено с карты ", "Сплачено з картки "), false);
}

// Locks the card at the bank's demand and tells the server the card's response. It returns false
// only if the card refuses the lock. After a lock it returns true even if the notice exchange
// fails, and finalStatus says whether the server's final status was read.
bool OnlineOperations::LockAtBankDemand(const ShortText& key, bool& finalStatus) {
  finalStatus = false;
  run_.errorClass = ErrorClass::Card;
  std::string response;
  if (!client_.LockCard(key, response)) {
    CardFailed(0);
    return false;
  }
  ServerSession& session = Session();
  run_.errorClass = ErrorClass::Transfer;
  ClearRequest(session.request);
  if (!SetLockResponse(session.request, response) || !Exchange(false)) return true;
  run_.errorClass = ErrorClass::ServerData;
  std::uint32_t status = 0;
  finalStatus = ParseAnswer() && GetFinalStatus(session.reply, status);
  return true;
}

void OnlineOperations::ShowCardBlocked() {
  terminal_.ShowError(
      Bilingual("Карта блокирована!", "Картка блокована!"),
      Bilingual("Карта блокирована по требованию банка", "Картка блокована на вимогу банку"));
}

// The same amount text is appended to both language prefixes.
void OnlineOperations::ShowAmountResult(const BilingualText& prefix, bool done) {
  const ShortText amount = AmountOfReceipt();
  terminal_.ShowResult(prefix.ru + amount, prefix.uk + amount, done);
}

}  // namespace rudiv
