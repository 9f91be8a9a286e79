// Account operations and loading: the issuers' documents, the bank's answer to an account
// payment or balance request, loads, and the card's logs of both.
// Positions count from 1 as in vcard/engine/CardCrypto.h.
#include "testserver/PaymentServer.h"

#include <optional>

#include "testserver/PaymentServerParts.h"

namespace rudiv::testserver {

HttpOutcome PaymentServer::Document(const std::string& issuer, const std::string& query) {
  std::lock_guard lock(mutex_);
  HttpOutcome outcome;
  OperationKind kind;
  // The query picks the kind of operation. Any other query gets 404 with an empty body; then no
  // fault is matched and nothing is logged.
  if (query == "ClientAccountRequest") {
    kind = OperationKind::Account;
  } else if (query == "ClientLoadingRequest") {
    kind = OperationKind::Loading;
  } else {
    outcome.status = 404;
    return outcome;
  }
  std::uint32_t number = 0;
  std::string numberBytes;
  // An issuer of eight hex digits gives its four bytes read as one number, which the URL item
  // carries; any other issuer leaves 0.
  if (ParseHex(issuer, numberBytes) && numberBytes.size() == 4) number = Be32(numberBytes, 1);

  // The fault is copied because MatchFault returns a pointer into faults_; matching here also
  // counts this exchange for every fault on the document step.
  const std::optional<Fault> fault = [&]() -> std::optional<Fault> {
    if (Fault* f = MatchFault(Step::Document)) return *f;
    return std::nullopt;
  }();
  // A document lost unseen creates no operation, so its exchange is logged under the all-zero
  // link.
  if (fault && LostUnseen(*fault)) {
    Deliver(*fault, outcome);
    ledger_->AddExchange({0, Zeros(kLinkIdSize), StepName(Step::Document),
                          std::string("lost unseen [fault ") + FaultKindName(fault->kind) + "]",
                          0});
    return outcome;
  }

  OperationRow op;
  op.link = NewLinkId();
  op.kind = kind;
  op.issuer = issuer;
  op.url = operationUrl_;
  op.text1 = settings_.issuerText;
  TTxdPacket items;
  // A refused document names a fresh link that is never put into the ledger, so an operation
  // request on that link is answered as unknown.
  if (fault && fault->kind == FaultKind::Refuse) {
    // A refusing document is a document too: the client shows the refusal.
    SetResult(items, fault->code, fault->qualifier);
    ledger_->AddExchange({0, op.link, StepName(Step::Document), "refused by fault", 0});
  } else {
    // A failed insert gives 500 with an empty body and logs no exchange.
    if (!ledger_->CreateOperation(op)) {
      outcome.status = 500;
      return outcome;
    }
    AddOperationCode(items, 100);
    SetUrl(items, TTlvUrl{number, operationUrl_ + '\0'});
    ledger_->AddExchange({0, op.link, StepName(Step::Document), KindName(kind), 0});
  }
  // Documents always go plain: no key and counter 0.
  outcome.body = BuildReply(items, op.link, nullptr, 0);
  if (fault) Deliver(*fault, outcome);
  return outcome;
}

PaymentServer::Answer PaymentServer::Bank(const TRxdPacket& packet, Session& session,
                                          OperationRow& op) {
  // Only a confirmed account payment or balance request reaches the bank. Banked then moves the
  // state on, so a second bank request is refused.
  if (op.state != kConfirmed || (op.payClass != kAccountClass && op.payClass != kBalanceClass)) {
    return Answer::Refuse(kRefusedProcessing, "no account operation was confirmed");
  }
  // In DF43 the amount is at positions 3 to 6, the currency at 7 to 9, the serial at 29 to 34, the
  // counter at 35 to 36 and the instrument at 37 to 40. The trailing MAC is checked under the
  // counter the block itself carries.
  const std::string data = Block(packet, PacketTag::DF43);
  const std::uint16_t atc = Be16(data, 35);
  if (Bytes(data, 29, 34) != session.serial ||
      !CheckTrailingMac(session.macKey, MacDomain::AccountInit, session.serial, atc, data)) {
    return Answer::Refuse(kCardNotAccepted, "account signature");
  }
  const bool payment = op.payClass == kAccountClass;
  const std::uint32_t amount = Be32(data, 3);
  // A payment must carry the order's amount, and a balance request exactly 0.
  if (amount != (payment ? op.amount : 0) || Bytes(data, 7, 9) != kHryvniaCurrency) {
    return Answer::Refuse(kDataError, "not the order's amount");
  }
  op.atc = atc;
  op.instrumentId = Be32(data, 37);

  std::uint16_t status = kApproved;
  // A refusing rule ends the step with the operation refused. A declining or status rule only
  // changes status, and with any status but approved no money is taken.
  if (std::optional<Answer> refusal = BankRule(Step::Bank, session, op, status)) return *refusal;
  if (payment) {
    // A short account turns the status into kAccountShort. The answer is still signed and the
    // operation still banked, so the card learns of the refusal from the bank's signed word.
    if (status == kApproved && !ledger_->TakeFromAccount(op.link, op.serial, kAccountPayment,
                                                         op.amount, settings_.openingBalance)) {
      status = kAccountShort;
    }
    // The answer holds the counter, the status, the amount, the operation id twice, the counter
    // again and ten zero bytes; Banked appends the MAC.
    return Banked(session, atc, MacDomain::AccountAnswer, PacketTag::DF40,
                  Word(atc) + Word(status) + DWord(amount) +
                      DWord(static_cast<std::uint32_t>(op.id)) +
                      DWord(static_cast<std::uint32_t>(op.id)) + Word(atc) + Zeros(2) + Zeros(8),
                  status, op);
  }
  const AccountRow account = ledger_->Account(op.serial, settings_.openingBalance);
  // The balance is told only with an approved status; a declined request shows 0.
  const auto balance = status == kApproved ? static_cast<std::uint32_t>(account.balance) : 0u;
  return Banked(session, atc, MacDomain::BalanceAnswer, PacketTag::DF44,
                Word(atc) + Word(status) + DWord(balance) + Zeros(10), status, op);
}

std::optional<PaymentServer::Answer> PaymentServer::BankRule(Step step, const Session& session,
                                                             OperationRow& op,
                                                             std::uint16_t& status) {
  // Decide has already used up one count of the rule, whatever its action; actions other than the
  // three below change nothing.
  const Rule* rule = Decide(step, session.serial);
  if (rule == nullptr) return std::nullopt;
  switch (rule->action) {
    case RuleAction::Refuse:
      op.state = kRefused;
      return Answer::Refuse(rule->code, "rule", rule->qualifier);
    case RuleAction::Decline:
      status = kDeclined;
      break;
    case RuleAction::Status:
      status = rule->status;
      break;
    default:
      break;
  }
  return std::nullopt;
}

PaymentServer::Answer PaymentServer::Banked(const Session& session, std::uint16_t atc,
                                            MacDomain domain, PacketTag tag, std::string answer,
                                            std::uint16_t status, OperationRow& op) {
  // The MAC covers the whole answer and is appended to it. The operation is marked banked with
  // this status even when the status is not approved.
  answer += vcard::CardMac(session.macKey, domain, session.serial, atc, answer);
  TTxdPacket items;
  SetBlock(items, tag, answer);
  op.bankStatus = status;
  op.state = kBanked;
  return Answer::Reply(items, "bank answered " + WordToHex(status));
}

PaymentServer::Answer PaymentServer::PaymentLog(const TRxdPacket& packet, Session& session,
                                                OperationRow& op) {
  // Logging is taken in any state after identification. A card can therefore report both after the
  // bank answered and after a confirmation with no bank answer.
  if (op.payClass != kAccountClass || op.state == kIdentified || op.state == kOpened) {
    return Answer::Refuse(kRefusedProcessing, "no account payment to log");
  }
  const std::string record = Block(packet, PacketTag::DF08);
  const std::uint16_t atc = Be16(record, 33);
  if (Bytes(record, 3, 8) != session.serial ||
      !CheckTrailingMac(session.macKey, MacDomain::PaymentRecord, session.serial, atc, record)) {
    return Answer::Refuse(kCardNotAccepted, "payment record signature");
  }
  const std::string orderId = Bytes(record, 38, 41);
  // The record must be an account payment record (first word 0x0A00) and name this operation's id,
  // or all 0xFF bytes, at positions 38 to 41. Once the bank step has stored a counter, the record
  // must also carry it; op.atc stays -1 before that, so then any counter passes.
  if (Be16(record, 1) != 0x0A00 ||
      (orderId != kAllFf && orderId != DWord(static_cast<std::uint32_t>(op.id))) ||
      (op.atc >= 0 && atc != op.atc)) {
    return Answer::Refuse(kRecoveryRefused, "the card's record is of another payment");
  }
  // The card's signed record decides: the account keeps the debit only when the card took the
  // bank's approval.
  const bool paid =
      Be16(record, 53) == kApproved && static_cast<std::uint8_t>(record[51]) == kPaymentCompleted;
  std::string outcome = paid ? "card logged the payment" : "card logged no payment";
  // ReverseEntry tells whether there was a debit to reverse; only then does the outcome mention
  // it.
  if (!paid && ledger_->ReverseEntry(op.link, kAccountPayment)) outcome += ", debit reversed";
  op.state = kLogged;
  TTxdPacket items;
  SetStatus(items, 0);
  return Answer::Reply(items, outcome);
}

PaymentServer::Answer PaymentServer::LoadRequest(const TRxdPacket& packet, Session& session,
                                                 OperationRow& op) {
  // A load request is taken only right after a loading document is identified.
  if (op.kind != OperationKind::Loading || op.state != kIdentified) {
    return Answer::Refuse(kRefusedProcessing, "no loading document is open");
  }
  const std::string request = Block(packet, PacketTag::DF52);
  if (Bytes(request, 9, 14) != session.serial) {
    return Answer::Refuse(kCardNotAccepted, "another card's load request");
  }
  // In DF52 position 1 holds the class, 2 to 5 the amount, 6 to 8 the currency, 9 to 14 the
  // serial, 15 to 16 the load number and 17 to 20 the instrument. An amount of 0 passes only while
  // bit 0x02 of the settings' flags is set.
  const std::uint32_t amount = Be32(request, 2);
  if (static_cast<std::uint8_t>(request[0]) != kLoadClass ||
      Bytes(request, 6, 8) != kHryvniaCurrency || amount > INT32_MAX ||
      (amount == 0 && (settings_.flags & 0x02) == 0)) {
    return Answer::Refuse(kDataError, "not a load this server takes");
  }
  // Only a refusing rule acts here; a rule with another action still loses a count.
  if (const Rule* rule = Decide(Step::LoadRequest, session.serial)) {
    if (rule->action == RuleAction::Refuse) {
      op.state = kRefused;
      return Answer::Refuse(rule->code, "rule", rule->qualifier);
    }
  }
  op.payClass = kLoadClass;
  op.amount = amount;
  op.loadNumber = Be16(request, 15);
  op.instrumentId = Be32(request, 17);
  const std::string terms = OrderTerms(op);
  // The approval holds the operation id, the load id (positions 5 to 7 of the order terms), a zero
  // byte, the amount, the key version, the id again, four zero bytes, the load number and ten zero
  // bytes.
  std::string approval = DWord(static_cast<std::uint32_t>(op.id)) + Bytes(terms, 5, 7) + Zeros(1);
  approval += DWord(amount) + std::string(1, static_cast<char>(kKeyVersion));
  approval += DWord(static_cast<std::uint32_t>(op.id)) + Zeros(4) + Word(op.loadNumber) + Zeros(10);
  TTxdPacket items;
  SetBlock(items, PacketTag::DF53, approval);
  SetBlock(items, PacketTag::DF58, terms);
  op.state = kConfirmed;
  return Answer::Reply(items, "load approved");
}

PaymentServer::Answer PaymentServer::Load(const TRxdPacket& packet, Session& session,
                                          OperationRow& op) {
  if (op.kind != OperationKind::Loading || op.state != kConfirmed) {
    return Answer::Refuse(kRefusedProcessing, "no load was approved");
  }
  const std::string data = Block(packet, PacketTag::DF54);
  const std::uint16_t atc = Be16(data, 37);
  // Bytes 9 to 12 are the server's own and never reach the card, so they are not signed.
  const std::string signedPart = Bytes(data, 1, 8) + Bytes(data, 13, 57);
  // In DF54 the serial is at 21 to 26, the counter at 37 to 38, the amount at 14 to 17 and the
  // load number at 46 to 47; each must match what LoadRequest approved.
  if (Bytes(data, 21, 26) != session.serial ||
      !CheckTrailingMac(session.macKey, MacDomain::LoadInit, session.serial, atc, signedPart)) {
    return Answer::Refuse(kCardNotAccepted, "load signature");
  }
  if (Be32(data, 14) != op.amount || Bytes(data, 5, 7) != Bytes(OrderTerms(op), 5, 7) ||
      Be16(data, 46) != op.loadNumber) {
    return Answer::Refuse(kDataError, "not the approved load");
  }
  op.atc = atc;
  std::uint16_t status = kApproved;
  if (std::optional<Answer> refusal = BankRule(Step::Load, session, op, status)) return *refusal;
  // The load takes its amount from the card's account as a kLoad entry. A short account answers
  // kAccountShort, and the operation is still banked.
  if (status == kApproved &&
      !ledger_->TakeFromAccount(op.link, op.serial, kLoad, op.amount, settings_.openingBalance)) {
    status = kAccountShort;
  }
  // The credit answer is the counter, the status, the operation id and the counter again, followed
  // by Banked's MAC.
  return Banked(session, atc, MacDomain::CreditAnswer, PacketTag::DF55,
                Word(atc) + Word(status) + DWord(static_cast<std::uint32_t>(op.id)) + Word(atc),
                status, op);
}

PaymentServer::Answer PaymentServer::LoadLog(const TRxdPacket& packet, Session& session,
                                             OperationRow& op) {
  // As with PaymentLog, any state after identification is taken.
  if (op.payClass != kLoadClass || op.state == kIdentified || op.state == kOpened) {
    return Answer::Refuse(kRefusedProcessing, "no load to log");
  }
  const std::string record = Block(packet, PacketTag::DF56);
  // In DF56 the counter is at 34 to 35 and the load id at 39 to 41, which must match the order
  // terms. Once Load has stored a counter, the record must carry it.
  const std::uint16_t atc = Be16(record, 34);
  if (Bytes(record, 3, 8) != session.serial ||
      !CheckTrailingMac(session.macKey, MacDomain::LoadRecord, session.serial, atc, record)) {
    return Answer::Refuse(kCardNotAccepted, "load record signature");
  }
  if (Bytes(record, 39, 41) != Bytes(OrderTerms(op), 5, 7) || (op.atc >= 0 && atc != op.atc)) {
    return Answer::Refuse(kRecoveryRefused, "the card's record is of another load");
  }
  // Credited means the word at positions 52 to 53 is approved and the byte at position 24
  // (record[23]) marks a credited load; otherwise the debit Load made is reversed.
  const bool credited =
      Be16(record, 52) == kApproved && static_cast<std::uint8_t>(record[23]) == kLoadCredited;
  std::string outcome = credited ? "card logged the load" : "card logged no load";
  if (!credited && ledger_->ReverseEntry(op.link, kLoad)) outcome += ", debit reversed";
  op.state = kLogged;
  TTxdPacket items;
  SetStatus(items, 0);
  return Answer::Reply(items, outcome);
}

}  // namespace rudiv::testserver
