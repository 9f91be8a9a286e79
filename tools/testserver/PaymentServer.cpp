// The operation link of the simulated server. Inner layouts of the card's messages and of the
// server's answers are those of vcard/engine/CardCrypto.h; positions below count from 1 as
// they do there.
#include "testserver/PaymentServer.h"

#include <algorithm>
#include <optional>

#include "common/Bytes.h"
#include "common/CardDates.h"
#include "common/Clock.h"
#include "common/Numbers.h"
#include "testserver/ServerPackets.h"
#include "vcard/engine/ByteFields.h"
#include "vcard/engine/CardCrypto.h"

namespace rudiv::testserver {

using vcard::Be16;
using vcard::Be32;
using vcard::Bytes;
using vcard::CheckTrailingMac;
using vcard::DWord;
using vcard::MacDomain;
using vcard::Word;

namespace {

// Server refusal codes.
constexpr std::uint32_t kDataError = 1;
constexpr std::uint32_t kRefusedProcessing = 6;
constexpr std::uint32_t kSecureLinkError = 7;
constexpr std::uint32_t kCardNotAccepted = 8;
constexpr std::uint32_t kLinkUnknown = 9;
constexpr std::uint32_t kRecoveryRefused = 0xFE0B;
constexpr std::uint32_t kRecoveryNotNeeded = 0xFE0C;

// Bank status words the card understands.
constexpr std::uint16_t kApproved = 0x9000;
constexpr std::uint16_t kDeclined = 0x9701;
constexpr std::uint16_t kAccountShort = 0x9711;

constexpr std::uint8_t kKeyVersion = 0x01;
constexpr std::uint8_t kPurseClass = 0x08;
constexpr std::uint8_t kCheckClass = 0x09;
constexpr std::uint8_t kAccountClass = 0x0A;
constexpr std::uint8_t kBalanceClass = 0x0B;
constexpr std::uint8_t kLoadClass = 0x80;

// Status bytes of the card's records.
constexpr std::uint8_t kPurchaseDebited = 0x1F;
constexpr std::uint8_t kPurchaseCompleted = 0x0F;
constexpr std::uint8_t kPaymentCompleted = 0x0F;
constexpr std::uint8_t kLoadCredited = 0x1F;
constexpr std::uint8_t kMoneyGivenBack = 0x20;

constexpr std::uint16_t kCompletionCode = 0x0001;
constexpr std::uint16_t kKeepDebit = 0x0001;
constexpr std::uint16_t kGiveBack = 0x0002;
constexpr std::uint16_t kCollectionNumber = 1;

// The operation states kept in the ledger.
constexpr const char* kCreated = "created";
constexpr const char* kOpened = "opened";
constexpr const char* kIdentified = "identified";
constexpr const char* kConfirmed = "confirmed";
constexpr const char* kApprovedState = "approved";
constexpr const char* kDebitedState = "debited";
constexpr const char* kBanked = "banked";
constexpr const char* kLogged = "logged";
constexpr const char* kCompleted = "completed";
constexpr const char* kFailed = "failed";
constexpr const char* kRefused = "refused";
constexpr const char* kBlocking = "blocking";
constexpr const char* kBlocked = "blocked";
constexpr const char* kCancelled = "cancelled";
constexpr const char* kCorrecting = "correcting";
constexpr const char* kCorrected = "corrected";
constexpr const char* kRecovered = "recovered";

const std::string kAllFf(4, '\xFF');

std::string LeDWord(std::uint32_t v) {
  std::string out;
  PutLittleEndian32(out, v);
  return out;
}
std::string Zeros(std::size_t n) {
  return std::string(n, '\0');
}

// Until a purchase is approved or the bank is asked, nothing of the operation can have moved
// money, and it may start again from its beginning. After that the card may debit at any
// moment; only a recovery may touch the operation then, never a second run.
bool BeforeMoney(const OperationRow& op) {
  return op.state == kCreated || op.state == kOpened || op.state == kIdentified ||
         op.state == kConfirmed;
}

bool IsPurchaseClass(int payClass) {
  return payClass == kPurseClass || payClass == kCheckClass;
}

Step Classify(const TRxdPacket& p) {
  static constexpr std::pair<PacketTag, Step> kOrder[] = {
      {PacketTag::DF7E, Step::Notice},      {PacketTag::DF03, Step::Open},
      {PacketTag::DF06, Step::Identify},    {PacketTag::DF07, Step::Confirm},
      {PacketTag::DF52, Step::LoadRequest}, {PacketTag::DF0A, Step::Purchase},
      {PacketTag::DF0C, Step::Debit},       {PacketTag::DF0E, Step::Complete},
      {PacketTag::DF43, Step::Bank},        {PacketTag::DF54, Step::Load},
      {PacketTag::DF56, Step::LoadLog},     {PacketTag::DF12, Step::Correction},
      {PacketTag::DF14, Step::Correct},     {PacketTag::DF16, Step::Corrected},
      {PacketTag::DF10, Step::Lock},        {PacketTag::DF08, Step::PaymentLog},
      {PacketTag::DF59, Step::Status},
  };
  for (const auto& [tag, step] : kOrder) {
    if (IsPresent(p, tag)) return step;
  }
  return Step::Unreadable;
}

// Receipt data of a completion or a correction: date and time of the order, a reference, the
// collection and receipt numbers and the terminal.
std::string ReceiptData(const OperationRow& op, std::uint32_t terminalId) {
  std::string data = op.termsDate + op.termsTime + Zeros(1);
  data.resize(6, '\0');
  data += DWord(static_cast<std::uint32_t>(op.id)) + Word(static_cast<std::uint16_t>(op.atc)) +
          Zeros(2);
  data += Word(kCollectionNumber) + Word(static_cast<std::uint16_t>(op.id)) + DWord(terminalId);
  return data;
}

// A request lost on its way in: the server never acts on it.
bool LostUnseen(const Fault& fault) {
  return !fault.after && (fault.kind == FaultKind::Drop || fault.kind == FaultKind::Empty);
}

// How a fault changes the delivery of the answer.
void Deliver(const Fault& fault, HttpOutcome& outcome) {
  switch (fault.kind) {
    case FaultKind::Delay:
      outcome.delay = std::chrono::milliseconds(fault.delayMs);
      break;
    case FaultKind::Damage:
      // The last digit is inside the body, so the header's check no longer holds.
      if (!outcome.body.empty()) outcome.body.back() = outcome.body.back() == '0' ? '1' : '0';
      break;
    case FaultKind::Drop:
      outcome.delivery = Delivery::Drop;
      break;
    case FaultKind::Empty:
      outcome.delivery = Delivery::Empty;
      break;
    case FaultKind::Refuse:
      break;
  }
}

const char* ReplyFaultText(ReplyFault fault) {
  switch (fault) {
    case ReplyFault::None:
      return "no fault";
    case ReplyFault::NotHex:
      return "not hexadecimal";
    case ReplyFault::Size:
      return "size";
    case ReplyFault::HeaderLength:
      return "header length";
    case ReplyFault::HeaderCheck:
      return "header check";
    case ReplyFault::Frame:
      return "frame does not open";
    case ReplyFault::Counter:
      return "counter";
    case ReplyFault::ShortBody:
      return "short body";
    case ReplyFault::OuterLength:
      return "outer length";
    case ReplyFault::OuterTag:
      return "outer tag";
    case ReplyFault::ShortItem:
      return "short item";
    case ReplyFault::UnknownTag:
      return "unknown tag";
    case ReplyFault::BadValue:
      return "bad value";
  }
  return "fault";
}

std::string Block(const TRxdPacket& p, PacketTag tag) {
  std::string value;
  GetBlock(p, tag, value);
  return value;
}

}  // namespace

// What the link answers: items, a refusal (DF7E) or, for what cannot be read, a refusal in the
// header.
struct PaymentServer::Answer {
  enum class Kind { Items, Refusal, HeaderRefusal };
  Kind kind = Kind::Items;
  TTxdPacket items;
  std::uint32_t code = 0;
  std::uint16_t qualifier = 0;
  std::string outcome;  // for the exchange log

