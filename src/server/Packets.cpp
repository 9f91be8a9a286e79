/*
 * Encodes requests and decodes replies of the server link, with kTagRules as the one table that
 * ties each 0xDFxx tag to its slot in PacketItems and to the layout its value must have. The
 * setters write a tag's value into a TTxdPacket and mark the slot present. BuildRequest walks the
 * slots in table order, wraps them in the outer request item behind the counter, seals the body
 * when enciphered, and puts the link identifier and a CRC-16 header in front before hex-encoding.
 * ParseReply undoes this in reverse and keeps only values that pass ValueIsValid, which is why the
 * getters can read fixed offsets without bounds checks. ServerLink carries the counter and link
 * identifier from a BuildRequest to the ParseReply of its reply.
 */
#include "server/Packets.h"

#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "common/Bytes.h"
#include "common/Numbers.h"
#include "common/Texts.h"
#include "common/Wipe.h"
#include "crypto/Cryptos.h"

namespace rudiv {
namespace {

// How a tag's value is laid out and checked.
enum class Rule : std::uint8_t {
  Fixed,           // exactly size bytes
  OperationCodes,  // DF01: count, then count 4-byte codes
  Url,             // DF02: number, text
  Invoice,         // DF04: 24 bytes, text length, text
  ClientInfo,      // DF06: 72 bytes sent; 4, 68 or 72 accepted
  LockResponse,    // DF10: 17-byte head, 27-byte entries
  Vendor,          // DF7D: kind, text
};

// One row of kTagRules; size means nothing for the rules that measure the value themselves.
struct TagRule {
  PacketTag tag;
  Rule rule;
  std::uint16_t size;  // Fixed: the size; ClientInfo: the size sent
  bool ownSetter;      // a fixed tag that SetBlock does not fill
};

// In request order; a tag's place here is its index in PacketItems.
constexpr TagRule kTagRules[kPacketTagCount] = {
    {PacketTag::DF01, Rule::OperationCodes, 0, true},
    {PacketTag::DF02, Rule::Url, 0, true},
    {PacketTag::DF03, Rule::Fixed, 26, false},
    {PacketTag::DF04, Rule::Invoice, 0, true},
    {PacketTag::DF05, Rule::Fixed, 16, false},
    {PacketTag::DF06, Rule::ClientInfo, 72, true},
    {PacketTag::DF07, Rule::Fixed, 29, false},
    {PacketTag::DF08, Rule::Fixed, 66, false},
    {PacketTag::DF09, Rule::Fixed, 24, false},
    {PacketTag::DF0A, Rule::Fixed, 53, false},
    {PacketTag::DF0B, Rule::Fixed, 18, false},
    {PacketTag::DF0C, Rule::Fixed, 10, false},
    {PacketTag::DF0D, Rule::Fixed, 28, false},
    {PacketTag::DF0E, Rule::Fixed, 1, false},
    {PacketTag::DF40, Rule::Fixed, 32, false},
    {PacketTag::DF41, Rule::Fixed, 5, false},
    {PacketTag::DF42, Rule::Fixed, 10, false},
    {PacketTag::DF43, Rule::Fixed, 55, false},
    {PacketTag::DF44, Rule::Fixed, 22, false},
    {PacketTag::DF51, Rule::Fixed, 5, false},
    {PacketTag::DF52, Rule::Fixed, 20, true},
    {PacketTag::DF53, Rule::Fixed, 33, false},
    {PacketTag::DF54, Rule::Fixed, 57, false},
    {PacketTag::DF55, Rule::Fixed, 14, false},
    {PacketTag::DF56, Rule::Fixed, 65, false},
    {PacketTag::DF60, Rule::Fixed, 18, false},
    {PacketTag::DF61, Rule::Fixed, 23, false},
    {PacketTag::DF62, Rule::Fixed, 28, false},
    {PacketTag::DF63, Rule::Fixed, 24, false},
    {PacketTag::DF64, Rule::Fixed, 29, false},
    {PacketTag::DF0F, Rule::Fixed, 9, false},
    {PacketTag::DF10, Rule::LockResponse, 0, true},
    {PacketTag::DF12, Rule::Fixed, 56, false},
    {PacketTag::DF13, Rule::Fixed, 6, false},
    {PacketTag::DF14, Rule::Fixed, 10, false},
    {PacketTag::DF15, Rule::Fixed, 22, false},
    {PacketTag::DF16, Rule::Fixed, 1, false},
    {PacketTag::DF7D, Rule::Vendor, 0, true},
    {PacketTag::DF7E, Rule::Fixed, 6, true},
    {PacketTag::DF7F, Rule::Fixed, 4, false},
    {PacketTag::DF57, Rule::Fixed, 9, false},
    {PacketTag::DF58, Rule::Fixed, 16, false},
    {PacketTag::DF59, Rule::Fixed, 4, true},
    {PacketTag::DF5A, Rule::Fixed, 96, false},
};

// Every tag is 0xDFxx with a distinct low byte, so the low byte finds the index.
constexpr std::array<std::int8_t, 256> MakeTagIndex() {
  // Entries left at -1 mark low bytes that belong to no tag; the 44 indices fit an int8_t.
  std::array<std::int8_t, 256> index{};
  for (auto& entry : index) entry = -1;
  for (std::size_t i = 0; i < kPacketTagCount; ++i) {
    // For example DF7D, the 38th row, sets index[0x7D] to 37.
    index[static_cast<std::uint16_t>(kTagRules[i].tag) & 0xFF] = static_cast<std::int8_t>(i);
  }
  return index;
}
constexpr std::array<std::int8_t, 256> kTagIndex = MakeTagIndex();

std::optional<std::size_t> IndexOf(std::uint16_t tag) {
  // A known low byte under another high byte, such as 0xEF7D, is still unknown.
  if ((tag >> 8) != 0xDF) return std::nullopt;
  const std::int8_t index = kTagIndex[tag & 0xFF];
  if (index < 0) return std::nullopt;
  return static_cast<std::size_t>(index);
}

// For the tags this file names itself; a caller's tag goes through IndexOf(std::uint16_t).
std::size_t KnownIndex(PacketTag tag) {
  // A PacketTag missing from kTagRules would make value() throw std::bad_optional_access.
  return IndexOf(static_cast<std::uint16_t>(tag)).value();
}

// The DF01 code list is a ShortText: 63 whole codes.
constexpr std::size_t kMaxOperationCodes = kShortTextCapacity / 4;

// Replaces any earlier value of the tag, so a second call keeps only the last value.
void Store(PacketItems& items, PacketTag tag, std::string value) {
  const std::size_t index = KnownIndex(tag);
  items.values[index] = std::move(value);
  items.present.set(index);
}

// Only the presence flag is cleared; the old string stays in values but is neither sent nor read.
void Drop(PacketItems& items, PacketTag tag) {
  items.present.reset(KnownIndex(tag));
}

const std::string* Find(const PacketItems& items, PacketTag tag) {
  const std::optional<std::size_t> index = IndexOf(static_cast<std::uint16_t>(tag));
  return index && items.present.test(*index) ? &items.values[*index] : nullptr;
}

// No bounds check: callers read only values that ValueIsValid passed or that AddOperationCode
// began with 4 bytes.
std::uint32_t Le32(std::string_view bytes, std::size_t at) {
  return ReadLittleEndian32(bytes.data() + at);
}

// Only one trailing zero goes: "ab\0\0" becomes "ab\0" before CutShortText.
ShortText TextWithoutTrailingZero(std::string_view text) {
  if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return CutShortText(text);
}

// The reply check of one value.
bool ValueIsValid(const TagRule& rule, std::string_view value) {
  const std::size_t n = value.size();
  switch (rule.rule) {
    case Rule::Fixed:
      return n == rule.size;
    case Rule::OperationCodes: {
      // At least the count and one code, and whole codes only.
      if (n < 8 || n % 4 != 0) return false;
      // The list is held as a ShortText, so only its first 255 bytes count.
      const std::size_t kept = std::min<std::size_t>(n - 4, kShortTextCapacity);
      // A list of 70 codes has n = 284, so kept = min(280, 255) = 255 and the count must be 63,
      // not 70; a 2-code list (n = 12) must count 2.
      return Le32(value, 0) == kept / 4;
    }
    case Rule::Url:
      return n >= 6;
    case Rule::Invoice:
      // Order number, amount and 16-byte block fill 24 bytes, the text length sits at 24 and the
      // text starts at 28; n = 35 needs a length of 7. The text must therefore have at least 2
      // bytes.
      return n >= 30 && Le32(value, 24) == n - 28;
    case Rule::ClientInfo:
      return n == 4 || n == 68 || n == 72;
    case Rule::LockResponse:
      // A 17-byte head plus whole 27-byte entries: 71 bytes are two entries, 70 fail.
      return n >= 17 && (n - 17) % 27 == 0;
    case Rule::Vendor:
      return n >= 2;
  }
  // Reached only for a Rule value that no case names.
  return false;
}

std::string UpperHex(std::string_view bytes) {
  return UpperText(HexText(bytes));
}

// Tag and length are 2 bytes each, least significant first, then the raw value.
void PutItem(std::string& out, std::uint16_t tag, std::string_view value) {
  PutLittleEndian16(out, tag);
  PutLittleEndian16(out, static_cast<std::uint16_t>(value.size()));
  out.append(value);
}

// Records which check failed and returns false, so a check can end the parse in one statement.
bool Fail(TRxdPacket& reply, ReplyFault fault) {
  reply.fault = fault;
  return false;
}

}  // namespace

// getrandom with GRND_NONBLOCK fails rather than waits while the kernel pool is unseeded, and a
// short read also counts as failure.
std::uint32_t SystemRandom() {
  unsigned char bytes[4] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) == sizeof bytes) {
    return ReadLittleEndian32(bytes);
  }
  // The system's generator is not seeded yet; the counter start needs no secrecy, only variety.
  return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// The key and the random source are left as they were.
