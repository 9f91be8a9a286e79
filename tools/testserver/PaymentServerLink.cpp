// The operation link of the simulated server: a request in, its answer out, and the steps every
// operation shares (opening, identification, confirmation, status, notices, the final answer).
// Inner layouts of the card's messages and of the server's answers are those of
// vcard/engine/CardCrypto.h; positions below count from 1 as they do there.
#include "testserver/PaymentServer.h"

#include <optional>

#include "common/Clock.h"
#include "testserver/PaymentServerParts.h"

namespace rudiv::testserver {

HttpOutcome PaymentServer::Operation(const std::string& request) {
  std::lock_guard lock(mutex_);
  HttpOutcome outcome;
  std::string link = Zeros(kLinkIdSize);
  // When no link can be read, the all-zero link stands; it finds no session and no operation.
  PeekLinkId(request, link);

  Session* session = nullptr;
  if (auto it = sessions_.find(link); it != sessions_.end()) session = it->second.get();
  // The key that answers this request: the one it came under (a link opening replaces it).
  const std::string replyKey = session != nullptr ? session->linkKey : std::string();

  ServerRequest parsed;
  Answer answer;
  Step step = Step::Unreadable;
  // With a session the request is read under its link key; without one, only a plain request can
  // be read.
  bool readable = ParseRequest(request, session != nullptr ? &session->linkKey : nullptr, parsed);
  if (readable) step = Classify(parsed.packet);

  // A sealed request must carry a counter the link has not seen yet, or it is a replay.
  bool replay = false;
  if (readable && parsed.enciphered) {
    // Counters must rise: after 5, a request with 5 or 4 is a replay and 6 is taken. The counter
    // is stored before faults and dispatch, so a request refused later still uses it up.
    replay = session->counterSeen && parsed.counter <= session->lastCounter;
    if (!replay) {
      session->counterSeen = true;
      session->lastCounter = parsed.counter;
    }
  }

  // Faults are matched for every request, unreadable and replayed ones included, so those count
  // toward a fault's exchange number.
  const std::optional<Fault> fault = [&]() -> std::optional<Fault> {
    if (Fault* f = MatchFault(step)) return *f;
    return std::nullopt;
  }();
  const bool lostUnseen = fault && LostUnseen(*fault);

  // Checks go in this order: unreadable, replay, lost, refusing fault, and only then the operation
  // itself.
  if (!readable) {
    answer = Answer::Unreadable(ReplyFaultText(parsed.packet.fault));
  } else if (replay) {
    answer = Answer::Refuse(kSecureLinkError, "counter already used");
  } else if (lostUnseen) {
    answer.outcome = "lost unseen";
  } else if (fault && fault->kind == FaultKind::Refuse) {
    answer = Answer::Refuse(fault->code, "fault", fault->qualifier);
  } else {
    OperationRow op;
    // The operation is read into a copy and written back only when a step changed it.
    const bool known = ledger_->FindOperation(link, op);
    const OperationRow before = op;
    // A notice needs no known operation.
    if (step == Step::Notice) {
      answer = Notice(parsed.packet, parsed.enciphered, link);
    } else if (!known) {
      answer = Answer::Refuse(kLinkUnknown, "no such operation");
    } else {
      answer = Dispatch(step, parsed.packet, parsed.enciphered, session, op);
      if (!(op == before)) ledger_->UpdateOperation(op);
    }
  }

  std::string fate;
  if (fault) fate = std::string(" [fault ") + FaultKindName(fault->kind) + "]";
  // Every request is logged, lost ones included, with the fault's kind appended when one fired.
  ledger_->AddExchange({0, link, StepName(step), answer.outcome + fate, 0});

  // A lost exchange gets no body; Deliver alone decides what the client sees.
  if (lostUnseen) {
    Deliver(*fault, outcome);
    return outcome;
  }

  // A plain request is answered plain; a sealed one is answered under the key it came under, with
  // its counter.
  const std::string* key = readable && parsed.enciphered ? &replyKey : nullptr;
  switch (answer.kind) {
    case Answer::Kind::Items:
      outcome.body = BuildReply(answer.items, link, key, parsed.counter);
      break;
    case Answer::Kind::Refusal: {
      TTxdPacket items;
      SetResult(items, answer.code, answer.qualifier);
      outcome.body = BuildReply(items, link, key, parsed.counter);
      break;
    }
    case Answer::Kind::HeaderRefusal:
      // An unreadable request gets its refusal in the reply header, with no items.
      outcome.body =
          BuildHeaderRefusal(link, static_cast<std::uint16_t>(answer.code), "request not readable");
      break;
  }
  if (fault) Deliver(*fault, outcome);
  return outcome;
}

PaymentServer::Answer PaymentServer::Dispatch(Step step, const TRxdPacket& packet, bool enciphered,
                                              Session* session, OperationRow& op) {
  // A readable request whose items fit no step.
  if (step == Step::Unreadable) return Answer::Refuse(kDataError, "no item to act on");
  if (step == Step::Open) {
    // Open must come plain because it is what makes the link key; every other step needs a session
    // and a sealed request.
    if (enciphered) return Answer::Refuse(kDataError, "a link opening goes plain");
    return Open(packet, op.link, op);
  }
  if (session == nullptr || !enciphered) {
    return Answer::Refuse(kSecureLinkError, "the link is not keyed");
  }
  switch (step) {
    case Step::Identify:
      return Identify(op);
    case Step::Confirm:
      return Confirm(packet, *session, op);
    case Step::Purchase:
      return Purchase(packet, *session, op);
    case Step::Debit:
      return Debit(packet, *session, op);
    case Step::Complete:
      return Complete(packet, op);
    case Step::Bank:
      return Bank(packet, *session, op);
    case Step::LoadRequest:
      return LoadRequest(packet, *session, op);
    case Step::Load:
      return Load(packet, *session, op);
    case Step::PaymentLog:
      return PaymentLog(packet, *session, op);
    case Step::LoadLog:
      return LoadLog(packet, *session, op);
    case Step::Status:
      return Status(packet, op);
    case Step::Lock:
      return Lock(packet, *session, op);
    case Step::Correction:
      return Correction(packet, *session, op);
    case Step::Correct:
      return Correct(packet, *session, op);
    case Step::Corrected:
      return Corrected(op);
    default:
      return Answer::Refuse(kDataError, "no item to act on");
  }
}

PaymentServer::Answer PaymentServer::Open(const TRxdPacket& packet, const std::string& link,
                                          OperationRow& op) {
  if (!HasOperationCode(packet, 100)) return Answer::Refuse(kDataError, "no operation code 100");
  // The authentication block DF03 carries the card's serial at positions 9 to 14.
  const std::string auth = Block(packet, PacketTag::DF03);
  const std::string serial = auth.substr(8, 6);
  // Before money moves, any card may open the link again. After that, only within
  // recoveryWindowSeconds of the last change: a window of 600 s allows 600000 ms past
  // op.updatedAt.
  if (!BeforeMoney(op)) {
    // Once money may have moved, the operation opens again only for its recovery, by its own
    // card and within the recovery window.
    const std::int64_t window = std::int64_t{settings_.recoveryWindowSeconds} * 1000;
    if (NowMs() > op.updatedAt + window) return Answer::Refuse(kLinkUnknown, "window is over");
    if (!op.serial.empty() && op.serial != serial) {
      return Answer::Refuse(kCardNotAccepted, "another card's operation");
    }
  }
  // The card's keys come from the master key and the serial. The server's data is its name padded
  // to 18 bytes plus two random words; it goes back in DF03 so the card can make the same link
  // key.
  const vcard::CardKeys keys = vcard::DeriveCardKeys(masterKey_, serial);
  std::string serverData = "RUDIV TEST SERVER";
  serverData.resize(18, '\0');
  serverData += LeDWord(SystemRandom()) + LeDWord(SystemRandom());
  const std::string linkKey = vcard::LinkKey(keys.auth, auth, serverData);
  if (linkKey.size() != 16) return Answer::Refuse(kSecureLinkError, "no link key");

  auto session = std::make_unique<Session>();
  session->linkKey = linkKey;
  session->macKey = keys.mac;
  session->serial = serial;
  // The new session replaces the old one for this link, so the replay counter starts over with the
  // new key.
  sessions_[link] = std::move(session);

  op.serial = serial;
  // Only a created operation moves to opened; a later state is kept, so a recovery can go on from
  // it.
  if (op.state == kCreated) op.state = kOpened;
  TTxdPacket items;
  SetBlock(items, PacketTag::DF03, serverData);
  return Answer::Reply(items, "link keyed");
}

std::string PaymentServer::OrderTerms(const OperationRow& op) const {
  // Order id (checked by the card's account log and by recoveries), load id, the terminal and
  // the collection and receipt numbers that the receipt prints.
  const auto id = static_cast<std::uint32_t>(op.id);
  std::string terms = DWord(id) + DWord(id).substr(1) + Zeros(1) + DWord(settings_.terminalId) +
                      Word(kCollectionNumber);
  PutLittleEndian16(terms, static_cast<std::uint16_t>(id));
  return terms;
}

PaymentServer::Answer PaymentServer::Identify(OperationRow& op) {
  // Identification repeats only before money moves. It clears what an earlier attempt left,
  // including a loading document's amount, which the load request sets.
  if (!BeforeMoney(op)) {
    return Answer::Refuse(kRefusedProcessing, "the operation is past its start: " + op.state);
  }
  op.payClass = 0;
  op.atc = -1;
  op.instrumentId = 0;
  op.bankStatus = 0;
  op.loadNumber = 0;
  op.correction.clear();
  op.clientStatus = 0;
  if (op.kind == OperationKind::Loading) op.amount = 0;

  // Date and time come from the server's moved clock and are stored, so Confirm and the blocking
  // demand send the same ones.
  const LocalDateTime now = LocalDateTimeFromMilliseconds(NowMs());
  ShortText date, time;
  ToCardDate(now, date);
  ToCardTime(now, time);
  op.termsDate = date;
  op.termsTime = time;

  TTxdPacket items;
  // The timing block is the operation timeout and the recovery window, each as a little-endian
  // word, then the flags byte.
  std::string timing = LeDWord(static_cast<std::uint32_t>(settings_.operationTimeoutSeconds)) +
                       LeDWord(static_cast<std::uint32_t>(settings_.recoveryWindowSeconds));
  timing.push_back(static_cast<char>(settings_.flags));
  SetBlock(items, PacketTag::DF57, timing);
  // The vendor text is text1 and text2 with a NUL between them.
  std::string vendor = op.text1;
  vendor.push_back('\0');
  vendor += op.text2;
  SetVendor(items, TTlvVendor{0, vendor});
  switch (op.kind) {
    case OperationKind::Order: {
      const std::string terms = DWord(static_cast<std::uint32_t>(op.amount)) +
                                std::string(kHryvniaCurrency) + date + time +
                                DWord(settings_.pinThreshold);
      SetBlock(items, PacketTag::DF05, terms);
      TTlvInvoice invoice;
      invoice.orderNumber = op.orderNumber;
      invoice.amount = static_cast<std::int32_t>(op.amount);
      invoice.block = DWord(settings_.terminalId) + Zeros(12);
      invoice.text = op.description + '\0';
      SetInvoice(items, invoice);
      break;
    }
    case OperationKind::Account:
      SetBlock(items, PacketTag::DF41, date + time);
      break;
    case OperationKind::Loading:
      SetBlock(items, PacketTag::DF51, date + time);
      break;
  }
  op.state = kIdentified;
  return Answer::Reply(items, std::string("order sent: ") + KindName(op.kind));
}

PaymentServer::Answer PaymentServer::Confirm(const TRxdPacket& packet, Session& session,
                                             OperationRow& op) {
  if (op.state != kIdentified) return Answer::Refuse(kRefusedProcessing, "not identified");
  const std::string block = Block(packet, PacketTag::DF07);
  const auto payClass = static_cast<std::uint8_t>(block[0]);
  if (Bytes(block, 3, 8) != session.serial) {
    return Answer::Refuse(kCardNotAccepted, "another card's data block");
  }
  // An order takes a purchase or an account payment, and an account document only a balance
  // request. A loading document fits neither here and goes through LoadRequest.
  const bool fits = op.kind == OperationKind::Order
                        ? (IsPurchaseClass(payClass) || payClass == kAccountClass)
                        : (op.kind == OperationKind::Account && payClass == kBalanceClass);
  if (!fits) return Answer::Refuse(kRefusedProcessing, "not an operation of this document");
  std::string outcome = "confirmed";
  // The last purchase record only changes the outcome text; a bad signature does not refuse the
  // step.
  if (IsPresent(packet, PacketTag::DF08)) {
    // The card's last purchase, sent for the bank's information.
    const std::string record = Block(packet, PacketTag::DF08);
    const bool signedOk = CheckTrailingMac(session.macKey, MacDomain::PaymentRecord, session.serial,
                                           Be16(record, 33), record);
    outcome += signedOk ? ", last purchase reported" : ", last purchase unsigned";
  }
  op.payClass = payClass;

  // A refusing rule refuses the step; a declining rule demands the card's blocking instead and
  // leaves the operation in the blocking state.
  if (const Rule* rule = Decide(Step::Confirm, session.serial)) {
    if (rule->action == RuleAction::Refuse) {
      op.state = kRefused;
      return Answer::Refuse(rule->code, "rule", rule->qualifier);
    }
    if (rule->action == RuleAction::Decline) {
      // The bank wants the card blocked; the key is the one the card's record would give.
      TTxdPacket items;
      SetBlock(items, PacketTag::DF0F, op.termsDate + op.termsTime + DWord(settings_.terminalId));
      op.state = kBlocking;
      return Answer::Reply(items, "card blocking demanded");
    }
  }

  TTxdPacket items;
  // Purchases get DF09 with the amount, currency, date and time of the terms; account payments and
  // balance requests get DF42. Both carry the key version and the terminal.
  if (IsPurchaseClass(payClass)) {
    std::string input(1, static_cast<char>(kKeyVersion));
    input += Zeros(1) + DWord(static_cast<std::uint32_t>(op.amount)) +
             std::string(kHryvniaCurrency) + op.termsDate + op.termsTime;
    input += Zeros(1) + std::string(1, '\x01') + DWord(settings_.terminalId) + Zeros(4);
    SetBlock(items, PacketTag::DF09, input);
  } else {
    std::string input(1, static_cast<char>(kKeyVersion));
    input += std::string(1, '\x01') + DWord(settings_.terminalId) + Zeros(4);
    SetBlock(items, PacketTag::DF42, input);
  }
  SetBlock(items, PacketTag::DF58, OrderTerms(op));
  op.state = kConfirmed;
  return Answer::Reply(items, outcome);
}

PaymentServer::Answer PaymentServer::Status(const TRxdPacket& packet, OperationRow& op) {
  // A status is expected after a log, after a refusal, or after a banked balance request, which
  // has no log step.
  const bool expected = op.state == kLogged || op.state == kRefused ||
                        (op.state == kBanked && op.payClass == kBalanceClass);
  if (!expected) return Answer::Refuse(kRefusedProcessing, "no status expected");
  std::uint32_t value = 0;
  GetStatus(packet, value);
  // The client's word moves no money: the card's signed records did that already.
  op.clientStatus = value;
  // 0 or all ones complete the operation; any other value fails it.
  return Final(op, value == 0 || value == 0xFFFFFFFF ? kCompleted : kFailed);
}

PaymentServer::Answer PaymentServer::Final(OperationRow& op, const char* state) {
  op.state = state;
  TTxdPacket items;
  SetBlock(items, PacketTag::DF7F, LeDWord(0));
  // The note is cut to 95 bytes and padded to 96, so it always ends in at least one NUL.
  if (!settings_.note.empty()) {
    std::string note = settings_.note.substr(0, 95);
    note.resize(96, '\0');
    SetBlock(items, PacketTag::DF5A, note);
  }
  return Answer::Reply(items, std::string("final: ") + state);
}

PaymentServer::Answer PaymentServer::Notice(const TRxdPacket& packet, bool enciphered,
                                            const std::string& link) {
  std::uint32_t code = 0;
  std::uint16_t cardStatus = 0;
  // A notice is logged whatever link it names, and it always gets the same acknowledgement.
  GetResult(packet, code, cardStatus);
  ledger_->AddNotice({0, link, code, cardStatus, enciphered, 0});
  TTxdPacket items;
  SetBlock(items, PacketTag::DF7F, LeDWord(0));
  return Answer::Reply(items, "notice " + CardinalToText(code));
}

}  // namespace rudiv::testserver
