#pragma once
// What the simulated card remembers, and its card file: readable INI text, one file per card.
//
// [Card]   Kind (nbu | plain | second-aid: how the card answers reset and selection),
//          AppVersion (major.minor; below 2: instrument folders DF01/DF02), Serial, CardId,
//          Group, Type (hex), NumberFormat (hex; empty: no file 5500), Os (8 characters: name
//          of 6, major, minor), Issued, Expiry (YYYY-MM-DD; Issued is the first day of use),
//          Blocked (0/1), Atc, MasterKey (32 hex digits), F0 (hex content of file 00F0),
//          JournalSize, CardPin, CardPinTries, CardPinTriesLeft, AccountPin, AccountPinTries,
//          AccountPinTriesLeft (the card's global PINs).
// [Instrument1] ... in directory order: Slot (older cards: 1 = DF01, 2 = DF02), Kind (purse |
//          check), Currency (hex, 000000 = empty slot), Id (hex), Expiry, Balance,
//          LimitPayment, LimitDailyPayments, LimitCashOut, LimitDailyCashOut, LimitLoad,
//          LimitBalance (minor units), LastPaymentDay (date or empty), DayPaymentTotal,
//          CardPinGlobal, AccountPinGlobal (0/1), local PINs as in [Card], DebitNumber,
//          LoadNumber, Locked (0/1), LockKey (hex), and the last operations of the instrument:
//          LastPurchase, LastAccountPayment, LastLoad, PendingBalance (fields below).
// [Journal] Payment = ..., Load = ... one line per record, newest first.
// Record lines are blank-separated name=value fields (see the .cpp for the names).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rudiv::vcard {

enum class CardKind {
  Nbu,        // "NBU" in the answer to reset
  Plain,      // no "NBU"; its identity file answers at once
  SecondAid,  // no "NBU"; answers only after selection by the second application identifier
};

struct PinState {
  std::string digits;  // empty: no PIN set
  int maxTries = 3;
  int triesLeft = 3;
};

// The last purchase, account payment or load of an instrument.
struct OperationRecord {
  std::uint16_t opClass = 0;
  std::uint16_t atc = 0;
  std::uint8_t status = 0;
  std::uint8_t flags = 0;
  std::uint32_t amount = 0;
  std::string currency = std::string(3, '\0');
  std::uint32_t balanceBefore = 0;
  std::uint32_t balanceAfter = 0;
  std::string date = std::string(3, '\0');
  std::string time = std::string(2, '\0');
  std::uint16_t number = 0;  // debit number (purchase) or load number (load)
  std::uint16_t statusWord = 0x9406;
  std::string orderId = std::string(4, '\xFF');  // account: order id; load: load id (3)
  std::string reference = std::string(8, '\0');
  std::string bankReference = std::string(6, '\0');
  std::string terminal = std::string(4, '\0');
  std::string debitMac = std::string(4, '\0');
};

struct PendingBalance {
  std::uint16_t atc = 0;
};

struct Instrument {
  int slot = 0;
  bool purse = true;
  std::string currency = std::string(3, '\0');
  std::uint32_t id = 0;
  std::string expiry = std::string(3, '\0');
  std::uint32_t balance = 0;
  std::uint32_t limitPayment = 0;
  std::uint32_t limitDailyPayments = 0;
  std::uint32_t limitCashOut = 0;
  std::uint32_t limitDailyCashOut = 0;
  std::uint32_t limitLoad = 0;
  std::uint32_t limitBalance = 0;
  std::string lastPaymentDay = std::string(3, '\0');
  std::uint32_t dayPaymentTotal = 0;
  bool cardPinGlobal = true;
  bool accountPinGlobal = true;
  PinState cardPin;
  PinState accountPin;
  std::uint16_t debitNumber = 0;
  std::uint16_t loadNumber = 0;
  bool locked = false;
  std::string lockKey;
  std::optional<OperationRecord> lastPurchase;
  std::optional<OperationRecord> lastAccountPayment;
  std::optional<OperationRecord> lastLoad;
  std::optional<PendingBalance> pendingBalance;

  bool Empty() const { return currency == std::string(3, '\0'); }
};

struct JournalEntry {
  bool load = false;
  std::uint32_t instrumentId = 0;
  std::uint16_t atc = 0;
  std::string date = std::string(3, '\0');
  std::string time = std::string(2, '\0');
  std::uint32_t balanceBefore = 0;
  std::uint32_t amount = 0;
  std::string currency = std::string(3, '\0');
  std::uint16_t opFlags = 0;
  std::uint8_t status = 0;
  std::uint16_t number = 0;
  std::string reference = std::string(8, '\0');
};

struct CardState {
  CardKind kind = CardKind::Nbu;
  int versionMajor = 2;
  int versionMinor = 0;
  std::string serial = std::string(6, '\0');
  std::string cardId = std::string(8, '\0');
  std::string group = std::string(4, '\0');
  std::string type = std::string("\x11\0\0\0", 4);
  std::string numberFormat;  // empty: the card has no file 5500
  std::string os = "RUDIOS20";
  std::string issued = std::string(3, '\0');
  std::string expiry = std::string(3, '\0');
  bool blocked = false;
  std::uint16_t atc = 0;
  std::string masterKey;
  std::string fileF0;
  int journalSize = 10;
  PinState cardPin;
  PinState accountPin;
  std::vector<Instrument> instruments;
  std::vector<JournalEntry> journal;  // newest first, payments and loads mixed

  bool Older() const { return versionMajor < 2; }
};

// Reads a card file; false with a reason when it cannot be read or a value is not valid.
bool LoadCardState(const std::string& path, CardState& state, std::string& error);
// The card file text of a state.
std::string CardStateText(const CardState& state);
// Writes the card file atomically.
bool SaveCardState(const std::string& path, const CardState& state);

// "YYYY-MM-DD" <-> card date (3 BCD bytes); an all-zero date is written as empty text.
bool ParseCardDate(const std::string& text, std::string& date);
std::string CardDateIso(const std::string& date);

}  // namespace rudiv::vcard