void ResetLink(ServerLink& link) {
  link.requestType = kRequestType;
  link.replyType = kReplyType;
  link.counter = 0;
  link.counterSet = false;
  link.linkId.assign(8, '\0');
  link.linkIdFixed = false;
}

// ParseReply compares an 8-byte slice with this text, so an identifier of any other length matches
// no reply.
void FixLinkId(ServerLink& link, std::string_view linkId) {
  link.linkId.assign(linkId);
  link.linkIdFixed = true;
}

bool SetLinkKey(ServerLink& link, std::string_view key16) {
  if (key16.size() != link.key.size()) return false;
  std::copy(key16.begin(), key16.end(), link.key.begin());
  return true;
}

void WipeLinkKey(ServerLink& link) {
  WipeBytes(link.key.data(), link.key.size());
}

bool IsPresent(const PacketItems& items, PacketTag tag) {
  return Find(items, tag) != nullptr;
}

void ClearRequest(TTxdPacket& request) {
  request.items.present.reset();
}

// Example: the first code 5 after a clear starts from 00000000, appends 05000000 and rewrites the
// head to 01000000.
bool AddOperationCode(TTxdPacket& request, std::uint32_t code) {
  const std::size_t index = KnownIndex(PacketTag::DF01);
  std::string& value = request.items.values[index];
  // A list not marked present is restarted, so ClearRequest is enough to begin a new list.
  if (!request.items.present.test(index)) value.assign(4, '\0');
  const std::uint32_t count = Le32(value, 0);
  // 63 codes plus the 4-byte count fill 256 bytes.
  if (count >= kMaxOperationCodes) return false;
  PutLittleEndian32(value, code);
  std::string head;
  PutLittleEndian32(head, count + 1);
  value.replace(0, 4, head);
  request.items.present.set(index);
  return true;
}

