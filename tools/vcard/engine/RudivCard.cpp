#include "vcard/engine/RudivCard.h"

#include <openssl/rand.h>

#include "common/Bytes.h"

namespace rudiv::vcard {

namespace {

constexpr std::uint8_t kPinCard = 0x43;
constexpr std::uint8_t kPinAccount = 0x44;

const std::string kAidFirst("\x01\x02\x03\x04\x05\x06\x02", 7);
const std::string kAidSecond("\xA0\x00\x00\x01\x94\x00\x02\x03\x80\xFF\xFF\x89\x0A\x01\x00\x02",
                             16);

RudivCard::Reply Sw(std::uint16_t sw) {
  return {{}, sw, false};
}
RudivCard::Reply Data(std::string data) {
  return {std::move(data), 0x9000, false};
}

bool ParseApdu(const std::string& raw, RudivCard::Apdu& a) {
  if (raw.size() < 4) return false;
  a.cla = static_cast<std::uint8_t>(raw[0]);
  a.ins = static_cast<std::uint8_t>(raw[1]);
  a.p1 = static_cast<std::uint8_t>(raw[2]);
  a.p2 = static_cast<std::uint8_t>(raw[3]);
  if (raw.size() == 4) return true;
  const std::size_t p3 = static_cast<unsigned char>(raw[4]);
  if (raw.size() == 5) {
    a.hasLe = true;
    a.le = p3 == 0 ? 256 : p3;
    return true;
  }
  if (p3 == 0) return false;
  a.hasLc = true;
  a.data = raw.substr(5, p3);
  if (raw.size() == 5 + p3) return true;
  if (raw.size() != 6 + p3) return false;
  const std::size_t le = static_cast<unsigned char>(raw.back());
  a.hasLe = true;
  a.le = le == 0 ? 256 : le;
  return true;
}

// The 8-byte PIN block of a PIN: digits as nibbles, then F nibbles.
std::string PinBlock(const std::string& digits) {
  std::string block(8, '\xFF');
  for (std::size_t i = 0; i < digits.size() && i < 16; ++i) {
    const unsigned digit = static_cast<unsigned>(digits[i] - '0') & 0x0F;
    unsigned char& b = reinterpret_cast<unsigned char&>(block[i / 2]);
    b = i % 2 == 0 ? static_cast<unsigned char>((digit << 4) | 0x0F)
                   : static_cast<unsigned char>((b & 0xF0) | digit);
  }
  return block;
}

// The PIN of a well-formed block (4 to 12 digits, then only F nibbles); empty otherwise.
std::string PinOfBlock(const std::string& block) {
  std::string digits;
  bool filler = false;
  for (std::size_t i = 0; i < 16; ++i) {
    const unsigned char b = static_cast<unsigned char>(block[i / 2]);
    const unsigned nibble = i % 2 == 0 ? b >> 4 : b & 0x0F;
    if (nibble == 0x0F) {
      filler = true;
    } else if (filler || nibble > 9) {
      return {};
    } else {
      digits.push_back(static_cast<char>('0' + nibble));
    }
  }
  return digits.size() >= 4 && digits.size() <= 12 ? digits : std::string();
}

std::string BuildAtr(const std::string& historical) {
  std::string atr = "\x3B";
  atr.push_back(static_cast<char>(0x80 | historical.size()));
  atr.push_back('\x01');  // TD1: T=1, so the check byte follows
  atr += historical;
  unsigned char check = 0;
  for (std::size_t i = 1; i < atr.size(); ++i) check ^= static_cast<unsigned char>(atr[i]);
  atr.push_back(static_cast<char>(check));
  return atr;
}

}  // namespace

RudivCard::RudivCard(std::string path, CardState state)
    : path_(std::move(path)), state_(std::move(state)) {
  keys_ = DeriveCardKeys(state_.masterKey, state_.serial);
  random_ = [](std::size_t n) {
    std::string bytes(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(n)) != 1) {
      bytes.clear();
    }
    return bytes;
  };
  ResetSession();
}

