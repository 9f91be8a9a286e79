#pragma once
// Card answers and instruments of the tests, built from readable parts (hexadecimal text).
#include <string>

#include "ScriptedCard.h"
#include "card/CardRecords.h"
#include "card/Client.h"

namespace rudiv::test {

// The 48-byte instrument record of a newer card (answer of E0 34 01).
inline std::string InstrumentRecord48(const char* id, const char* kind, const char* expiry,
                                      const char* balance, const char* lastDay,
                                      const char* dayTotal, const char* limits24) {
  return std::string(id) + " " + kind + " 00 " + expiry + " " + balance + " " + lastDay + " " +
         dayTotal + " 00 00 00 00 " + limits24;
}

// Six limits: payment, daily payments, cash out, daily cash out, load, balance.
inline const char* const kLimits =
    "00 00 13 88  00 00 27 10  00 00 00 01  00 00 00 02  00 00 C3 50  00 01 86 A0";

struct InstrumentSpec {
  bool purse = true;
  const char* currency = "09 80 02";
  const char* balance = "00 00 27 10";  // 100,00
  const char* expiry = "29 12 31";
  const char* limitPayment = "00 00 13 88";  // 50,00
  const char* limitDaily = "00 00 27 10";
  const char* limitBalance = "00 01 86 A0";
  const char* lastDay = "00 00 00";
  const char* dayTotal = "00 00 00 00";
  std::uint16_t dirId = 0;
  const char* ref = "";
  const char* id = "11 22 33 44";
};

inline TInstrument MakeInstrument(const InstrumentSpec& s) {
  TInstrument instrument{};
  instrument.IsPurse = s.purse ? 1 : 0;
  SetFieldText(instrument.Currency, H(s.currency));
  SetFieldBytes(instrument.Balance, H(s.balance));
  SetFieldBytes(instrument.Expiry, H(s.expiry));
  SetFieldBytes(instrument.LimitPayment, H(s.limitPayment));
  SetFieldBytes(instrument.LimitDailyPayments, H(s.limitDaily));
  SetFieldBytes(instrument.LimitBalance, H(s.limitBalance));
  SetFieldBytes(instrument.LastPaymentDay, H(s.lastDay));
  SetFieldBytes(instrument.DayPaymentTotal, H(s.dayTotal));
  SetFieldWordLE(instrument.DirId, s.dirId);
  if (*s.ref != '\0') SetFieldText(instrument.InstrumentRef, H(s.ref));
  SetFieldBytes(instrument.InstrumentId, H(s.id));
  return instrument;
}

}  // namespace rudiv::test

namespace rudiv::test {

// n bytes counting up from first: byte k (from 1) is first + k - 1. Positions are then easy to
// follow from one layout to the next.
inline ShortText Pattern(std::size_t n, std::uint8_t first) {
  ShortText bytes;
  for (std::size_t k = 0; k < n; ++k) bytes.push_back(static_cast<char>(first + k));
  return bytes;
}

// Bytes first..last of data, counted from 1.
inline ShortText At(const ShortText& data, std::size_t first, std::size_t last) {
  return data.substr(first - 1, last - first + 1);
}

// Bytes of the operation record image at an offset.
inline ShortText Image(const TOperationCheck& check, std::size_t offset, std::size_t length) {
  return RecordImage(check).substr(offset, length);
}

inline const Step kSelectMf{"00 A4 00 00 02 3F 00 00", "", 0x9000};

// A card of the older application with a known identity (serial 12345, expiry 2025-12-31,
// number type 2 of issuer 1).
inline void OlderCard(TClient& client) {
  client.AppVersionMajor = 1;
  client.CardSerial = H("00 00 00 00 30 39");
  client.ExpiryDate = H("29 12 31");
  client.NumberFormat = H("02 00 00 01");
}

}  // namespace rudiv::test