// The text is sent without a zero terminator; GetUrl drops one if the server adds it.
void SetUrl(TTxdPacket& request, const TTlvUrl& url) {
  std::string value;
  PutLittleEndian32(value, url.number);
  value += CutShortText(url.text);
  Store(request.items, PacketTag::DF02, std::move(value));
}

// The same offsets GetInvoice and ValueIsValid read: 0 order number, 4 amount, 8 block, 24 text
// length, 28 text.
bool SetInvoice(TTxdPacket& request, const TTlvInvoice& invoice) {
  if (invoice.block.size() != 16) {
    Drop(request.items, PacketTag::DF04);
    return false;
  }
  const ShortText text = CutShortText(invoice.text);
  std::string value;
  PutLittleEndian32(value, invoice.orderNumber);
  // A negative amount keeps its two's complement bits in the 4 bytes.
  PutLittleEndian32(value, static_cast<std::uint32_t>(invoice.amount));
  value += invoice.block;
  PutLittleEndian32(value, static_cast<std::uint32_t>(text.size()));
  value += text;
  Store(request.items, PacketTag::DF04, std::move(value));
  return true;
}

// Always 72 bytes: a, b and a 64-byte field, cut or zero-padded.
void SetClientInfo(TTxdPacket& request, std::uint32_t a, std::uint32_t b, std::string_view text) {
  std::string value;
  PutLittleEndian32(value, a);
  PutLittleEndian32(value, b);
  std::string field(text.substr(0, 64));
  field.resize(64, '\0');
  value += field;
  Store(request.items, PacketTag::DF06, std::move(value));
}

