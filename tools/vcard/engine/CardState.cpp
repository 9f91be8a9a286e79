#include "vcard/engine/CardState.h"

// The card file is plain ASCII: no code-page conversion.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <list>
#include <map>

#include "common/CardDates.h"
#include "common/Clock.h"
#include "common/Files.h"
#include "common/Numbers.h"

namespace rudiv::vcard {

namespace {

constexpr int kMaxInstruments = 8;  // the directory answer must fit in 255 bytes
constexpr int kMaxJournalSize = 99;

bool ParseNumber(const std::string& text, std::uint64_t max, std::uint64_t& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && value <= max;
}

// Reads one INI file and remembers the first value that did not parse.
class Reader {
 public:
  Reader(const CSimpleIniA& ini, std::string& error) : ini_(ini), error_(error) {}

  bool Has(const std::string& section, const char* key) const {
    return ini_.GetValue(section.c_str(), key, nullptr) != nullptr;
  }
  std::string Text(const std::string& section, const char* key, const std::string& fallback) {
    const char* v = ini_.GetValue(section.c_str(), key, nullptr);
    return v == nullptr ? fallback : std::string(v);
  }
  void Fail(const std::string& section, const std::string& key) {
    if (error_.empty()) error_ = "bad value of " + key + " in [" + section + "]";
  }
  std::uint64_t Number(const std::string& section, const char* key, std::uint64_t fallback,
                       std::uint64_t max) {
    if (!Has(section, key)) return fallback;
    std::uint64_t value = 0;
    if (!ParseNumber(Text(section, key, ""), max, value)) Fail(section, key);
    return value;
  }
  bool Flag(const std::string& section, const char* key, bool fallback) {
    return Number(section, key, fallback ? 1 : 0, 1) != 0;
  }
  // Hexadecimal bytes of exactly size bytes (any size when size is 0).
  std::string Hex(const std::string& section, const char* key, const std::string& fallback,
                  std::size_t size) {
    if (!Has(section, key)) return fallback;
    std::string bytes;
    if (!ParseHex(Text(section, key, ""), bytes) || (size != 0 && bytes.size() != size)) {
      Fail(section, key);
    }
    return bytes;
  }
  std::string Date(const std::string& section, const char* key) {
    std::string date(3, '\0');
    if (Has(section, key) && !ParseCardDate(Text(section, key, ""), date)) Fail(section, key);
    return date;
  }
  PinState Pin(const std::string& section, const std::string& prefix) {
    PinState pin;
    pin.digits = Text(section, prefix.c_str(), "");
    for (char c : pin.digits) {
      if (c < '0' || c > '9') Fail(section, prefix);
    }
    if (!pin.digits.empty() && (pin.digits.size() < 4 || pin.digits.size() > 12)) {
      Fail(section, prefix);
    }
    pin.maxTries = static_cast<int>(Number(section, (prefix + "Tries").c_str(), 3, 15));
    pin.triesLeft = static_cast<int>(Number(section, (prefix + "TriesLeft").c_str(),
                                            static_cast<std::uint64_t>(pin.maxTries),
                                            static_cast<std::uint64_t>(pin.maxTries)));
    return pin;
  }

 private:
  const CSimpleIniA& ini_;
  std::string& error_;
};

std::map<std::string, std::string> SplitFields(const std::string& line) {
  std::map<std::string, std::string> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t end = line.find(' ', i);
    if (end == std::string::npos) end = line.size();
    std::string token = line.substr(i, end - i);
    std::size_t eq = token.find('=');
    if (eq != std::string::npos) fields[token.substr(0, eq)] = token.substr(eq + 1);
    i = end;
  }
  return fields;
}

// One record line: fields by name; a missing field keeps the default.
class FieldReader {
 public:
  explicit FieldReader(const std::string& line) : fields_(SplitFields(line)) {}
  bool ok = true;

  std::uint64_t Number(const char* name, std::uint64_t fallback, std::uint64_t max) {
    auto it = fields_.find(name);
    if (it == fields_.end()) return fallback;
    std::uint64_t value = 0;
    if (!ParseNumber(it->second, max, value)) ok = false;
    return value;
  }
  std::string Hex(const char* name, const std::string& fallback) {
    auto it = fields_.find(name);
    if (it == fields_.end()) return fallback;
    std::string bytes;
    if (!ParseHex(it->second, bytes) || bytes.size() != fallback.size()) ok = false;
    return bytes;
  }
  std::string Date(const char* name) {
    std::string date(3, '\0');
    auto it = fields_.find(name);
    if (it != fields_.end() && !ParseCardDate(it->second, date)) ok = false;
    return date;
  }

