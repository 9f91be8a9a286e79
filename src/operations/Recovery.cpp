// Recovery of an operation that was cut short after the card or the account began to change: at
// once from the final handling while the card is still in (automatic), or when the card is read
// again and the user agrees (manual). The card's own records tell the server what happened.
#include "card/ResultCodes.h"
#include "common/Texts.h"
#include "operations/FlowTexts.h"
#include "operations/OnlineOperations.h"
#include "operations/RecoveryRecord.h"
#include "server/PacketsOrder.h"
#include "server/ResultTexts.h"

namespace rudiv {

using flowtexts::Same;

// Looks for a recovery record, offers to finish the operation it describes, and runs a manual
// recovery if the user agrees. A record that cannot be read, or whose kind is unknown, is reported
// and never treated as absent.
RecoveryOutcome OnlineOperations::OfferRecovery() {
  RecoveryRecordData data;
  std::uint8_t kind = kPaymentFromCard;
  RecordRead read = ReadRecoveryRecord(RecoveryRecordFile(), data);
  // A misnamed record is adopted and then read again under the expected name.
  if (read == RecordRead::Missing && AdoptMisnamedRecord()) {
    read = ReadRecoveryRecord(RecoveryRecordFile(), data);
  }
  if (read == RecordRead::Missing) return RecoveryOutcome::NoRecord;
  if (read == RecordRead::Unreadable || !RecoveryKindOf(data.kindName, kind)) {
    // Taking it for no record would hide an operation that may have moved money.
    terminal_.ShowError(flowtexts::Both(flowtexts::kUnreadableRecordCaption),
                        flowtexts::Both(flowtexts::kUnreadableRecordText));
    return RecoveryOutcome::Unreadable;
  }
  ServerSession& session = Session();
  // The session is pointed at the interrupted operation's server and link identifier, and at its
  // recovery window, before anything is exchanged.
  session.url = data.serverUrl;
  state_.ServerUrl = data.serverUrl;
  FixLinkId(session.link, data.linkId);
  recoveryWindowEnd_ = RecoveryWindowEndOf(data);

  using namespace flowtexts;
  const TOperationCheck& saved = data.record.Check;
  // The card number shown in the question is rebuilt from the saved check, not from the card now
  // in the reader.
  const ShortText number = CardNumberText(
      FieldBytes(saved.NumberFormat), FieldBytes(saved.CardSerial), FieldBytes(saved.CardGroup));
  const int answer =
      terminal_.AskBox(Pick(kOfferCaption), Pick(kOfferHead) + number + Pick(kOfferTail),
                       kIconQuestion, kButtonsYesNo);
  if (answer != kAnswerYes) return RecoveryOutcome::Declined;
  const bool recovered = Recover(false, kind, data.record);
  // The recovery's link is done with; its key has no business outliving it.
  WipeLinkKey(session.link);
  if (!recovered) return RecoveryOutcome::Failed;
  // The recovery may have changed the balances the session is about to show; without them the
  // session cannot go on.
  if (!client_.ReadInstruments(state_.InstrumentList)) {
    terminal_.ShowCardError(client_.CardResultText(), false);
    return RecoveryOutcome::Failed;
  }
  return RecoveryOutcome::Recovered;
}

bool OnlineOperations::Recover(bool automatic, std::uint8_t kind,
                               const OperationRecord& interruptedRecord, RecoveryEnd* end) {
  // An automatic recovery runs inside the final handling of the operation it recovers; that
  // operation's receipt and state must survive it. The record may be part of that state.
  const OperationRecord record = interruptedRecord;
  // The current run is saved and restored around the recovery, so a recovery started from the
  // final handling does not change that operation's receipt, note or phase.
  const Run interrupted = run_;
  run_ = Run{};
  run_.snapshot = record;

  terminal_.ShowState(kStateBusy);
  ServerSession& session = Session();
  // A fresh link under the identifier of the interrupted operation, and no other.
  const ShortText linkId = session.link.linkId;
  ResetLink(session.link);
  WipeLinkKey(session.link);
  FixLinkId(session.link, linkId);
  session.linkEncrypted = false;
  session.encipheredExchangeDone = false;
  // Clearing the refusal fields ensures that MayForgetRecord acts only on refusals received during
  // this recovery.
  session.reportErrors = true;
  session.serverResult = 0;
  session.refusalSealed = false;
  // Receipts of this run describe the interrupted operation, whatever step fails.
  client_.Operation = record;

  RecoveryRun recovery;
  RecoverSteps(kind, record, recovery);
  const bool finished = EndRecovery(automatic, kind, recovery);
  // end is optional; callers that pass null get only the finished flag.
  if (end != nullptr) *end = recovery.end;
  run_ = interrupted;
  return finished;
}

// Re-keys a link with the server, just as an order does, and then continues the interrupted
// operation by kind. recovery records how far it got and which receipt code applies; an early
// return leaves recovery.end as it was.
void OnlineOperations::RecoverSteps(std::uint8_t kind, const OperationRecord& record,
                                    RecoveryRun& recovery) {
  ServerSession& session = Session();
  terminal_.ShowProgress(Bilingual("Анализ карты...", "Аналіз картки..."));
  ShortText authData;
  if (!client_.CardAuthData(authData)) {
    // The card may have been reset under us: connect and identify it again.
    std::string atr;
    if (!reader_.Connect(atr) || !client_.IdentifyCard(atr) || !client_.CardAuthData(authData)) {
      CardFailed(0);
      return;
    }
  }

  ShortText log;
  BankOutcome bank;
  // A card payment reloads the saved operation into the card. Account kinds have the card produce
  // its log and the bank outcome instead.
  if (kind == kPaymentFromCard) {
    if (!client_.LoadSavedOperation(record)) {
      CardFailed(0);
      return;
    }
  } else {
    const bool taken = kind == kPaymentFromAccount
                           ? client_.RecoverAccountPayment(record, log, bank)
                           : client_.RecoverLoad(record, log, bank);
    if (!taken) {
      CardFailed(0);
      // When the card reports no recovery to do, the record is deleted and the kind decides the
      // receipt code.
      if (client_.ResultCode == kCardNoRecovery) {
        DeleteRecord();
        recovery.end = RecoveryEnd::NotRecoverable;
        recovery.resultCode =
            kind == kPaymentFromAccount ? kReceiptRecoveryRefused : kReceiptLoadNotRecoverable;
      }
      return;
    }
  }

  run_.errorClass = ErrorClass::Transfer;
  terminal_.ShowProgress(Bilingual("Установление соединения...", "Встановлення з`єднання..."));
  ClearRequest(session.request);
  AddOperationCode(session.request, kOrderOperationCode);
  if (!Put(PacketTag::DF03, authData)) return;
  run_.errorClass = ErrorClass::Transfer;
  if (!Exchange(false)) {
    // The link opening goes plain, so this refusal is never sealed: anyone on the way could
    // send it. Only once the window is over by our own clock is it believed.
    if (MayForgetRecord(kServerLinkUnknown)) {
      DeleteRecord();
      recovery.end = RecoveryEnd::NotRecoverable;
      recovery.resultCode = kReceiptRecoveryWindowOver;
    }
    return;
  }
  run_.errorClass = ErrorClass::ServerData;
  std::string serverData;
  if (!ParseAnswer() || !Answer(PacketTag::DF03, serverData)) return;
  run_.errorClass = ErrorClass::Card;
  std::string key;
  if (!client_.CardSessionKey(authData, serverData, key) || !SetLinkKey(session.link, key)) {
    CardFailed(0);
    return;
  }
  // informed tells ReportFailure that the server took part in the recovery.
  recovery.informed = true;
  session.linkEncrypted = true;

  if (kind == kPaymentFromCard) {
    RecoverCardPayment(recovery);
  } else {
    RecoverBankOperation(kind, log, bank, recovery);
  }
}

void OnlineOperations::RecoverCardPayment(RecoveryRun& recovery) {
  ServerSession& session = Session();
  ShortText correction;
  bool correctionNeeded = false;
  if (!client_.InitCorrection(correction, correctionNeeded)) {
    CardFailed(0);
    return;
  }
  state_.ExchangeBuffer = correction;
  ClearRequest(session.request);
  if (!Put(PacketTag::DF12, correction)) return;
  run_.errorClass = ErrorClass::Transfer;
  if (!Exchange(false)) {
    // The recovery-refused code is checked first, so it decides the receipt code when both could
    // apply.
    const bool refused = MayForgetRecord(kOpRecoveryRefused);
    if (refused || MayForgetRecord(kOpRecoveryNotNeeded)) {
      DeleteRecord();
      recovery.end = RecoveryEnd::NotRecoverable;
      recovery.resultCode = refused ? kReceiptRecoveryRefused : kReceiptRecoveryNotNeeded;
    }
    return;
  }
  session.encipheredExchangeDone = true;
  run_.errorClass = ErrorClass::ServerData;
  std::string order;
  if (!ParseAnswer() || !Answer(PacketTag::DF13, order)) return;
  state_.ExchangeBuffer = order;
  run_.errorClass = ErrorClass::Card;
  // resultCode advances as steps pass, so the receipt made in EndRecovery after a failure shows
  // how far the correction went.
  recovery.resultCode = kReceiptCorrecting;
  ShortText corrected;
  if (!client_.CorrectPurse(order, corrected)) {
    CardFailed(0);
    return;
  }
  ClearRequest(session.request);
  if (!Put(PacketTag::DF14, corrected)) return;
  run_.errorClass = ErrorClass::Transfer;
  if (!Exchange(false)) return;
  run_.errorClass = ErrorClass::ServerData;
  std::string receiptData;
  if (!ParseAnswer() || !Answer(PacketTag::DF15, receiptData)) return;
  run_.errorClass = ErrorClass::Card;
  recovery.resultCode = kReceiptCorrectionApplying;
  std::uint16_t completed = 0;
  if (!client_.ApplyCorrectionResult(receiptData, completed)) {
    CardFailed(0);
    return;
  }
  recovery.resultCode = kReceiptCorrected;
  // The receipt is made and the record deleted before the final exchange; a failure there leaves
  // CardDoneConfirmed, and Completed needs the server's final status.
  MakeReceipt(kPaymentFromCard, true, kReceiptCorrected);
  DeleteRecord();
  recovery.end = RecoveryEnd::CardDoneConfirmed;
  ClearRequest(session.request);
  if (!Put(PacketTag::DF16, std::string(1, static_cast<char>(completed)))) return;
  run_.errorClass = ErrorClass::Transfer;
  if (!Exchange(false)) return;
  run_.errorClass = ErrorClass::ServerData;
  std::uint32_t finalStatus = 0;
  if (!ParseAnswer() || !GetFinalStatus(session.reply, finalStatus)) return;
  TakeNote();
  recovery.end = RecoveryEnd::Completed;
}

void OnlineOperations::RecoverBankOperation(std::uint8_t kind, const ShortText& log,
                                            const BankOutcome& bank, RecoveryRun& recovery) {
  ClearRequest(Session().request);
  // DF08 carries the log of an account payment, and DF56 the log of a loading.
  if (!Put(kind == kPaymentFromAccount ? PacketTag::DF08 : PacketTag::DF56, log)) return;
  recovery.declined = bank.Declined;
  const Settlement settled = Settle(kind, bank, true, recovery.resultCode);
  if (settled == Settlement::None) return;
  // The bank outcome and the settlement decide the end. Approved and final gives Completed if
  // confirmed, otherwise NotTaken. Approved but not final gives CardDoneConfirmed or
  // CardDoneUnconfirmed. Declined ends as NotTaken only when final. Any other outcome gives
  // NotTaken when final, otherwise CardDoneUnconfirmed.
  const bool final = settled == Settlement::Final;
  if (bank.Approved) {
    if (final) {
      recovery.end = bank.Confirmed ? RecoveryEnd::Completed : RecoveryEnd::NotTaken;
    } else {
      recovery.end =
          bank.Confirmed ? RecoveryEnd::CardDoneConfirmed : RecoveryEnd::CardDoneUnconfirmed;
    }
  } else if (bank.Declined) {
    if (final) recovery.end = RecoveryEnd::NotTaken;
  } else {
    recovery.end = final ? RecoveryEnd::NotTaken : RecoveryEnd::CardDoneUnconfirmed;
  }
}

// Shows the outcome, reports a failure, makes a receipt where the end calls for one, and returns
// true for the ends that close the operation: Completed, NotTaken and both CardDone ends.
bool OnlineOperations::EndRecovery(bool automatic, std::uint8_t kind, const RecoveryRun& recovery) {
  using namespace flowtexts;
  const RecoveryEnd end = recovery.end;
  const BilingualText notTaken = Bilingual("Операция не состоялась!", "Операція не вiдбулась!");
  if (end == RecoveryEnd::Completed) {
    const BilingualText paid =
        kind == kPaymentFromCard ? Bilingual("Оплачено с карты ", "Сплачено з картки ")
        : kind == kPaymentFromAccount ? Bilingual("Оплачено со счета ", "Сплачено з рахунку ")
                                      : Bilingual("Загружено со счета ", "Завантажено з рахунку ");
    ShowAmountResult(paid, false);
  } else if (end == RecoveryEnd::NotTaken) {
    // A declined bank operation is always shown with the card-blocked result.
    if (recovery.declined) run_.cardResult = kOpCardBlocked;
    if (run_.cardResult != 0) {
      terminal_.ShowError(notTaken, Same(OperationResultText(run_.cardResult)));
    } else {
      terminal_.ShowError(notTaken, Bilingual("Восстановление завершено", "Відновлення завершено"));
    }
  }

  if (!run_.note.empty()) terminal_.ShowResult(run_.note, run_.note, false);
  terminal_.SetStatus("", "", -1);
  // Only the ends other than Completed and NotTaken reach here. File errors are not reported to
  // the server, and the receipt carries the result code reached.
  if (end != RecoveryEnd::Completed && end != RecoveryEnd::NotTaken) {
    if (Session().reportErrors && run_.errorClass != ErrorClass::File) {
      ReportFailure(run_.errorClass, recovery.informed, client_.CardResultText());
    }
    MakeReceipt(kind, true, recovery.resultCode);
  }

  bool finished = false;
  const ShortText caption = Lang("Ошибка", "Помилка");
  switch (end) {
    case RecoveryEnd::Nothing:
      // An automatic recovery fails silently here; a manual one asks the user to try again.
      if (!automatic) terminal_.AskBox(caption, Pick(kRecoveryTryAgain), kIconError, kButtonsOk);
      break;
    case RecoveryEnd::CardDoneConfirmed:
    case RecoveryEnd::CardDoneUnconfirmed:
      terminal_.AskBox(caption, Pick(kRecoveryCardDone), kIconInformation, kButtonsOk);
      finished = true;
      break;
    case RecoveryEnd::Completed:
    case RecoveryEnd::NotTaken:
      finished = true;
      break;
    case RecoveryEnd::NotRecoverable:
      // Of the not-recoverable cases, only a closed window gets its own message, and only in a
      // manual recovery.
      if (!automatic && recovery.resultCode == kReceiptRecoveryWindowOver) {
        terminal_.AskBox(caption, Pick(kRecoveryWindowOver), kIconError, kButtonsOk);
      }
      break;
  }
  ShowReceiptOf(kind, true);
  return finished;
}

// True when the session holds the pair that OpenOrderLink sets for a refusal in the document: no
// error reporting, and this server result.
bool OnlineOperations::RefusedWith(std::uint32_t code) {
  const ServerSession& session = Session();
  return !session.reportErrors && session.serverResult == code;
}

// A record is dropped on a refusal only if the refusal was sealed or the recovery window is over
// by the local clock. For example, an unsealed kServerLinkUnknown with no known window end keeps
// the record.
bool OnlineOperations::MayForgetRecord(std::uint32_t code) {
  return RefusedWith(code) && (Session().refusalSealed || RecoveryWindowOver());
}

bool OnlineOperations::RecoveryWindowOver() const {
  // With no window end known, the window is never over.
  return recoveryWindowEnd_ && LocalMilliseconds(terminal_.Now()) >= *recoveryWindowEnd_;
}

}  // namespace rudiv
