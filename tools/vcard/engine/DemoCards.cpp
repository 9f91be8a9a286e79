#include "vcard/engine/DemoCards.h"

#include "common/CardDates.h"
#include "common/Numbers.h"

namespace rudiv::vcard {

namespace {

// The card date of day + years (29 February becomes the 28th) and days before it.
std::string DateAround(LocalDateTime day, int years, int daysBefore = 0) {
  day.year += years;
  if (day.month == 2 && day.day == 29) day.day = 28;
  day.hour = day.minute = day.second = day.millisecond = 0;
  if (daysBefore != 0) {
    day = LocalDateTimeFromMilliseconds(LocalMilliseconds(day) -
                                        std::int64_t{daysBefore} * 24 * 3600 * 1000);
  }
  ShortText date;
  ToCardDate(day, date);
  return date.empty() ? std::string(3, '\0') : date;
}

bool ValidPin(const std::string& pin) {
  if (pin.size() < 4 || pin.size() > 12) return false;
  for (char c : pin) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Instrument MakeInstrument(int slot, bool purse, const std::string& currency, std::uint32_t id,
                          std::uint32_t balance, const LocalDateTime& today) {
  Instrument in;
  in.slot = slot;
  in.purse = purse;
  in.currency = currency;
  in.id = id;
  in.expiry = DateAround(today, 2);
  in.balance = balance;
  in.limitPayment = purse ? 20000 : 100000;
  in.limitDailyPayments = purse ? 500000 : 300000;
  in.limitCashOut = 0;
  in.limitDailyCashOut = 0;
  in.limitLoad = purse ? 300000 : 500000;
  in.limitBalance = purse ? 500000 : 1000000;
  return in;
}

JournalEntry Entry(bool load, const Instrument& in, std::uint16_t atc, const std::string& date,
                   std::uint32_t before, std::uint32_t amount, std::uint16_t flags,
                   std::uint8_t status, std::uint16_t number) {
  JournalEntry e;
  e.load = load;
  e.instrumentId = in.id;
  e.atc = atc;
  e.date = date;
  e.time = std::string("\x12\x30", 2);
  e.balanceBefore = before;
  e.amount = amount;
  e.currency = in.currency;
  e.opFlags = flags;
  e.status = status;
  e.number = number;
  return e;
}

}  // namespace

bool DemoCardState(const CardProfile& profile, CardState& s, const Clock& clock) {
  std::string master;
  if (!ParseHex(profile.masterKeyHex, master) || master.size() != 16) return false;
  if (!ValidPin(profile.cardPin) || !ValidPin(profile.accountPin)) return false;
  const LocalDateTime today = profile.today.year == 0 ? ClockNow(clock) : profile.today;
  const int n = static_cast<int>(profile.kind) + 1;

  s = CardState{};
  s.kind = profile.kind == CardProfileKind::Plain       ? CardKind::Plain
           : profile.kind == CardProfileKind::SecondAid ? CardKind::SecondAid
                                                        : CardKind::Nbu;
  s.versionMajor = profile.kind == CardProfileKind::Older ? 1 : 2;
  s.versionMinor = profile.kind == CardProfileKind::Older ? 5 : 22;
  s.serial = std::string("\x00\x00\x00\x10\x00", 5) + static_cast<char>(n);
  s.cardId = std::string("RUDIV\x00\x00", 7) + static_cast<char>(n);
  s.group = std::string("\x00\x01\x23\x01", 4);
  s.type = std::string("\x11\x00\x00\x01", 4);
  s.numberFormat = std::string("\x02\x00\x01\x23", 4);
  s.os = profile.kind == CardProfileKind::Older ? "RUDIOS15" : "RUDIOS22";
  s.issued = DateAround(today, -1);
  s.expiry = DateAround(today, 4);
  s.masterKey = master;
  s.fileF0 = s.Older() ? std::string("\x01\x01", 2) : std::string("\x01\x00\x01\x00", 4);
  s.cardPin.digits = profile.cardPin;
  s.accountPin.digits = profile.accountPin;

  const std::string usd("\x08\x40\x02", 3);
  Instrument purse =
      MakeInstrument(1, true, std::string(kHryvniaCurrency), 0x01000001, 150000, today);
  Instrument check =
      MakeInstrument(2, false, std::string(kHryvniaCurrency), 0x01000002, 250000, today);
  s.instruments = {purse, check};
  if (!s.Older()) {
    // A check with its own card PIN shows the local PIN handling.
    s.instruments[1].cardPinGlobal = false;
    s.instruments[1].cardPin.digits = profile.cardPin;
    s.instruments.push_back(MakeInstrument(3, false, usd, 0x01000003, 10000, today));
  }

  // Older journal entries: a cash load and a payment of the purse, an account load and an
  // account payment of the check.
  const std::string before3 = DateAround(today, 0, 3);
  const std::string before2 = DateAround(today, 0, 2);
  const std::string before1 = DateAround(today, 0, 1);
  s.atc = 4;
  s.journal.push_back(Entry(false, check, 4, before1, 250000, 12000, 0x0002, 0x0F, 0));
  s.journal.push_back(Entry(false, purse, 3, before1, 160000, 10000, 0x0000, 0x0F, 1));
  s.journal.push_back(Entry(true, check, 2, before2, 200000, 50000, 0x0080, 0x1F, 1));
  s.journal.push_back(Entry(true, purse, 1, before3, 100000, 60000, 0x0000, 0x1F, 1));
  s.instruments[0].debitNumber = 1;
  s.instruments[0].loadNumber = 1;
  s.instruments[1].loadNumber = 1;
  return true;
}

bool WriteDemoCard(const std::string& path, const CardProfile& profile, const Clock& clock) {
  CardState state;
  return DemoCardState(profile, state, clock) && SaveCardState(path, state);
}

}  // namespace rudiv::vcard