std::unique_ptr<RudivCard> RudivCard::Open(const std::string& path, std::string& error) {
  CardState state;
  if (!LoadCardState(path, state, error)) return nullptr;
  return std::unique_ptr<RudivCard>(new RudivCard(path, std::move(state)));
}

std::unique_ptr<RudivCard> RudivCard::InMemory(CardState state) {
  return std::unique_ptr<RudivCard>(new RudivCard(std::string(), std::move(state)));
}

std::string RudivCard::Atr() {
  std::string historical;
  if (state_.kind == CardKind::Nbu) {
    int mask = 0x02;
    if (state_.Older()) {
      mask = 0;
      for (const Instrument& in : state_.instruments) mask |= 1 << (in.slot - 1);
    }
    historical = "NBU";
    historical.push_back(static_cast<char>(state_.versionMajor));
    historical.push_back(static_cast<char>(state_.versionMinor));
    historical.push_back(static_cast<char>(mask));
    historical += "\x01\x00";
  } else {
    historical = std::string("\x80\x64\x52\x55\x44\x49\x56", 7);
  }
  return BuildAtr(historical);
}

void RudivCard::ResetSession() {
  torn_ = false;
  appSelected_ = state_.kind != CardKind::SecondAid;
  currentDf_ = 0;
  currentEf_ = 0;
  currentSfi_ = 0;
  instrument_ = -1;
  verified_.clear();
  pendingResponse_.reset();
}

void RudivCard::PowerOn() {
  powered_ = true;
  ResetSession();
}

void RudivCard::PowerOff() {
  powered_ = false;
  ResetSession();
}

void RudivCard::Reset() {
  powered_ = true;
  ResetSession();
}

bool RudivCard::IsMoneyMoving(const std::string& apdu) {
  if (apdu.size() < 2 || static_cast<unsigned char>(apdu[0]) != 0xE0) return false;
  const unsigned char ins = static_cast<unsigned char>(apdu[1]);
  return ins == 0x54 || ins == 0x5C || ins == 0x52 || ins == 0x5E;
}

std::string RudivCard::Process(const std::string& apdu) {
  if (!powered_ || torn_) return {};
  ++commands_;
  bool tearHere = false;
  if (tear_) {
    tearHere = tear_->atCommand == 0 ? IsMoneyMoving(apdu) : commands_ == tear_->atCommand;
  }
  if (tearHere && tear_->when == TearPoint::When::Before) {
    tear_.reset();
    torn_ = true;
    return {};
  }
  std::string answer = Answer(apdu);
  if (tearHere) {
    tear_.reset();
    torn_ = true;
    return {};
  }
  return answer;
}

std::string RudivCard::Answer(const std::string& apdu) {
  // A command works on a copy of the card; the copy becomes the card only once it is on disk.
  // In memory there is no disk to fail and nothing to copy.
  std::optional<CardState> before;
  if (!path_.empty()) before = state_;
  dirty_ = false;
  Apdu a;
  Reply reply = ParseApdu(apdu, a) ? Execute(a) : Sw(0x6700);
  if (dirty_) {
    dirty_ = false;
    if (before && !SaveCardState(path_, state_)) {
      state_ = std::move(*before);
      reply = Sw(0x6581);
    }
  }
  std::string out = reply.data;
  out.push_back(static_cast<char>(reply.sw >> 8));
  out.push_back(static_cast<char>(reply.sw & 0xFF));
  return out;
}

