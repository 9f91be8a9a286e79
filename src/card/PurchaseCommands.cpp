// The card side of paying an order from the card, and of correcting an interrupted payment.
#include <cstdint>

#include "card/Client.h"
#include "card/CommandBytes.h"
#include "common/CardDates.h"

namespace rudiv {

using namespace cardbytes;

namespace {

// Operation terms: amount 1-4, currency 5-7, date 8-10, time 11-12, PIN threshold 13-16.
constexpr std::size_t kTermsLength = 16;

// The payment's operation class in the card data block.
ShortText OperationClass(const TInstrument& entry) {
  if (entry.FromAccount != 0) return Hex("0A 00");
  return entry.IsPurse != 0 ? Hex("08 00") : Hex("09 00");
}

}  // namespace

bool TClient::ChooseInstruments(const ShortText& terms, InstrumentRecords& entries) {
  entries.clear();
  if (!RequireLength(terms, kTermsLength)) return false;
  InstrumentRecords instruments;
  if (!ReadInstruments(instruments)) return false;

  const std::uint64_t amount = Value32(terms, 1);
  const ShortText termsDate = Bytes(terms, 8, 10);
  for (TInstrument instrument : instruments) {
    if (!instrument.IsHryvnia() || instrument.CurrencyText() != Bytes(terms, 5, 7)) continue;
    if (CardDateNotEarlier(termsDate, FieldBytes(instrument.Expiry))) continue;

    // Sums in 64 bits: a day total near the top of 32 bits must not wrap below the limit.
    const std::uint64_t dayBase = FieldBytes(instrument.LastPaymentDay) == termsDate
                                      ? FieldValue(instrument.DayPaymentTotal)
                                      : 0;
    const bool fromCard =
        FieldValue(instrument.Balance) >= amount &&
        FieldValue(instrument.LimitDailyPayments) >= amount + dayBase &&
        (instrument.IsPurse != 0 || FieldValue(instrument.LimitPayment) >= amount);
    if (fromCard) {
      instrument.FromAccount = 0;
      entries.push_back(instrument);
    }
    instrument.FromAccount = 1;
    entries.push_back(instrument);
  }
  return true;
}

bool TClient::BuildDataBlock(const TInstrument& entry, const ShortText& operationClass,
                             ShortText& dataBlock) {
  dataBlock = operationClass + CardSerial + ExpiryDate;
  const ShortText idAndExpiry = FieldBytes(entry.InstrumentId) + FieldBytes(entry.Expiry);
  ShortText a;
  if (!IsNewerCard()) {
    if (!SendCommand(Hex("00 A4 08 00 02") + DirPath(entry.DirIdValue()) + '\0', a, kAnyLength) ||
        !SendCommand(Hex("00 B0 90 00 07"), a, 7)) {
      return false;
    }
    dataBlock += a + idAndExpiry;
    if (!SendCommand(Hex("00 A4 00 00 02 00 F0 00"), a, kAnyLength) ||
        !SendCommand(Hex("00 B0 00 00 02"), a, 2)) {
      return false;
    }
    dataBlock += ShortText{'\0', a[0], '\0', a[1]};
    return true;
  }
  ShortText kept;
  if (!SelectMf() || !SendCommand(Hex("00 B0 83 0D 04"), a, 4)) return false;
  kept = a;
  if (!SendCommand(Hex("00 B0 90 00 01"), a, 1)) return false;
  kept += a + idAndExpiry;
  if (!SendCommand(Hex("00 A4 00 00 02 00 F0 00"), a, kAnyLength) ||
      !SendCommand(Hex("00 B0 00 00 04"), a, 4)) {
    return false;
  }
  kept += ShortText{'\0', a[0], '\0', a[2]};
  if (!SendCommand(Hex("E0 34 01 00 05") + entry.InstrumentRefText() + '\0', a, 48)) {
    return false;
  }
  dataBlock += Bytes(a, 5, 6) + kept;
  return true;
}

bool TClient::BeginOperation(std::string_view headerText, std::string_view footerText,
                             const ShortText& terms, const TInstrument& entry,
                             BeginResult& result) {
  result = BeginResult{};
  if (!RequireLength(terms, kTermsLength)) return false;
  if (CardDateNotEarlier(Bytes(terms, 8, 10), FieldBytes(entry.Expiry))) {
    result.OpResult = kOpExpired;
    return false;
  }

  StartOperation(headerText, footerText, Bytes(terms, 8, 10), Bytes(terms, 11, 12));
  TOperationCheck& op = Operation.Check;
  op.AmountPresent = 1;
  SetFieldBytes(op.Amount, Bytes(terms, 1, 4));
  SetFieldText(op.Currency, Bytes(terms, 5, 7));
  SetFieldBytes(op.Purchase.TermsCurrency, Bytes(terms, 5, 7));
  SetFieldBytes(op.Purchase.TermsDate, Bytes(terms, 8, 10));
  SetFieldBytes(op.Purchase.TermsTime, Bytes(terms, 11, 12));
  op.Purchase.Incomplete = 0xFF;

  if (!BuildDataBlock(entry, OperationClass(entry), result.DataBlock)) {
    result.DataBlock.clear();
    return false;
  }

  const std::uint32_t amount = Value32(terms, 1);
  result.PinNeeded = true;
  if (entry.IsPurse != 0 && entry.FromAccount == 0) {
    result.PinNeeded = amount > FieldValue(entry.LimitPayment) || amount > Value32(terms, 13);
  }

  KeepInstrumentPlace(entry);
  SetFieldBytes(op.Purchase.BlockFlags, Bytes(result.DataBlock, 28, 29));
  return true;
}

bool TClient::LastPurchaseState(ShortText& record, std::uint16_t& opResult) {
  record.clear();
  opResult = 0;
  ShortText a;
  if (!SendCommand(Hex("E0 32 00 00 00"), a, 66)) {
    switch (StatusWord) {
      case 0x9006:
      case 0x6A88:
      case 0x9317:
      case 0x9401:
        return true;
      case 0x6984:
        opResult = kOpCardBlocked;
        return false;
      default:
        return false;
    }
  }
  const bool finished =
      Byte(a, 52) >= 0x7F || (Byte(a, 55) == 0 && Byte(a, 56) == 0) || (Byte(a, 50) & 0x22) != 0;
  if (!finished) record = a;
  return true;
}

bool TClient::StoreOrderTerms(const ShortText& answer) {
  if (!RequireLength(answer, 16)) return false;
  TOperationCheck& op = Operation.Check;
  op.TerminalPresent = 1;
  SetFieldBytes(op.OrderAnswerHead, Bytes(answer, 1, 8));
  SetFieldBytes(op.TerminalId, Bytes(answer, 9, 12));
  SetFieldBytes(op.CollectionNumber, Bytes(answer, 13, 14));
  SetFieldBytes(op.ReceiptNumber, Bytes(answer, 15, 16));
  return true;
}

bool TClient::InitPurchase(const ShortText& input, ShortText& purchaseData,
                           std::uint16_t& opResult) {
  purchaseData.clear();
  opResult = 0;
  if (!RequireLength(input, 16)) return false;
  const bool longForm = Byte(input, 16) != 0;
  if (longForm && !RequireLength(input, 24)) return false;
  const ShortText command = longForm ? Hex("E0 50 01 01 18") + Bytes(input, 1, 24) + '\0'
                                     : Hex("E0 50 01 00 0E") + Bytes(input, 1, 14) + '\0';
  ReachLabel("ICC_INIT_IEP_PURCHASE");
  ShortText a;
  if (!SendCommand(command, a, 43)) {
    opResult = InitPurchaseRefusal(StatusWord);
    return false;
  }
  purchaseData = Bytes(a, 1, 28) + Bytes(input, 7, 9) + Bytes(input, 3, 6) + Bytes(input, 10, 12) +
                 Bytes(input, 13, 14) + Bytes(a, 29, 33) + Bytes(a, 36, 43);

  KeepInitParts({Bytes(a, 17, 22), Bytes(a, 5, 8), Bytes(a, 3, 4), Bytes(a, 23, 24),
                 Bytes(input, 3, 6), Bytes(input, 7, 9)});
  TOperationCheck& op = Operation.Check;
  SetFieldBytes(op.Purchase.InitInstrument, Bytes(a, 3, 4));
  SetFieldBytes(op.Purchase.InitGroup, Bytes(a, 5, 8));
  SetFieldBytes(op.Purchase.InitByte9, Bytes(a, 9, 9));
  SetFieldBytes(op.Purchase.InitCounter, Bytes(a, 10, 13));
  SetFieldBytes(op.Purchase.InitSerial, Bytes(a, 17, 22));
  SetFieldBytes(op.Purchase.InitTransaction, Bytes(a, 23, 24));
  SetFieldBytes(op.Purchase.InitTail, Bytes(a, 32, 33));
  return true;
}

bool TClient::KeepServerAnswer(const ShortText& answer, OperationRecord& destination) {
  if (!RequireLength(answer, 10)) return false;
  SetFieldBytes(Operation.Check.Purchase.ServerAnswerA, Bytes(answer, 3, 6));
  SetFieldBytes(Operation.Check.Purchase.ServerAnswerB, Bytes(answer, 7, 10));
  destination = Operation;
  return true;
}

namespace {

// The 10-byte answer of a debit or a correction.
void KeepDebitAnswer(const ShortText& a, PurchaseBlock& purchase) {
  SetFieldBytes(purchase.DebitHead, Bytes(a, 1, 2));
  SetFieldBytes(purchase.DebitA, Bytes(a, 3, 6));
  SetFieldBytes(purchase.DebitB, Bytes(a, 7, 10));
}

// The server's completion data: serial (6), replacement bytes (8) and a tail of 8 bytes that
// fills offsets 175 to 182.
void KeepCompletion(const ShortText& serial, const ShortText& replacement, const ShortText& tail,
                    TOperationCheck& op) {
  SetFieldBytes(op.Replacement, replacement);
  SetFieldBytes(op.Purchase.CompletionSerial, serial);
  SetFieldBytes(op.Purchase.CompletionC, Bytes(tail, 1, 2));
  SetFieldBytes(op.Purchase.CompletionD, Bytes(tail, 3, 4));
  SetFieldBytes(op.Purchase.CompletionE, Bytes(tail, 5, 8));
}

void MarkCardPartComplete(TOperationCheck& op) {
  op.Purchase.Incomplete = 0;
  op.CardRecordPresent = 1;
}

}  // namespace

bool TClient::DebitPurse(const ShortText& input, ShortText& answer) {
  answer.clear();
  if (!RequireLength(input, 18)) return false;
  ReachLabel("ICC_DEBIT_IEP");
  ShortText a;
  if (!SendCommand(Hex("E0 54 00 00 12") + Bytes(input, 1, 18) + '\0', a, 10)) return false;
  KeepDebitAnswer(a, Operation.Check.Purchase);
  answer = a;
  return true;
}

bool TClient::CompletePurchase(const ShortText& input, std::uint16_t& completion) {
  completion = 0;
  if (!RequireLength(input, 28)) return false;
  TOperationCheck& op = Operation.Check;
  SetFieldBytes(op.Purchase.CompletionHead, Bytes(input, 1, 2));
  KeepCompletion(Bytes(input, 7, 12), Bytes(input, 13, 20), Bytes(input, 21, 28), op);
  ReachLabel("ICC_COMPL_IEP_PURCHASE");
  ShortText a;
  if (!SendCommand(Hex("E0 5C 00 00 06") + Bytes(input, 1, 6), a, kNoData)) return false;
  completion = 1;
  MarkCardPartComplete(op);
  return true;
}

bool TClient::LoadSavedOperation(const OperationRecord& record) {
  // A record of another card must not reach this card's operation.
  if (FieldBytes(record.Check.CardSerial) != CardSerial) {
    ResultCode = kCardNotRecognized;
    return false;
  }
  Operation = record;
  return true;
}

bool TClient::SelectSavedInstrument() {
  const TOperationCheck& op = Operation.Check;
  ShortText a;
  if (IsNewerCard()) {
    return SendCommand(Hex("E0 34 01 00 05") + FieldText(op.InstrumentRef) + '\0', a, kAnyLength);
  }
  // The record keeps the directory low byte first; the path goes to the card high byte first.
  return SendCommand(Hex("00 A4 08 00 02") + DirPath(op.DirIdValue()) + '\0', a, kAnyLength);
}

bool TClient::InitCorrection(ShortText& state, bool& correctionNeeded) {
  state.clear();
  correctionNeeded = false;
  if (!SelectSavedInstrument()) return false;
  ReachLabel("ICC_INIT_CORRECT_IEP");
  ShortText a;
  if (!SendCommand(Hex("E0 50 02 00 00"), a, 56)) return false;
  state = a;
  correctionNeeded = Bytes(state, 18, 21) != Bytes(state, 29, 32);
  return true;
}

bool TClient::CorrectPurse(const ShortText& input, ShortText& answer) {
  answer.clear();
  if (!RequireLength(input, 6)) return false;
  SetFieldBytes(Operation.Check.Purchase.CompletionHead, Bytes(input, 1, 2));
  ReachLabel("ICC_CORRECT_IEP");
  ShortText a;
  if (!SendCommand(Hex("E0 52 01 00 06") + Bytes(input, 1, 6) + '\0', a, 10)) return false;
  KeepDebitAnswer(a, Operation.Check.Purchase);
  answer = a;
  return true;
}

bool TClient::ApplyCorrectionResult(const ShortText& input, std::uint16_t& completion) {
  completion = 0;
  if (!RequireLength(input, 22)) return false;
  completion = 1;
  TOperationCheck& op = Operation.Check;
  KeepCompletion(Bytes(input, 1, 6), Bytes(input, 7, 14), Bytes(input, 15, 22), op);
  MarkCardPartComplete(op);
  return true;
}

std::string TClient::MakeReceiptText(bool recovery, std::uint8_t code,
                                     const ReceiptBuilder& build) {
  if (recovery) {
    Operation.Check.RecoveryResultCode = code;
  } else {
    Operation.Check.ResultCode = code;
  }
  return build ? build(Operation, recovery) : std::string();
}

}  // namespace rudiv