// Only the length is checked; the 17 + 27k layout is checked on replies alone.
bool SetLockResponse(TTxdPacket& request, std::string_view response) {
  if (response.size() > kMaxLockResponse) {
    Drop(request.items, PacketTag::DF10);
    return false;
  }
  Store(request.items, PacketTag::DF10, std::string(response));
  return true;
}

// Amount 1000 (0x000003E8) makes bytes 1 to 4 read 00 00 03 E8; byte 0 and bytes 5 to 19 come from
// block.
bool SetLoadRequest(TTxdPacket& request, std::string_view block, std::uint32_t amount) {
  if (block.size() < 20) {
    Drop(request.items, PacketTag::DF52);
    return false;
  }
  std::string value(block.substr(0, 20));
  std::string amountBytes;
  PutBigEndian32(amountBytes, amount);
  value.replace(1, 4, amountBytes);
  Store(request.items, PacketTag::DF52, std::move(value));
  return true;
}

void SetVendor(TTxdPacket& request, const TTlvVendor& vendor) {
  std::string value(1, static_cast<char>(vendor.kind));
  value += CutShortText(vendor.text);
  Store(request.items, PacketTag::DF7D, std::move(value));
}

// Code and qualifier make the 6 bytes DF7E's fixed size needs.
void SetResult(TTxdPacket& request, std::uint32_t code, std::uint16_t qualifier) {
  std::string value;
  PutLittleEndian32(value, code);
  PutLittleEndian16(value, qualifier);
  Store(request.items, PacketTag::DF7E, std::move(value));
}

// 4 bytes, DF59's fixed size.
void SetStatus(TTxdPacket& request, std::uint32_t value) {
  std::string bytes;
  PutLittleEndian32(bytes, value);
  Store(request.items, PacketTag::DF59, std::move(bytes));
}

bool SetBlock(TTxdPacket& request, PacketTag tag, std::string_view source) {
  const std::optional<std::size_t> index = IndexOf(static_cast<std::uint16_t>(tag));
  if (!index) return false;
  const TagRule& rule = kTagRules[*index];
  // Cleared first, so each refusal below leaves the tag absent, even for a tag with its own setter
  // whose earlier value is thereby dropped.
  request.items.present.reset(*index);
  if (rule.rule != Rule::Fixed || rule.ownSetter) return false;
  if (tag == PacketTag::DF08 && source.empty()) return true;
  if (source.size() < rule.size) return false;
  // A longer source is cut to the tag's size.
  Store(request.items, tag, std::string(source.substr(0, rule.size)));
  return true;
}

// Works for variable tags too; GetLockResponse reads DF10 through it.
bool GetBlock(const TRxdPacket& reply, PacketTag tag, std::string& value) {
  const std::string* stored = Find(reply.items, tag);
  if (stored == nullptr) return false;
  value = *stored;
  return true;
}

bool HasOperationCode(const TRxdPacket& reply, std::uint32_t code) {
  const std::string* value = Find(reply.items, PacketTag::DF01);
  if (value == nullptr) return false;
  const std::uint32_t count = Le32(*value, 0);
  // The count was bounded by ValueIsValid and the value cut to 259 bytes, so each read stays
  // inside it.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (Le32(*value, 4 + 4 * std::size_t{i}) == code) return true;
  }
  return false;
}

bool GetUrl(const TRxdPacket& reply, TTlvUrl& url) {
  const std::string* value = Find(reply.items, PacketTag::DF02);
  if (value == nullptr) return false;
  url.number = Le32(*value, 0);
  url.text = TextWithoutTrailingZero(std::string_view(*value).substr(4));
  return true;
}

bool GetInvoice(const TRxdPacket& reply, TTlvInvoice& invoice) {
  const std::string* value = Find(reply.items, PacketTag::DF04);
  if (value == nullptr) return false;
  invoice.orderNumber = Le32(*value, 0);
  invoice.amount = static_cast<std::int32_t>(Le32(*value, 4));
  invoice.block = value->substr(8, 16);
  invoice.text = TextWithoutTrailingZero(std::string_view(*value).substr(28));
  return true;
}