 private:
  std::map<std::string, std::string> fields_;
};

std::string Hex(const std::string& bytes) {
  return HexText(bytes);
}

std::string RecordLine(const OperationRecord& r) {
  char head[160];
  std::snprintf(head, sizeof head, "class=%04x atc=%u status=%02x flags=%02x amount=%u ", r.opClass,
                r.atc, r.status, r.flags, r.amount);
  std::string line = head;
  line += "currency=" + Hex(r.currency) + " before=" + std::to_string(r.balanceBefore) +
          " after=" + std::to_string(r.balanceAfter) + " date=" + CardDateIso(r.date) +
          " time=" + Hex(r.time) + " number=" + std::to_string(r.number) +
          " sw=" + WordToHex(r.statusWord) + " order=" + Hex(r.orderId) +
          " ref=" + Hex(r.reference) + " bankref=" + Hex(r.bankReference) +
          " terminal=" + Hex(r.terminal) + " debitmac=" + Hex(r.debitMac);
  return line;
}

bool ParseRecord(const std::string& line, OperationRecord& r) {
  FieldReader f(line);
  // class, status, flags and sw are written in hexadecimal.
  auto hexNumber = [&](const char* name, std::size_t bytes) -> std::uint32_t {
    std::string raw = f.Hex(name, std::string(bytes, '\0'));
    std::uint32_t v = 0;
    for (unsigned char c : raw) v = (v << 8) | c;
    return v;
  };
  r.opClass = static_cast<std::uint16_t>(hexNumber("class", 2));
  r.atc = static_cast<std::uint16_t>(f.Number("atc", 0, 0xFFFF));
  r.status = static_cast<std::uint8_t>(hexNumber("status", 1));
  r.flags = static_cast<std::uint8_t>(hexNumber("flags", 1));
  r.amount = static_cast<std::uint32_t>(f.Number("amount", 0, 0xFFFFFFFF));
  r.currency = f.Hex("currency", r.currency);
  r.balanceBefore = static_cast<std::uint32_t>(f.Number("before", 0, 0xFFFFFFFF));
  r.balanceAfter = static_cast<std::uint32_t>(f.Number("after", 0, 0xFFFFFFFF));
  r.date = f.Date("date");
  r.time = f.Hex("time", r.time);
  r.number = static_cast<std::uint16_t>(f.Number("number", 0, 0xFFFF));
  r.statusWord = static_cast<std::uint16_t>(hexNumber("sw", 2));
  r.orderId = f.Hex("order", r.orderId);
  r.reference = f.Hex("ref", r.reference);
  r.bankReference = f.Hex("bankref", r.bankReference);
  r.terminal = f.Hex("terminal", r.terminal);
  r.debitMac = f.Hex("debitmac", r.debitMac);
  return f.ok;
}

std::string JournalLine(const JournalEntry& e) {
  char head[96];
  std::snprintf(head, sizeof head, "instrument=%08x atc=%u flags=%04x status=%02x ", e.instrumentId,
                e.atc, e.opFlags, e.status);
  return std::string(head) + "date=" + CardDateIso(e.date) + " time=" + Hex(e.time) +
         " before=" + std::to_string(e.balanceBefore) + " amount=" + std::to_string(e.amount) +
         " currency=" + Hex(e.currency) + " number=" + std::to_string(e.number) +
         " ref=" + Hex(e.reference);
}

bool ParseJournal(const std::string& line, bool load, JournalEntry& e) {
  FieldReader f(line);
  e.load = load;
  std::string id = f.Hex("instrument", std::string(4, '\0'));
  e.instrumentId = 0;
  for (unsigned char c : id) e.instrumentId = (e.instrumentId << 8) | c;
  e.atc = static_cast<std::uint16_t>(f.Number("atc", 0, 0xFFFF));
  std::string flags = f.Hex("flags", std::string(2, '\0'));
  e.opFlags = static_cast<std::uint16_t>((static_cast<unsigned char>(flags[0]) << 8) |
                                         static_cast<unsigned char>(flags[1]));
  e.status = static_cast<std::uint8_t>(f.Hex("status", std::string(1, '\0'))[0]);
  e.date = f.Date("date");
  e.time = f.Hex("time", e.time);
  e.balanceBefore = static_cast<std::uint32_t>(f.Number("before", 0, 0xFFFFFFFF));
  e.amount = static_cast<std::uint32_t>(f.Number("amount", 0, 0xFFFFFFFF));
  e.currency = f.Hex("currency", e.currency);
  e.number = static_cast<std::uint16_t>(f.Number("number", 0, 0xFFFF));
  e.reference = f.Hex("ref", e.reference);
  return f.ok;
}

const char* KindName(CardKind kind) {
  switch (kind) {
    case CardKind::Plain:
      return "plain";
    case CardKind::SecondAid:
      return "second-aid";
    case CardKind::Nbu:
      break;
  }
  return "nbu";
}

void SetPin(CSimpleIniA& ini, const char* section, const std::string& prefix, const PinState& pin) {
  ini.SetValue(section, prefix.c_str(), pin.digits.c_str());
  ini.SetValue(section, (prefix + "Tries").c_str(), std::to_string(pin.maxTries).c_str());
  ini.SetValue(section, (prefix + "TriesLeft").c_str(), std::to_string(pin.triesLeft).c_str());
}

}  // namespace

