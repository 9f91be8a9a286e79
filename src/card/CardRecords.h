#pragma once
// Byte layouts of the card records. They are stored in files (receipts, recovery records) and
// carried in packets, so every size and offset is fixed: packed structs of byte arrays only.
// Numbers that come from the card are most significant byte first; the two 16-bit fields that
// are our own (DirId, OpFlags) are least significant byte first, as the operation record keeps
// the directory identifier. A text field of capacity N is one length byte and N bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/Bytes.h"
#include "common/CardDates.h"
#include "common/ShortText.h"

namespace rudiv {

// ---- field helpers ----------------------------------------------------------------------------

// The bytes of a fixed field.
template <std::size_t N>
ShortText FieldBytes(const std::uint8_t (&field)[N]) {
  return ShortText(reinterpret_cast<const char*>(field), N);
}

// Fills a fixed field from bytes; a shorter source leaves zeros behind it, a longer one is cut.
template <std::size_t N>
void SetFieldBytes(std::uint8_t (&field)[N], std::string_view bytes) {
  const std::size_t n = std::min(N, bytes.size());
  std::memcpy(field, bytes.data(), n);
  std::memset(field + n, 0, N - n);
}

// The text of a text field (length byte first); a length beyond the capacity is cut to it.
template <std::size_t N>
ShortText FieldText(const std::uint8_t (&field)[N]) {
  static_assert(N >= 2);
  const std::size_t length = std::min<std::size_t>(field[0], N - 1);
  return ShortText(reinterpret_cast<const char*>(field + 1), length);
}

// Stores a text in a text field, cut to the capacity; the unused bytes are zero.
template <std::size_t N>
void SetFieldText(std::uint8_t (&field)[N], std::string_view text) {
  static_assert(N >= 2);
  const std::size_t length = std::min(N - 1, text.size());
  field[0] = static_cast<std::uint8_t>(length);
  std::memcpy(field + 1, text.data(), length);
  std::memset(field + 1 + length, 0, N - 1 - length);
}

// A 4-byte field as a big-endian number, and back.
inline std::uint32_t FieldValue(const std::uint8_t (&field)[4]) {
  return ReadBigEndian32(field);
}
inline void SetFieldValue(std::uint8_t (&field)[4], std::uint32_t value) {
  std::string bytes;
  PutBigEndian32(bytes, value);
  SetFieldBytes(field, bytes);
}

// A 16-bit field kept least significant byte first, and back.
inline std::uint16_t FieldWordLE(const std::uint8_t (&field)[2]) {
  return ReadLittleEndian16(field);
}
inline void SetFieldWordLE(std::uint8_t (&field)[2], std::uint16_t value) {
  std::string bytes;
  PutLittleEndian16(bytes, value);
  SetFieldBytes(field, bytes);
}

#pragma pack(push, 1)

// ---- TOperationCheck: the operation record, 315 bytes ------------------------------------------
// Filled by the card commands and the payment flows, read by the receipt, stored whole in the
// recovery record. The first 8 bytes are the places of the two texts; the texts themselves
// travel beside the image (OperationRecord), so the image never holds anything meaningful there.

// The card's part of a payment from the card (offsets 110 to 183 of the operation record).
struct PurchaseBlock {
  std::uint8_t DebitHead[2];         // 110: debit / correction answer bytes 1-2
  std::uint8_t TermsCurrency[3];     // 112: order currency bytes
  std::uint8_t TermsDate[3];         // 115: card date of the terms
  std::uint8_t TermsTime[2];         // 118: card time of the terms
  std::uint8_t InitInstrument[2];    // 120: init answer bytes 3-4
  std::uint8_t InitGroup[4];         // 122: init answer bytes 5-8
  std::uint8_t InitByte9[1];         // 126: init answer byte 9
  std::uint8_t InitCounter[4];       // 127: init answer bytes 10-13
  std::uint8_t InitSerial[6];        // 131: init answer bytes 17-22
  std::uint8_t InitTransaction[2];   // 137: init answer bytes 23-24
  std::uint8_t InitTail[2];          // 139: init answer bytes 32-33
  std::uint8_t BlockFlags[2];        // 141: bytes 28-29 of the card data block
  std::uint8_t ServerAnswerA[4];     // 143: server answer bytes 3-6
  std::uint8_t ServerAnswerB[4];     // 147: server answer bytes 7-10
  std::uint8_t Replaced[8];          // 151: shown as offsets 90-97 on the receipt
  std::uint8_t DebitA[4];            // 159: debit / correction answer bytes 3-6
  std::uint8_t DebitB[4];            // 163: debit / correction answer bytes 7-10
  std::uint8_t CompletionHead[2];    // 167: completion / correction input bytes 1-2
  std::uint8_t CompletionSerial[6];  // 169
  std::uint8_t CompletionC[2];       // 175
  std::uint8_t CompletionD[2];       // 177
  std::uint8_t CompletionE[4];       // 179
  std::uint8_t Incomplete;           // 183: 0xFF while the card part is not complete, else 0
};

struct TOperationCheck {
  std::uint8_t HeaderTextSlot[4];      // 0: place of the header text (see OperationRecord)
  std::uint8_t FooterTextSlot[4];      // 4: place of the footer text
  std::uint8_t CardRecordPresent;      // 8
  std::uint8_t Reserved9;              // 9
  std::uint8_t ResultCode;             // 10: result of the operation, for the receipt
  std::uint8_t RecoveryResultCode;     // 11: result of the recovery, for the receipt
  std::uint8_t Reserved12[2];          // 12
  std::uint8_t StatusWord[2];          // 14: card status word of the operation
  std::uint8_t RecoveryStatusWord[2];  // 16: card status word of the recovery
  std::uint8_t CardNumberPresent;      // 18
  std::uint8_t CardSerial[6];          // 19
  std::uint8_t CardGroup[4];           // 25: first three bytes = issuer code of other number types
  std::uint8_t InitNumberFormat[4];    // 29: NumberFormat, written by the init commands
  std::uint8_t DateTimePresent;        // 33
  std::uint8_t Date[3];                // 34: card date
  std::uint8_t Time[2];                // 37: card time
  std::uint8_t InstrumentPresent;      // 39
  std::uint8_t Instrument[2];          // 40: bit 7 of the first byte set = check instrument
  std::uint8_t AmountPresent;          // 42
  std::uint8_t Amount[4];              // 43
  std::uint8_t Currency[4];            // 47: currency descriptor (length byte, 3 bytes)
  std::uint8_t SecondAmountsPresent;   // 51
  std::uint8_t Balance[4];             // 52
  std::uint8_t Commission[4];          // 56
  std::uint8_t SecondCurrency[4];      // 60: currency descriptor
  std::uint8_t TransactionPresent;     // 64
  std::uint8_t Transaction[8];         // 65
  std::uint8_t TerminalPresent;        // 73
  std::uint8_t OrderAnswerHead[8];     // 74: bytes 1-8 of the server's order answer
  std::uint8_t TerminalId[4];          // 82: one byte, then three bytes most significant first
  std::uint8_t CollectionNumber[2];    // 86: most significant first
  std::uint8_t ReceiptNumber[2];       // 88: least significant first
  std::uint8_t Replacement[8];         // 90: replaces offsets 151-158 in the receipt's block
  std::uint8_t DirId[2];               // 98: least significant first
  std::uint8_t InstrumentRef[6];       // 100: text of capacity 5
  std::uint8_t NumberFormat[4];        // 106: number type, then issuer code
  PurchaseBlock Purchase;              // 110: card data block of a payment from the card
  std::uint8_t AccountLog[66];         // 184: payment log record of a payment from the account
  std::uint8_t LoadLog[65];            // 250: load log record of a loading