// ValueIsValid guaranteed at least the kind byte and one more.
bool GetVendor(const TRxdPacket& reply, TTlvVendor& vendor) {
  const std::string* value = Find(reply.items, PacketTag::DF7D);
  if (value == nullptr) return false;
  vendor.kind = static_cast<std::uint8_t>((*value)[0]);
  vendor.text.clear();
  // Any other kind leaves the text empty, not the text of an earlier call.
  if (vendor.kind == 0 || vendor.kind == 10) vendor.text = CutShortText(value->substr(1));
  return true;
}

bool GetLockResponse(const TRxdPacket& reply, TTlvIccLockResp& response) {
  return GetBlock(reply, PacketTag::DF10, response.text);
}

// DF57 is a fixed 9 bytes: two 32-bit numbers and one flag byte.
bool GetTiming(const TRxdPacket& reply, TlvTiming& timing) {
  const std::string* value = Find(reply.items, PacketTag::DF57);
  if (value == nullptr) return false;
  timing.timeoutSeconds = static_cast<std::int32_t>(Le32(*value, 0));
  timing.recoveryWindowSeconds = static_cast<std::int32_t>(Le32(*value, 4));
  timing.flags = static_cast<std::uint8_t>((*value)[8]);
  return true;
}

bool GetResult(const TRxdPacket& reply, std::uint32_t& code, std::uint16_t& qualifier) {
  const std::string* value = Find(reply.items, PacketTag::DF7E);
  if (value == nullptr) return false;
  code = Le32(*value, 0);
  qualifier = ReadLittleEndian16(value->data() + 4);
  return true;
}

bool GetStatus(const TRxdPacket& reply, std::uint32_t& value) {
  const std::string* stored = Find(reply.items, PacketTag::DF59);
  if (stored == nullptr) return false;
  value = Le32(*stored, 0);
  return true;
}

bool GetFinalStatus(const TRxdPacket& reply, std::uint32_t& value) {
  const std::string* stored = Find(reply.items, PacketTag::DF7F);
  if (stored == nullptr) return false;
  value = Le32(*stored, 0);
  return true;
}

// Without a zero byte, the whole 96-byte value is taken.
bool GetNote(const TRxdPacket& reply, ShortText& note) {
  const std::string* value = Find(reply.items, PacketTag::DF5A);
  if (value == nullptr) return false;
  note = value->substr(0, value->find('\0'));
  return true;
}

std::string BuildRequest(const TTxdPacket& request, bool enciphered, ServerLink& link) {
  std::string items;
  for (std::size_t i = 0; i < kPacketTagCount; ++i) {
    // A present but empty value, such as an empty lock response, is left out of the request.
    if (!request.items.present.test(i) || request.items.values[i].empty()) continue;
    PutItem(items, static_cast<std::uint16_t>(kTagRules[i].tag), request.items.values[i]);
  }

  if (enciphered) {
    if (!link.counterSet) {
      // The counter is drawn only once per link; ResetLink clears counterSet so the next
      // enciphered request draws again.
      link.counter = (link.random ? link.random() : SystemRandom()) % kCounterStartBound;
      link.counterSet = true;
    }
    // Example: a start of 100 sends 101, and the increment after sealing leaves 102, the counter
    // the reply must carry; the next request sends 103.
    ++link.counter;
  }

  std::string body;
  PutLittleEndian32(body, link.counter);
  // With no items the body is the counter alone, without an outer item.
  if (!items.empty()) PutItem(body, link.requestType, items);

  if (enciphered) {
    SealFrame(body, std::string_view(link.key.data(), link.key.size()));
    ++link.counter;
  }

  // The CRC covers identifier and body, exactly what ParseReply checks; the identifier is 8 zero
  // bytes until a reply or FixLinkId sets it.
  std::string checked = link.linkId + body;
  std::string header;
  PutLittleEndian16(header, 0);
  PutLittleEndian32(header, static_cast<std::uint32_t>(checked.size()));
  PutLittleEndian16(header, Crc16(checked));
  return UpperHex(header) + UpperHex(checked);
}

