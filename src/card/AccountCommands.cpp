// The card side of the operations that reach the bank account: payment from the account,
// balance request, loading, their recovery, and blocking the card at the bank's demand.
#include <algorithm>
#include <cstdint>

#include "card/Client.h"
#include "card/CommandBytes.h"
#include "common/CardDates.h"

namespace rudiv {

using namespace cardbytes;

namespace {

// Balance and load terms: date 1-3, time 4-5.
constexpr std::size_t kDateTimeTerms = 5;

// Expired on the terms date (or terms too short to tell).
bool ExpiredOn(const ShortText& terms, const TInstrument& instrument) {
  // Terms shorter than the three date bytes count as expired; otherwise the terms date (bytes 1 to
  // 3) is compared with the instrument's expiry.
  return terms.size() < 3 || CardDateNotEarlier(Bytes(terms, 1, 3), FieldBytes(instrument.Expiry));
}

// The hryvnia descriptor's three bytes, as the account and load blocks carry them.
const ShortText kHryvnia(kHryvniaCurrency);

}  // namespace

// 9000 approves; 9701 and 9706 decline and keep the raw word as the result; 9707, 9709, 9711, 9718
// and 9722 become the terminal's own result codes without being marked declined; any other word
// passes through raw, neither approved nor declined.
BankOutcome BankOutcomeOf(std::uint16_t statusWord) {
  BankOutcome outcome;
  switch (statusWord) {
    case 0x9000:
      outcome.Approved = true;
      break;
    case 0x9701:
    case 0x9706:
      outcome.Declined = true;
      outcome.OpResult = statusWord;
      break;
    case 0x9707:
      outcome.OpResult = kOpCardNotAllowed;
      break;
    case 0x9709:
      outcome.OpResult = kOpExpired;
      break;
    case 0x9711:
      outcome.OpResult = kOpAccountFundsLow;
      break;
    case 0x9718:
      outcome.OpResult = kOpRestricted;
      break;
    case 0x9722:
      outcome.OpResult = kOpNotPossibleNow;
      break;
    default:
      outcome.OpResult = statusWord;
      break;
  }
  return outcome;
}

// ---- instrument choice -------------------------------------------------------------------------

bool TClient::AccountInstruments(const ShortText& terms, InstrumentRecords& entries) {
  // Cleared first so that a failure leaves an empty list.
  entries.clear();
  if (!RequireLength(terms, kDateTimeTerms)) return false;
  InstrumentRecords instruments;
  if (!ReadInstruments(instruments)) return false;
  // Taken by value so that setting FromAccount marks only the copy kept in entries; instruments in
  // another currency or expired on the terms date are left out.
  for (TInstrument instrument : instruments) {
    if (!instrument.IsHryvnia() || ExpiredOn(terms, instrument)) continue;
    instrument.FromAccount = 1;
    entries.push_back(instrument);
  }
  return true;
}

bool TClient::CheckAccountInstrument(const ShortText& terms, TInstrument& instrument,
                                     char& reason) {
  // Reason ' ' means accepted, 'C' not hryvnia, 'D' expired on the terms date.
  reason = ' ';
  if (!instrument.IsHryvnia()) {
    reason = 'C';
    return false;
  }
  if (ExpiredOn(terms, instrument)) {
    reason = 'D';
    return false;
  }
  instrument.FromAccount = 1;
  return true;
}

bool TClient::LoadInstruments(const ShortText& terms, InstrumentRecords& entries) {
  entries.clear();
  if (!RequireLength(terms, kDateTimeTerms)) return false;
  InstrumentRecords instruments;
  if (!ReadInstruments(instruments)) return false;
  for (const TInstrument& instrument : instruments) {
    char reason = ' ';
    // Only whether the instrument passes matters here; the reason is dropped.
    if (CheckLoadInstrument(terms, instrument, reason)) entries.push_back(instrument);
  }
  return true;
}

bool TClient::CheckLoadInstrument(const ShortText& terms, const TInstrument& instrument,
                                  char& reason) {
  reason = ' ';
  if (!instrument.IsHryvnia()) {
    reason = 'C';
  } else if (ExpiredOn(terms, instrument)) {
    reason = 'D';
  } else if (FieldValue(instrument.Balance) >= FieldValue(instrument.LimitBalance)) {
    reason = 'L';
  }
  return reason == ' ';
}

// ---- begin steps -------------------------------------------------------------------------------

bool TClient::BeginAccountCommon(std::string_view headerText, std::string_view footerText,
                                 const ShortText& dateTime, const TInstrument& entry, bool balance,
                                 std::uint16_t& opResult) {
  // Only expiry sets a result, so false with a result of 0 means the terms were too short.
  opResult = 0;
  if (!RequireLength(dateTime, kDateTimeTerms)) return false;
  if (ExpiredOn(dateTime, entry)) {
    opResult = kOpExpired;
    return false;
  }
  StartOperation(headerText, footerText, Bytes(dateTime, 1, 3), Bytes(dateTime, 4, 5));
  // A load keeps the instrument's place only after its own select in BeginLoad.
  if (balance) KeepInstrumentPlace(entry);
  return true;
}

bool TClient::BeginBalanceRequest(std::string_view headerText, std::string_view footerText,
                                  const ShortText& terms, const TInstrument& entry,
                                  std::uint16_t& opResult, ShortText& dataBlock) {
  dataBlock.clear();
  if (!BeginAccountCommon(headerText, footerText, terms, entry, true, opResult)) return false;
  if (BuildDataBlock(entry, Hex("0B 00"), dataBlock)) return true;
  // Cleared again so the caller never gets a partly built block.
  dataBlock.clear();
  return false;
}

bool TClient::BeginLoad(std::string_view headerText, std::string_view footerText,
                        const ShortText& terms, const TInstrument& entry, LoadBegin& result) {
  result = LoadBegin{};
  if (!BeginAccountCommon(headerText, footerText, terms, entry, false, result.OpResult)) {
    return false;
  }
  ShortText a;
  // Newer cards select by instrument reference with a 48-byte answer; older ones by directory path
  // with any answer length.
  const bool selected =
      IsNewerCard()
          ? SendCommand(Hex("E0 34 01 00 05") + entry.InstrumentRefText() + '\0', a, 48)
          : SendCommand(Hex("00 A4 08 00 02") + DirPath(entry.DirIdValue()) + '\0', a, kAnyLength);
  if (!selected) return false;
  const ShortText currency = entry.CurrencyText();
  if (!RequireLength(currency, 3)) return false;
  if (!SendCommand(Hex("E0 30 00 00 03") + currency + '\0', a, 24)) return false;

  // The load block is the currency followed by bytes 7 to 12, 1 to 2 and 3 to 6 of the 24-byte
  // answer to the currency command.
  result.LoadBlock =
      Hex("80 00 00 00 00") + currency + Bytes(a, 7, 12) + Bytes(a, 1, 2) + Bytes(a, 3, 6);
  KeepInstrumentPlace(entry);

  // A balance already above the balance limit leaves no room at all, not a wrapped-around one.
  const std::uint32_t limit = Value32(a, 17);
  const std::uint32_t balance = Value32(a, 13);
  const std::uint32_t room = limit > balance ? limit - balance : 0;
  // With a limit of 50000, a balance of 48000 and a largest single load of 5000, the room is 2000
  // and so is the largest load; a balance of 51000 leaves 0.
  result.LargestLoad = std::min(Value32(a, 21), room);
  return true;
}

// ---- init commands -----------------------------------------------------------------------------

bool TClient::InitAccount(const ShortText& input, bool balance, ShortText& cardData,
                          std::uint16_t& opResult) {
  cardData.clear();
  opResult = 0;
  if (!RequireLength(input, 10)) return false;
  TOperationCheck& op = Operation.Check;
  // A balance request sends four zero bytes as the amount.
  const ShortText amount = balance ? ShortText(4, '\0') : FieldBytes(op.Amount);
  const ShortText dateTime = FieldBytes(op.Date) + FieldBytes(op.Time);
  const ShortText block = (balance ? Hex("0B 00") : Hex("0A 00")) + amount + kHryvnia + dateTime;
  // The block is 2 tag, 4 amount, 3 currency and 5 date-time bytes, 14 (0E); when input byte 2 is
  // nonzero the first 10 input bytes follow, 24 (18), and P2 becomes 1.
  const ShortText command = Byte(input, 2) != 0
                                ? Hex("E0 50 05 01 18") + block + Bytes(input, 1, 10) + '\0'
                                : Hex("E0 50 05 00 0E") + block + '\0';
  ReachLabel("ICC_INIT_ACCOUNT");
  ShortText a;
  if (!SendCommand(command, a, 43)) {
    // The refusal comes from the status word the card gave.
    opResult = InitRefusal(StatusWord);
    return false;
  }
  // The layout is answer bytes 1 to 2, amount at 3 to 6, currency at 7 to 9, date and time at 10
  // to 14, then answer bytes 3 to 43 from position 15 on; so cardData 15 to 16 is answer 3 to 4.
  cardData = Bytes(a, 1, 2) + amount + kHryvnia + dateTime + Bytes(a, 3, 43);

  // The parts come in the same order and sizes as InitLoad's: 6, 4, 2 and 2 bytes, then the amount
  // (empty for a balance) and the currency.
  KeepInitParts({Bytes(cardData, 29, 34), Bytes(cardData, 17, 20), Bytes(cardData, 15, 16),
                 Bytes(cardData, 35, 36), balance ? ShortText() : Bytes(cardData, 3, 6),
                 Bytes(cardData, 7, 9)});
  return true;
}

bool TClient::InitAccountPayment(const ShortText& input, ShortText& cardData,
                                 std::uint16_t& opResult) {
  return InitAccount(input, false, cardData, opResult);
}

bool TClient::InitBalanceRequest(const ShortText& input, ShortText& cardData,
                                 std::uint16_t& opResult) {
  return InitAccount(input, true, cardData, opResult);
}

bool TClient::InitLoad(const ShortText& input, std::uint32_t amount, ShortText& cardData,
                       std::uint16_t& opResult) {
  cardData.clear();
  opResult = 0;
  if (!RequireLength(input, 33)) return false;
  TOperationCheck& op = Operation.Check;
  ShortText amountBytes(4, '\0');
  // Written high byte first: an amount of 1000 (3E8) becomes 00 00 03 E8.
  for (int i = 3; i >= 0; --i, amount >>= 8) amountBytes[i] = Char(amount & 0xFF);

  // 1 + 4 + 3 + 8 + 12 + 5 + 8 bytes make the 41 (29) that the command announces.
  const ShortText block = Bytes(input, 13, 13) + amountBytes + kHryvnia + Bytes(input, 1, 8) +
                          Bytes(input, 14, 25) + FieldBytes(op.Date) + FieldBytes(op.Time) +
                          Bytes(input, 26, 33);
  ReachLabel("ICC_INIT_IEP_LOAD");
  ShortText a;
  if (!SendCommand(Hex("E0 50 00 00 29") + block + '\0', a, 38)) {
    opResult = InitRefusal(StatusWord);
    return false;
  }
  // Input bytes 1 to 13 fill positions 1 to 13, the amount 14 to 17 and the currency 18 to 20;
  // answer bytes 15 to 20 land at 21 to 26, 3 to 6 at 27 to 30 and 1 to 2 at 31 to 32.
  cardData = Bytes(input, 1, 13) + amountBytes + kHryvnia + Bytes(a, 15, 20) + Bytes(a, 3, 6) +
             Bytes(a, 1, 2) + Bytes(a, 8, 11) + Bytes(a, 21, 22) + Bytes(a, 23, 26) +
             Bytes(a, 12, 14) + Bytes(a, 27, 38);

  KeepInitParts({Bytes(cardData, 21, 26), Bytes(cardData, 27, 30), Bytes(cardData, 31, 32),
                 Bytes(cardData, 37, 38), Bytes(cardData, 14, 17), Bytes(cardData, 18, 20)});
  return true;
}

// ---- the bank's answer -------------------------------------------------------------------------

// A log of the card in which it records the bank's decision on an account operation.
struct TClient::LogForm {
  std::string_view label;    // of the log read, for the breakpoints
  std::string_view command;  // the read
  int length;
  std::size_t statusAt;    // the status word the card gave to the bank's command
  std::size_t completeAt;  // the record's state, and its mark of a completed operation
  std::uint8_t completeMark;
  bool payment;  // payment log (offset 184) or load log (offset 250)
};

// The payment log is 66 bytes with its status word at 53 and state byte 52 expected at 0F; the
// load log is 65 bytes, status at 52, state byte 24 expected at 1F.
const TClient::LogForm TClient::kPaymentLog{
    "ICC_GET_IEP_PLOG", "E0 32 00 01 00", 66, 53, 52, 0x0F, true};
const TClient::LogForm TClient::kLoadLog{
    "ICC_GET_IEP_LLOG", "E0 32 01 01 00", 65, 52, 24, 0x1F, false};

// Each form keeps its log in its own field of the operation check.
void TClient::KeepLog(const LogForm& form, const ShortText& log) {
  if (form.payment) {
    SetFieldBytes(Operation.Check.AccountLog, log);
  } else {
    SetFieldBytes(Operation.Check.LoadLog, log);
  }
}

bool TClient::BankCommand(std::string_view label, const ShortText& command, int answerLength,
                          const LogForm& form, bool confirms, ShortText& log,
                          BankOutcome& outcome) {
  ShortText a;
  ReachLabel(label);
  // The send's result is not checked: only the status word it leaves is used, compared against the
  // log.
  SendCommand(command, a, answerLength);
  const std::uint16_t commandStatus = StatusWord;
  ReachLabel(form.label);
  // Without a readable log the bank command's effect is unknown, so the log is cleared and nothing
  // is judged.
  if (!SendCommand(Hex(form.command), log, form.length)) {
    log.clear();
    return false;
  }
  KeepLog(form, log);
  const std::uint16_t logStatus = Value16(log, form.statusAt);
  if (commandStatus != logStatus) {
    // The card logged something else than it answered: trust neither.
    ResultCode = logStatus != kSwSuccess ? logStatus : commandStatus;
    return false;
  }
  // The card's record counts as present only when both statuses agree.
  Operation.Check.CardRecordPresent = 1;
  outcome = BankOutcomeOf(commandStatus);
  outcome.Confirmed =
      confirms && outcome.Approved && Byte(log, form.completeAt) == form.completeMark;
  return true;
}

bool TClient::DebitAccount(const ShortText& input, ShortText& log, BankOutcome& outcome) {
  log.clear();
  outcome = BankOutcome{};
  // The command carries exactly the 32 bytes of the bank's answer.
  if (input.size() != 32) {
    ResultCode = kCardExchangeError;
    return false;
  }
  return BankCommand("ICC_DEB_ACCOUNT", Hex("E0 5E 00 00 20") + input, kNoData, kPaymentLog, true,
                     log, outcome);
}

bool TClient::CreditPurse(const ShortText& input, ShortText& log, BankOutcome& outcome) {
  log.clear();
  outcome = BankOutcome{};
  // 14 is the 0E the command announces.
  if (input.size() != 14) {
    ResultCode = kCardExchangeError;
    return false;
  }
  // The credit's own answer is not judged: the log tells what the card did.
  return BankCommand("ICC_CREDIT_IEP", Hex("E0 52 00 00 0E") + input + '\0', 12, kLoadLog, false,
                     log, outcome);
}

bool TClient::VerifyAmount(const ShortText& input, BankOutcome& outcome) {
  outcome = BankOutcome{};
  if (input.size() < 22) {
    outcome.OpResult = kCardExchangeError;
    // True with an exchange error as the result: the outcome, not the return value, carries the
    // failure.
    return true;
  }
  ReachLabel("ICC_VERIFY_AMOUNT");
  ShortText a;
  const bool ok = SendCommand(Hex("E0 56 00 00 16") + Bytes(input, 1, 22) + '\0', a, 4);
  if (StatusWord == kSwSuccess && !ok) {
    // Approved, but without a readable balance: not something to print on a receipt.
    outcome.OpResult = kCardExchangeError;
    return true;
  }
  // A refused status is judged even when no balance was read.
  outcome = BankOutcomeOf(StatusWord);
  if (ok) {
    TOperationCheck& op = Operation.Check;
    op.AmountPresent = 1;
    // The four answer bytes become the operation's amount, in hryvnia.
    SetFieldBytes(op.Amount, a);
    SetFieldText(op.Currency, kHryvnia);
  }
  return true;
}

// ---- recovery ----------------------------------------------------------------------------------

bool TClient::RecoverFromLog(const OperationRecord& saved, const LogForm& form,
                             const LogCheck& belongs, ShortText& log, BankOutcome& outcome) {
  log.clear();
  outcome = BankOutcome{};
  if (!LoadSavedOperation(saved)) return false;
  ShortText a;
  const bool ok = SelectSavedInstrument() && SendCommand(Hex(form.command), a, form.length);
  // Called whether or not the select and read succeeded, with that result.
  SelectMfAfter(ok);
  if (!ok) return false;
  if (!belongs(a, Operation.Check)) {
    // A log that belongs to another operation cannot be used to recover it.
    ResultCode = kCardNoRecovery;
    return false;
  }
  log = a;
  KeepLog(form, log);
  // The log's status word becomes the result code.
  ResultCode = Value16(log, form.statusAt);
  Operation.Check.CardRecordPresent = 1;
  outcome = BankOutcomeOf(ResultCode);
  // Unlike CreditPurse, recovery of a load can be marked Confirmed.
  outcome.Confirmed = outcome.Approved && Byte(log, form.completeAt) == form.completeMark;
  return true;
}

bool TClient::RecoverAccountPayment(const OperationRecord& saved, ShortText& log,
                                    BankOutcome& outcome) {
  // The log names the order (unless it left the place blank) and must allow a recovery.
  const auto belongs = [](const ShortText& a, const TOperationCheck& op) {
    const ShortText identifier = Bytes(a, 38, 41);
    // Log bytes 38 to 41 must match the first four bytes of the order answer head, or be FF FF FF
    // FF; bit 02 of byte 50 must also be set.
    const bool sameOrder = identifier == ShortText(4, Char(0xFF)) ||
                           identifier == FieldBytes(op.OrderAnswerHead).substr(0, 4);
    return sameOrder && (Byte(a, 50) & 0x02) != 0;
  };
  return RecoverFromLog(saved, kPaymentLog, belongs, log, outcome);
}

bool TClient::RecoverLoad(const OperationRecord& saved, ShortText& log, BankOutcome& outcome) {
  const auto belongs = [](const ShortText& a, const TOperationCheck& op) {
    // Log bytes 39 to 41 must match bytes 5 to 7 of the order answer head.
    return Bytes(a, 39, 41) == FieldBytes(op.OrderAnswerHead).substr(4, 3);
  };
  return RecoverFromLog(saved, kLoadLog, belongs, log, outcome);
}

// ---- blocking ----------------------------------------------------------------------------------

ShortText TClient::OperationLockKey() const {
  const TOperationCheck& op = Operation.Check;
  // LockCard accepts only a 9-byte key; after 3 date and 2 time bytes that leaves 4 for the
  // terminal id.
  return FieldBytes(op.Date) + FieldBytes(op.Time) + FieldBytes(op.TerminalId);
}

bool TClient::LockCard(const ShortText& key, std::string& lockResponse) {
  lockResponse.clear();
  if (key.size() != 9) {
    ResultCode = kCardExchangeError;
    return false;
  }
  ShortText a;
  if (!IsNewerCard()) {
    // Older cards answer once with 62 bytes: bytes 1 to 8 and the key start the response, then
    // each of the two 27-byte records (9 to 35, 36 to 62) is added only when its flag byte, 25 or
    // 52, is nonzero.
    if (!SendCommand(Hex("E0 82 00 00 09") + key + '\0', a, 62)) return false;
    lockResponse = Bytes(a, 1, 8) + key;
    if (Byte(a, 25) != 0) lockResponse += Bytes(a, 9, 35);
    if (Byte(a, 52) != 0) lockResponse += Bytes(a, 36, 62);
    return true;
  }
  constexpr int kLastLockRecord = 100;
  bool any = false;
  // Newer cards are asked record by record through P2, from 1 to at most 100; the first failed
  // answer ends the walk, and true means at least one record answered.
  for (int p2 = 1; p2 <= kLastLockRecord; ++p2) {
    const ShortText command =
        Hex("E0 82 00") + Char(static_cast<std::uint8_t>(p2)) + Hex("09") + key + '\0';
    if (!SendCommand(command, a, 35)) break;
    // The head of the response comes from the first answer only.
    if (!any) lockResponse = Bytes(a, 1, 8) + key;
    any = true;
    if (Byte(a, 25) != 0) lockResponse += Bytes(a, 9, 35);
  }
  return any;
}

}  // namespace rudiv