  std::uint16_t ReceiptNumberValue() const { return FieldWordLE(ReceiptNumber); }
  std::uint16_t DirIdValue() const { return FieldWordLE(DirId); }
  std::uint32_t AmountValue() const { return FieldValue(Amount); }
  bool IsCheckInstrument() const { return (Instrument[0] & 0x80) != 0; }
  // The card's result byte inside the payment log (offset 235) and the load log (offset 273).
  std::uint8_t AccountLogStatus() const { return AccountLog[51]; }
  std::uint8_t LoadLogStatus() const { return LoadLog[23]; }
};

// ---- TInstrument: one payment instrument, 59 bytes ---------------------------------------------

struct TInstrument {
  std::uint8_t IsPurse;      // 1 = purse, 0 = check instrument
  std::uint8_t FromAccount;  // 1 = the entry pays from the account behind it
  std::uint8_t Currency[4];  // currency descriptor; bytes all 0 = empty slot
  std::uint8_t Balance[4];
  std::uint8_t Expiry[3];  // card date
  std::uint8_t LimitPayment[4];
  std::uint8_t LimitDailyPayments[4];
  std::uint8_t LimitCashOut[4];
  std::uint8_t LimitDailyCashOut[4];
  std::uint8_t LimitLoad[4];
  std::uint8_t LimitBalance[4];
  std::uint8_t LastPaymentDay[3];  // card date that DayPaymentTotal counts
  std::uint8_t DayPaymentTotal[4];
  std::uint8_t Chosen;      // set by the display on the chosen record
  std::uint8_t DisplayRow;  // row in the display's instrument table
  std::uint8_t DirId[2];    // 0xDF01 / 0xDF02 on older cards, else 0; low byte first
  std::uint8_t InstrumentId[4];
  std::uint8_t InstrumentRef[6];  // text of capacity 5: directory entry on newer cards
  std::uint8_t PinFlags;          // bit 0 card PIN global, bit 1 account PIN global