  static Answer Reply(TTxdPacket items, std::string outcome = "answered") {
    Answer a;
    a.items = std::move(items);
    a.outcome = std::move(outcome);
    return a;
  }
  static Answer Refuse(std::uint32_t code, std::string why, std::uint16_t qualifier = 0) {
    Answer a;
    a.kind = Kind::Refusal;
    a.code = code;
    a.qualifier = qualifier;
    a.outcome = "refused " + CardinalToText(code) + "/" + CardinalToText(qualifier) + ": " + why;
    return a;
  }
  static Answer Unreadable(std::string why) {
    Answer a;
    a.kind = Kind::HeaderRefusal;
    a.code = kDataError;
    a.outcome = "unreadable: " + why;
    return a;
  }
};

// A keyed link: what the server knows after a link opening. Kept in memory only.
struct PaymentServer::Session {
  std::string linkKey;
  std::string macKey;
  std::string serial;
  bool counterSeen = false;
  std::uint32_t lastCounter = 0;
};

PaymentServer::PaymentServer(std::unique_ptr<Ledger> ledger, std::string masterKey)
    : ledger_(std::move(ledger)), masterKey_(std::move(masterKey)) {
  ledger_->SetClock([this] { return NowMs(); });
}

PaymentServer::~PaymentServer() = default;

void PaymentServer::SetOperationUrl(const std::string& url) {
  std::lock_guard lock(mutex_);
  operationUrl_ = url;
}

std::int64_t PaymentServer::NowMs() const {
  return LocalMilliseconds(ClockNow()) + clockOffsetMs_;
}

void PaymentServer::AdvanceClock(std::chrono::seconds by) {
  std::lock_guard lock(mutex_);
  clockOffsetMs_ += std::chrono::duration_cast<std::chrono::milliseconds>(by).count();
}

std::string PaymentServer::NewLinkId() {
  OperationRow existing;
  std::string link;
  do {
    link = LeDWord(SystemRandom()) + LeDWord(SystemRandom());
  } while (link == Zeros(kLinkIdSize) || ledger_->FindOperation(link, existing));
  return link;
}

// ---- merchant and issuers ----------------------------------------------------------------------

bool PaymentServer::CreateOrder(const OrderRequest& order, std::string& document,
                                std::string& error) {
  // The document carries texts as short texts; cutting them would change the order.
  if (order.amount < 0 || order.amount > INT32_MAX) {
    error = "the amount must be 0 to 2147483647 minor units";
    return false;
  }
  // Texts travel zero-terminated; an invoice needs at least one byte of description.
  if (order.description.empty() || order.description.size() >= kShortTextCapacity) {
    error = "the description must have 1 to 254 bytes";
    return false;
  }
  if (order.text1.size() + 1 + order.text2.size() > kShortTextCapacity) {
    error = "the merchant texts together are longer than 254 bytes";
    return false;
  }
  if (order.url.empty() || order.url.size() >= kShortTextCapacity ||
      (order.url.rfind("http://", 0) != 0 && order.url.rfind("https://", 0) != 0)) {
    error = "the URL must be an http or https URL of at most 254 bytes";
    return false;
  }
  std::lock_guard lock(mutex_);
  OperationRow op;
  op.link = NewLinkId();
  op.kind = OperationKind::Order;
  op.orderNumber = order.number;
  op.amount = order.amount;
  op.description = order.description;
  op.text1 = order.text1;
  op.text2 = order.text2;
  op.url = order.url;
  if (!ledger_->CreateOperation(op)) {
    error = "the ledger did not take the order";
    return false;
  }
  TTxdPacket items;
  AddOperationCode(items, 100);
  SetUrl(items, TTlvUrl{order.number, order.url + '\0'});
  document = BuildReply(items, op.link, nullptr, 0);
  return true;
}

HttpOutcome PaymentServer::Document(const std::string& issuer, const std::string& query) {
  std::lock_guard lock(mutex_);
  HttpOutcome outcome;
  OperationKind kind;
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
  if (ParseHex(issuer, numberBytes) && numberBytes.size() == 4) number = Be32(numberBytes, 1);

  const std::optional<Fault> fault = [&]() -> std::optional<Fault> {
    if (Fault* f = MatchFault(Step::Document)) return *f;
    return std::nullopt;
  }();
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
  if (fault && fault->kind == FaultKind::Refuse) {
    // A refusing document is a document too: the client shows the refusal.
    SetResult(items, fault->code, fault->qualifier);
    ledger_->AddExchange({0, op.link, StepName(Step::Document), "refused by fault", 0});
  } else {
    if (!ledger_->CreateOperation(op)) {
      outcome.status = 500;
      return outcome;
    }
    AddOperationCode(items, 100);
    SetUrl(items, TTlvUrl{number, operationUrl_ + '\0'});
    ledger_->AddExchange({0, op.link, StepName(Step::Document), KindName(kind), 0});
  }
  outcome.body = BuildReply(items, op.link, nullptr, 0);
  if (fault) Deliver(*fault, outcome);
  return outcome;
}

// ---- scenario ----------------------------------------------------------------------------------

void PaymentServer::ApplyScenario(const Scenario& scenario) {
  std::lock_guard lock(mutex_);
  settings_ = scenario.settings;
  rules_ = scenario.rules;
  faults_ = scenario.faults;
  for (const AccountSetting& account : scenario.accounts) {
    ledger_->SetAccount({account.serial, account.balance, account.blocked});
  }
}

bool PaymentServer::SetSettings(const Fields& fields, std::string& error) {
  std::lock_guard lock(mutex_);
  ServerSettings changed = settings_;
  if (!ApplySettings(fields, changed, error)) return false;
  settings_ = changed;
  return true;
}

void PaymentServer::AddRule(const Rule& rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(rule);
}

void PaymentServer::AddFault(const Fault& fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

void PaymentServer::ClearRulesAndFaults() {
  std::lock_guard lock(mutex_);
  rules_.clear();
  faults_.clear();
}

bool PaymentServer::SetAccount(const AccountSetting& account) {
  std::lock_guard lock(mutex_);
  return ledger_->SetAccount({account.serial, account.balance, account.blocked});
}

ServerSettings PaymentServer::Settings() {
  std::lock_guard lock(mutex_);
  return settings_;
}

std::vector<Rule> PaymentServer::Rules() {
  std::lock_guard lock(mutex_);
  return rules_;
}

std::vector<Fault> PaymentServer::Faults() {
  std::lock_guard lock(mutex_);
  return faults_;
}

std::vector<OperationRow> PaymentServer::Operations() {
  std::lock_guard lock(mutex_);
  return ledger_->Operations();
}
std::vector<AccountRow> PaymentServer::Accounts() {
  std::lock_guard lock(mutex_);
  return ledger_->Accounts();
}
std::vector<EntryRow> PaymentServer::Entries() {
  std::lock_guard lock(mutex_);
  return ledger_->Entries();
}
std::vector<NoticeRow> PaymentServer::Notices() {
  std::lock_guard lock(mutex_);
  return ledger_->Notices();
}
std::vector<ExchangeRow> PaymentServer::Exchanges() {
  std::lock_guard lock(mutex_);
  return ledger_->Exchanges();
}
AccountRow PaymentServer::Account(const std::string& serial) {
  std::lock_guard lock(mutex_);
  return ledger_->Account(serial, settings_.openingBalance);
}

const Rule* PaymentServer::Decide(Step step, const std::string& serial) {
  for (Rule& rule : rules_) {
    if (rule.step != step || rule.count == 0) continue;
    if (!rule.card.empty() && rule.card != serial) continue;
    if (rule.count > 0) --rule.count;
    return &rule;
  }
  return nullptr;
}

Fault* PaymentServer::MatchFault(Step step) {
  Fault* firing = nullptr;
  for (Fault& fault : faults_) {
    if (fault.count <= 0 || !(fault.anyStep || fault.step == step)) continue;
    ++fault.seen;
    if (firing == nullptr && fault.seen >= fault.exchange) {
      --fault.count;
      firing = &fault;
    }
  }
  return firing;
}

// ---- the operation link ------------------------------------------------------------------------

HttpOutcome PaymentServer::Operation(const std::string& request) {
  std::lock_guard lock(mutex_);
  HttpOutcome outcome;
  std::string link = Zeros(kLinkIdSize);
  PeekLinkId(request, link);

  Session* session = nullptr;
  if (auto it = sessions_.find(link); it != sessions_.end()) session = it->second.get();
  // The key that answers this request: the one it came under (a link opening replaces it).
  const std::string replyKey = session != nullptr ? session->linkKey : std::string();

  ServerRequest parsed;
  Answer answer;
  Step step = Step::Unreadable;
  bool readable = ParseRequest(request, session != nullptr ? &session->linkKey : nullptr, parsed);
  if (readable) step = Classify(parsed.packet);

  // A sealed request must carry a counter the link has not seen yet, or it is a replay.
  bool replay = false;
  if (readable && parsed.enciphered) {
    replay = session->counterSeen && parsed.counter <= session->lastCounter;
    if (!replay) {
      session->counterSeen = true;
      session->lastCounter = parsed.counter;
    }
  }

  const std::optional<Fault> fault = [&]() -> std::optional<Fault> {
    if (Fault* f = MatchFault(step)) return *f;
    return std::nullopt;
  }();
  const bool lostUnseen = fault && LostUnseen(*fault);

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
    const bool known = ledger_->FindOperation(link, op);
    const OperationRow before = op;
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
  ledger_->AddExchange({0, link, StepName(step), answer.outcome + fate, 0});

  if (lostUnseen) {
    Deliver(*fault, outcome);
    return outcome;
  }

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
      outcome.body =
          BuildHeaderRefusal(link, static_cast<std::uint16_t>(answer.code), "request not readable");
      break;
  }
  if (fault) Deliver(*fault, outcome);
  return outcome;
}

PaymentServer::Answer PaymentServer::Dispatch(Step step, const TRxdPacket& packet, bool enciphered,
                                              Session* session, OperationRow& op) {
  if (step == Step::Unreadable) return Answer::Refuse(kDataError, "no item to act on");
  if (step == Step::Open) {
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
  const std::string auth = Block(packet, PacketTag::DF03);
  const std::string serial = auth.substr(8, 6);
  if (!BeforeMoney(op)) {
    // Once money may have moved, the operation opens again only for its recovery, by its own
    // card and within the recovery window.
    const std::int64_t window = std::int64_t{settings_.recoveryWindowSeconds} * 1000;
    if (NowMs() > op.updatedAt + window) return Answer::Refuse(kLinkUnknown, "window is over");
    if (!op.serial.empty() && op.serial != serial) {
      return Answer::Refuse(kCardNotAccepted, "another card's operation");
    }
  }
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
  sessions_[link] = std::move(session);

  op.serial = serial;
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

  const LocalDateTime now = LocalDateTimeFromMilliseconds(NowMs());
  ShortText date, time;
  ToCardDate(now, date);
  ToCardTime(now, time);
  op.termsDate = date;
  op.termsTime = time;

  TTxdPacket items;
  std::string timing = LeDWord(static_cast<std::uint32_t>(settings_.operationTimeoutSeconds)) +
                       LeDWord(static_cast<std::uint32_t>(settings_.recoveryWindowSeconds));
  timing.push_back(static_cast<char>(settings_.flags));
  SetBlock(items, PacketTag::DF57, timing);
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
  const bool fits = op.kind == OperationKind::Order
                        ? (IsPurchaseClass(payClass) || payClass == kAccountClass)
                        : (op.kind == OperationKind::Account && payClass == kBalanceClass);
  if (!fits) return Answer::Refuse(kRefusedProcessing, "not an operation of this document");
  std::string outcome = "confirmed";
  if (IsPresent(packet, PacketTag::DF08)) {
    // The card's last purchase, sent for the bank's information.
    const std::string record = Block(packet, PacketTag::DF08);
    const bool signedOk = CheckTrailingMac(session.macKey, MacDomain::PaymentRecord, session.serial,
                                           Be16(record, 33), record);
    outcome += signedOk ? ", last purchase reported" : ", last purchase unsigned";
  }
  op.payClass = payClass;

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

PaymentServer::Answer PaymentServer::Purchase(const TRxdPacket& packet, Session& session,
                                              OperationRow& op) {
  if (op.state != kConfirmed || !IsPurchaseClass(op.payClass)) {
    return Answer::Refuse(kRefusedProcessing, "no purchase was confirmed");
  }
  const std::string data = Block(packet, PacketTag::DF0A);
  const std::uint16_t atc = Be16(data, 23);
  if (Bytes(data, 17, 22) != session.serial ||
      !CheckTrailingMac(session.macKey, MacDomain::PurchaseInit, session.serial, atc, data)) {
    return Answer::Refuse(kCardNotAccepted, "purchase signature");
  }
  if (Be32(data, 32) != op.amount || Bytes(data, 29, 31) != kHryvniaCurrency) {
    return Answer::Refuse(kDataError, "not the order's amount");
  }
  if (const Rule* rule = Decide(Step::Purchase, session.serial)) {
    if (rule->action == RuleAction::Refuse) {
      op.state = kRefused;
      return Answer::Refuse(rule->code, "rule", rule->qualifier);
    }
  }
  op.atc = atc;
  op.instrumentId = Be32(data, 25);
  std::string approval = Word(atc) + DWord(static_cast<std::uint32_t>(op.amount)) +
                         DWord(static_cast<std::uint32_t>(op.id)) + Zeros(4);
  approval +=
      vcard::CardMac(session.macKey, MacDomain::DebitApproval, session.serial, atc, approval);
  TTxdPacket items;
  SetBlock(items, PacketTag::DF0B, approval);
  op.state = kApprovedState;
  return Answer::Reply(items, "purchase approved");
}

PaymentServer::Answer PaymentServer::Debit(const TRxdPacket& packet, Session& session,
                                           OperationRow& op) {
  if (op.state != kApprovedState) return Answer::Refuse(kRefusedProcessing, "not approved");
  const std::string proof = Block(packet, PacketTag::DF0C);
  const auto atc = static_cast<std::uint16_t>(op.atc);
  if (!CheckTrailingMac(session.macKey, MacDomain::DebitProof, session.serial, atc, proof)) {
    return Answer::Refuse(kCardNotAccepted, "debit signature");
  }
  ledger_->RecordPursePayment(op.link, op.serial, op.amount);
  std::string completion = Word(kCompletionCode);
  completion +=
      vcard::CardMac(session.macKey, MacDomain::Completion, session.serial, atc, completion);
  completion += ReceiptData(op, settings_.terminalId);
  TTxdPacket items;
  SetBlock(items, PacketTag::DF0D, completion);
  op.state = kDebitedState;
  return Answer::Reply(items, "purse debited");
}

PaymentServer::Answer PaymentServer::Final(OperationRow& op, const char* state) {
  op.state = state;
  TTxdPacket items;
  SetBlock(items, PacketTag::DF7F, LeDWord(0));
  if (!settings_.note.empty()) {
    std::string note = settings_.note.substr(0, 95);
    note.resize(96, '\0');
    SetBlock(items, PacketTag::DF5A, note);
  }
  return Answer::Reply(items, std::string("final: ") + state);
}

PaymentServer::Answer PaymentServer::Complete(const TRxdPacket& packet, OperationRow& op) {
  if (op.state != kDebitedState) return Answer::Refuse(kRefusedProcessing, "not debited");
  const std::string result = Block(packet, PacketTag::DF0E);
  op.clientStatus = static_cast<std::uint8_t>(result[0]);
  return Final(op, result[0] == 1 ? kCompleted : kFailed);
}

PaymentServer::Answer PaymentServer::Bank(const TRxdPacket& packet, Session& session,
                                          OperationRow& op) {
  if (op.state != kConfirmed || (op.payClass != kAccountClass && op.payClass != kBalanceClass)) {
    return Answer::Refuse(kRefusedProcessing, "no account operation was confirmed");
  }
  const std::string data = Block(packet, PacketTag::DF43);
  const std::uint16_t atc = Be16(data, 35);
  if (Bytes(data, 29, 34) != session.serial ||
      !CheckTrailingMac(session.macKey, MacDomain::AccountInit, session.serial, atc, data)) {
    return Answer::Refuse(kCardNotAccepted, "account signature");
  }
  const bool payment = op.payClass == kAccountClass;
  const std::uint32_t amount = Be32(data, 3);
  if (amount != (payment ? op.amount : 0) || Bytes(data, 7, 9) != kHryvniaCurrency) {
    return Answer::Refuse(kDataError, "not the order's amount");
  }
  op.atc = atc;
  op.instrumentId = Be32(data, 37);

  std::uint16_t status = kApproved;
  if (const Rule* rule = Decide(Step::Bank, session.serial)) {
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
  }
  TTxdPacket items;
  if (payment) {
    if (status == kApproved && !ledger_->TakeFromAccount(op.link, op.serial, kAccountPayment,
                                                         op.amount, settings_.openingBalance)) {
      status = kAccountShort;
    }
    std::string answer = Word(atc) + Word(status) + DWord(amount) +
                         DWord(static_cast<std::uint32_t>(op.id)) +
                         DWord(static_cast<std::uint32_t>(op.id)) + Word(atc) + Zeros(2) + Zeros(8);
    answer += vcard::CardMac(session.macKey, MacDomain::AccountAnswer, session.serial, atc, answer);
    SetBlock(items, PacketTag::DF40, answer);
  } else {
    const AccountRow account = ledger_->Account(op.serial, settings_.openingBalance);
    const auto balance = status == kApproved ? static_cast<std::uint32_t>(account.balance) : 0u;
    std::string answer = Word(atc) + Word(status) + DWord(balance) + Zeros(10);
    answer += vcard::CardMac(session.macKey, MacDomain::BalanceAnswer, session.serial, atc, answer);
    SetBlock(items, PacketTag::DF44, answer);
  }
  op.bankStatus = status;
  op.state = kBanked;
  return Answer::Reply(items, "bank answered " + WordToHex(status));
}

PaymentServer::Answer PaymentServer::LoadRequest(const TRxdPacket& packet, Session& session,
                                                 OperationRow& op) {
  if (op.kind != OperationKind::Loading || op.state != kIdentified) {
    return Answer::Refuse(kRefusedProcessing, "no loading document is open");
  }
  const std::string request = Block(packet, PacketTag::DF52);
  if (Bytes(request, 9, 14) != session.serial) {
    return Answer::Refuse(kCardNotAccepted, "another card's load request");
  }
  const std::uint32_t amount = Be32(request, 2);
  if (static_cast<std::uint8_t>(request[0]) != kLoadClass ||
      Bytes(request, 6, 8) != kHryvniaCurrency || amount > INT32_MAX ||
      (amount == 0 && (settings_.flags & 0x02) == 0)) {
    return Answer::Refuse(kDataError, "not a load this server takes");
  }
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
  if (const Rule* rule = Decide(Step::Load, session.serial)) {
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
  }
  if (status == kApproved &&
      !ledger_->TakeFromAccount(op.link, op.serial, kLoad, op.amount, settings_.openingBalance)) {
    status = kAccountShort;
  }
  std::string answer =
      Word(atc) + Word(status) + DWord(static_cast<std::uint32_t>(op.id)) + Word(atc);
  answer += vcard::CardMac(session.macKey, MacDomain::CreditAnswer, session.serial, atc, answer);
  TTxdPacket items;
  SetBlock(items, PacketTag::DF55, answer);
  op.bankStatus = status;
  op.state = kBanked;
  return Answer::Reply(items, "bank answered " + WordToHex(status));
}

PaymentServer::Answer PaymentServer::PaymentLog(const TRxdPacket& packet, Session& session,
                                                OperationRow& op) {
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
  if (!paid && ledger_->ReverseEntry(op.link, kAccountPayment)) outcome += ", debit reversed";
  op.state = kLogged;
  TTxdPacket items;
  SetStatus(items, 0);
  return Answer::Reply(items, outcome);
}

PaymentServer::Answer PaymentServer::LoadLog(const TRxdPacket& packet, Session& session,
                                             OperationRow& op) {
  if (op.payClass != kLoadClass || op.state == kIdentified || op.state == kOpened) {
    return Answer::Refuse(kRefusedProcessing, "no load to log");
  }
  const std::string record = Block(packet, PacketTag::DF56);
  const std::uint16_t atc = Be16(record, 34);
  if (Bytes(record, 3, 8) != session.serial ||
      !CheckTrailingMac(session.macKey, MacDomain::LoadRecord, session.serial, atc, record)) {
    return Answer::Refuse(kCardNotAccepted, "load record signature");
  }
  if (Bytes(record, 39, 41) != Bytes(OrderTerms(op), 5, 7) || (op.atc >= 0 && atc != op.atc)) {
    return Answer::Refuse(kRecoveryRefused, "the card's record is of another load");
  }
  const bool credited =
      Be16(record, 52) == kApproved && static_cast<std::uint8_t>(record[23]) == kLoadCredited;
  std::string outcome = credited ? "card logged the load" : "card logged no load";
  if (!credited && ledger_->ReverseEntry(op.link, kLoad)) outcome += ", debit reversed";
  op.state = kLogged;
  TTxdPacket items;
  SetStatus(items, 0);
  return Answer::Reply(items, outcome);
}

PaymentServer::Answer PaymentServer::Status(const TRxdPacket& packet, OperationRow& op) {
  const bool expected = op.state == kLogged || op.state == kRefused ||
                        (op.state == kBanked && op.payClass == kBalanceClass);
  if (!expected) return Answer::Refuse(kRefusedProcessing, "no status expected");
  std::uint32_t value = 0;
  GetStatus(packet, value);
  // The client's word moves no money: the card's signed records did that already.
  op.clientStatus = value;
  return Final(op, value == 0 || value == 0xFFFFFFFF ? kCompleted : kFailed);
}

PaymentServer::Answer PaymentServer::Lock(const TRxdPacket& packet, Session& session,
                                          OperationRow& op) {
  TTlvIccLockResp response;
  GetLockResponse(packet, response);
  const std::string& text = response.text;
  const std::string header = text.substr(0, 8);
  if (Bytes(header, 1, 6) != session.serial) {
    return Answer::Refuse(kCardNotAccepted, "another card's lock response");
  }
  const std::size_t records = (text.size() - 17) / 27;
  bool signedOk = records > 0;
  for (std::size_t i = 0; i < records && signedOk; ++i) {
    signedOk = CheckTrailingMac(session.macKey, MacDomain::LockRecord, session.serial,
                                Be16(header, 7), header + text.substr(17 + 27 * i, 27));
  }
  if (!signedOk) return Answer::Refuse(kCardNotAccepted, "lock response signature");
  AccountRow account = ledger_->Account(op.serial, settings_.openingBalance);
  account.blocked = true;
  ledger_->SetAccount(account);
  return Final(op, kBlocked);
}

PaymentServer::Answer PaymentServer::Correction(const TRxdPacket& packet, Session& session,
                                                OperationRow& op) {
  if (op.kind != OperationKind::Order || !IsPurchaseClass(op.payClass)) {
    return Answer::Refuse(kRecoveryRefused, "not a payment from the card");
  }
  if (op.atc < 0) {
    op.state = kCancelled;
    return Answer::Refuse(kRecoveryNotNeeded, "the purchase never started");
  }
  const std::string state = Block(packet, PacketTag::DF12);
  const std::uint16_t atc = Be16(state, 14);
  if (Bytes(state, 1, 6) != session.serial ||
      !CheckTrailingMac(session.macKey, MacDomain::CorrectionState, session.serial, atc, state)) {
    return Answer::Refuse(kCardNotAccepted, "correction state signature");
  }
  if (atc != op.atc) {
    return Answer::Refuse(kRecoveryRefused, "the card's last purchase is another one");
  }
  const auto status = static_cast<std::uint8_t>(state[15]);
  const auto flags = static_cast<std::uint8_t>(state[16]);
  if (Be16(state, 26) == 0) {
    op.state = kCancelled;
    return Answer::Refuse(kRecoveryNotNeeded, "the card took no money");
  }
  // A debit carries the reference of the approval it was made with.
  if (Be32(state, 33) != static_cast<std::uint32_t>(op.id)) {
    return Answer::Refuse(kRecoveryRefused, "the card's debit is not this approval's");
  }
  if (status == kPurchaseCompleted) {
    // Settled on the card already: completed, or given back by an earlier correction.
    if ((flags & kMoneyGivenBack) != 0) {
      ledger_->ReverseEntry(op.link, kPursePayment);
      op.state = kCancelled;
    } else {
      op.state = kCompleted;
    }
    return Answer::Refuse(kRecoveryNotNeeded, "the card has settled it");
  }
  if (status != kPurchaseDebited) return Answer::Refuse(kRecoveryRefused, "unknown card state");

  // The debit stands only when it is proven: recorded from the card's proof then, or proven by
  // the proof the card keeps. Otherwise the card gets its money back.
  EntryRow entry;
  bool proven = ledger_->FindEntry(op.link, kPursePayment, entry) && entry.state == "done";
  if (!proven) {
    const std::uint32_t balanceAfter = Be32(state, 18) - Be32(state, 22);
    const std::string proof = Bytes(state, 26, 27) + DWord(balanceAfter) + Bytes(state, 42, 45);
    proven = CheckTrailingMac(session.macKey, MacDomain::DebitProof, session.serial, atc, proof) &&
             Be32(state, 22) == op.amount;
  }
  RuleAction action = proven ? RuleAction::Keep : RuleAction::GiveBack;
  if (const Rule* rule = Decide(Step::Correction, session.serial)) {
    if (rule->action == RuleAction::Refuse) {
      return Answer::Refuse(rule->code, "rule", rule->qualifier);
    }
    if (rule->action == RuleAction::GiveBack) action = RuleAction::GiveBack;
  }
  const std::uint16_t code = action == RuleAction::Keep ? kKeepDebit : kGiveBack;
  std::string order = Word(code);
  order += vcard::CardMac(session.macKey, MacDomain::CorrectionOrder, session.serial, atc, order);
  op.correction = action == RuleAction::Keep ? "keep" : "give-back";
  op.state = kCorrecting;
  TTxdPacket items;
  SetBlock(items, PacketTag::DF13, order);
  return Answer::Reply(items, "correction: " + op.correction);
}

PaymentServer::Answer PaymentServer::Correct(const TRxdPacket& packet, Session& session,
                                             OperationRow& op) {
  if (op.state != kCorrecting) return Answer::Refuse(kRefusedProcessing, "no correction ordered");
  const std::string proof = Block(packet, PacketTag::DF14);
  const auto atc = static_cast<std::uint16_t>(op.atc);
  if (!CheckTrailingMac(session.macKey, MacDomain::CorrectionProof, session.serial, atc, proof)) {
    return Answer::Refuse(kCardNotAccepted, "correction signature");
  }
  const bool keep = op.correction == "keep";
  if (Be16(proof, 1) != (keep ? kKeepDebit : kGiveBack)) {
    return Answer::Refuse(kDataError, "not the ordered correction");
  }
  if (keep) {
    ledger_->RecordPursePayment(op.link, op.serial, op.amount);
  } else {
    ledger_->ReverseEntry(op.link, kPursePayment);
  }
  TTxdPacket items;
  SetBlock(items, PacketTag::DF15, ReceiptData(op, settings_.terminalId));
  op.state = kCorrected;
  return Answer::Reply(items, keep ? "debit kept" : "money given back");
}

PaymentServer::Answer PaymentServer::Corrected(OperationRow& op) {
  if (op.state != kCorrected) return Answer::Refuse(kRefusedProcessing, "no correction made");
  return Final(op, op.correction == "keep" ? kRecovered : kCancelled);
}

PaymentServer::Answer PaymentServer::Notice(const TRxdPacket& packet, bool enciphered,
                                            const std::string& link) {
  std::uint32_t code = 0;
  std::uint16_t cardStatus = 0;
  GetResult(packet, code, cardStatus);
  ledger_->AddNotice({0, link, code, cardStatus, enciphered, 0});
  TTxdPacket items;
  SetBlock(items, PacketTag::DF7F, LeDWord(0));
  return Answer::Reply(items, "notice " + CardinalToText(code));
}

}  // namespace rudiv::testserver