RudivCard::Reply RudivCard::Execute(const Apdu& a) {
  const bool secondAid = state_.kind == CardKind::SecondAid;
  if (a.cla == 0x00 && a.ins == 0xC0) {
    if (!pendingResponse_) return Sw(0x6985);
    std::string data = *pendingResponse_;
    pendingResponse_.reset();
    if (a.le != 256 && a.le != data.size()) {
      pendingResponse_ = data;
      return Sw(static_cast<std::uint16_t>(0x6C00 | data.size()));
    }
    return Data(data);
  }
  pendingResponse_.reset();
  // This card speaks like a T=0 card: a command with data takes no Le, and answers wait for
  // GET RESPONSE.
  if (secondAid && a.hasLc && a.hasLe) return Sw(0x6700);
  if (!appSelected_ && !(a.cla == 0x00 && a.ins == 0xA4 && a.p1 == 0x04)) return Sw(0x6A82);

  Reply reply = Dispatch(a);
  if (reply.sw != 0x9000 || reply.data.empty()) return reply;
  if (secondAid && a.hasLc) {
    pendingResponse_ = reply.data;
    return Sw(static_cast<std::uint16_t>(0x6100 | (reply.data.size() & 0xFF)));
  }
  if (!reply.anyLength && !a.hasLc && a.hasLe && a.le != reply.data.size() &&
      (secondAid || a.le != 256)) {
    // Commands without data change nothing, so answering a wrong Le this way loses nothing.
    return Sw(static_cast<std::uint16_t>(0x6C00 | (reply.data.size() & 0xFF)));
  }
  return reply;
}

RudivCard::Reply RudivCard::Dispatch(const Apdu& a) {
  if (a.cla == 0x00) {
    switch (a.ins) {
      case 0xA4:
        return Select(a);
      case 0xB0:
        return ReadBinary(a);
      case 0xB2:
        return ReadRecord(a);
      case 0x20:
        return Verify(a);
      case 0x84: {
        if (a.p1 != 0 || a.p2 != 0) return Sw(0x6A86);
        if (a.hasLc) return Sw(0x6700);
        std::string challenge = random_(8);
        // A challenge that is not random must not be given out.
        if (challenge.size() != 8) return Sw(0x6F00);
        return Data(challenge);
      }
      case 0x88: {
        if (a.p1 != 0 || a.p2 != 0x48) return Sw(0x6A86);
        if (a.data.size() != 8) return Sw(0x6700);
        return Data(EncipherBlock(keys_.auth, a.data));
      }
      default:
        return Sw(0x6D00);
    }
  }
  if (a.cla == 0x80) {
    if (a.ins == 0xF6) return Proprietary80(a);
    if (a.ins == 0x24) return ChangeReferenceData(a);
    return Sw(0x6D00);
  }
  if (a.cla == 0xE0) {
    switch (a.ins) {
      case 0x34:
        return Directory(a);
      case 0x32:
        return ReadLog(a);
      case 0x50:
        return Init(a);
      case 0x54:
        return DebitPurse(a);
      case 0x5C:
        return CompletePurchase(a);
      case 0x52:
        return a.p1 == 0x00 ? CreditPurse(a) : a.p1 == 0x01 ? CorrectPurse(a) : Sw(0x6A86);
      case 0x5E:
        return DebitAccount(a);
      case 0x56:
        return VerifyAmount(a);
      case 0x30:
        return LoadState(a);
      case 0x82:
        return Lock(a);
      default:
        return Sw(0x6D00);
    }
  }
  return Sw(0x6E00);
}

// ---- Files ----

RudivCard::Reply RudivCard::Select(const Apdu& a) {
  if (a.p1 == 0x04) {
    if (a.data == kAidSecond || (a.data == kAidFirst && state_.kind != CardKind::SecondAid) ||
        (a.data == std::string(1, '\x01') && appSelected_)) {
      appSelected_ = true;
      currentDf_ = 0;
      currentEf_ = currentSfi_ = 0;
      return Sw(0x9000);
    }
    return Sw(0x6A82);
  }
  if (a.p1 != 0x00 && a.p1 != 0x08) return Sw(0x6A86);
  if (a.data.size() != 2) return Sw(0x6700);
  const int fid = ReadBigEndian16(a.data.data());
  if (fid == 0xDF01 || fid == 0xDF02) {
    if (!state_.Older()) return Sw(0x6A82);
    for (std::size_t i = 0; i < state_.instruments.size(); ++i) {
      if (state_.instruments[i].slot == (fid & 0xFF)) {
        currentDf_ = fid & 0xFF;
        currentEf_ = currentSfi_ = 0;
        instrument_ = static_cast<int>(i);
        return Sw(0x9000);
      }
    }
    return Sw(0x6A82);
  }
  if (a.p1 == 0x08) return Sw(0x6A82);
  if (fid == 0x3F00) {
    currentDf_ = 0;
    currentEf_ = currentSfi_ = 0;
    return Sw(0x9000);
  }
  if (fid == 0x0105 && state_.Older() && state_.blocked) return Sw(0x6984);
  std::vector<std::string> records;
  if (!BinaryFile(0, fid) && !RecordFile(0, fid, records)) return Sw(0x6A82);
  currentEf_ = fid;
  currentSfi_ = 0;
  return Sw(0x9000);
}

