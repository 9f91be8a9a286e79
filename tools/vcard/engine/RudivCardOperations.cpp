// The payment application of the simulated card: directory, logs, purchase, correction,
// account, load and lock commands. Layouts are described in CardCrypto.h.
#include <algorithm>

#include "common/CardDates.h"
#include "common/Clock.h"
#include "vcard/engine/ByteFields.h"
#include "vcard/engine/RudivCard.h"

namespace rudiv::vcard {

namespace {

constexpr std::uint8_t kPinCard = 0x43;
constexpr std::uint8_t kPinAccount = 0x44;
constexpr std::uint8_t kKeyVersion = 0x01;
constexpr std::uint8_t kAlgorithm = 0x01;

constexpr std::uint8_t kInitialised = 0x01;
constexpr std::uint8_t kDebited = 0x1F;    // purchase: money taken, not completed
constexpr std::uint8_t kCompleted = 0x0F;  // purchase or account payment
constexpr std::uint8_t kRefused = 0x0E;    // account payment refused by the bank
constexpr std::uint8_t kLoaded = 0x1F;
constexpr std::uint8_t kLoadRefused = 0x1E;
constexpr std::uint8_t kFlagAccount = 0x02;
constexpr std::uint8_t kFlagReturned = 0x20;
constexpr std::uint16_t kOpFlagReturned = 0x0080;
constexpr std::uint16_t kNoBankAnswer = 0x9406;

const std::string kZeroDate(3, '\0');

RudivCard::Reply Sw(std::uint16_t sw) {
  return {{}, sw, false};
}
RudivCard::Reply Data(std::string data) {
  return {std::move(data), 0x9000, false};
}

std::uint16_t NextNumber(std::uint16_t n) {
  return n == 0xFFFF ? 1 : static_cast<std::uint16_t>(n + 1);
}

std::string TypeBytes(const Instrument& in) {
  return in.purse ? std::string("\x01\x00", 2) : std::string("\x81\x00", 2);
}

// The bank's verdict reaches the client as this status word, so it must not look like a
// transport answer (61xx, 6Cxx) or a card error.
bool BankStatusWord(std::uint16_t sw) {
  return sw >= 0x9000 && sw <= 0x9FFF;
}

// The journal line of an operation record as it stands now.
JournalEntry JournalOf(const OperationRecord& rec, const Instrument& in, bool load,
                       std::uint16_t opFlags) {
  JournalEntry e;
  e.load = load;
  e.instrumentId = in.id;
  e.atc = rec.atc;
  e.date = rec.date;
  e.time = rec.time;
  e.balanceBefore = rec.balanceBefore;
  e.amount = rec.amount;
  e.currency = rec.currency;
  e.opFlags = opFlags;
  e.status = rec.status;
  e.number = rec.number;
  e.reference = rec.reference;
  return e;
}

std::uint32_t DayBase(const Instrument& in, const std::string& date) {
  return in.lastPaymentDay == date ? in.dayPaymentTotal : 0;
}

}  // namespace

Instrument* RudivCard::Current() {
  if (instrument_ < 0 || static_cast<std::size_t>(instrument_) >= state_.instruments.size()) {
    return nullptr;
  }
  return &state_.instruments[static_cast<std::size_t>(instrument_)];
}

std::string RudivCard::Mac(MacDomain domain, std::uint16_t atc, const std::string& payload) const {
  return CardMac(keys_.mac, domain, state_.serial, atc, payload);
}

bool RudivCard::MacOk(MacDomain domain, std::uint16_t atc, const std::string& message) const {
  return CheckTrailingMac(keys_.mac, domain, state_.serial, atc, message);
}

std::uint16_t RudivCard::CheckDates(const std::string& date, const Instrument& in) const {
  LocalDateTime at;
  if (!FromCardDate(date, at)) return 0x6A80;
  if (state_.issued != kZeroDate && !CardDateNotEarlier(date, state_.issued)) return 0x9602;
  if (state_.expiry != kZeroDate && CardDateNotEarlier(date, state_.expiry)) return 0x9603;
  if (in.expiry != kZeroDate && CardDateNotEarlier(date, in.expiry)) return 0x9624;
  return 0x9000;
}

bool RudivCard::NextAtc(std::uint16_t& atc) {
  if (state_.atc == 0xFFFF) return false;
  atc = ++state_.atc;
  dirty_ = true;
  return true;
}

// ---- Directory ----

std::string RudivCard::DirectoryEntry(std::size_t index) const {
  const Instrument& in = state_.instruments[index];
  std::string e(1, static_cast<char>((in.cardPinGlobal ? 0x40 : 0) |
                                     (in.accountPinGlobal ? 0x80 : 0) | ((index + 1) & 0x3F)));
  e.push_back(in.purse ? '\x01' : '\x81');
  return e + in.currency;
}

std::string RudivCard::InstrumentRecord(const Instrument& in) const {
  std::string r = DWord(in.id) + TypeBytes(in) + in.expiry + DWord(in.balance) + in.lastPaymentDay +
                  DWord(in.dayPaymentTotal) + in.currency;
  r.push_back(in.locked ? '\x01' : '\x00');
  for (std::uint32_t v : {in.limitPayment, in.limitDailyPayments, in.limitCashOut,
                          in.limitDailyCashOut, in.limitLoad, in.limitBalance}) {
    r += DWord(v);
  }
  return r;
}

RudivCard::Reply RudivCard::Directory(const Apdu& a) {
  if (state_.Older()) return Sw(0x6D00);
  if (a.p1 == 0x00) {
    if (a.p2 != 0) return Sw(0x6A86);
    if (a.hasLc) return Sw(0x6700);
    std::string d = state_.serial + state_.expiry + state_.group + state_.type;
    d.append(5, '\0');
    d.push_back(static_cast<char>(state_.versionMajor));
    d.push_back(static_cast<char>(state_.instruments.size()));
    for (std::size_t i = 0; i < state_.instruments.size(); ++i) d += DirectoryEntry(i);
    return Data(d);
  }
  if (a.p1 == 0x01) {
    if (a.data.size() != 5) return Sw(0x6700);
    for (std::size_t i = 0; i < state_.instruments.size(); ++i) {
      if (!state_.instruments[i].Empty() && DirectoryEntry(i) == a.data) {
        instrument_ = static_cast<int>(i);
        return Data(InstrumentRecord(state_.instruments[i]));
      }
    }
    return Sw(0x6A88);
  }
  return Sw(0x6A86);
}

// ---- Logs ----

std::string RudivCard::PaymentRecordBytes(const OperationRecord& r, const Instrument& in) const {
  std::string b = Word(r.opClass) + state_.serial + DWord(in.id) + r.currency + DWord(r.amount) +
                  DWord(r.balanceBefore) + DWord(r.balanceAfter) + r.date + r.time + Word(r.atc);
  b.append(3, '\0');
  b += r.orderId + r.reference;
  b.push_back(static_cast<char>(r.flags));
  b.push_back('\0');
  b.push_back(static_cast<char>(r.status));
  b += Word(r.statusWord) + Word(r.number) + r.terminal;
  b.append(2, '\0');
  return b + Mac(MacDomain::PaymentRecord, r.atc, b);
}

std::string RudivCard::LoadRecordBytes(const OperationRecord& r, const Instrument& in) const {
  std::string b = Word(r.opClass) + state_.serial + DWord(in.id) + r.currency + DWord(r.amount) +
                  DWord(r.balanceBefore);
  b.push_back(static_cast<char>(r.status));
  b += DWord(r.balanceAfter) + r.date + r.time + Word(r.atc);
  b.append(3, '\0');
  b += r.orderId.substr(0, 3) + r.reference + Word(r.number) + Word(r.statusWord) + r.bankReference;
  b.append(2, '\0');
  return b + Mac(MacDomain::LoadRecord, r.atc, b);
}

RudivCard::Reply RudivCard::ReadLog(const Apdu& a) {
  if (a.hasLc) return Sw(0x6700);
  Instrument* in = Current();
  if (in == nullptr) return Sw(0x6985);
  if (a.p1 == 0x00 && a.p2 == 0x00) {
    // Asked before a new purchase: a blocked card takes no new purchase. The logs that a
    // recovery reads stay readable.
    if (state_.blocked) return Sw(0x6984);
    if (!in->lastPurchase) return Sw(0x6A88);
    return Data(PaymentRecordBytes(*in->lastPurchase, *in));
  }
  if (a.p1 == 0x00 && a.p2 == 0x01) {
    if (!in->lastAccountPayment) return Sw(0x6A88);
    return Data(PaymentRecordBytes(*in->lastAccountPayment, *in));
  }
  if (a.p1 == 0x01 && a.p2 == 0x01) {
    if (!in->lastLoad) return Sw(0x6A88);
    return Data(LoadRecordBytes(*in->lastLoad, *in));
  }
  return Sw(0x6A86);
}

// ---- Purchase ----

RudivCard::Reply RudivCard::Init(const Apdu& a) {
  switch (a.p1) {
    case 0x00:
      return InitLoad(a);
    case 0x01:
      return InitPurchase(a);
    case 0x02:
      return InitCorrection(a);
    case 0x05:
      return InitAccount(a);
    default:
      return Sw(0x6A86);
  }
}

RudivCard::Reply RudivCard::InitPurchase(const Apdu& a) {
  if (a.p2 > 1) return Sw(0x6A86);
  const std::string& s = a.data;
  if (s.size() != (a.p2 == 0 ? 14u : 24u)) return Sw(0x6700);
  if (state_.blocked) return Sw(0x6984);
  Instrument* in = Current();
  if (in == nullptr) return Sw(0x6985);
  const std::uint32_t amount = Be32(s, 3);
  const std::string currency = Bytes(s, 7, 9);
  const std::string date = Bytes(s, 10, 12);
  if (std::uint16_t sw = CheckDates(date, *in); sw != 0x9000) return Sw(sw);
  if (in->Empty() || currency != in->currency) return Sw(0x9401);
  // A purse pays small amounts without the PIN; LimitPayment is that threshold for a purse and
  // the largest single payment for a check.
  const bool pinNeeded = !in->purse || amount > in->limitPayment;
  if (pinNeeded && !PinVerified(kPinCard, instrument_)) return Sw(0x9604);
  if (!in->purse && amount > in->limitPayment) return Sw(0x9402);
  if (amount > in->balance) return Sw(0x9403);
  const std::uint32_t base = DayBase(*in, date);
  if (std::uint64_t{base} + amount > in->limitDailyPayments) return Sw(0x9644);
  std::uint16_t atc = 0;
  if (!NextAtc(atc)) return Sw(0x6985);

  OperationRecord rec;
  rec.opClass = in->purse ? 0x0800 : 0x0900;
  rec.atc = atc;
  rec.status = kInitialised;
  rec.amount = amount;
  rec.currency = currency;
  rec.balanceBefore = rec.balanceAfter = in->balance;
  rec.date = date;
  rec.time = Bytes(s, 13, 14);
  rec.statusWord = kNoBankAnswer;
  if (a.p2 == 1 && s[15] != 0) rec.terminal = Bytes(s, 17, 20);
  in->lastPurchase = rec;

  std::string ans(1, static_cast<char>(kKeyVersion));
  ans.push_back(static_cast<char>(kAlgorithm));
  ans += TypeBytes(*in) + state_.group;
  ans.push_back(static_cast<char>(instrument_ + 1));
  ans += DWord(in->balance) + in->currency + state_.serial + Word(atc) + DWord(in->id) +
         in->expiry + Word(NextNumber(in->debitNumber));
  ans.append(2, '\0');
  ans += DWord(base);
  // Signed as the server receives it: the card's bytes with the order terms it accepted.
  const std::string signedPart = Bytes(ans, 1, 28) + Bytes(s, 7, 9) + Bytes(s, 3, 6) +
                                 Bytes(s, 10, 12) + Bytes(s, 13, 14) + Bytes(ans, 29, 33) +
                                 Bytes(ans, 36, 39);
  return Data(ans + Mac(MacDomain::PurchaseInit, atc, signedPart));
}

RudivCard::Reply RudivCard::DebitPurse(const Apdu& a) {
  if (a.p1 != 0 || a.p2 != 0) return Sw(0x6A86);
  const std::string& s = a.data;
  if (s.size() != 18) return Sw(0x6700);
  if (state_.blocked) return Sw(0x6984);
  Instrument* in = Current();
  if (in == nullptr) return Sw(0x6985);
  if (!in->lastPurchase || in->lastPurchase->status != kInitialised) return Sw(0x9580);
  OperationRecord& rec = *in->lastPurchase;
  if (Be16(s, 1) != rec.atc) return Sw(0x9580);
  if (!MacOk(MacDomain::DebitApproval, rec.atc, s)) return Sw(0x9302);
  if (Be32(s, 3) != rec.amount) return Sw(0x6A80);
  if (rec.amount > in->balance) return Sw(0x9403);
  const std::uint32_t base = DayBase(*in, rec.date);
  if (std::uint64_t{base} + rec.amount > in->limitDailyPayments) return Sw(0x9644);

  rec.balanceBefore = in->balance;
  in->balance -= rec.amount;
  in->lastPaymentDay = rec.date;
  in->dayPaymentTotal = base + rec.amount;
  in->debitNumber = NextNumber(in->debitNumber);
  rec.status = kDebited;
  rec.statusWord = 0x9000;
  rec.number = in->debitNumber;
  rec.balanceAfter = in->balance;
  rec.reference = Bytes(s, 7, 10) + std::string(4, '\0');
  std::string ans = Word(rec.number) + DWord(in->balance);
  rec.debitMac = Mac(MacDomain::DebitProof, rec.atc, ans);
  ans += rec.debitMac;

  AddJournal(JournalOf(rec, *in, false, in->purse ? 0x0000 : 0x0001));
  dirty_ = true;
  return Data(ans);
}

RudivCard::Reply RudivCard::CompletePurchase(const Apdu& a) {
  if (a.p1 != 0 || a.p2 != 0) return Sw(0x6A86);
  if (a.data.size() != 6) return Sw(0x6700);
  Instrument* in = Current();
  if (in == nullptr) return Sw(0x6985);
  if (!in->lastPurchase || in->lastPurchase->status != kDebited) return Sw(0x9580);
  OperationRecord& rec = *in->lastPurchase;
  if (!MacOk(MacDomain::Completion, rec.atc, a.data)) return Sw(0x9622);
  rec.status = kCompleted;
  if (JournalEntry* e = FindJournal(false, in->id, rec.atc)) e->status = kCompleted;
  dirty_ = true;
  return Sw(0x9000);
}

RudivCard::Reply RudivCard::InitCorrection(const Apdu& a) {
  if (a.p2 != 0) return Sw(0x6A86);
  if (a.hasLc) return Sw(0x6700);
  Instrument* in = Current();
  if (in == nullptr) return Sw(0x6985);
  if (!in->lastPurchase) return Sw(0x6A88);
  const OperationRecord& rec = *in->lastPurchase;
  std::string st = state_.serial + DWord(in->id) + rec.currency + Word(rec.atc);
  st.push_back(static_cast<char>(rec.status));
  st.push_back(static_cast<char>(rec.flags));
  st += DWord(rec.balanceBefore) + DWord(rec.amount) + Word(rec.number);
  st.push_back('\0');
  st += DWord(in->balance) + rec.reference.substr(0, 4) + rec.date + rec.time + rec.debitMac;
  st.append(7, '\0');
  return Data(st + Mac(MacDomain::CorrectionState, rec.atc, st));
}

RudivCard::Reply RudivCard::CorrectPurse(const Apdu& a) {
  if (a.p2 != 0) return Sw(0x6A86);
  const std::string& s = a.data;
  if (s.size() != 6) return Sw(0x6700);
  Instrument* in = Current();
  if (in == nullptr) return Sw(0x6985);
  if (!in->lastPurchase) return Sw(0x6A88);
  OperationRecord& rec = *in->lastPurchase;
  if (rec.status != kDebited) return Sw(0x9580);
  if (!MacOk(MacDomain::CorrectionOrder, rec.atc, s)) return Sw(0x962B);
  const std::uint16_t action = Be16(s, 1);
  if (action != 1 && action != 2) return Sw(0x6A80);
  JournalEntry* e = FindJournal(false, in->id, rec.atc);
  if (action == 2) {
    if (std::uint64_t{in->balance} + rec.amount > 0xFFFFFFFFu) return Sw(0x6A80);
    in->balance += rec.amount;
    if (in->lastPaymentDay == rec.date) {
      in->dayPaymentTotal -= std::min(in->dayPaymentTotal, rec.amount);
    }
    rec.flags |= kFlagReturned;
    if (e != nullptr) e->opFlags |= kOpFlagReturned;
  }
  rec.status = kCompleted;
  rec.balanceAfter = in->balance;
  if (e != nullptr) e->status = kCompleted;
  dirty_ = true;
  std::string ans = Word(action) + DWord(in->balance);
  return Data(ans + Mac(MacDomain::CorrectionProof, rec.atc, ans));
}

// ---- Account ----

RudivCard::Reply RudivCard::InitAccount(const Apdu& a) {
  if (a.p2 > 1) return Sw(0x6A86);
  if (a.data.size() != (a.p2 == 0 ? 14u : 24u)) return Sw(0x6700);
  const std::string block = a.data.substr(0, 14);
  const std::string s = a.data.substr(14);
  const std::uint16_t opClass = Be16(block, 1);
  if (opClass != 0x0A00 && opClass != 0x0B00) return Sw(0x6A80);
  const std::string date = Bytes(block, 10, 12);
  if (state_.blocked) return Sw(0x6984);
  Instrument* in = Current();
  if (in == nullptr) return Sw(0x6985);
  if (std::uint16_t sw = CheckDates(date, *in); sw != 0x9000) return Sw(sw);
  if (Bytes(block, 7, 9) != kHryvniaCurrency || in->currency != kHryvniaCurrency) {
    return Sw(0x9401);
  }
  if (!PinVerified(kPinAccount, instrument_)) return Sw(0x9604);
  std::uint16_t atc = 0;
  if (!NextAtc(atc)) return Sw(0x6985);
  if (opClass == 0x0A00) {
    OperationRecord rec;
    rec.opClass = opClass;
    rec.atc = atc;
    rec.status = kInitialised;
    rec.flags = kFlagAccount;
    rec.amount = Be32(block, 3);
    rec.currency = in->currency;
    rec.balanceBefore = rec.balanceAfter = in->balance;
    rec.date = date;
    rec.time = Bytes(block, 13, 14);
    rec.statusWord = kNoBankAnswer;
    if (!s.empty() && s[1] != 0) rec.terminal = Bytes(s, 3, 6);
    in->lastAccountPayment = rec;
  } else {
    in->pendingBalance = PendingBalance{atc};
  }
  std::string ans(1, static_cast<char>(kKeyVersion));
  ans.push_back(static_cast<char>(kAlgorithm));
  ans += TypeBytes(*in) + state_.group;
  ans.push_back(static_cast<char>(instrument_ + 1));
  ans += DWord(in->balance) + in->currency + state_.serial + Word(atc) + DWord(in->id) + in->expiry;
  ans.append(4, '\0');
  ans += DWord(DayBase(*in, date));
  const std::string signedPart = Bytes(ans, 1, 2) + Bytes(block, 3, 14) + Bytes(ans, 3, 39);
  return Data(ans + Mac(MacDomain::AccountInit, atc, signedPart));
}

RudivCard::Reply RudivCard::DebitAccount(const Apdu& a) {
  if (a.p1 != 0 || a.p2 != 0) return Sw(0x6A86);
  const std::string& s = a.data;
  if (s.size() != 32) return Sw(0x6700);
  Instrument* in = Current();
  if (in == nullptr) return Sw(0x6985);
  if (!in->lastAccountPayment) return Sw(0x6A88);
  OperationRecord& rec = *in->lastAccountPayment;
  if (rec.status != kInitialised || Be16(s, 1) != rec.atc) return Sw(0x9580);
  if (!MacOk(MacDomain::AccountAnswer, rec.atc, s)) return Sw(0x962B);
  const std::uint16_t bankSw = Be16(s, 3);
  if (!BankStatusWord(bankSw) || Be32(s, 5) != rec.amount) return Sw(0x6A80);
  rec.statusWord = bankSw;
  rec.orderId = Bytes(s, 9, 12);
  rec.reference = Bytes(s, 13, 20);
  rec.status = bankSw == 0x9000 ? kCompleted : kRefused;

  AddJournal(JournalOf(rec, *in, false, 0x0002));  // from the account
  dirty_ = true;
  return Sw(bankSw);
}

RudivCard::Reply RudivCard::VerifyAmount(const Apdu& a) {
  if (a.p1 != 0 || a.p2 != 0) return Sw(0x6A86);
  const std::string& s = a.data;
  if (s.size() != 22) return Sw(0x6700);
  Instrument* in = Current();
  if (in == nullptr) return Sw(0x6985);
  if (!in->pendingBalance || Be16(s, 1) != in->pendingBalance->atc) return Sw(0x9580);
  if (!MacOk(MacDomain::BalanceAnswer, in->pendingBalance->atc, s)) return Sw(0x9623);
  const std::uint16_t bankSw = Be16(s, 3);
  if (!BankStatusWord(bankSw)) return Sw(0x6A80);
  in->pendingBalance.reset();
  dirty_ = true;
  if (bankSw != 0x9000) return Sw(bankSw);
  return Data(Bytes(s, 5, 8));
}

// ---- Loading ----

RudivCard::Reply RudivCard::LoadState(const Apdu& a) {
  if (a.p1 != 0 || a.p2 != 0) return Sw(0x6A86);
  if (a.data.size() != 3) return Sw(0x6700);
  Instrument* in = Current();
  if (in == nullptr) return Sw(0x6985);
  if (in->Empty() || a.data != in->currency) return Sw(0x9401);
  return Data(Word(NextNumber(in->loadNumber)) + DWord(in->id) + state_.serial +
              DWord(in->balance) + DWord(in->limitBalance) + DWord(in->limitLoad));
}

RudivCard::Reply RudivCard::InitLoad(const Apdu& a) {
  if (a.p2 != 0) return Sw(0x6A86);
  const std::string& b = a.data;
  if (b.size() != 41) return Sw(0x6700);
  const std::uint32_t amount = Be32(b, 2);
  const std::string date = Bytes(b, 29, 31);
  if (state_.blocked) return Sw(0x6984);
  Instrument* in = Current();
  if (in == nullptr) return Sw(0x6985);
  if (std::uint16_t sw = CheckDates(date, *in); sw != 0x9000) return Sw(sw);
  if (Bytes(b, 6, 8) != kHryvniaCurrency || in->currency != kHryvniaCurrency) return Sw(0x9401);
  if (!PinVerified(kPinAccount, instrument_)) return Sw(0x9604);
  if (amount > in->limitLoad || std::uint64_t{in->balance} + amount > in->limitBalance) {
    return Sw(0x9402);
  }
  std::uint16_t atc = 0;
  if (!NextAtc(atc)) return Sw(0x6985);
  OperationRecord rec;
  rec.opClass = 0x8000;
  rec.atc = atc;
  rec.status = kInitialised;
  rec.amount = amount;
  rec.currency = in->currency;
  rec.balanceBefore = rec.balanceAfter = in->balance;
  rec.date = date;
  rec.time = Bytes(b, 32, 33);
  rec.statusWord = kNoBankAnswer;
  rec.orderId = Bytes(b, 13, 16);
  rec.reference = Bytes(b, 17, 24);
  in->lastLoad = rec;

  std::string ans = TypeBytes(*in) + state_.group;
  ans.push_back(static_cast<char>(kKeyVersion));
  ans += DWord(in->balance) + in->currency + state_.serial + Word(atc) + DWord(in->id) +
         Word(NextNumber(in->loadNumber));
  ans.append(2, '\0');
  ans += in->expiry;
  ans.push_back('\0');
  // Signed in the order the server receives it (its bytes 9-12 never reach the card).
  const std::string signedPart = Bytes(b, 9, 16) + Bytes(b, 1, 5) + std::string(kHryvniaCurrency) +
                                 Bytes(ans, 15, 20) + Bytes(ans, 3, 6) + Bytes(ans, 1, 2) +
                                 Bytes(ans, 8, 11) + Bytes(ans, 21, 22) + Bytes(ans, 23, 26) +
                                 Bytes(ans, 12, 14) + Bytes(ans, 27, 28) + Bytes(ans, 29, 30) +
                                 Bytes(ans, 31, 34);
  return Data(ans + Mac(MacDomain::LoadInit, atc, signedPart));
}

RudivCard::Reply RudivCard::CreditPurse(const Apdu& a) {
  if (a.p2 != 0) return Sw(0x6A86);
  const std::string& s = a.data;
  if (s.size() != 14) return Sw(0x6700);
  Instrument* in = Current();
  if (in == nullptr) return Sw(0x6985);
  if (!in->lastLoad) return Sw(0x6A88);
  OperationRecord& rec = *in->lastLoad;
  if (rec.status != kInitialised || Be16(s, 1) != rec.atc) return Sw(0x9580);
  if (!MacOk(MacDomain::CreditAnswer, rec.atc, s)) return Sw(0x962B);
  std::uint16_t sw = Be16(s, 3);
  if (!BankStatusWord(sw)) return Sw(0x6A80);
  // The bank may approve what the card can no longer hold; the log then tells the server.
  if (sw == 0x9000 && std::uint64_t{in->balance} + rec.amount > in->limitBalance) sw = 0x9402;
  rec.balanceBefore = in->balance;
  if (sw == 0x9000) {
    in->balance += rec.amount;
    in->loadNumber = NextNumber(in->loadNumber);
    rec.number = in->loadNumber;
    rec.status = kLoaded;
  } else {
    rec.status = kLoadRefused;
  }
  rec.statusWord = sw;
  rec.balanceAfter = in->balance;
  rec.bankReference = Bytes(s, 5, 10);

  AddJournal(JournalOf(rec, *in, true, 0x0080));  // from the account
  dirty_ = true;
  if (sw != 0x9000) return Sw(sw);
  std::string ans = Word(rec.number) + DWord(in->balance) + Word(rec.atc);
  return Data(ans + Mac(MacDomain::CreditProof, rec.atc, ans));
}

// ---- Lock ----

std::string RudivCard::LockRecord(const std::string& header, const Instrument* in) const {
  if (in == nullptr || in->Empty()) return std::string(27, '\0');
  std::string r = DWord(in->id) + in->currency + DWord(in->balance) + in->lockKey.substr(0, 5);
  r.push_back('\x01');
  r += in->lockKey.substr(5, 4);
  r.append(2, '\0');
  return r + Mac(MacDomain::LockRecord, Be16(header, 7), header + r);
}

RudivCard::Reply RudivCard::Lock(const Apdu& a) {
  if (a.p1 != 0) return Sw(0x6A86);
  if (a.data.size() != 9) return Sw(0x6700);
  const std::string header = state_.serial + Word(state_.atc);
  std::string answer = header;
  if (state_.Older()) {
    if (a.p2 != 0) return Sw(0x6A86);
    for (int slot = 1; slot <= 2; ++slot) {
      Instrument* found = nullptr;
      for (Instrument& in : state_.instruments) {
        if (in.slot == slot) found = &in;
      }
      if (found != nullptr && !found->Empty()) {
        found->locked = true;
        found->lockKey = a.data;
      }
      answer += LockRecord(header, found);
    }
  } else {
    if (a.p2 == 0 || a.p2 > state_.instruments.size()) return Sw(0x6A83);
    Instrument& in = state_.instruments[a.p2 - 1u];
    if (!in.Empty()) {
      in.locked = true;
      in.lockKey = a.data;
    }
    answer += LockRecord(header, &in);
  }
  state_.blocked = true;
  dirty_ = true;
  return Data(answer);
}

}  // namespace rudiv::vcard
