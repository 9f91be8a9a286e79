#include "card/Client.h"

#include <algorithm>

#include "card/CommandBytes.h"
#include "common/Bytes.h"
#include "common/Numbers.h"

namespace rudiv {

namespace cardbytes {

ShortText Hex(std::string_view text) {
  std::string digits(text);
  digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
  ShortText bytes;
  ParseHex(digits, bytes);
  return bytes;
}

ShortText Bytes(std::string_view data, std::size_t first, std::size_t last) {
  return ShortText(data.substr(first - 1, last - first + 1));
}

std::uint32_t Value32(std::string_view data, std::size_t first) {
  return ReadBigEndian32(data.data() + first - 1);
}

std::uint16_t Value16(std::string_view data, std::size_t first) {
  return ReadBigEndian16(data.data() + first - 1);
}

std::uint16_t InitRefusal(std::uint16_t statusWord) {
  switch (statusWord) {
    case 0x6984:
      return kOpCardBlocked;
    case 0x9101:
    case 0x9602:
      return kOpNotActive;
    case 0x9603:
    case 0x9624:
      return kOpExpired;
    default:
      return 0;
  }
}

std::uint16_t InitPurchaseRefusal(std::uint16_t statusWord) {
  switch (statusWord) {
    case 0x9402:
    case 0x9644:
      return kOpLimitExceeded;
    case 0x9403:
      return kOpCardFundsLow;
    default:
      return InitRefusal(statusWord);
  }
}

}  // namespace cardbytes

using namespace cardbytes;

BreakpointHook& TClient::Hook() {
  if (Points != nullptr) return *Points;
  return nullHook_;
}

bool TClient::SendCommand(const ShortText& command, ShortText& response, int expected) {
  StatusWord = 0;
  response.clear();
  if (!Exchange) {
    ResultCode = kCardNoChannel;
    return false;
  }
  // The exchange's own verdict is not needed: the status word tells it all.
  ExchangeApdu(Exchange, command, response, StatusWord, CompatMode);

  BreakpointHook& hook = Hook();
  if (hook.IsPending()) hook.StopAtExchange(command, response, StatusWord);

  if ((StatusWord >> 8) != 0x90) {
    ResultCode = StatusWord;
    return false;
  }
  if (expected >= 0 && response.size() != static_cast<std::size_t>(expected)) {
    ResultCode = kCardExchangeError;
    return false;
  }
  return true;
}

bool TClient::SelectMf() {
  ShortText answer;
  return SendCommand(Hex("00 A4 00 00 02 3F 00 00"), answer, kAnyLength);
}

void TClient::SelectMfAfter(bool ok) {
  const std::uint16_t reason = ResultCode;
  SelectMf();
  // The closing select is housekeeping: a failure before it is what the caller must see.
  if (!ok) ResultCode = reason;
}

bool TClient::RequireLength(std::string_view input, std::size_t length) {
  if (input.size() >= length) return true;
  ResultCode = kCardExchangeError;
  return false;
}

bool TClient::ReadBlockedState() {
  ShortText answer;
  if (!IsNewerCard()) {
    if (SendCommand(Hex("00 A4 00 00 02 01 05 00"), answer, kAnyLength)) {
      Blocked = 0;
      return true;
    }
    if (StatusWord != 0x6984) return false;
    Blocked = 1;
    return true;
  }
  if (!SendCommand(Hex("00 B0 90 01 01"), answer, 1)) return false;
  Blocked = (Byte(answer, 1) & 0x01) != 0 ? 1 : 0;
  return true;
}

void TClient::StartOperation(std::string_view headerText, std::string_view footerText,
                             const ShortText& date, const ShortText& time) {
  ClearOperation();
  Operation.HeaderText = headerText;
  Operation.FooterText = footerText;
  TOperationCheck& op = Operation.Check;
  op.DateTimePresent = 1;
  SetFieldBytes(op.Date, date);
  SetFieldBytes(op.Time, time);
  SetFieldBytes(op.NumberFormat, NumberFormat);
}

void TClient::KeepInstrumentPlace(const TInstrument& entry) {
  TOperationCheck& op = Operation.Check;
  op.DirId[0] = entry.DirId[0];
  op.DirId[1] = entry.DirId[1];
  SetFieldText(op.InstrumentRef, entry.InstrumentRefText());
}

void TClient::KeepInitParts(const InitParts& parts) {
  TOperationCheck& op = Operation.Check;
  op.CardNumberPresent = 1;
  SetFieldBytes(op.CardSerial, parts.serial);
  SetFieldBytes(op.CardGroup, parts.group);
  SetFieldBytes(op.InitNumberFormat, NumberFormat);
  op.InstrumentPresent = 1;
  SetFieldBytes(op.Instrument, parts.instrument);
  if (!parts.amount.empty()) {
    op.AmountPresent = 1;
    SetFieldBytes(op.Amount, parts.amount);
    SetFieldText(op.Currency, parts.currency);
  }
  op.TransactionPresent = 1;
  SetFieldBytes(op.Transaction, parts.serial + parts.counter);
}

void TClient::ClearOperation() {
  Operation = OperationRecord{};
}

TCardInfo TClient::CopyCardInfo() const {
  TCardInfo info{};
  SetFieldText(info.OsText, OsText);
  SetFieldText(info.AppText, AppText);
  info.CardKind = CardKind;
  info.AppVersionMajor = AppVersionMajor;
  info.AppVersionMinor = AppVersionMinor;
  info.InstrumentMask = InstrumentMask;
  SetFieldBytes(info.CardId, CardId);
  SetFieldBytes(info.CardSerial, CardSerial);
  SetFieldBytes(info.ExpiryDate, ExpiryDate);
  SetFieldBytes(info.CardGroup, CardGroup);
  SetFieldBytes(info.CardType, CardType);
  SetFieldBytes(info.NumberFormat, NumberFormat);
  info.Blocked = Blocked;
  return info;
}

std::uint32_t TClient::CardGroupValue() const {
  return Value32(CardGroup, 1);
}

std::uint32_t TClient::NumberFormatValue() const {
  // The bytes as the card gave them: written little-endian, they come out in the card's order.
  return NumberFormat.size() < 4 ? 0 : ReadLittleEndian32(NumberFormat.data());
}

ShortText TClient::CardNumberText() const {
  return rudiv::CardNumberText(NumberFormat, CardSerial, CardGroup);
}

ShortText TClient::CardResultText() const {
  return rudiv::CardResultText(ResultCode);
}

bool TClient::CheckPaymentCard(std::uint16_t& opResult) {
  ResultCode = 0;
  opResult = 0;
  if (Byte(CardType, 1) != 0x11) {
    opResult = kOpNotPaymentCard;
    return false;
  }
  if (Blocked != 0) {
    opResult = kOpCardBlocked;
    return false;
  }
  return true;
}

}  // namespace rudiv