bool ParseCardDate(const std::string& text, std::string& date) {
  if (text.empty()) {
    date.assign(3, '\0');
    return true;
  }
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) {
    return false;
  }
  ShortText out;
  if (!ToCardDate(LocalDateTime{y, m, d, 0, 0, 0, 0}, out)) return false;
  date = out;
  return true;
}

std::string CardDateIso(const std::string& date) {
  if (date == std::string(3, '\0')) return "";
  LocalDateTime at;
  if (!FromCardDate(date, at)) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", at.year % 10000, at.month % 100, at.day % 100);
  return text;
}

bool LoadCardState(const std::string& path, CardState& state, std::string& error) {
  error.clear();
  std::string text;
  if (!ReadWholeFile(path, text, FileOpenMode::ReadOnlyShared)) {
    error = "cannot read " + path;
    return false;
  }
  CSimpleIniA ini;
  ini.SetMultiKey(true);
  if (ini.LoadData(text) < 0) {
    error = "not an INI file: " + path;
    return false;
  }
  Reader r(ini, error);
  CardState s;
  const std::string card = "Card";
  std::string kind = r.Text(card, "Kind", "nbu");
  if (kind == "nbu") {
    s.kind = CardKind::Nbu;
  } else if (kind == "plain") {
    s.kind = CardKind::Plain;
  } else if (kind == "second-aid") {
    s.kind = CardKind::SecondAid;
  } else {
    r.Fail(card, "Kind");
  }
  std::string version = r.Text(card, "AppVersion", "2.0");
  unsigned major = 0, minor = 0;
  char tail = 0;
  if (std::sscanf(version.c_str(), "%u.%u%c", &major, &minor, &tail) != 2 || major > 255 ||
      minor > 255) {
    r.Fail(card, "AppVersion");
  }
  s.versionMajor = static_cast<int>(major);
  s.versionMinor = static_cast<int>(minor);
  // Without "NBU" the client takes the card for version 2.22, so it must be a newer card.
  if (s.kind != CardKind::Nbu && s.Older()) r.Fail(card, "AppVersion");
  s.serial = r.Hex(card, "Serial", s.serial, 6);
  s.cardId = r.Hex(card, "CardId", s.cardId, 8);
  s.group = r.Hex(card, "Group", s.group, 4);
  s.type = r.Hex(card, "Type", s.type, 4);
  s.numberFormat = r.Hex(card, "NumberFormat", "", 0);
  if (!s.numberFormat.empty() && s.numberFormat.size() != 4) r.Fail(card, "NumberFormat");
  s.os = r.Text(card, "Os", s.os);
  if (s.os.size() != 8) r.Fail(card, "Os");
  s.issued = r.Date(card, "Issued");
  s.expiry = r.Date(card, "Expiry");
  s.blocked = r.Flag(card, "Blocked", false);
  s.atc = static_cast<std::uint16_t>(r.Number(card, "Atc", 0, 0xFFFF));
  s.masterKey = r.Hex(card, "MasterKey", "", 16);
  if (s.masterKey.size() != 16) r.Fail(card, "MasterKey");
  s.fileF0 = r.Hex(card, "F0",
                   s.Older() ? std::string("\x01\x01", 2) : std::string("\x01\x00\x01\x00", 4), 0);
  if (s.fileF0.size() != (s.Older() ? 2u : 4u)) r.Fail(card, "F0");
  s.journalSize = static_cast<int>(r.Number(card, "JournalSize", 10, kMaxJournalSize));
  if (s.journalSize < 1) r.Fail(card, "JournalSize");
  s.cardPin = r.Pin(card, "CardPin");
  s.accountPin = r.Pin(card, "AccountPin");

  for (int n = 1; n <= kMaxInstruments + 1; ++n) {
    const std::string sec = "Instrument" + std::to_string(n);
    if (ini.GetSection(sec.c_str()) == nullptr) break;
    if (n > kMaxInstruments) {
      error = "more than " + std::to_string(kMaxInstruments) + " instruments";
      return false;
    }
    Instrument in;
    in.slot =
        static_cast<int>(r.Number(sec, "Slot", static_cast<std::uint64_t>(n), kMaxInstruments));
    std::string k = r.Text(sec, "Kind", "purse");
    if (k != "purse" && k != "check") r.Fail(sec, "Kind");
    in.purse = k == "purse";
    in.currency = r.Hex(sec, "Currency", in.currency, 3);
    std::string id = r.Hex(sec, "Id", std::string(4, '\0'), 4);
    for (unsigned char c : id) in.id = (in.id << 8) | c;
    in.expiry = r.Date(sec, "Expiry");
    auto amount = [&](const char* key) {
      return static_cast<std::uint32_t>(r.Number(sec, key, 0, 0xFFFFFFFF));
    };
    in.balance = amount("Balance");
    in.limitPayment = amount("LimitPayment");
    in.limitDailyPayments = amount("LimitDailyPayments");
    in.limitCashOut = amount("LimitCashOut");
    in.limitDailyCashOut = amount("LimitDailyCashOut");
    in.limitLoad = amount("LimitLoad");
    in.limitBalance = amount("LimitBalance");
    in.lastPaymentDay = r.Date(sec, "LastPaymentDay");
    in.dayPaymentTotal = amount("DayPaymentTotal");
    in.cardPinGlobal = r.Flag(sec, "CardPinGlobal", true);
    in.accountPinGlobal = r.Flag(sec, "AccountPinGlobal", true);
    in.cardPin = r.Pin(sec, "CardPin");
    in.accountPin = r.Pin(sec, "AccountPin");
    in.debitNumber = static_cast<std::uint16_t>(r.Number(sec, "DebitNumber", 0, 0xFFFF));
    in.loadNumber = static_cast<std::uint16_t>(r.Number(sec, "LoadNumber", 0, 0xFFFF));
    in.locked = r.Flag(sec, "Locked", false);
    in.lockKey = r.Hex(sec, "LockKey", "", 0);
    if (!in.lockKey.empty() && in.lockKey.size() != 9) r.Fail(sec, "LockKey");
    auto record = [&](const char* key, std::optional<OperationRecord>& slot) {
      if (!r.Has(sec, key)) return;
      OperationRecord rec;
      if (!ParseRecord(r.Text(sec, key, ""), rec)) r.Fail(sec, key);
      slot = rec;
    };
    record("LastPurchase", in.lastPurchase);
    record("LastAccountPayment", in.lastAccountPayment);
    record("LastLoad", in.lastLoad);
    if (r.Has(sec, "PendingBalance")) {
      FieldReader f(r.Text(sec, "PendingBalance", ""));
      in.pendingBalance = PendingBalance{static_cast<std::uint16_t>(f.Number("atc", 0, 0xFFFF))};
      if (!f.ok) r.Fail(sec, "PendingBalance");
    }
    if (s.Older() && (in.slot < 1 || in.slot > 2)) r.Fail(sec, "Slot");
    s.instruments.push_back(in);
  }
  if (s.Older()) {
    for (std::size_t i = 0; i < s.instruments.size(); ++i) {
      for (std::size_t j = i + 1; j < s.instruments.size(); ++j) {
        if (s.instruments[i].slot == s.instruments[j].slot) r.Fail("Instrument", "Slot");
      }
    }
  }

  // Payment and load lines are kept in the file's order, which is the card's newest first.
  std::vector<std::pair<CSimpleIniA::Entry, bool>> lines;
  for (const char* key : {"Payment", "Load"}) {
    std::list<CSimpleIniA::Entry> values;
    ini.GetAllValues("Journal", key, values);
    for (const auto& v : values) lines.emplace_back(v, std::string(key) == "Load");
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first.nOrder < b.first.nOrder; });
  for (const auto& [value, load] : lines) {
    JournalEntry e;
    if (!ParseJournal(value.pItem, load, e)) r.Fail("Journal", load ? "Load" : "Payment");
    s.journal.push_back(e);
  }
  if (!error.empty()) return false;
  state = std::move(s);
  return true;
}