std::string RudivCard::File3() const {
  std::string f = state_.serial;  // 1-6
  f += state_.issued;             // 7-9
  f += state_.expiry;             // 10-12
  f.push_back('\0');              // 13
  f += state_.group;              // 14-17
  f += state_.type;               // 18-21
  return f;
}

// Transparent files by short identifier (sfi) or file identifier (fid) in the current folder.
std::optional<std::string> RudivCard::BinaryFile(int sfi, int fid) const {
  if (currentDf_ != 0) {
    const Instrument& in = state_.instruments[static_cast<std::size_t>(instrument_)];
    if (sfi == 16) {
      std::string f(7, '\0');
      f[0] = in.purse ? '\x01' : '\x81';
      return f;
    }
    if (sfi == 17) {
      std::string f;
      PutBigEndian32(f, in.id);
      return f + in.expiry;
    }
    if (fid == 0x00F0) return state_.fileF0;
  }
  if (sfi == 3) return File3();
  if (sfi == 16 && !state_.Older()) {
    std::string f(4, '\0');
    f[0] = '\x01';
    f[1] = state_.blocked ? '\x01' : '\x00';
    return f;
  }
  if (fid == 0x5500 && state_.numberFormat.size() == 4) return state_.numberFormat;
  if (fid == 0x00F0) return state_.fileF0;
  if (fid == 0x0105 && state_.Older()) return std::string(1, '\0');
  return std::nullopt;
}

bool RudivCard::RecordFile(int sfi, int fid, std::vector<std::string>& records) const {
  records.clear();
  if (sfi == 20 || sfi == 21) {
    if (state_.Older() && currentDf_ == 0) return false;
    records = JournalFile(sfi == 20, state_.Older() ? currentDf_ : 0);
    return true;
  }
  if (currentDf_ == 0) return false;
  const Instrument& in = state_.instruments[static_cast<std::size_t>(instrument_)];
  std::string r;
  if (sfi == 19) {
    PutBigEndian32(r, in.balance);
    r += in.currency;
    PutBigEndian32(r, in.limitBalance);
  } else if (fid == 0x0020) {
    for (std::uint32_t v : {in.limitPayment, in.limitDailyPayments, in.limitCashOut,
                            in.limitDailyCashOut, in.limitLoad}) {
      PutBigEndian32(r, v);
    }
  } else if (fid == 0x0028) {
    r = in.lastPaymentDay;
    PutBigEndian32(r, in.dayPaymentTotal);
  } else {
    return false;
  }
  records.push_back(r);
  return true;
}

RudivCard::Reply RudivCard::ReadBinary(const Apdu& a) {
  if (a.hasLc) return Sw(0x6700);
  std::optional<std::string> file;
  std::size_t offset = 0;
  if (a.p1 & 0x80) {
    const int sfi = a.p1 & 0x1F;
    file = BinaryFile(sfi, 0);
    if (!file) return Sw(0x6A82);
    currentSfi_ = sfi;
    currentEf_ = 0;
    offset = a.p2;
  } else {
    if (currentEf_ == 0 && currentSfi_ == 0) return Sw(0x6986);
    file = BinaryFile(currentSfi_, currentEf_);
    if (!file) return Sw(0x6981);
    offset = static_cast<std::size_t>(a.p1) << 8 | a.p2;
  }
  if (offset >= file->size()) return Sw(0x6B00);
  const std::size_t rest = file->size() - offset;
  const bool t0 = state_.kind == CardKind::SecondAid;
  if (a.le == 256 && !t0) return {file->substr(offset), 0x9000, true};
  if (a.le > rest) return Sw(static_cast<std::uint16_t>(0x6C00 | (rest & 0xFF)));
  return {file->substr(offset, a.le), 0x9000, true};
}

