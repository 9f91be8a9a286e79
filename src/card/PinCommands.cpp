// Verifying and changing the card PIN and the account PIN of an instrument.
#include <cstdint>

#include "card/Client.h"
#include "card/CommandBytes.h"

namespace rudiv {

using namespace cardbytes;

namespace {

constexpr std::uint8_t kCardPin = 0x43;
constexpr std::uint8_t kAccountPin = 0x44;
constexpr std::size_t kPinBlockLength = 8;

}  // namespace

bool PinBlock(std::string_view digits, ShortText& block) {
  block.clear();
  if (digits.empty() || digits.size() > 2 * kPinBlockLength) return false;
  ShortText out(kPinBlockLength, Char(0xFF));
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return false;
    const auto nibble = static_cast<std::uint8_t>(digits[i] - '0');
    auto& byte = reinterpret_cast<std::uint8_t&>(out[i / 2]);
    byte = (i % 2 == 0) ? static_cast<std::uint8_t>((nibble << 4) | 0x0F)
                        : static_cast<std::uint8_t>((byte & 0xF0) | nibble);
  }
  block = out;
  return true;
}

bool TClient::VerifyWithReference(const ShortText& pinBlock, std::uint8_t reference,
                                  int& attemptsLeft) {
  attemptsLeft = -1;
  if (pinBlock.size() != kPinBlockLength) {
    ResultCode = kCardExchangeError;
    return false;
  }
  ShortText a;
  if (SendCommand(Hex("00 20 00") + Char(reference) + Hex("08") + pinBlock, a, kNoData)) {
    return true;
  }
  // A wrong PIN is not a failure: the holder may try again while attempts remain.
  if ((ResultCode & 0xFFF0) == 0x63C0) {
    attemptsLeft = ResultCode & 0x0F;
    return true;
  }
  return false;
}

bool TClient::VerifyPin(const ShortText& pinBlock, const TInstrument& entry, int& attemptsLeft) {
  return VerifyWithReference(pinBlock, entry.FromAccount != 0 ? kAccountPin : kCardPin,
                             attemptsLeft);
}

bool TClient::VerifyAccountPin(const ShortText& pinBlock, int& attemptsLeft) {
  return VerifyWithReference(pinBlock, kAccountPin, attemptsLeft);
}

bool TClient::ChangePin(const TInstrument& instrument, bool cardPin, const ShortText& changeData) {
  if (changeData.size() != 2 * kPinBlockLength) {
    ResultCode = kCardExchangeError;
    return false;
  }
  if (!SelectMf()) return false;
  ShortText a;
  const bool selected =
      IsNewerCard()
          ? SendCommand(Hex("E0 34 01 00 05") + instrument.InstrumentRefText() + '\0', a, 48)
          : SendCommand(Hex("00 A4 00 00 02") + DirPath(instrument.DirIdValue()) + '\0', a,
                        kAnyLength);
  if (!selected) return false;
  return SendCommand(
      Hex("80 24 00") + Char(cardPin ? kCardPin : kAccountPin) + Hex("10") + changeData, a,
      kNoData);
}

}  // namespace rudiv
