#pragma once
// Packets of the server link. A packet is an 8-byte header (status, length, CRC-16 check), the
// 8-byte link identifier and a body: a 32-bit counter and one outer item whose value is a list
// of tag-length-value items. Once the link is keyed the body travels as a sealed frame. On the
// wire a packet is hexadecimal text. Numbers in packets are least significant byte first.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/ShortText.h"

namespace rudiv {

// Every item tag a packet may carry, in the order a request writes them.
enum class PacketTag : std::uint16_t {
  DF01 = 0xDF01,  // operation codes
  DF02 = 0xDF02,  // operation URL
  DF03 = 0xDF03,
  DF04 = 0xDF04,  // invoice
  DF05 = 0xDF05,
  DF06 = 0xDF06,  // client information
  DF07 = 0xDF07,
  DF08 = 0xDF08,
  DF09 = 0xDF09,
  DF0A = 0xDF0A,
  DF0B = 0xDF0B,
  DF0C = 0xDF0C,
  DF0D = 0xDF0D,
  DF0E = 0xDF0E,
  DF40 = 0xDF40,
  DF41 = 0xDF41,
  DF42 = 0xDF42,
  DF43 = 0xDF43,
  DF44 = 0xDF44,
  DF51 = 0xDF51,
  DF52 = 0xDF52,  // load request: card block with the amount
  DF53 = 0xDF53,
  DF54 = 0xDF54,
  DF55 = 0xDF55,
  DF56 = 0xDF56,
  DF60 = 0xDF60,
  DF61 = 0xDF61,
  DF62 = 0xDF62,
  DF63 = 0xDF63,
  DF64 = 0xDF64,
  DF0F = 0xDF0F,
  DF10 = 0xDF10,  // card lock response
  DF12 = 0xDF12,
  DF13 = 0xDF13,
  DF14 = 0xDF14,
  DF15 = 0xDF15,
  DF16 = 0xDF16,
  DF7D = 0xDF7D,  // merchant text
  DF7E = 0xDF7E,  // server refusal / client failure notice
  DF7F = 0xDF7F,  // final status
  DF57 = 0xDF57,  // operation timing
  DF58 = 0xDF58,
  DF59 = 0xDF59,  // client status value
  DF5A = 0xDF5A,  // note for the receipt
};

inline constexpr std::size_t kPacketTagCount = 44;

inline constexpr std::uint16_t kRequestType = 0xFF01;
inline constexpr std::uint16_t kReplyType = 0xFF81;

// Decoded size limits of a reply.
inline constexpr std::size_t kMinReplyBytes = 25;
inline constexpr std::size_t kMaxReplyBytes = 8192;

// The counter of the first enciphered request starts below this bound.
inline constexpr std::uint32_t kCounterStartBound = 0x7FFF8000;

// Source of the counter's starting value.
using RandomSource = std::function<std::uint32_t()>;

// 32 random bits from OpenSSL's generator.
std::uint32_t SystemRandom();

// The link with the server for one operation.
struct ServerLink {
  std::uint16_t requestType = kRequestType;  // outer tag of every request
  std::uint16_t replyType = kReplyType;      // outer tag every reply must have
  std::uint32_t counter = 0;
  bool counterSet = false;
  // Taken from every parsed reply until it is fixed; once fixed, a reply that names another
  // link is refused.
  ShortText linkId = ShortText(8, '\0');
  bool linkIdFixed = false;
  std::array<char, 16> key{};  // written once the card has computed it
  RandomSource random;         // empty: SystemRandom
};

// Types, counter and identifier back to their starting values, the identifier no longer fixed;
// key and random source stay.
void ResetLink(ServerLink& link);
// The operation's identifier, from its order document or its recovery record: every later reply
// must carry it.
void FixLinkId(ServerLink& link, std::string_view linkId);
// Takes the 16-byte key the card computed; false (key unchanged) for any other length.
bool SetLinkKey(ServerLink& link, std::string_view key16);
// Overwrites the key with zeros where the compiler cannot leave it out.
void WipeLinkKey(ServerLink& link);

// DF02: a number and the URL text.
struct TTlvUrl {
  std::uint32_t number = 0;
  ShortText text;
};

// DF04: order number, amount (minor units), a 16-byte block and the order description.
struct TTlvInvoice {
  std::uint32_t orderNumber = 0;
  std::int32_t amount = 0;
  std::string block = std::string(16, '\0');
  ShortText text;
};

// DF7D: kind byte and merchant text. The text is only taken for kinds 0 and 10.
struct TTlvVendor {
  std::uint8_t kind = 0;
  ShortText text;
};

// DF10: the card's lock response, a 17-byte head and 27-byte entries.
struct TTlvIccLockResp {
  std::string text;
};

// DF57: seconds allowed for the operation, the server's recovery window, option bits.
struct TlvTiming {
  std::int32_t timeoutSeconds = 0;
  std::int32_t recoveryWindowSeconds = 0;
  std::uint8_t flags = 0;
};

// Presence flag and encoded value of every tag, indexed by the tag's place in PacketTag order.
struct PacketItems {
  std::bitset<kPacketTagCount> present;
  std::array<std::string, kPacketTagCount> values;
};

struct TTxdPacket {
  PacketItems items;
};

// Which check refused the last parse; kept for diagnostics and tests.
enum class ReplyFault : std::uint8_t {
  None,
  NotHex,        // empty, odd length or a character that is not a hex digit
  Size,          // decoded size outside 25..8192
  HeaderLength,  // the length field does not match the data
  HeaderCheck,   // CRC-16 of identifier and body differs from the check
  Frame,         // the sealed body does not open with the link key
  Counter,       // the counter is not the one expected
  ShortBody,     // no room for counter, outer tag and outer length
  OuterLength,   // the outer length does not match the rest
  OuterTag,      // the outer tag is not the link's reply type
  LinkId,        // the reply names another link than the operation's fixed one
  ShortItem,     // an item's tag, length or value runs past the end
  UnknownTag,
  BadValue,  // a value fails its tag's check
};

struct TRxdPacket {
  PacketItems items;
  bool refused = false;  // the header carried a non-zero status
  std::uint16_t refusalCode = 0;
  ShortText refusalText;
  ReplyFault fault = ReplyFault::None;
};

bool IsPresent(const PacketItems& items, PacketTag tag);
inline bool IsPresent(const TTxdPacket& packet, PacketTag tag) {
  return IsPresent(packet.items, tag);
}
inline bool IsPresent(const TRxdPacket& packet, PacketTag tag) {
  return IsPresent(packet.items, tag);
}

// ---- request setters ------------------------------------------------------------------------
// A setter that refuses its input leaves the tag absent.

// Clears every presence flag.
void ClearRequest(TTxdPacket& request);

// DF01: appends a code; the first code after a clear starts a new list. False when the list
// already holds the 63 codes that fit in it.
bool AddOperationCode(TTxdPacket& request, std::uint32_t code);
// DF02; the text is cut to 255 bytes.
void SetUrl(TTxdPacket& request, const TTlvUrl& url);
// DF04; false unless the block has 16 bytes. The text is cut to 255 bytes.
bool SetInvoice(TTxdPacket& request, const TTlvInvoice& invoice);
// DF06: a, b and the first 64 bytes of text, zero-filled.
void SetClientInfo(TTxdPacket& request, std::uint32_t a, std::uint32_t b, std::string_view text);
// DF10: any length up to kMaxLockResponse.
inline constexpr std::size_t kMaxLockResponse = 4096;
bool SetLockResponse(TTxdPacket& request, std::string_view response);
// DF52: the first 20 bytes of block with bytes 1 to 4 replaced by the amount, most significant
// byte first. False when block is shorter than 20 bytes.
bool SetLoadRequest(TTxdPacket& request, std::string_view block, std::uint32_t amount);
// DF7D; the text is cut to 255 bytes.
void SetVendor(TTxdPacket& request, const TTlvVendor& vendor);
// DF7E: result code and qualifier.
void SetResult(TTxdPacket& request, std::uint32_t code, std::uint16_t qualifier);
// DF59.
void SetStatus(TTxdPacket& request, std::uint32_t value);
// Any tag of fixed size without a setter of its own: copies the tag's size from the start of
// source. False when source is shorter, or for a tag that has its own setter. An empty source
// for DF08 (no unfinished purchase) leaves DF08 absent and is no error.
bool SetBlock(TTxdPacket& request, PacketTag tag, std::string_view source);

// ---- reply getters --------------------------------------------------------------------------
// Each is false when the tag is absent.

// The value as received (fixed blocks: exactly their size).
bool GetBlock(const TRxdPacket& reply, PacketTag tag, std::string& value);
// True when DF01 is present and lists code.
bool HasOperationCode(const TRxdPacket& reply, std::uint32_t code);
// DF02; one trailing zero byte of the text is dropped.
bool GetUrl(const TRxdPacket& reply, TTlvUrl& url);
// DF04; one trailing zero byte of the text is dropped.
bool GetInvoice(const TRxdPacket& reply, TTlvInvoice& invoice);
// DF7D; the text stays empty unless the kind is 0 or 10.
bool GetVendor(const TRxdPacket& reply, TTlvVendor& vendor);
bool GetLockResponse(const TRxdPacket& reply, TTlvIccLockResp& response);
bool GetTiming(const TRxdPacket& reply, TlvTiming& timing);
// DF7E.
bool GetResult(const TRxdPacket& reply, std::uint32_t& code, std::uint16_t& qualifier);
// DF59.
bool GetStatus(const TRxdPacket& reply, std::uint32_t& value);
// DF7F.
bool GetFinalStatus(const TRxdPacket& reply, std::uint32_t& value);
// DF5A: the text up to its first zero byte.
bool GetNote(const TRxdPacket& reply, ShortText& note);

// ---- build and parse ------------------------------------------------------------------------

// The request as upper-case hexadecimal text. When enciphered, the body is sealed with the link
// key; the first enciphered request of a link starts the counter at a random value. Afterwards
// the counter stands at the value the reply must carry.
std::string BuildRequest(const TTxdPacket& request, bool enciphered, ServerLink& link);

// Checks and decodes a reply (hex text) into reply; false on any fault, reply.fault says which.
// The reply's link identifier replaces the link's as soon as the header has passed its checks;
// once the link's identifier is fixed, a reply with another one fails instead.
// A header refusal (non-zero status) is accepted without looking at the body. Items parsed
// before a fault stay marked present.
bool ParseReply(TRxdPacket& reply, std::string_view text, bool enciphered, ServerLink& link);

}  // namespace rudiv
