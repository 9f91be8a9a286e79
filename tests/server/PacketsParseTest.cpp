/*
 * Tests for ParseReply and the reply getters in server/Packets.h. ParseReply takes hex text and
 * checks the hex, the size, the header length and check, the link identifier, the enciphered frame
 * and counter, the outer tag and length, and each item's tag and value, recording one fault in
 * reply.fault. A nonzero header status is taken as a refusal without reading the body. A good
 * parse updates the link identifier and, for an enciphered reply with no counter set, the counter.
 * Getters such as GetUrl and GetInvoice then read the stored items.
 */
#include <gtest/gtest.h>

#include <string>

#include "PacketFixtures.h"
#include "common/Bytes.h"
#include "common/Numbers.h"
#include "crypto/Cryptos.h"
#include "server/Packets.h"

namespace rudiv {
namespace {

using testing::FromHex;
using testing::Item;
using testing::kKey;
using testing::kOtherKey;
using testing::Le32;
using testing::Reply;

// Hex of a plain reply with the fixture's default header and the given items.
std::string WithItems(std::string items) {
  Reply reply;
  reply.items = std::move(items);
  return testing::Text(reply);
}

// The reply bytes with one byte of the packet changed; the check is not recomputed.
std::string Patched(const Reply& reply, std::size_t at, char value) {
  // Offsets count from the start of the packet: 2 to 5 hold the length, 6 and 7 the check, 16
  // onward the body.
  std::string bytes = testing::Bytes(reply);
  bytes[at] = value;
  return HexText(bytes);
}

struct Outcome {
  bool ok;
  ReplyFault fault;
};

// Each call parses with a fresh link keyed with kKey and no counter set, and returns success and
// the recorded fault.
Outcome Parse(std::string_view text, bool enciphered = false) {
  ServerLink link;
  SetLinkKey(link, kKey);
  TRxdPacket reply;
  const bool ok = ParseReply(reply, text, enciphered, link);
  return {ok, reply.fault};
}

TEST(ParseReply, AcceptsAPlainReply) {
  Reply r;
  r.linkId = "NEWLINK!";
  r.counter = 12345;  // not compared when plain
  r.items = Item(0xDF01, FromHex("01000000"
                                 "64000000")) +
            Item(0xDF7F, Le32(7));
  ServerLink link;
  TRxdPacket reply;
  ASSERT_TRUE(ParseReply(reply, testing::Text(r), false, link));
  EXPECT_EQ(reply.fault, ReplyFault::None);
  EXPECT_FALSE(reply.refused);
  // A plain reply sets the link identifier but leaves the counter unset.
  EXPECT_EQ(link.linkId, "NEWLINK!");
  EXPECT_FALSE(link.counterSet);
  EXPECT_TRUE(HasOperationCode(reply, 100));
  EXPECT_FALSE(HasOperationCode(reply, 101));
  std::uint32_t status = 0;
  ASSERT_TRUE(GetFinalStatus(reply, status));
  // GetFinalStatus reads the DF7F value.
  EXPECT_EQ(status, 7u);
  EXPECT_FALSE(IsPresent(reply, PacketTag::DF02));
}

TEST(ParseReply, AcceptsUpperAndLowerCaseHex) {
  const std::string text = WithItems(Item(0xDF7F, Le32(0xABCDEF01)));
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(Parse(text).ok);
  EXPECT_TRUE(Parse(upper).ok);
}

TEST(ParseReply, BadInputs) {
  Reply valid;
  valid.items = Item(0xDF7F, Le32(1));
  const std::string text = testing::Text(valid);

  Reply longLength = valid;
  Reply wrongOuterTag = valid;
  wrongOuterTag.outerTag = 0xFF01;

  // A refusal header needs only its size to be right: 24 and 8193 bytes fail, 25 and 8192 pass.
  const std::string refusal24 = HexText(testing::Packet(5, std::string(16, 'r')));
  const std::string refusal8193 = HexText(testing::Packet(5, std::string(8185, 'r')));

  std::string outerShort = testing::Bytes(valid);
  // Outer length one more than the items: the length and check still match the packet.
  {
    std::string body = Le32(0);
    PutLittleEndian16(body, 0xFF81);
    PutLittleEndian16(body, static_cast<std::uint16_t>(valid.items.size() + 1));
    body += valid.items;
    outerShort = HexText(testing::Packet(0, valid.linkId + body));
  }
  // 25 bytes: counter, an empty outer item and one stray byte.
  const std::string strayByte = HexText(testing::Packet(0, "LINK-ID1" + std::string(9, '\0')));

  struct Case {
    const char* name;
    std::string text;
    ReplyFault fault;
  };
  // Sizes count decoded bytes: 40000 hex characters are 20000 bytes. The length cases write the
  // low byte at offset 2, where text.size() / 2 - 8, the bytes after the header, is correct;
  // offset 5 is the length's top byte. The check covers only identifier and body, so those changes
  // give HeaderLength, while changing check byte 6 or body byte 30 gives HeaderCheck.
  const Case cases[] = {
      {"empty", "", ReplyFault::NotHex},
      {"odd length", text.substr(0, text.size() - 1), ReplyFault::NotHex},
      {"non-hex character", "G" + text.substr(1), ReplyFault::NotHex},
      {"blank inside", text.substr(0, 10) + " " + text.substr(11), ReplyFault::NotHex},
      {"trailing line break", text + "\n", ReplyFault::NotHex},
      {"trailing CR LF", text + "\r\n", ReplyFault::NotHex},
      {"24 bytes", refusal24, ReplyFault::Size},
      {"8193 bytes", refusal8193, ReplyFault::Size},
      {"far too long", std::string(40000, '0'), ReplyFault::Size},
      {"length field one more", Patched(valid, 2, static_cast<char>(text.size() / 2 - 8 + 1)),
       ReplyFault::HeaderLength},
      {"length field one less", Patched(valid, 2, static_cast<char>(text.size() / 2 - 8 - 1)),
       ReplyFault::HeaderLength},
      {"length field high byte", Patched(valid, 5, 1), ReplyFault::HeaderLength},
      {"wrong check", Patched(valid, 6, static_cast<char>(FromHex(text)[6] ^ 1)),
       ReplyFault::HeaderCheck},
      {"body byte changed", Patched(valid, 30, 'x'), ReplyFault::HeaderCheck},
      {"stray byte after an empty outer item", strayByte, ReplyFault::OuterLength},
      {"wrong outer tag", testing::Text(wrongOuterTag), ReplyFault::OuterTag},
      {"outer length too long", outerShort, ReplyFault::OuterLength},
      {"unknown tag DF11", WithItems(Item(0xDF11, "x")), ReplyFault::UnknownTag},
      {"unknown tag DF00", WithItems(Item(0xDF00, "x")), ReplyFault::UnknownTag},
      {"unknown tag 01DF", WithItems(Item(0x01DF, "x")), ReplyFault::UnknownTag},
      {"unknown tag after a good one", WithItems(valid.items + Item(0xDE7F, Le32(1))),
       ReplyFault::UnknownTag},
      {"item length past the end", WithItems(Item(0xDF7F, Le32(1)).substr(0, 7)),
       ReplyFault::ShortItem},
      {"three stray bytes", WithItems(valid.items + "abc"), ReplyFault::ShortItem},
  };
  // Among the item faults, 0x01DF is DF01 byte-swapped and DE7F lies outside the table. A DF7F
  // item cut to 7 bytes promises 4 value bytes but holds 3, and 3 stray bytes are too few for an
  // item header.
  for (const Case& c : cases) {
    const Outcome outcome = Parse(c.text);
    EXPECT_FALSE(outcome.ok) << c.name;
    EXPECT_EQ(outcome.fault, c.fault) << c.name;
  }
}

// The header-refusal packets test the size bounds alone. The full reply reaches the limit as 8
// header + 8 identifier + 4 counter + 4 outer header = 24 bytes, plus 1021 items of 8 bytes =
// 8168, for 8192 bytes or 16384 hex characters.
TEST(ParseReply, SizeLimitsAreInclusive) {
  EXPECT_TRUE(Parse(HexText(testing::Packet(5, std::string(17, 'r')))).ok);    // 25 bytes
  EXPECT_TRUE(Parse(HexText(testing::Packet(5, std::string(8184, 'r')))).ok);  // 8192 bytes
  // A full-size reply with items: 24 bytes of frame and 1021 items of 8 bytes.
  std::string items;
  for (int i = 0; i < 1021; ++i) items += Item(0xDF7F, Le32(i));
  const std::string text = WithItems(items);
  ASSERT_EQ(text.size(), 2u * 8192);
  EXPECT_TRUE(Parse(text).ok);
}

TEST(ParseReply, FixedSizes) {
  struct Case {
    std::uint16_t tag;
    std::size_t size;
  };
  // For every tag with a fixed value size, the exact size parses and GetBlock returns the bytes
  // unchanged, while one byte fewer or more is BadValue. For DF0E and DF16, one fewer means an
  // empty value.
  const Case cases[] = {
      {0xDF03, 26}, {0xDF05, 16}, {0xDF07, 29}, {0xDF08, 66}, {0xDF09, 24}, {0xDF0A, 53},
      {0xDF0B, 18}, {0xDF0C, 10}, {0xDF0D, 28}, {0xDF0E, 1},  {0xDF40, 32}, {0xDF41, 5},
      {0xDF42, 10}, {0xDF43, 55}, {0xDF44, 22}, {0xDF51, 5},  {0xDF52, 20}, {0xDF53, 33},
      {0xDF54, 57}, {0xDF55, 14}, {0xDF56, 65}, {0xDF60, 18}, {0xDF61, 23}, {0xDF62, 28},
      {0xDF63, 24}, {0xDF64, 29}, {0xDF0F, 9},  {0xDF12, 56}, {0xDF13, 6},  {0xDF14, 10},
      {0xDF15, 22}, {0xDF16, 1},  {0xDF7E, 6},  {0xDF7F, 4},  {0xDF57, 9},  {0xDF58, 16},
      {0xDF59, 4},  {0xDF5A, 96},
  };
  for (const Case& c : cases) {
    const std::string value(c.size, 'v');
    ServerLink link;
    TRxdPacket reply;
    ASSERT_TRUE(ParseReply(reply, WithItems(Item(c.tag, value)), false, link)) << std::hex << c.tag;
    std::string got;
    ASSERT_TRUE(GetBlock(reply, static_cast<PacketTag>(c.tag), got));
    EXPECT_EQ(got, value);
    for (const std::size_t wrong : {c.size - 1, c.size + 1}) {
      const Outcome outcome = Parse(WithItems(Item(c.tag, std::string(wrong, 'v'))));
      EXPECT_FALSE(outcome.ok) << std::hex << c.tag << std::dec << " size " << wrong;
      EXPECT_EQ(outcome.fault, ReplyFault::BadValue) << std::hex << c.tag;
    }
  }
}

TEST(ParseReply, VariableValueChecks) {
  const std::string longCodes = [] {
    std::string codes;
    for (std::uint32_t i = 0; i < 100; ++i) codes += Le32(i);
    return codes;
  }();
  struct Case {
    const char* name;
    std::uint16_t tag;
    std::string value;
    bool ok;
  };
  // The rules these cases pin: the DF01 count must equal the codes that follow, zero codes
  // failing, unless more than 63 follow, when it must be 63. DF02 fails at 5 bytes and passes at
  // 6. DF04 needs 30 bytes, and its length field at byte 24 must equal the bytes after it. DF10
  // passes at 17 + 27k bytes (17, 44, 71) only. DF7D needs 2 bytes. DF06 passes at 4, 68 and 72 of
  // the sizes tried.
  const Case cases[] = {
      {"DF01 count 1, one code", 0xDF01, Le32(1) + Le32(100), true},
      {"DF01 count 2, one code", 0xDF01, Le32(2) + Le32(100), false},
      {"DF01 count 0, one code", 0xDF01, Le32(0) + Le32(100), false},
      {"DF01 count only", 0xDF01, Le32(0), false},
      {"DF01 not a multiple of 4", 0xDF01, Le32(1) + Le32(100) + "xx", false},
      {"DF01 of 100 codes counted 100", 0xDF01, Le32(100) + longCodes, false},
      {"DF01 of 100 codes counted as the 63 kept", 0xDF01, Le32(63) + longCodes, true},
      {"DF02 of 5 bytes", 0xDF02, Le32(1) + "u", false},
      {"DF02 of 6 bytes", 0xDF02, Le32(1) + std::string("u\0", 2), true},
      {"DF04 of 29 bytes", 0xDF04, std::string(24, 'i') + Le32(1) + "d", false},
      {"DF04 of 30 bytes", 0xDF04, std::string(24, 'i') + Le32(2) + "de", true},
      {"DF04 length field 10, 9 bytes follow", 0xDF04,
       std::string(24, 'i') + Le32(10) + "123456789", false},
      {"DF04 length field 8, 9 bytes follow", 0xDF04, std::string(24, 'i') + Le32(8) + "123456789",
       false},
      {"DF06 of 4 bytes", 0xDF06, std::string(4, 'c'), true},
      {"DF06 of 68 bytes", 0xDF06, std::string(68, 'c'), true},
      {"DF06 of 72 bytes", 0xDF06, std::string(72, 'c'), true},
      {"DF06 of 8 bytes", 0xDF06, std::string(8, 'c'), false},
      {"DF06 of 71 bytes", 0xDF06, std::string(71, 'c'), false},
      {"DF10 of 16 bytes", 0xDF10, std::string(16, 'l'), false},
      {"DF10 of 17 bytes", 0xDF10, std::string(17, 'l'), true},
      {"DF10 of 30 bytes", 0xDF10, std::string(30, 'l'), false},
      {"DF10 of 44 bytes", 0xDF10, std::string(44, 'l'), true},
      {"DF10 of 71 bytes", 0xDF10, std::string(71, 'l'), true},
      {"DF7D of 1 byte", 0xDF7D, std::string(1, '\0'), false},
      {"DF7D of 2 bytes", 0xDF7D, std::string(1, '\0') + "m", true},
      {"empty fixed value", 0xDF0E, "", false},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Parse(WithItems(Item(c.tag, c.value)));
    EXPECT_EQ(outcome.ok, c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(outcome.fault, ReplyFault::BadValue) << c.name;
    }
  }
}

TEST(ParseReply, OperationCodesBeyondTheKeptListAreNotSeen) {
  std::string codes;
  for (std::uint32_t i = 0; i < 100; ++i) codes += Le32(1000 + i);
  ServerLink link;
  TRxdPacket reply;
  // A count of 63 over 100 codes is accepted, and only codes 1000 to 1062, the first 63, are kept
  // for lookup.
  ASSERT_TRUE(ParseReply(reply, WithItems(Item(0xDF01, Le32(63) + codes)), false, link));
  EXPECT_TRUE(HasOperationCode(reply, 1000));
  EXPECT_TRUE(HasOperationCode(reply, 1062));
  EXPECT_FALSE(HasOperationCode(reply, 1063));
}

TEST(ParseReply, Getters) {
  // Amount -15 is stored as unsigned and read back signed; the text length 6 counts the zero byte,
  // which GetInvoice drops.
  const std::string invoice = Le32(4321) + Le32(static_cast<std::uint32_t>(-15)) +
                              std::string(16, 'B') + Le32(6) + "order" + '\0';
  std::string note = "thank you";
  note.resize(96, '\0');
  note[50] = 'z';  // after the terminator: not part of the note
  // Vendor kind 10 keeps all the text after the kind byte, the embedded zero included. The 9-byte
  // timing value holds 300, -1 read as signed, and flags 3.
  const std::string items =
      Item(0xDF02, Le32(3) + "http://127.0.0.1:8080/pay" + '\0') + Item(0xDF04, invoice) +
      Item(0xDF7D, std::string("\x0AShop\0Line 2", 12)) +
      Item(0xDF57, Le32(300) + Le32(static_cast<std::uint32_t>(-1)) + "\x03") +
      Item(0xDF7E, Le32(0xFF04) + "\xAA\xAA") + Item(0xDF59, Le32(9)) + Item(0xDF5A, note) +
      Item(0xDF10, std::string(17, 'L'));
  ServerLink link;
  TRxdPacket reply;
  ASSERT_TRUE(ParseReply(reply, WithItems(items), false, link));

  TTlvUrl url;
  ASSERT_TRUE(GetUrl(reply, url));
  EXPECT_EQ(url.number, 3u);
  EXPECT_EQ(url.text, "http://127.0.0.1:8080/pay");

  TTlvInvoice inv;
  ASSERT_TRUE(GetInvoice(reply, inv));
  EXPECT_EQ(inv.orderNumber, 4321u);
  EXPECT_EQ(inv.amount, -15);
  EXPECT_EQ(inv.block, std::string(16, 'B'));
  EXPECT_EQ(inv.text, "order");

  TTlvVendor vendor;
  ASSERT_TRUE(GetVendor(reply, vendor));
  EXPECT_EQ(vendor.kind, 10);
  EXPECT_EQ(vendor.text, std::string("Shop\0Line 2", 11));

  TlvTiming timing;
  ASSERT_TRUE(GetTiming(reply, timing));
  EXPECT_EQ(timing.timeoutSeconds, 300);
  EXPECT_EQ(timing.recoveryWindowSeconds, -1);
  EXPECT_EQ(timing.flags, 3);

  std::uint32_t code = 0;
  std::uint16_t qualifier = 0;
  ASSERT_TRUE(GetResult(reply, code, qualifier));
  EXPECT_EQ(code, 0xFF04u);
  EXPECT_EQ(qualifier, 0xAAAA);

  std::uint32_t status = 0;
  ASSERT_TRUE(GetStatus(reply, status));
  EXPECT_EQ(status, 9u);

  ShortText text;
  ASSERT_TRUE(GetNote(reply, text));
  // The note ends at the first zero byte of its 96.
  EXPECT_EQ(text, "thank you");

  TTlvIccLockResp lock;
  ASSERT_TRUE(GetLockResponse(reply, lock));
  EXPECT_EQ(lock.text, std::string(17, 'L'));

  // No DF7F and no DF03 were sent, so those getters return false.
  EXPECT_FALSE(GetFinalStatus(reply, status));
  std::string block;
  EXPECT_FALSE(GetBlock(reply, PacketTag::DF03, block));
}

TEST(ParseReply, VendorTextOnlyForKindsZeroAndTen) {
  for (const int kind : {0, 1, 5, 10, 11, 255}) {
    ServerLink link;
    TRxdPacket reply;
    const std::string value = std::string(1, static_cast<char>(kind)) + "Shop";
    ASSERT_TRUE(ParseReply(reply, WithItems(Item(0xDF7D, value)), false, link));
    // Starting from stale text shows that the other kinds overwrite it with empty text.
    TTlvVendor vendor{0, "stale"};
    ASSERT_TRUE(GetVendor(reply, vendor));
    EXPECT_EQ(vendor.kind, kind);
    EXPECT_EQ(vendor.text, kind == 0 || kind == 10 ? "Shop" : "") << kind;
  }
}

TEST(ParseReply, LongTextsAreCutTo255) {
  const std::string longText(300, 't');
  const std::string items =
      Item(0xDF02, Le32(1) + longText) + Item(0xDF04, std::string(24, 'i') + Le32(300) + longText);
  ServerLink link;
  TRxdPacket reply;
  ASSERT_TRUE(ParseReply(reply, WithItems(items), false, link));
  TTlvUrl url;
  TTlvInvoice inv;
  ASSERT_TRUE(GetUrl(reply, url));
  ASSERT_TRUE(GetInvoice(reply, inv));
  EXPECT_EQ(url.text, std::string(255, 't'));
  EXPECT_EQ(inv.text, std::string(255, 't'));
}

TEST(ParseReply, LaterItemOverwritesAndEveryParseStartsClean) {
  ServerLink link;
  TRxdPacket reply;
  ASSERT_TRUE(
      ParseReply(reply, WithItems(Item(0xDF7F, Le32(1)) + Item(0xDF7F, Le32(2))), false, link));
  std::uint32_t status = 0;
  ASSERT_TRUE(GetFinalStatus(reply, status));
  EXPECT_EQ(status, 2u);

  // The new parse drops DF7F from the earlier reply.
  ASSERT_TRUE(ParseReply(reply, WithItems(Item(0xDF59, Le32(1))), false, link));
  EXPECT_FALSE(IsPresent(reply, PacketTag::DF7F));
  EXPECT_TRUE(IsPresent(reply, PacketTag::DF59));
}

TEST(ParseReply, ItemsBeforeAFaultStayPresent) {
  ServerLink link;
  TRxdPacket reply;
  EXPECT_FALSE(
      ParseReply(reply, WithItems(Item(0xDF7F, Le32(1)) + Item(0xDF0E, "xx")), false, link));
  EXPECT_EQ(reply.fault, ReplyFault::BadValue);
  EXPECT_TRUE(IsPresent(reply, PacketTag::DF7F));
}

TEST(ParseReply, HeaderRefusalIsAcceptedWithoutTheBody) {
  // Status 0x0103 makes a header refusal. The 300 bytes after the identifier are kept as text cut
  // to 255 and are not parsed, though the call asks for an enciphered reply.
  const std::string text = HexText(testing::Packet(0x0103, "REFUSED!" + std::string(300, '?')));
  ServerLink link;
  SetLinkKey(link, kKey);
  link.counter = 5;
  link.counterSet = true;
  TRxdPacket reply;
  SetLinkKey(link, kKey);
  ASSERT_TRUE(ParseReply(reply, text, true, link));
  EXPECT_TRUE(reply.refused);
  EXPECT_EQ(reply.refusalCode, 0x0103);
  EXPECT_EQ(reply.refusalText, std::string(255, '?'));
  // The refusal still names the link, so its identifier is taken.
  EXPECT_EQ(link.linkId, "REFUSED!");
  // A refusal leaves the counter at 5 and sets no items.
  EXPECT_EQ(link.counter, 5u);
  EXPECT_TRUE(reply.items.present.none());

  // The next parse clears the refusal.
  ASSERT_TRUE(ParseReply(reply, WithItems(Item(0xDF7F, Le32(0))), false, link));
  EXPECT_FALSE(reply.refused);
}

// ---- enciphered replies ----------------------------------------------------------------------

Reply Sealed(std::uint32_t counter, std::string items = Item(0xDF7F, Le32(0))) {
  // A sealed reply with the given counter, carrying one final-status item by default.
  Reply r;
  r.sealed = true;
  r.counter = counter;
  r.items = std::move(items);
  return r;
}

TEST(ParseReply, EncipheredFaults) {
  Reply otherKey = Sealed(10);
  otherKey.key = kOtherKey;
  const auto sealedBody = [](std::string plain) {
    SealFrame(plain, kKey);
    return HexText(testing::Packet(0, "LINK-ID1" + plain));
  };
  struct Case {
    const char* name;
    std::string text;
    ReplyFault fault;
  };
  // The link expects counter 10. Counters 9 and 11 fail on Counter. A body sealed with another
  // key, or left plain, fails on Frame. A sealed body too short for the outer header fails on
  // ShortBody. No fault may move the counter.
  const Case cases[] = {
      {"counter one short", testing::Text(Sealed(9)), ReplyFault::Counter},
      {"counter one over", testing::Text(Sealed(11)), ReplyFault::Counter},
      {"another key", testing::Text(otherKey), ReplyFault::Frame},
      {"plain body", testing::Text(Reply{0, "LINK-ID1", 10, 0xFF81, Item(0xDF7F, Le32(0))}),
       ReplyFault::Frame},
      // Shorter openings make a packet below the 25-byte minimum.
      {"counter and tag without length", sealedBody(Le32(10) + "\x81\xFF"), ReplyFault::ShortBody},
      {"counter, tag, half a length", sealedBody(Le32(10) + "\x81\xFF\x00"), ReplyFault::ShortBody},
  };
  for (const Case& c : cases) {
    ServerLink link;
    SetLinkKey(link, kKey);
    link.counter = 10;
    link.counterSet = true;
    TRxdPacket reply;
    EXPECT_FALSE(ParseReply(reply, c.text, true, link)) << c.name;
    EXPECT_EQ(reply.fault, c.fault) << c.name;
    EXPECT_EQ(link.counter, 10u) << c.name;
  }
}

TEST(ParseReply, EncipheredCounterIsTakenWhenNotSet) {
  ServerLink link;
  SetLinkKey(link, kKey);
  TRxdPacket reply;
  // With no counter set, the reply's counter is accepted and stored.
  ASSERT_TRUE(ParseReply(reply, testing::Text(Sealed(0x12345678)), true, link));
  EXPECT_TRUE(link.counterSet);
  EXPECT_EQ(link.counter, 0x12345678u);
}

// The client's request as the server sees it: the counter inside the sealed body.
std::uint32_t RequestCounter(const std::string& requestText) {
  // Drops the 8-byte header and 8-byte identifier, opens the sealed body with kKey and reads the
  // counter at its start.
  std::string body = FromHex(requestText).substr(16);
  EXPECT_TRUE(OpenFrame(body, kKey));
  return ReadLittleEndian32(body.data());
}

TEST(ParseReply, EncipheredExchangesKeepInStep) {
  ServerLink link;
  SetLinkKey(link, kKey);
  link.random = [] { return 500u; };
  TTxdPacket request;
  SetStatus(request, 0);

  const std::uint32_t first = RequestCounter(BuildRequest(request, true, link));
  // Random 500 gives 501, so the reply must carry 502.
  EXPECT_EQ(first, 501u);
  const std::string firstReply = testing::Text(Sealed(first + 1));
  TRxdPacket reply;
  ASSERT_TRUE(ParseReply(reply, firstReply, true, link));
  // Parsing the same reply again gives the same answer.
  ASSERT_TRUE(ParseReply(reply, firstReply, true, link));

  // ParseReply did not move the counter, which is why the repeated parse passed; the next request
  // moves it.
  const std::uint32_t second = RequestCounter(BuildRequest(request, true, link));
  EXPECT_EQ(second, 503u);
  // The second request sent 503 and now expects 504, so the earlier reply with 502 is refused.
  EXPECT_FALSE(ParseReply(reply, firstReply, true, link)) << "a replayed reply";
  EXPECT_EQ(reply.fault, ReplyFault::Counter);
  EXPECT_TRUE(ParseReply(reply, testing::Text(Sealed(second + 1)), true, link));
}

// Once the operation's link is fixed, no kind of reply may name another one: not a plain one,
// not a header refusal, not one sealed under the right key with the right counter.
TEST(ParseReply, AFixedLinkRefusesEveryReplyOfAnotherLink) {
  Reply plain;
  plain.linkId = "ELSEWHERE";
  // ELSEWHERE has 9 characters; resize cuts it to the 8-byte identifier ELSEWHER.
  plain.linkId.resize(8);
  plain.items = Item(0xDF7F, Le32(0));
  Reply sealed = Sealed(11);
  sealed.linkId = plain.linkId;
  struct Case {
    const char* name;
    std::string text;
    bool enciphered;
  };
  // Apart from the identifier, each reply is acceptable: the sealed one carries counter 11 under
  // kKey, and the 36-byte refusal packet is above the 25-byte minimum.
  const Case cases[] = {
      {"plain", testing::Text(plain), false},
      {"header refusal", HexText(testing::Packet(9, plain.linkId + std::string(20, '?'))), false},
      {"sealed", testing::Text(sealed), true},
  };
  for (const Case& c : cases) {
    ServerLink link;
    SetLinkKey(link, kKey);
    link.counter = 11;
    link.counterSet = true;
    // FixLinkId fixes LINK-ID1, the identifier the fixtures use by default.
    FixLinkId(link, "LINK-ID1");
    TRxdPacket reply;
    EXPECT_FALSE(ParseReply(reply, c.text, c.enciphered, link)) << c.name;
    EXPECT_EQ(reply.fault, ReplyFault::LinkId) << c.name;
    // A refusal from another link must not be reported as a refusal either.
    EXPECT_FALSE(reply.refused) << c.name;
    EXPECT_EQ(link.linkId, "LINK-ID1") << c.name;

    // Unfixed, the same reply is taken and names the link.
    ResetLink(link);
    // ResetLink zeroes the counter, so it is set to 11 again for the sealed case.
    link.counter = 11;
    link.counterSet = true;
    EXPECT_TRUE(ParseReply(reply, c.text, c.enciphered, link)) << c.name;
    EXPECT_EQ(link.linkId, plain.linkId) << c.name;
  }
}

}  // namespace
}  // namespace rudiv
