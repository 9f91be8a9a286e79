#include "reader/CardChannel.h"

namespace rudiv {

namespace {

constexpr std::size_t kHeaderSize = 4;  // CLA INS P1 P2
constexpr std::uint8_t kSw1WrongLe = 0x6C;
constexpr std::uint8_t kSw1MoreData = 0x61;

std::uint8_t Sw1(std::uint16_t statusWord) {
  return static_cast<std::uint8_t>(statusWord >> 8);
}
char Sw2(std::uint16_t statusWord) {
  return static_cast<char>(statusWord & 0xFF);
}

// Lc is the byte after P2; a case-4 command is header, Lc, Lc data bytes and Le.
bool IsCase4(const ShortText& command) {
  return command.size() > kHeaderSize + 1 &&
         command.size() == kHeaderSize + 2 + static_cast<std::uint8_t>(command[kHeaderSize]);
}

// Case 2 (header and Le) or case 4.
bool EndsWithLe(const ShortText& command) {
  return command.size() == kHeaderSize + 1 || IsCase4(command);
}

}  // namespace

std::int32_t JudgeResponse(std::string_view received, ShortText& response,
                           std::uint16_t& statusWord) {
  response.clear();
  if (received.size() < 2 || received.size() > kShortTextCapacity) return kInvalidResponseSize;
  response.assign(received.substr(0, received.size() - 2));
  auto sw1 = static_cast<std::uint8_t>(received[received.size() - 2]);
  auto sw2 = static_cast<std::uint8_t>(received[received.size() - 1]);
  statusWord = static_cast<std::uint16_t>((sw1 << 8) | sw2);
  return sw1 == 0x90 ? 0 : kStatusNotSuccess;
}

bool ExchangeApdu(const TransmitFunction& transmit, const ShortText& command, ShortText& response,
                  std::uint16_t& statusWord, bool compatMode) {
  // Cards of the older application take a case-4 command only without its Le.
  ShortText sent = command;
  if (compatMode && IsCase4(sent)) sent.pop_back();

  bool ok = transmit(sent, response, statusWord);

  if (compatMode && Sw1(statusWord) == kSw1WrongLe && EndsWithLe(sent)) {
    sent.back() = Sw2(statusWord);
    ok = transmit(sent, response, statusWord);
  }
  if (compatMode && Sw1(statusWord) == kSw1MoreData) {
    const ShortText getResponse{'\x00', '\xC0', '\x00', '\x00', Sw2(statusWord)};
    ok = transmit(getResponse, response, statusWord);
  }
  return ok;
}

}  // namespace rudiv
