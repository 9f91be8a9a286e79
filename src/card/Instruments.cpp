// The card's payment instruments: reading, refreshing the balance, expiry.
#include <algorithm>
#include <cstdint>

#include "card/Client.h"
#include "card/CommandBytes.h"
#include "common/CardDates.h"
#include "common/Clock.h"

namespace rudiv {

using namespace cardbytes;

namespace {

constexpr std::size_t kDirectoryHeader = 24;
constexpr std::size_t kDirectoryEntry = 5;

// Fills the record from the 48-byte answer of E0 34 01.
void TakeInstrumentRecord(const ShortText& a, TInstrument& instrument) {
  instrument.IsPurse = Byte(a, 5) <= 0x7F ? 1 : 0;
  SetFieldBytes(instrument.InstrumentId, Bytes(a, 1, 4));
  SetFieldBytes(instrument.Expiry, Bytes(a, 7, 9));
  SetFieldBytes(instrument.Balance, Bytes(a, 10, 13));
  SetFieldBytes(instrument.LastPaymentDay, Bytes(a, 14, 16));
  SetFieldBytes(instrument.DayPaymentTotal, Bytes(a, 17, 20));
  SetFieldBytes(instrument.LimitPayment, Bytes(a, 25, 28));
  SetFieldBytes(instrument.LimitDailyPayments, Bytes(a, 29, 32));
  SetFieldBytes(instrument.LimitCashOut, Bytes(a, 33, 36));
  SetFieldBytes(instrument.LimitDailyCashOut, Bytes(a, 37, 40));
  SetFieldBytes(instrument.LimitLoad, Bytes(a, 41, 44));
  SetFieldBytes(instrument.LimitBalance, Bytes(a, 45, 48));
}

const ShortText kNoCurrency(3, '\0');

}  // namespace

bool TClient::ReadInstruments(InstrumentRecords& list) {
  list.clear();
  ShortText a;
  bool ok = true;
  if (!IsNewerCard()) {
    for (int slot = 1; slot <= 2 && ok; ++slot) {
      if ((InstrumentMask & (1 << (slot - 1))) == 0) continue;
      TInstrument instrument{};
      const auto dirId = static_cast<std::uint16_t>(0xDF00 + slot);
      SetFieldWordLE(instrument.DirId, dirId);
      ok = SendCommand(Hex("00 A4 08 00 02") + DirPath(dirId) + '\0', a, kAnyLength) &&
           SendCommand(Hex("00 B2 01 9C 0B"), a, 11);
      if (!ok) break;
      if (Bytes(a, 5, 7) == kNoCurrency) continue;
      SetFieldText(instrument.Currency, Bytes(a, 5, 7));
      SetFieldBytes(instrument.Balance, Bytes(a, 1, 4));
      SetFieldBytes(instrument.LimitBalance, Bytes(a, 8, 11));

      ok = SendCommand(Hex("00 B0 91 00 07"), a, 7);
      if (!ok) break;
      SetFieldBytes(instrument.InstrumentId, Bytes(a, 1, 4));
      SetFieldBytes(instrument.Expiry, Bytes(a, 5, 7));

      ok = SendCommand(Hex("00 B0 90 00 07"), a, 7);
      if (!ok) break;
      instrument.IsPurse = Byte(a, 1) <= 0x7F ? 1 : 0;

      ok = SendCommand(Hex("00 A4 00 00 02 00 20 00"), a, kAnyLength) &&
           SendCommand(Hex("00 B2 01 04 00"), a, 20);
      if (!ok) break;
      SetFieldBytes(instrument.LimitPayment, Bytes(a, 1, 4));
      SetFieldBytes(instrument.LimitDailyPayments, Bytes(a, 5, 8));
      SetFieldBytes(instrument.LimitCashOut, Bytes(a, 9, 12));
      SetFieldBytes(instrument.LimitDailyCashOut, Bytes(a, 13, 16));
      SetFieldBytes(instrument.LimitLoad, Bytes(a, 17, 20));

      ok = SendCommand(Hex("00 A4 00 00 02 00 28 00"), a, kAnyLength) &&
           SendCommand(Hex("00 B2 01 04 07"), a, 7);
      if (!ok) break;
      SetFieldBytes(instrument.LastPaymentDay, Bytes(a, 1, 3));
      SetFieldBytes(instrument.DayPaymentTotal, Bytes(a, 4, 7));
      list.push_back(instrument);
    }
  } else {
    ShortText directory;
    ok = SelectMf() && SendCommand(Hex("E0 34 00 00 00"), directory, kAnyLength);
    if (ok) {
      const std::size_t length = directory.size();
      if (length < kDirectoryHeader ||
          length != kDirectoryHeader + kDirectoryEntry * Byte(directory, kDirectoryHeader)) {
        ResultCode = kCardExchangeError;
        ok = false;
      } else if (length == kDirectoryHeader) {
        ResultCode = kCardNoInstruments;
        ok = false;
      }
    }
    for (std::size_t at = kDirectoryHeader; ok && at < directory.size(); at += kDirectoryEntry) {
      const ShortText entry = directory.substr(at, kDirectoryEntry);
      if (Bytes(entry, 3, 5) == kNoCurrency) continue;
      TInstrument instrument{};
      SetFieldText(instrument.Currency, Bytes(entry, 3, 5));
      instrument.PinFlags = static_cast<std::uint8_t>(Byte(entry, 1) >> 6);
      SetFieldText(instrument.InstrumentRef, entry);
      ok = SendCommand(Hex("E0 34 01 00 05") + entry + '\0', a, 48);
      if (!ok) break;
      TakeInstrumentRecord(a, instrument);
      list.push_back(instrument);
    }
  }
  SelectMfAfter(ok);
  return ok;
}

bool TClient::RefreshInstrument(TInstrument& instrument) {
  ShortText a;
  bool ok = SelectMf() && ReadBlockedState();
  if (ok && !IsNewerCard()) {
    ok = SendCommand(Hex("00 A4 08 00 02") + DirPath(instrument.DirIdValue()) + '\0', a,
                     kAnyLength) &&
         SendCommand(Hex("00 B2 01 9C 0B"), a, 11);
    if (ok) SetFieldBytes(instrument.Balance, Bytes(a, 1, 4));
  } else if (ok) {
    ok = SendCommand(Hex("E0 34 01 00 05") + instrument.InstrumentRefText() + '\0', a, 48);
    if (ok) SetFieldBytes(instrument.Balance, Bytes(a, 10, 13));
  }
  SelectMfAfter(ok);
  return ok;
}

namespace {

constexpr int kDaysOfBadDate = 1000;
constexpr std::int64_t kMillisecondsPerDay = 24LL * 60 * 60 * 1000;

int DaysUntil(std::string_view cardDate, std::int64_t now) {
  LocalDateTime midnight;
  if (!FromCardDate(cardDate, midnight)) return kDaysOfBadDate;
  // Integer division truncates toward zero, as the count of whole days wants.
  return static_cast<int>((LocalMilliseconds(midnight) - now) / kMillisecondsPerDay);
}

}  // namespace

int TClient::DaysToExpiry(const InstrumentRecords& list) const {
  const std::int64_t now = LocalMilliseconds(ClockNow(Clock));
  int days = DaysUntil(ExpiryDate, now);
  for (const TInstrument& instrument : list) {
    days = std::min(days, DaysUntil(FieldBytes(instrument.Expiry), now));
  }
  return days;
}

}  // namespace rudiv