bool ParseReply(TRxdPacket& reply, std::string_view text, bool enciphered, ServerLink& link) {
  // Every field is reset first, so nothing from an earlier reply survives a fault.
  reply.items.present.reset();
  reply.refused = false;
  reply.fault = ReplyFault::None;

  // Anything longer cannot decode to an acceptable size; don't decode it at all.
  if (text.size() > 2 * kMaxReplyBytes && text.size() % 2 == 0) {
    return Fail(reply, ReplyFault::Size);
  }
  std::string data;
  // An empty text is refused here before ParseHex sees it.
  if (text.empty() || !ParseHex(text, data)) return Fail(reply, ReplyFault::NotHex);
  if (data.size() < kMinReplyBytes || data.size() > kMaxReplyBytes) {
    return Fail(reply, ReplyFault::Size);
  }

  const std::string_view all(data);
  const std::uint16_t status = ReadLittleEndian16(all.data());
  const std::uint32_t length = Le32(all, 2);
  const std::uint16_t check = ReadLittleEndian16(all.data() + 6);
  std::string_view rest = all.substr(8);
  // The length field covers identifier and body, the bytes after the 8-byte header.
  if (rest.size() != length) return Fail(reply, ReplyFault::HeaderLength);
  if (Crc16(rest) != check) return Fail(reply, ReplyFault::HeaderCheck);

  // Someone on the way could otherwise move the operation, and its recovery record, to a link
  // the server never gave it.
  const std::string_view replyLinkId = rest.substr(0, 8);
  // The identifier is taken before the status is looked at, so a refusal reply also sets it on an
  // unfixed link.
  if (link.linkIdFixed && replyLinkId != std::string_view(link.linkId)) {
    return Fail(reply, ReplyFault::LinkId);
  }
  link.linkId.assign(replyLinkId);
  rest.remove_prefix(8);

  // A refusal body is taken as text without opening it, even on an enciphered link.
  if (status != 0) {
    reply.refused = true;
    reply.refusalCode = status;
    reply.refusalText = CutShortText(rest, kShortTextCapacity);
    return true;
  }

  std::string body(rest);
  if (enciphered) {
    if (!OpenFrame(body, std::string_view(link.key.data(), link.key.size()))) {
      return Fail(reply, ReplyFault::Frame);
    }
    if (body.size() < 4) return Fail(reply, ReplyFault::ShortBody);
    const std::uint32_t counter = Le32(body, 0);
    // Without a request counter yet, the reply's counter is adopted; otherwise it must be the
    // value BuildRequest left behind.
    if (!link.counterSet) {
      link.counter = counter;
      link.counterSet = true;
    } else if (counter != link.counter) {
      return Fail(reply, ReplyFault::Counter);
    }
  }

  std::string_view items(body);
  // The first 4 bytes are the counter; an unenciphered reply's counter is never checked.
  if (items.size() < 8) return Fail(reply, ReplyFault::ShortBody);
  const std::uint16_t outerTag = ReadLittleEndian16(items.data() + 4);
  const std::uint16_t outerLength = ReadLittleEndian16(items.data() + 6);
  items.remove_prefix(8);
  // The outer item must end exactly where the body ends.
  if (items.size() != outerLength) return Fail(reply, ReplyFault::OuterLength);
  if (outerTag != link.replyType) return Fail(reply, ReplyFault::OuterTag);

  while (!items.empty()) {
    // Each inner item is a 2-byte tag, a 2-byte size and that many value bytes.
    if (items.size() < 4) return Fail(reply, ReplyFault::ShortItem);
    const std::uint16_t tag = ReadLittleEndian16(items.data());
    const std::uint16_t size = ReadLittleEndian16(items.data() + 2);
    items.remove_prefix(4);
    if (items.size() < size) return Fail(reply, ReplyFault::ShortItem);
    const std::string_view value = items.substr(0, size);
    items.remove_prefix(size);

    const std::optional<std::size_t> index = IndexOf(tag);
    // One unknown tag fails the whole reply; items stored before it stay present.
    if (!index) return Fail(reply, ReplyFault::UnknownTag);
    const TagRule& rule = kTagRules[*index];
    if (!ValueIsValid(rule, value)) return Fail(reply, ReplyFault::BadValue);
    std::string stored(value);
    // Only the first 255 bytes of the code list are kept (see the check above).
    if (rule.rule == Rule::OperationCodes)
      stored.resize(std::min(stored.size(), 4 + kShortTextCapacity));
    // A tag that appears twice keeps only its last value.
    reply.items.values[*index] = std::move(stored);
    reply.items.present.set(*index);
  }
  return true;
}

}  // namespace rudiv
