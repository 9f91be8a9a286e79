#pragma once
// The one path of a card command: a raw transmit, and the exchange routine built on it.
#include <cstdint>
#include <functional>

#include "common/ShortText.h"

namespace rudiv {

// Sends one command APDU (CLA INS P1 P2 [Lc data] [Le]) and receives the response data without
// the status word. Returns true only when a response of 2..255 bytes arrived with SW1 = 0x90.
// statusWord is 0x1111 when nothing came back at all. Implemented by TScReader::Transmit over
// PC/SC and by in-process channels to the simulated card.
using TransmitFunction =
    std::function<bool(const ShortText& command, ShortText& response, std::uint16_t& statusWord)>;

// The card application's exchange function: same contract as TransmitFunction.
using ExchangeFunction = TransmitFunction;

// Set by card identification when the card answers only its second application identifier.
extern bool CompatMode;

// Transmit with the compatibility handling (Le removal of a case-4 command, 6Cxx resend, 61xx
// GET RESPONSE) when CompatMode is set. Returns the result of the last transmit; statusWord is
// the last status word.
bool ExchangeApdu(const TransmitFunction& transmit, const ShortText& command, ShortText& response,
                  std::uint16_t& statusWord);

}  // namespace rudiv