RudivCard::Reply RudivCard::ReadRecord(const Apdu& a) {
  if (a.hasLc) return Sw(0x6700);
  if ((a.p2 & 0x07) != 0x04) return Sw(0x6A86);
  const int sfi = a.p2 >> 3;
  std::vector<std::string> records;
  if (sfi == 0) {
    if (currentEf_ == 0) return Sw(0x6986);
    if (!RecordFile(0, currentEf_, records)) return Sw(0x6981);
  } else if (!RecordFile(sfi, 0, records)) {
    return Sw(0x6A82);
  }
  if (a.p1 == 0 || a.p1 > records.size()) return Sw(0x6A83);
  return Data(records[a.p1 - 1u]);
}

RudivCard::Reply RudivCard::Proprietary80(const Apdu& a) {
  if (a.hasLc) return Sw(0x6700);
  if (a.p1 != 0) return Sw(0x6A86);
  if (a.p2 == 0x00) return Data(state_.cardId);
  if (a.p2 == 0x01) return Data(state_.os);
  return Sw(0x6A86);
}

std::string RudivCard::JournalRecord(const JournalEntry& e) const {
  std::string r;
  if (e.load) {
    r.push_back(static_cast<char>(e.status));
    r.push_back(static_cast<char>(e.opFlags & 0xFF));
    PutBigEndian16(r, e.atc);
    PutBigEndian32(r, e.balanceBefore);
    PutBigEndian32(r, e.amount);
    r += e.currency + e.reference + e.date + e.time;
    PutBigEndian16(r, e.number);
    if (!state_.Older()) PutBigEndian32(r, e.instrumentId);
    return r;
  }
  PutBigEndian16(r, e.atc);
  r += e.date + e.time;
  PutBigEndian32(r, e.balanceBefore);
  r += e.currency + e.reference;
  PutBigEndian32(r, e.amount);
  PutBigEndian16(r, e.opFlags);
  r.push_back(static_cast<char>(e.status));
  PutBigEndian16(r, e.number);
  if (!state_.Older()) {
    PutBigEndian32(r, e.instrumentId);
    r.append(9, '\0');
  }
  return r;
}

// A journal is a cyclic file of JournalSize records, newest first; unused records are all FF.
std::vector<std::string> RudivCard::JournalFile(bool load, int slot) const {
  std::vector<std::string> records;
  std::uint32_t id = 0;
  if (slot != 0) id = state_.instruments[static_cast<std::size_t>(instrument_)].id;
  for (const JournalEntry& e : state_.journal) {
    if (e.load != load || (slot != 0 && e.instrumentId != id)) continue;
    if (records.size() == static_cast<std::size_t>(state_.journalSize)) break;
    records.push_back(JournalRecord(e));
  }
  const std::size_t size = state_.Older() ? (load ? 30u : 31u) : (load ? 34u : 44u);
  while (records.size() < static_cast<std::size_t>(state_.journalSize)) {
    records.push_back(std::string(size, '\xFF'));
  }
  return records;
}

void RudivCard::AddJournal(const JournalEntry& entry) {
  state_.journal.insert(state_.journal.begin(), entry);
  // Drop what the cyclic file has overwritten: per instrument on older cards.
  std::size_t kept = 0;
  for (auto it = state_.journal.begin(); it != state_.journal.end();) {
    const bool same =
        it->load == entry.load && (!state_.Older() || it->instrumentId == entry.instrumentId);
    if (same && ++kept > static_cast<std::size_t>(state_.journalSize)) {
      it = state_.journal.erase(it);
    } else {
      ++it;
    }
  }
}

