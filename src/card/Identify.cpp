// Recognising a payment card, and the card's part in keying the server link.
#include <cstddef>

#include "card/Client.h"
#include "card/CommandBytes.h"
#include "common/Numbers.h"
#include "common/Texts.h"

namespace rudiv {

using namespace cardbytes;

namespace {

std::uint8_t XorAfterFirst(std::string_view atr) {
  std::uint8_t sum = 0;
  for (std::size_t i = 1; i < atr.size(); ++i) sum ^= static_cast<std::uint8_t>(atr[i]);
  return sum;
}

// Walks the interface bytes of an answer to reset to its historical bytes. False when they run
// past the end.
bool HistoricalBytes(std::string_view atr, ShortText& historical) {
  if (atr.size() < 2) return false;
  const std::size_t count = static_cast<std::uint8_t>(atr[1]) & 0x0F;
  std::uint8_t indicator = static_cast<std::uint8_t>(atr[1]);
  std::size_t position = 2;
  for (int group = 0; group < 3; ++group) {
    for (int bit = 4; bit <= 6; ++bit) {
      if ((indicator >> bit) & 1) ++position;
    }
    if ((indicator & 0x80) == 0) break;
    if (position >= atr.size()) return false;
    indicator = static_cast<std::uint8_t>(atr[position]);
    ++position;
  }
  if (position + count > atr.size()) return false;
  historical.assign(atr.substr(position, count));
  return true;
}

}  // namespace

bool TClient::IdentifyCard(std::string_view atr) {
  CompatMode = false;
  // Nothing read from an earlier card is trusted.
  OsText.clear();
  AppText.clear();
  CardKind = 0;
  AppVersionMajor = AppVersionMinor = InstrumentMask = 0;
  CardId.assign(8, '\0');
  CardSerial.assign(6, '\0');
  ExpiryDate.assign(3, '\0');
  CardGroup.assign(4, '\0');
  CardType.assign(4, '\0');
  NumberFormat.assign(4, '\0');
  Blocked = 0;

  if (atr.empty() || Byte(atr, 1) != 0x3B || XorAfterFirst(atr) != 0) {
    ResultCode = kCardNotRecognized;
    return false;
  }

  ShortText answer;
  ShortText substitute;
  if (atr.find("NBU") == std::string_view::npos) {
    // A card that hides its application in the answer to reset tells its identity in file 3.
    if (!SendCommand(Hex("00 B0 83 00 06"), answer, kAnyLength)) {
      if (!SendCommand(Hex("00 A4 04 00 07 01 02 03 04 05 06 02"), answer, kNoData)) {
        if (!SendCommand(Hex("00 A4 04 00 10 A0 00 00 01 94 00 02 03 80 FF FF 89 0A 01 00 02"),
                         answer, kNoData)) {
          ResultCode = kCardNotRecognized;
          return false;
        }
        CompatMode = true;
      }
    }
    if (!SendCommand(Hex("00 B0 83 00 06"), answer, 6)) {
      ResultCode = kCardNotRecognized;
      return false;
    }
    substitute = Hex("3B FF 11 00 00 81 31 70 45 4E 42 55 02 16 02 00 00 00") + answer;
    substitute.push_back(Char(XorAfterFirst(substitute)));
    atr = substitute;
  }

  ShortText historical;
  if (!HistoricalBytes(atr, historical) || historical.size() < 6 ||
      historical.compare(0, 3, "NBU") != 0) {
    ResultCode = kCardNotRecognized;
    return false;
  }
  AppVersionMajor = Byte(historical, 4);
  AppVersionMinor = Byte(historical, 5);
  InstrumentMask = Byte(historical, 6);

  SendCommand(Hex("00 A4 04 00 01 01"), answer, kAnyLength);

  if (!SendCommand(Hex("80 F6 00 01 08"), answer, 8)) return false;
  OsText = CutShortText(Bytes(answer, 1, 6) + ' ' + answer[6] + '.' + answer[7], 16);
  AppText =
      CutShortText("DOZUZIR " + IntToText(AppVersionMajor) + "." + IntToText(AppVersionMinor), 16);

  if (!SendCommand(Hex("80 F6 00 00 08"), answer, 8)) return false;
  CardId = answer;

  if (!SendCommand(Hex("00 B0 83 00 15"), answer, 21)) return false;
  CardSerial = Bytes(answer, 1, 6);
  ExpiryDate = Bytes(answer, 10, 12);
  CardGroup = Bytes(answer, 14, 17);
  CardType = Bytes(answer, 18, 21);

  // A card without a number format file gets the default number type.
  if (SendCommand(Hex("00 A4 00 00 02 55 00 00"), answer, kAnyLength) &&
      SendCommand(Hex("00 B0 00 00 04"), answer, 4)) {
    NumberFormat = answer;
  } else {
    NumberFormat.assign(4, '\0');
  }

  if (Byte(CardType, 1) != 0x11) {
    ResultCode = kCardNotPayment;
    return false;
  }
  CardKind = 0;
  return ReadBlockedState();
}

bool TClient::CardAuthData(ShortText& data) {
  data.clear();
  if (!SelectMf()) return false;
  ShortText kindByte(1, '\0');
  ShortText answer;
  if (CardKind != 0) {
    if (!SendCommand(Hex("00 B0 82 00 01"), answer, 1)) return false;
    kindByte = answer;
  }
  if (!SendCommand(Hex("00 84 00 00 08"), answer, 8)) return false;
  data = CardId + CardSerial + kindByte + ExpiryDate + answer;
  return true;
}

bool TClient::CardSessionKey(std::string_view ourData, std::string_view serverData,
                             std::string& key16) {
  if (!RequireLength(ourData, 26) || !RequireLength(serverData, 26)) return false;
  ShortText block(8, '\0');
  for (std::size_t i = 0; i < 8; ++i)
    block[i] = static_cast<char>(ourData[18 + i] ^ serverData[18 + i]);
  ShortText first;
  if (!SendCommand(Hex("00 88 00 48 08") + block + '\0', first, 8)) return false;
  for (std::size_t i = 0; i < 8; ++i) block[i] = static_cast<char>(first[i] ^ ourData[i]);
  ShortText second;
  if (!SendCommand(Hex("00 88 00 48 08") + block + '\0', second, 8)) return false;
  key16 = first + second;
  return true;
}

}  // namespace rudiv
