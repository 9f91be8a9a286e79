/*
 * Drives a demo card through its in-process channel one command at a time and reshapes its answers
 * into the request blocks the server expects, and wraps the client's packet building and parsing
 * on one link. CardSide owns the card engine and the channel built on it; every command goes
 * through Send, and Must adds the expectation of status 0x9000. ClientLink keeps the link state
 * and an enciphered flag, which StartFrom and Restart clear and SetKey sets, and Exchange builds
 * and reads each packet with them.
 */
#include "LinkHelpers.h"

#include <unistd.h>

#include <atomic>

#include "common/Bytes.h"
#include "common/Numbers.h"

namespace rudiv::testserver::testing {

CardSide::CardSide(const std::string& cardFile, vcard::CardProfileKind kind) {
  vcard::CardProfile profile;
  profile.kind = kind;
  EXPECT_TRUE(vcard::WriteDemoCard(cardFile, profile));
  std::string error;
  card_ = vcard::RudivCard::Open(cardFile, error);
  EXPECT_TRUE(card_) << error;
  channel_ = std::make_unique<vcard::InProcessChannel>(*card_);
}

std::string CardSide::Send(const std::string& command, std::uint16_t& sw) {
  ShortText response;
  channel_->Transmit(command, response, sw);
  return response;
}

std::string CardSide::Must(const std::string& command) {
  std::uint16_t sw = 0;
  std::string answer = Send(command, sw);
  // A wrong status word is reported with the command in hex, but the test goes on and the answer
  // data is still returned.
  EXPECT_EQ(sw, 0x9000) << HexText(command);
  return answer;
}

std::string CardSide::AuthData() {
  const vcard::CardState& s = card_->State();
  Must(Hex("00 A4 00 00 02 3F 00 00"));
  return s.cardId + s.serial + std::string(1, '\0') + s.expiry + Must(Hex("00 84 00 00 08"));
}

std::string CardSide::LinkKey(const std::string& authData, const std::string& serverData) {
  std::string block(8, '\0');
  for (std::size_t i = 0; i < 8; ++i)
    block[i] = static_cast<char>(authData[18 + i] ^ serverData[18 + i]);
  const std::string first = Must(Hex("00 88 00 48 08") + block + '\0');
  // The second block XORs the first answer's leading eight bytes with authData's first eight; the
  // key is both answers joined.
  for (std::size_t i = 0; i < 8; ++i) block[i] = static_cast<char>(first[i] ^ authData[i]);
  return first + Must(Hex("00 88 00 48 08") + block + '\0');
}

void CardSide::SelectInstrument(std::size_t index) {
  Must(Hex("00 A4 00 00 02 3F 00 00"));
  const std::string directory = Must(Hex("E0 34 00 00 00"));
  // Entries are 5 bytes from offset 24, so index 1 takes bytes 29 to 33; an answer too short for
  // the offset makes substr throw.
  const std::string entry = directory.substr(24 + 5 * index, 5);
  Must(Hex("E0 34 01 00 05") + entry + '\0');
}

void CardSide::VerifyPin(bool account, const std::string& digits) {
  std::string text = digits;
  // Padded with f to 16 hex characters, eight bytes: 5678 becomes 5678ffffffffffff; longer input
  // is cut.
  text.resize(16, 'f');
  std::string block;
  ASSERT_TRUE(ParseHex(text, block));
  Must(Hex(account ? "00 20 00 44 08" : "00 20 00 43 08") + block);
}

std::string CardSide::DataBlock(std::uint8_t payClass) const {
  std::string block(1, static_cast<char>(payClass));
  block.push_back('\0');
  block += card_->State().serial + card_->State().expiry;
  block.resize(29, '\0');
  return block;
}

std::string CardSide::InitPurchase(const std::string& s, std::uint16_t& sw) {
  const std::string a = Send(Hex("E0 50 01 01 18") + s + '\0', sw);
  if (sw != 0x9000) return {};
  // Empty on a refusal; otherwise 28 + 3 + 4 + 3 + 2 + 5 + 8 = 53 bytes, mixing the card's answer
  // with slices of df09, whose bytes 2 to 5 carry the amount.
  return a.substr(0, 28) + s.substr(6, 3) + s.substr(2, 4) + s.substr(9, 3) + s.substr(12, 2) +
         a.substr(28, 5) + a.substr(35, 8);
}

std::string CardSide::InitAccount(std::uint8_t payClass, std::uint32_t amount,
                                  const std::string& date, const std::string& time,
                                  const std::string& df42, std::uint16_t& sw) {
  std::string block(1, static_cast<char>(payClass));
  block.push_back('\0');
  PutBigEndian32(block, amount);
  block += Hex("09 80 02") + date + time;
  const std::string a = Send(Hex("E0 50 05 01 18") + block + df42 + '\0', sw);
  if (sw != 0x9000) return {};
  // With a 3-byte date and 2-byte time the block is 14 bytes; its last 12 go between the answer's
  // first two bytes and the rest. Amount 1250 is written as 00 00 04 E2.
  return a.substr(0, 2) + block.substr(2) + a.substr(2);
}

std::string CardSide::LoadBlock() {
  const std::string state = Must(Hex("E0 30 00 00 03 09 80 02 00"));
  // Twenty bytes: eight fixed, then the state answer's bytes 6–11, 0–1 and 2–5.
  return Hex("80 00 00 00 00 09 80 02") + state.substr(6, 6) + state.substr(0, 2) +
         state.substr(2, 4);
}

std::string CardSide::InitLoad(const std::string& s, std::uint32_t amount, const std::string& date,
                               const std::string& time, std::uint16_t& sw) {
  std::string amount4;
  PutBigEndian32(amount4, amount);
  // With a 3-byte date and 2-byte time the block is 41 bytes; df53 bytes 8 to 11 are left out of
  // it but return at the head of the result.
  const std::string block = s.substr(12, 1) + amount4 + Hex("09 80 02") + s.substr(0, 4) +
                            s.substr(4, 4) + s.substr(13, 8) + s.substr(21, 2) + s.substr(23, 2) +
                            date + time + s.substr(25, 4) + s.substr(29, 4);
  const std::string a = Send(Hex("E0 50 00 00 29") + block + '\0', sw);
  if (sw != 0x9000) return {};
  return s.substr(0, 4) + s.substr(4, 4) + s.substr(8, 4) + s.substr(12, 1) + amount4 +
         Hex("09 80 02") + a.substr(14, 6) + a.substr(2, 4) + a.substr(0, 2) + a.substr(7, 4) +
         a.substr(20, 2) + a.substr(22, 4) + a.substr(11, 3) + a.substr(26, 2) + a.substr(28, 2) +
         a.substr(30, 4) + a.substr(34, 4);
}

std::string CardSide::LockResponse(const std::string& key) {
  std::string response;
  // P2 runs from 1 up to 100 and stops at the first failing status; the first answer gives an
  // 8-byte head plus the key, and each answer with a nonzero byte 24 adds 27 bytes. An immediate
  // failure gives an empty result.
  for (int p2 = 1; p2 <= 100; ++p2) {
    std::uint16_t sw = 0;
    const std::string a =
        Send(Hex("E0 82 00") + static_cast<char>(p2) + Hex("09") + key + '\0', sw);
    if (sw != 0x9000) break;
    if (response.empty()) response = a.substr(0, 8) + key;
    if (a[24] != 0) response += a.substr(8, 27);
  }
  return response;
}

void ClientLink::StartFrom(const std::string& document) {
  TRxdPacket reply;
  OrderDocument order;
  // Only the link state is kept; the parsed reply and order are discarded.
  ASSERT_EQ(ParseOrderDocument(document, link, reply, order), OrderDocumentStatus::Valid);
  enciphered = false;
}

void ClientLink::Restart() {
  // Everything but the identifier is reset, and the link stays plain until SetKey.
  const ShortText id = link.linkId;
  ResetLink(link);
  link.linkId = id;
  enciphered = false;
}

void ClientLink::SetKey(const std::string& key16) {
  ASSERT_TRUE(SetLinkKey(link, key16));
  enciphered = true;
}

bool ClientLink::Exchange(const TTxdPacket& request, TRxdPacket& reply) {
  // Both are stored before parsing, so LastRequest and LastReply show the exchange even when the
  // reply fails to parse.
  lastRequest_ = BuildRequest(request, enciphered, link);
  lastReply_ = send_(lastRequest_);
  return ParseReply(reply, lastReply_, enciphered, link);
}

std::uint32_t RefusalCode(const TRxdPacket& reply, std::uint16_t* qualifier) {
  std::uint32_t code = 0;
  std::uint16_t q = 0;
  GetResult(reply, code, q);
  if (qualifier != nullptr) *qualifier = q;
  return code;
}

TTxdPacket RequestWith(PacketTag tag, const std::string& value) {
  TTxdPacket request;
  EXPECT_TRUE(SetBlock(request, tag, value));
  return request;
}

}  // namespace rudiv::testserver::testing