JournalEntry* RudivCard::FindJournal(bool load, std::uint32_t instrumentId, std::uint16_t atc) {
  for (JournalEntry& e : state_.journal) {
    if (e.load == load && e.instrumentId == instrumentId && e.atc == atc) return &e;
  }
  return nullptr;
}

// ---- PINs ----

std::pair<std::uint8_t, int> RudivCard::PinScope(std::uint8_t reference, int instrument) const {
  if (instrument < 0) return {reference, -1};
  const Instrument& in = state_.instruments[static_cast<std::size_t>(instrument)];
  const bool global = reference == kPinCard ? in.cardPinGlobal : in.accountPinGlobal;
  return {reference, global ? -1 : instrument};
}

PinState* RudivCard::PinFor(std::uint8_t reference, int instrument) {
  auto scope = PinScope(reference, instrument);
  if (scope.second < 0) {
    // Without a selected instrument only a card whose instruments share the PIN can verify it.
    if (instrument < 0) {
      for (const Instrument& in : state_.instruments) {
        if (!(reference == kPinCard ? in.cardPinGlobal : in.accountPinGlobal)) return nullptr;
      }
    }
    return reference == kPinCard ? &state_.cardPin : &state_.accountPin;
  }
  Instrument& in = state_.instruments[static_cast<std::size_t>(scope.second)];
  return reference == kPinCard ? &in.cardPin : &in.accountPin;
}

bool RudivCard::PinVerified(std::uint8_t reference, int instrument) const {
  return verified_.count(PinScope(reference, instrument)) != 0;
}

RudivCard::Reply RudivCard::Verify(const Apdu& a) {
  if (a.p1 != 0 || (a.p2 != kPinCard && a.p2 != kPinAccount)) return Sw(0x6A86);
  if (a.hasLe || (a.hasLc && a.data.size() != 8)) return Sw(0x6700);
  PinState* pin = PinFor(a.p2, instrument_);
  if (pin == nullptr) return Sw(0x6985);
  if (pin->digits.empty()) return Sw(0x6A88);
  if (pin->triesLeft == 0) return Sw(0x6983);
  if (!a.hasLc) return Sw(static_cast<std::uint16_t>(0x63C0 | pin->triesLeft));
  const auto scope = PinScope(a.p2, instrument_);
  if (a.data == PinBlock(pin->digits)) {
    if (pin->triesLeft != pin->maxTries) {
      pin->triesLeft = pin->maxTries;
      dirty_ = true;
    }
    verified_.insert(scope);
    return Sw(0x9000);
  }
  --pin->triesLeft;
  dirty_ = true;
  verified_.erase(scope);
  return Sw(static_cast<std::uint16_t>(0x63C0 | pin->triesLeft));
}

RudivCard::Reply RudivCard::ChangeReferenceData(const Apdu& a) {
  if (a.p1 != 0 || (a.p2 != kPinCard && a.p2 != kPinAccount)) return Sw(0x6A86);
  if (a.hasLe || a.data.size() != 16) return Sw(0x6700);
  PinState* pin = PinFor(a.p2, instrument_);
  if (pin == nullptr) return Sw(0x6985);
  if (pin->digits.empty()) return Sw(0x6A88);
  if (pin->triesLeft == 0) return Sw(0x6983);
  const std::string newPin = PinOfBlock(a.data.substr(8));
  if (newPin.empty()) return Sw(0x6A80);
  const auto scope = PinScope(a.p2, instrument_);
  dirty_ = true;
  if (a.data.substr(0, 8) != PinBlock(pin->digits)) {
    --pin->triesLeft;
    verified_.erase(scope);
    return Sw(static_cast<std::uint16_t>(0x63C0 | pin->triesLeft));
  }
  pin->digits = newPin;
  pin->triesLeft = pin->maxTries;
  verified_.insert(scope);
  return Sw(0x9000);
}

}  // namespace rudiv::vcard
