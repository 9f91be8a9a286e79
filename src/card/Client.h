#pragma once
// TClient: the inserted card and the current operation. Every card command goes through
// SendCommand, which judges the status word and the answer's length; the operations build the
// commands, hand the card's answers on in the layouts the server expects and fill the
// operation record that receipts and recovery records are made from.
//
// Failures are a false result with ResultCode telling why (a status word or one of our codes of
// ResultCodes.h); some operations also give an operation result code (0xFE01..0xFE0F).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "card/Breakpoints.h"
#include "card/CardRecords.h"
#include "card/ResultCodes.h"
#include "common/Clock.h"
#include "common/ShortText.h"
#include "reader/CardChannel.h"

namespace rudiv {

// Expected answer lengths of SendCommand besides an exact count.
inline constexpr int kAnyLength = -1;
inline constexpr int kNoData = 0;

// What BeginOperation gives.
struct BeginResult {
  std::uint16_t OpResult = 0;
  bool PinNeeded = false;
  ShortText DataBlock;  // 29 bytes for the first request of the operation
};

// What BeginLoad gives.
struct LoadBegin {
  std::uint16_t OpResult = 0;
  ShortText LoadBlock;  // 20 bytes; bytes 2..5 are left for the amount
  std::uint32_t LargestLoad = 0;
};

// The bank's decision as the card reports it.
struct BankOutcome {
  std::uint16_t OpResult = 0;  // 0 when approved, else a code for the refusal
  bool Approved = false;
  bool Declined = false;   // the bank demands that the card be blocked
  bool Confirmed = false;  // approved and the card's log marks the operation complete
};

// Builds the receipt text of an operation record (the receipts module does it).
using ReceiptBuilder = std::function<std::string(const OperationRecord& record, bool recovery)>;

class TClient {
 public:
  explicit TClient(ExchangeFunction exchange = nullptr) : Exchange(std::move(exchange)) {}

  // ---- the record ------------------------------------------------------------------------------
  std::uint16_t StatusWord = 0;  // of the last card response
  std::uint16_t ResultCode = 0;  // of the last failure; set only on failure
  ShortText OsText;              // at most 16
  ShortText AppText;             // at most 16
  std::uint8_t CardKind = 0;     // 0 = payment card
  std::uint8_t AppVersionMajor = 0;
  std::uint8_t AppVersionMinor = 0;
  std::uint8_t InstrumentMask = 0;
  ShortText CardId = ShortText(8, '\0');
  ShortText CardSerial = ShortText(6, '\0');
  ShortText ExpiryDate = ShortText(3, '\0');
  ShortText CardGroup = ShortText(4, '\0');
  ShortText CardType = ShortText(4, '\0');
  ShortText NumberFormat = ShortText(4, '\0');
  std::uint8_t Blocked = 0;
  OperationRecord Operation{};
  ExchangeFunction Exchange;         // empty: no card channel
  bool CompatMode = false;           // the card answers only its second application identifier
  rudiv::Clock Clock;                // "now" of the session; empty: the system clock
  BreakpointHook* Points = nullptr;  // null: no breakpoints

  // ---- session and card data --------------------------------------------------------------------
  // expected: kAnyLength, kNoData or the exact length of the answer.
  bool SendCommand(const ShortText& command, ShortText& response, int expected);
  bool IdentifyCard(std::string_view atr);
  bool ReadInstruments(InstrumentRecords& list);
  bool RefreshInstrument(TInstrument& instrument);
  // Load entries first, then payment entries. False when a requested journal has no record.
  bool ReadJournals(const TInstrument& instrument, bool loads, bool payments,
                    JournalRecords& journal);
  // Whole days until the earliest expiry of the card and the instruments, counted from Clock.
  int DaysToExpiry(const InstrumentRecords& list) const;
  bool CheckPaymentCard(std::uint16_t& opResult);
  bool CardAuthData(ShortText& data);
  bool CardSessionKey(std::string_view ourData, std::string_view serverData, std::string& key16);
  TCardInfo CopyCardInfo() const;
  // CardGroup as a number, most significant byte first.
  std::uint32_t CardGroupValue() const;
  // NumberFormat as stored: the number whose little-endian bytes are the card's four bytes.
  std::uint32_t NumberFormatValue() const;
  ShortText CardNumberText() const;
  void ClearOperation();
  ShortText CardResultText() const;

  // ---- payment from the card and its recovery
  // ---------------------------------------------------- terms: amount (4), currency (3), date (3),
  // time (2), PIN threshold (4).
  bool ChooseInstruments(const ShortText& terms, InstrumentRecords& entries);
  bool BeginOperation(std::string_view headerText, std::string_view footerText,
                      const ShortText& terms, const TInstrument& entry, BeginResult& result);
  // The card's unfinished purchase (66 bytes) or empty.
  bool LastPurchaseState(ShortText& record, std::uint16_t& opResult);
  bool StoreOrderTerms(const ShortText& answer);
  bool InitPurchase(const ShortText& input, ShortText& purchaseData, std::uint16_t& opResult);
  bool KeepServerAnswer(const ShortText& answer, OperationRecord& destination);
  bool DebitPurse(const ShortText& input, ShortText& answer);
  bool CompletePurchase(const ShortText& input, std::uint16_t& completion);
  bool LoadSavedOperation(const OperationRecord& record);
  bool InitCorrection(ShortText& state, bool& correctionNeeded);
  bool CorrectPurse(const ShortText& input, ShortText& answer);
  bool ApplyCorrectionResult(const ShortText& input, std::uint16_t& completion);
  // Records the receipt's result code (offset 10, or 11 for a recovery) and builds the text.
  std::string MakeReceiptText(bool recovery, std::uint8_t code, const ReceiptBuilder& build);

