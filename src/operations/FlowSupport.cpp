// Steps that every online flow shares: the packet exchange, the recovery record and the receipt.
#include <utility>

#include "card/ResultCodes.h"
#include "common/Texts.h"
#include "operations/FlowTexts.h"
#include "operations/OnlineOperations.h"
#include "operations/RecoveryRecord.h"
#include "server/Packets.h"

namespace rudiv {

namespace {

ReceiptKind ReceiptKindOf(std::uint8_t kind) {
  switch (kind) {
    case kPaymentFromAccount:
      return ReceiptKind::OnlinePurchase;
    case kAccountBalanceRequest:
      return ReceiptKind::AccountBalance;
    case kLoadingFromAccount:
      return ReceiptKind::Loading;
    default:
      return ReceiptKind::OfflinePurchase;
  }
}

}  // namespace

std::string_view RecoveryKindName(std::uint8_t operationKind) {
  if (operationKind == kAccountBalanceRequest) return {};
  return ReceiptKindName(ReceiptKindOf(operationKind));
}

bool RecoveryKindOf(std::string_view kindName, std::uint8_t& operationKind) {
  for (std::uint8_t kind : {kPaymentFromCard, kPaymentFromAccount, kLoadingFromAccount}) {
    if (kindName == RecoveryKindName(kind)) {
      operationKind = kind;
      return true;
    }
  }
  return false;
}

OnlineOperations::OnlineOperations(Terminal& terminal, ReaderPort& reader,
                                   ServerTransport& transport)
    : terminal_(terminal),
      state_(terminal.State()),
      client_(terminal.Client()),
      reader_(reader),
      transport_(transport) {
  transport_.SetHooks(terminal_.MakeTransportHooks());
}

void OnlineOperations::Install(SessionOperations& operations) {
  operations.recoverUnfinished = [this] { return OfferRecovery(); };
  operations.runOrder = [this](const std::string& document) { RunOrder(document); };
  operations.menu[kOpAccountBalance - 1] = [this] { RequestBalance(); };
  operations.menu[kOpLoadFromAccount - 1] = [this] { RequestLoading(); };
}

ServerSession& OnlineOperations::Session() {
  return state_.Server;
}

bool OnlineOperations::Exchange(bool longTimeout) {
  bool qualifierAaaa = false;
  return ExchangeEx(longTimeout, qualifierAaaa);
}

bool OnlineOperations::ExchangeEx(bool longTimeout, bool& qualifierAaaa) {
  ServerSession& session = Session();
  const std::string request = BuildRequest(session.request, session.linkEncrypted, session.link);
  const bool ok = transport_.ExchangePacketEx(session, request, longTimeout, true, qualifierAaaa);
  if (observer_) observer_();
  return ok;
}

bool OnlineOperations::ExchangeMeanwhile(bool longTimeout, std::function<void()> meanwhile) {
  transport_.SetMeanwhile(std::move(meanwhile));
  const bool ok = Exchange(longTimeout);
  // A request that never started leaves nothing for a later one.
  transport_.SetMeanwhile(nullptr);
  return ok;
}

bool OnlineOperations::SendStatus(std::uint32_t value) {
  ServerSession& session = Session();
  ClearRequest(session.request);
  SetStatus(session.request, value);
  run_.errorClass = ErrorClass::Transfer;
  if (!Exchange(false)) return false;
  run_.errorClass = ErrorClass::ServerData;
  std::uint32_t finalStatus = 0;
  if (!ParseAnswer() || !GetFinalStatus(session.reply, finalStatus)) return false;
  TakeNote();
  return true;
}

bool OnlineOperations::ParseAnswer() {
  ServerSession& session = Session();
  // The exchange has just parsed this reply: deciphering it again would give the same.
  if (session.replyParsed) {
    const bool parsed = *session.replyParsed;
    session.replyParsed.reset();
    return parsed;
  }
  return ParseReply(session.reply, session.replyText, session.linkEncrypted, session.link);
}

bool OnlineOperations::Answer(PacketTag tag, std::string& value) {
  return GetBlock(Session().reply, tag, value);
}

bool OnlineOperations::Put(PacketTag tag, std::string_view source) {
  if (SetBlock(Session().request, tag, source)) return true;
  run_.errorClass = ErrorClass::Card;
  run_.cardResult = kCardExchangeError;
  return false;
}

void OnlineOperations::CardFailed(std::uint16_t operationResult) {
  run_.cardResult = operationResult != 0 ? operationResult : client_.ResultCode;
}

std::string OnlineOperations::RecoveryRecordFile() const {
  return RecoveryRecordPath(terminal_.Settings().Folders().dataDir, client_.CardNumberText());
}

bool OnlineOperations::WriteRecord(std::uint8_t kind) {
  RecoveryRecordData data;
  data.kindName = std::string(RecoveryKindName(kind));
  data.serverUrl = Session().url;
  data.linkId = Session().link.linkId;
  data.record = run_.snapshot;
  data.writtenMs = LocalMilliseconds(terminal_.Now());
  data.windowSeconds = state_.RecoveryWindow;
  recoveryWindowEnd_ = RecoveryWindowEndOf(data);
  return WriteRecoveryRecord(RecoveryRecordFile(), data);
}

// A record of this card under another number (the number was misread when it was written)
// would never be offered: it is moved under this card's number. False when there is none or it
// could not be moved.
bool OnlineOperations::AdoptMisnamedRecord() {
  const std::string own = RecoveryRecordFile();
  const std::string other =
      MisnamedRecoveryRecord(terminal_.Settings().Folders().dataDir, own, client_.CardSerial);
  RecoveryRecordData data;
  if (other.empty() || ReadRecoveryRecord(other, data) != RecordRead::Read) return false;
  // Written under the right name before the old one goes: a crash between leaves both, never
  // neither.
  return WriteRecoveryRecord(own, data) && DeleteRecoveryRecord(other);
}

void OnlineOperations::DeleteRecord() {
  // A record left behind would offer to recover an operation that is already finished.
  if (!DeleteRecoveryRecord(RecoveryRecordFile())) {
    terminal_.ShowError(flowtexts::Both(flowtexts::kRecordNotDeletedCaption),
                        flowtexts::Both(flowtexts::kRecordNotDeletedText));
  }
}

void OnlineOperations::MakeReceipt(std::uint8_t kind, bool recovery, std::uint8_t code, bool save,
                                   StagedReceipt* staged) {
  const ReceiptKind receiptKind = ReceiptKindOf(kind);
  run_.receiptText = client_.MakeReceiptText(
      recovery, code, [receiptKind](const OperationRecord& record, bool forRecovery) {
        return BuildReceipt(receiptKind, record, forRecovery);
      });
  if (save) SaveReceipt(staged);
}

void OnlineOperations::SaveReceipt(StagedReceipt* staged) {
  ShowMessageOf(ReceiptSave(terminal_.Settings(), run_.receiptText, run_.receiptFile, run_.note,
                            terminal_.Now(), staged));
}

void OnlineOperations::StageReceipt(std::uint8_t kind, std::uint8_t code, StagedReceipt& staged) {
  // A copy takes the result code: the operation gets it only when its receipt is made.
  OperationRecord record = client_.Operation;
  record.Check.ResultCode = code;
  ReceiptStage(terminal_.Settings(), BuildReceipt(ReceiptKindOf(kind), record, false),
               terminal_.Now(), staged);
}

void OnlineOperations::TakeNote() {
  ShortText note;
  if (!GetNote(Session().reply, note) || note.empty()) return;
  run_.note = note;
  if (!run_.receiptFile.empty()) SaveReceipt();
}

void OnlineOperations::ShowMessageOf(const ReceiptSaveResult& saved) {
  if (!saved.message) return;
  const ReceiptMessage& message = *saved.message;
  terminal_.AskBox(message.title, message.text,
                   message.kind == ReceiptMessageKind::Error ? kIconError : kIconInformation,
                   kButtonsOk);
}

ShortText OnlineOperations::AmountOfReceipt() const {
  TCheck check;
  check.record = client_.Operation;
  return ReceiptAmountText(check, ReceiptAmount::Operation);
}

bool OnlineOperations::CardInReader() {
  return reader_.CardPresent();
}

}  // namespace rudiv