  std::uint32_t BalanceValue() const { return FieldValue(Balance); }
  std::uint16_t DirIdValue() const { return FieldWordLE(DirId); }
  ShortText CurrencyText() const { return FieldText(Currency); }
  ShortText InstrumentRefText() const { return FieldText(InstrumentRef); }
  bool IsHryvnia() const { return CurrencyText() == kHryvniaCurrency; }
};

// ---- TJournalEntry: one line of a payment or load journal, 21 bytes
// ------------------------------

struct TJournalEntry {
  std::uint8_t IsLoad;      // 1 = load journal, 0 = payment journal
  std::uint8_t OpFlags[2];  // operation type bits; low byte first
  std::uint8_t Status;      // status byte of the card's record
  std::uint8_t Date[3];     // card date
  std::uint8_t Time[2];     // card time
  std::uint8_t BalanceBefore[4];
  std::uint8_t Amount[4];
  std::uint8_t Currency[4];  // currency descriptor

  std::uint16_t OpFlagsValue() const { return FieldWordLE(OpFlags); }
  ShortText CurrencyText() const { return FieldText(Currency); }
};

// ---- TCardInfo: the card information block, 68 bytes -------------------------------------------

struct TCardInfo {
  std::uint8_t OsText[17];   // text of capacity 16
  std::uint8_t AppText[17];  // text of capacity 16
  std::uint8_t CardKind;     // 0 = payment card
  std::uint8_t AppVersionMajor;
  std::uint8_t AppVersionMinor;
  std::uint8_t InstrumentMask;
  std::uint8_t CardId[8];
  std::uint8_t CardSerial[6];
  std::uint8_t ExpiryDate[3];
  std::uint8_t CardGroup[4];
  std::uint8_t CardType[4];      // first byte 0x11 = payment card
  std::uint8_t NumberFormat[4];  // number type, then issuer code
  std::uint8_t Blocked;          // 1 = blocked
};

#pragma pack(pop)

// The operation record with the two texts that its first 8 bytes stand for.
struct OperationRecord {
  TOperationCheck Check;
  std::string HeaderText;  // the merchant's first text
  std::string FooterText;  // the merchant's second text
};

// ---- sizes and key offsets ---------------------------------------------------------------------

inline constexpr std::size_t kOperationCheckSize = 315;
inline constexpr std::size_t kInstrumentSize = 59;
inline constexpr std::size_t kJournalEntrySize = 21;
inline constexpr std::size_t kCardInfoSize = 68;

static_assert(std::is_trivially_copyable_v<TOperationCheck>);
static_assert(std::is_trivially_copyable_v<TInstrument>);
static_assert(std::is_trivially_copyable_v<TJournalEntry>);
static_assert(std::is_trivially_copyable_v<TCardInfo>);

static_assert(sizeof(TOperationCheck) == kOperationCheckSize);
static_assert(sizeof(PurchaseBlock) == 74);
static_assert(sizeof(TInstrument) == kInstrumentSize);
static_assert(sizeof(TJournalEntry) == kJournalEntrySize);
static_assert(sizeof(TCardInfo) == kCardInfoSize);

static_assert(offsetof(TOperationCheck, CardRecordPresent) == 8);
static_assert(offsetof(TOperationCheck, ResultCode) == 10);
static_assert(offsetof(TOperationCheck, RecoveryResultCode) == 11);
static_assert(offsetof(TOperationCheck, StatusWord) == 14);
static_assert(offsetof(TOperationCheck, RecoveryStatusWord) == 16);
static_assert(offsetof(TOperationCheck, CardNumberPresent) == 18);
static_assert(offsetof(TOperationCheck, CardSerial) == 19);
static_assert(offsetof(TOperationCheck, CardGroup) == 25);
static_assert(offsetof(TOperationCheck, InitNumberFormat) == 29);
static_assert(offsetof(TOperationCheck, DateTimePresent) == 33);
static_assert(offsetof(TOperationCheck, Date) == 34);
static_assert(offsetof(TOperationCheck, Time) == 37);
static_assert(offsetof(TOperationCheck, InstrumentPresent) == 39);
static_assert(offsetof(TOperationCheck, Instrument) == 40);
static_assert(offsetof(TOperationCheck, AmountPresent) == 42);
static_assert(offsetof(TOperationCheck, Amount) == 43);
static_assert(offsetof(TOperationCheck, Currency) == 47);
static_assert(offsetof(TOperationCheck, SecondAmountsPresent) == 51);
static_assert(offsetof(TOperationCheck, Balance) == 52);
static_assert(offsetof(TOperationCheck, Commission) == 56);
static_assert(offsetof(TOperationCheck, SecondCurrency) == 60);
static_assert(offsetof(TOperationCheck, TransactionPresent) == 64);
static_assert(offsetof(TOperationCheck, Transaction) == 65);
static_assert(offsetof(TOperationCheck, TerminalPresent) == 73);
static_assert(offsetof(TOperationCheck, OrderAnswerHead) == 74);
static_assert(offsetof(TOperationCheck, TerminalId) == 82);
static_assert(offsetof(TOperationCheck, CollectionNumber) == 86);
static_assert(offsetof(TOperationCheck, ReceiptNumber) == 88);
static_assert(offsetof(TOperationCheck, Replacement) == 90);
static_assert(offsetof(TOperationCheck, DirId) == 98);
static_assert(offsetof(TOperationCheck, InstrumentRef) == 100);
static_assert(offsetof(TOperationCheck, NumberFormat) == 106);
static_assert(offsetof(TOperationCheck, Purchase) == 110);
static_assert(offsetof(TOperationCheck, AccountLog) == 184);
static_assert(offsetof(TOperationCheck, LoadLog) == 250);
static_assert(offsetof(TOperationCheck, Purchase) + offsetof(PurchaseBlock, TermsCurrency) == 112);
static_assert(offsetof(TOperationCheck, Purchase) + offsetof(PurchaseBlock, InitInstrument) == 120);
static_assert(offsetof(TOperationCheck, Purchase) + offsetof(PurchaseBlock, BlockFlags) == 141);
static_assert(offsetof(TOperationCheck, Purchase) + offsetof(PurchaseBlock, ServerAnswerA) == 143);
static_assert(offsetof(TOperationCheck, Purchase) + offsetof(PurchaseBlock, Replaced) == 151);
static_assert(offsetof(TOperationCheck, Purchase) + offsetof(PurchaseBlock, DebitA) == 159);
static_assert(offsetof(TOperationCheck, Purchase) + offsetof(PurchaseBlock, CompletionHead) == 167);
static_assert(offsetof(TOperationCheck, Purchase) + offsetof(PurchaseBlock, CompletionE) == 179);
static_assert(offsetof(TOperationCheck, Purchase) + offsetof(PurchaseBlock, Incomplete) == 183);

static_assert(offsetof(TInstrument, Currency) == 2);
static_assert(offsetof(TInstrument, Balance) == 6);
static_assert(offsetof(TInstrument, Expiry) == 10);
static_assert(offsetof(TInstrument, LimitPayment) == 13);
static_assert(offsetof(TInstrument, LimitBalance) == 33);
static_assert(offsetof(TInstrument, LastPaymentDay) == 37);
static_assert(offsetof(TInstrument, DayPaymentTotal) == 40);
static_assert(offsetof(TInstrument, Chosen) == 44);
static_assert(offsetof(TInstrument, DisplayRow) == 45);
static_assert(offsetof(TInstrument, DirId) == 46);
static_assert(offsetof(TInstrument, InstrumentId) == 48);
static_assert(offsetof(TInstrument, InstrumentRef) == 52);
static_assert(offsetof(TInstrument, PinFlags) == 58);

static_assert(offsetof(TJournalEntry, OpFlags) == 1);
static_assert(offsetof(TJournalEntry, Status) == 3);
static_assert(offsetof(TJournalEntry, Date) == 4);
static_assert(offsetof(TJournalEntry, Time) == 7);
static_assert(offsetof(TJournalEntry, BalanceBefore) == 9);
static_assert(offsetof(TJournalEntry, Amount) == 13);
static_assert(offsetof(TJournalEntry, Currency) == 17);

static_assert(offsetof(TCardInfo, AppText) == 17);
static_assert(offsetof(TCardInfo, CardKind) == 34);
static_assert(offsetof(TCardInfo, CardId) == 38);
static_assert(offsetof(TCardInfo, CardSerial) == 46);
static_assert(offsetof(TCardInfo, ExpiryDate) == 52);
static_assert(offsetof(TCardInfo, CardGroup) == 55);
static_assert(offsetof(TCardInfo, CardType) == 59);
static_assert(offsetof(TCardInfo, NumberFormat) == 63);
static_assert(offsetof(TCardInfo, Blocked) == 67);

// ---- whole images ------------------------------------------------------------------------------

// The bytes of a record as stored in files and packets.
template <typename Record>
std::string RecordImage(const Record& record) {
  static_assert(std::is_trivially_copyable_v<Record>);
  return std::string(reinterpret_cast<const char*>(&record), sizeof(Record));
}

// Reads a record from its stored bytes; false (record untouched) when the size is not exact.
template <typename Record>
bool RecordFromImage(Record& record, std::string_view image) {
  static_assert(std::is_trivially_copyable_v<Record>);
  if (image.size() != sizeof(Record)) return false;
  std::memcpy(&record, image.data(), sizeof(Record));
  return true;
}

// The instrument list and the journal: records in card order.
using InstrumentRecords = std::vector<TInstrument>;
using JournalRecords = std::vector<TJournalEntry>;

}  // namespace rudiv