std::string CardStateText(const CardState& s) {
  CSimpleIniA ini;
  ini.SetMultiKey(true);
  const char* card = "Card";
  ini.SetValue(card, "Kind", KindName(s.kind));
  ini.SetValue(card, "AppVersion",
               (std::to_string(s.versionMajor) + "." + std::to_string(s.versionMinor)).c_str());
  ini.SetValue(card, "Serial", Hex(s.serial).c_str());
  ini.SetValue(card, "CardId", Hex(s.cardId).c_str());
  ini.SetValue(card, "Group", Hex(s.group).c_str());
  ini.SetValue(card, "Type", Hex(s.type).c_str());
  ini.SetValue(card, "NumberFormat", Hex(s.numberFormat).c_str());
  ini.SetValue(card, "Os", s.os.c_str());
  ini.SetValue(card, "Issued", CardDateIso(s.issued).c_str());
  ini.SetValue(card, "Expiry", CardDateIso(s.expiry).c_str());
  ini.SetValue(card, "Blocked", s.blocked ? "1" : "0");
  ini.SetValue(card, "Atc", std::to_string(s.atc).c_str());
  ini.SetValue(card, "MasterKey", Hex(s.masterKey).c_str());
  ini.SetValue(card, "F0", Hex(s.fileF0).c_str());
  ini.SetValue(card, "JournalSize", std::to_string(s.journalSize).c_str());
  SetPin(ini, card, "CardPin", s.cardPin);
  SetPin(ini, card, "AccountPin", s.accountPin);
  int n = 0;
  for (const Instrument& in : s.instruments) {
    const std::string secName = "Instrument" + std::to_string(++n);
    const char* sec = secName.c_str();
    auto set = [&](const char* key, const std::string& value) {
      ini.SetValue(sec, key, value.c_str());
    };
    set("Slot", std::to_string(in.slot));
    set("Kind", in.purse ? "purse" : "check");
    set("Currency", Hex(in.currency));
    set("Id", DWordToHex(in.id));
    set("Expiry", CardDateIso(in.expiry));
    set("Balance", std::to_string(in.balance));
    set("LimitPayment", std::to_string(in.limitPayment));
    set("LimitDailyPayments", std::to_string(in.limitDailyPayments));
    set("LimitCashOut", std::to_string(in.limitCashOut));
    set("LimitDailyCashOut", std::to_string(in.limitDailyCashOut));
    set("LimitLoad", std::to_string(in.limitLoad));
    set("LimitBalance", std::to_string(in.limitBalance));
    set("LastPaymentDay", CardDateIso(in.lastPaymentDay));
    set("DayPaymentTotal", std::to_string(in.dayPaymentTotal));
    set("CardPinGlobal", in.cardPinGlobal ? "1" : "0");
    set("AccountPinGlobal", in.accountPinGlobal ? "1" : "0");
    if (!in.cardPinGlobal) SetPin(ini, sec, "CardPin", in.cardPin);
    if (!in.accountPinGlobal) SetPin(ini, sec, "AccountPin", in.accountPin);
    set("DebitNumber", std::to_string(in.debitNumber));
    set("LoadNumber", std::to_string(in.loadNumber));
    set("Locked", in.locked ? "1" : "0");
    if (!in.lockKey.empty()) set("LockKey", Hex(in.lockKey));
    if (in.lastPurchase) set("LastPurchase", RecordLine(*in.lastPurchase));
    if (in.lastAccountPayment) set("LastAccountPayment", RecordLine(*in.lastAccountPayment));
    if (in.lastLoad) set("LastLoad", RecordLine(*in.lastLoad));
    if (in.pendingBalance) set("PendingBalance", "atc=" + std::to_string(in.pendingBalance->atc));
  }
  ini.SetValue("Journal", nullptr, nullptr);
  for (const JournalEntry& e : s.journal) {
    ini.SetValue("Journal", e.load ? "Load" : "Payment", JournalLine(e).c_str(), nullptr, false);
  }
  std::string text;
  ini.Save(text);
  return text;
}

bool SaveCardState(const std::string& path, const CardState& state) {
  return WriteFileAtomically(path, CardStateText(state)).written;
}

}  // namespace rudiv::vcard
