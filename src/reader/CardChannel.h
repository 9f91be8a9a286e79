#pragma once
// The one path of a card command: a raw transmit, and the exchange routine built on it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/ShortText.h"

namespace rudiv {

// Sends one command APDU (CLA INS P1 P2 [Lc data] [Le]) and receives the response data without
// the status word. Returns true only when a response of 2..255 bytes arrived with SW1 = 0x90.
// statusWord is 0x1111 when nothing came back at all. Implemented by TScReader::Transmit over
// PC/SC and by in-process channels to the simulated card.
using TransmitFunction =
    std::function<bool(const ShortText& command, ShortText& response, std::uint16_t& statusWord)>;

// The card application's channel to its card: same contract as TransmitFunction. The card
// session adds the compatibility handling of ExchangeApdu on top.
using ExchangeFunction = TransmitFunction;

// Status word of a transmit that got nothing back.
inline constexpr std::uint16_t kNoAnswerStatusWord = 0x1111;

// The most bytes (data and status word) a channel takes back for one command.
inline constexpr std::size_t kResponseCapacity = 254;

// The reader's own results, beside the PC/SC codes.
inline constexpr std::int32_t kInvalidResponseSize = 0x60000002;  // not 2..255 bytes
inline constexpr std::int32_t kStatusNotSuccess = 0x60000003;     // SW1 other than 0x90

// Judges the bytes a card sent back (data followed by SW1 SW2) the way every channel does. For
// 2..255 bytes: response = the data, statusWord = SW1 SW2, result 0 or kStatusNotSuccess. For
// any other length: response emptied, statusWord left alone, result kInvalidResponseSize.
std::int32_t JudgeResponse(std::string_view received, ShortText& response,
                           std::uint16_t& statusWord);

// Transmit with the compatibility handling (Le removal of a case-4 command, 6Cxx resend, 61xx
// GET RESPONSE) when compatMode is set: the card session sets it for a card that answers only
// its second application identifier. Returns the result of the last transmit; statusWord is the
// last status word.
//
// A 6Cxx answer is resent with Le = xx only when the command sent ends with an Le byte; a command
// without one (case 1, case 3, or a case-4 command whose Le was removed) is not resent, because
// its last byte is P2 or data, and the 6Cxx is the result.
bool ExchangeApdu(const TransmitFunction& transmit, const ShortText& command, ShortText& response,
                  std::uint16_t& statusWord, bool compatMode);

}  // namespace rudiv