  // ---- account operations and loading
  // ------------------------------------------------------------ terms: date (3), time (2).
  bool AccountInstruments(const ShortText& terms, InstrumentRecords& entries);
  static bool CheckAccountInstrument(const ShortText& terms, TInstrument& instrument, char& reason);
  bool LoadInstruments(const ShortText& terms, InstrumentRecords& entries);
  static bool CheckLoadInstrument(const ShortText& terms, const TInstrument& instrument,
                                  char& reason);
  bool BeginBalanceRequest(std::string_view headerText, std::string_view footerText,
                           const ShortText& terms, const TInstrument& entry,
                           std::uint16_t& opResult, ShortText& dataBlock);
  bool BeginLoad(std::string_view headerText, std::string_view footerText, const ShortText& terms,
                 const TInstrument& entry, LoadBegin& result);
  bool InitAccountPayment(const ShortText& input, ShortText& cardData, std::uint16_t& opResult);
  bool DebitAccount(const ShortText& input, ShortText& log, BankOutcome& outcome);
  bool InitBalanceRequest(const ShortText& input, ShortText& cardData, std::uint16_t& opResult);
  bool VerifyAmount(const ShortText& input, BankOutcome& outcome);
  bool InitLoad(const ShortText& input, std::uint32_t amount, ShortText& cardData,
                std::uint16_t& opResult);
  bool CreditPurse(const ShortText& input, ShortText& log, BankOutcome& outcome);
  bool RecoverAccountPayment(const OperationRecord& saved, ShortText& log, BankOutcome& outcome);
  bool RecoverLoad(const OperationRecord& saved, ShortText& log, BankOutcome& outcome);
  // The lock response can outgrow a short text (a record for every lock answer).
  bool LockCard(const ShortText& key, std::string& lockResponse);
  // The lock key of the current operation: its date, time and terminal identifier.
  ShortText OperationLockKey() const;
  void SnapshotOperation(OperationRecord& destination) const { destination = Operation; }

  // ---- PINs
  // --------------------------------------------------------------------------------------
  // attemptsLeft: -1 accepted, 0..15 refused with that many attempts left.
  bool VerifyPin(const ShortText& pinBlock, const TInstrument& entry, int& attemptsLeft);
  bool VerifyAccountPin(const ShortText& pinBlock, int& attemptsLeft);
  bool ChangePin(const TInstrument& instrument, bool cardPin, const ShortText& changeData);

 private:
  bool IsNewerCard() const { return AppVersionMajor >= 2; }
  BreakpointHook& Hook();
  void ReachLabel(std::string_view label) { Hook().ReachLabel(label); }
  bool SelectMf();
  // Select MF and ignore the outcome, keeping the reason of an earlier failure.
  void SelectMfAfter(bool ok);
  // SELECT 00 A4 00 00 02 01 05 00 (older cards) or READ BINARY of the card state (newer).
  bool ReadBlockedState();
  // Fails with kCardExchangeError when an input is shorter than needed.
  bool RequireLength(std::string_view input, std::size_t length);
  bool VerifyWithReference(const ShortText& pinBlock, std::uint8_t reference, int& attemptsLeft);
  bool BeginAccountCommon(std::string_view headerText, std::string_view footerText,
                          const ShortText& dateTime, const TInstrument& entry, bool balance,
                          std::uint16_t& opResult);
  bool BuildDataBlock(const TInstrument& entry, const ShortText& operationClass,
                      ShortText& dataBlock);
  bool InitAccount(const ShortText& input, bool balance, ShortText& cardData,
                   std::uint16_t& opResult);
  bool SelectSavedInstrument();
  // What every init command records: card number, instrument, transaction and, unless empty
  // (a balance request), the amount.
  // A fresh operation record with the texts, the date and time of the terms and NumberFormat.
  void StartOperation(std::string_view headerText, std::string_view footerText,
                      const ShortText& date, const ShortText& time);
  // The instrument's place on the card, for a correction or recovery to select it again.
  void KeepInstrumentPlace(const TInstrument& entry);
  struct InitParts {
    ShortText serial, group, instrument, counter, amount, currency;
  };
  void KeepInitParts(const InitParts& parts);

  struct LogForm;
  static const LogForm kPaymentLog;
  static const LogForm kLoadLog;
  using LogCheck = std::function<bool(const ShortText& log, const TOperationCheck& op)>;
  void KeepLog(const LogForm& form, const ShortText& log);
  // Sends the command that carries the bank's answer and reads the card's log of it; the
  // status word of the command must be the one the card logged.
  bool BankCommand(std::string_view label, const ShortText& command, int answerLength,
                   const LogForm& form, bool confirms, ShortText& log, BankOutcome& outcome);
  bool RecoverFromLog(const OperationRecord& saved, const LogForm& form, const LogCheck& belongs,
                      ShortText& log, BankOutcome& outcome);

  NullBreakpointHook nullHook_;
};

// The card number, 19 digits with the Luhn check digit.
ShortText CardNumberText(std::string_view numberFormat, std::string_view serial,
                         std::string_view group);
// The bilingual text of a card result code, picked by the interface language.
ShortText CardResultText(std::uint16_t code);
// Text of an operation result code (0xFE01 to 0xFE0F) in the current language; any other code
// is a card result code and gets the card's text for it.
ShortText OperationResultText(std::uint16_t code);
// The bank's decision of a status word.
BankOutcome BankOutcomeOf(std::uint16_t statusWord);
// The 8-byte PIN block of 1 to 16 decimal digits; false for anything else.
bool PinBlock(std::string_view digits, ShortText& block);

}  // namespace rudiv
