/*
 * Tests for building requests, the request setters and the link reset in server/Packets.h.
 * BuildRequest turns a TTxdPacket, filled through setters such as SetBlock, AddOperationCode and
 * SetStatus, into hex text. That text is an 8-byte header (status, length, check), the link's
 * 8-byte identifier, and a body of counter, outer tag FF01, outer length and items. The tests
 * expect enciphered requests to be sealed with the link key and to advance the link counter, and
 * plain ones to reuse it. Decode splits the hex back into those fields so each test can check one
 * part, and FixedLink pins the random counter start.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PacketFixtures.h"
#include "common/Bytes.h"
#include "crypto/Cryptos.h"
#include "server/Packets.h"

namespace rudiv {
namespace {

using testing::FromHex;
using testing::kKey;

// One request's fields as they lie on the wire: 2-byte status, 4-byte length and 2-byte check, all
// little-endian, then the 8-byte link identifier and everything after it as the body.
struct Decoded {
  std::uint16_t status = 0;
  std::uint32_t length = 0;
  std::uint16_t check = 0;
  std::string linkId;
  std::string body;
};

// Splits hex request text into header fields, identifier and body. Text shorter than 16 bytes is
// reported as a test failure and yields a default Decoded, so callers never read past the end.
Decoded Decode(const std::string& text) {
  const std::string bytes = FromHex(text);
  Decoded d;
  EXPECT_GE(bytes.size(), 16u);
  if (bytes.size() < 16) return d;
  d.status = ReadLittleEndian16(bytes.data());
  d.length = ReadLittleEndian32(bytes.data() + 2);
  d.check = ReadLittleEndian16(bytes.data() + 6);
  d.linkId = bytes.substr(8, 8);
  d.body = bytes.substr(16);
  return d;
}

// Lists item tags in order by walking 4-byte tag and length headers. A length that runs past the
// end is clamped to what is left, so a truncated item ends the walk: with 6 bytes left and length
// 10, 4 + 2 bytes are dropped. Leftovers under 4 bytes are ignored.
std::vector<std::uint16_t> ItemTags(std::string_view items) {
  std::vector<std::uint16_t> tags;
  while (items.size() >= 4) {
    tags.push_back(ReadLittleEndian16(items.data()));
    const std::uint16_t n = ReadLittleEndian16(items.data() + 2);
    items.remove_prefix(4 + std::min<std::size_t>(n, items.size() - 4));
  }
  return tags;
}

// The random source always returns the given value, so the first enciphered counter is
// predictable, and kKey is set so requests can be sealed and opened again.
ServerLink FixedLink(std::uint32_t random) {
  ServerLink link;
  link.random = [random] { return random; };
  EXPECT_TRUE(SetLinkKey(link, kKey));
  return link;
}

TEST(BuildRequest, EmptyPlainRequestIsOnlyTheCounter) {
  ServerLink link;
  TTxdPacket request;
  // Header: status 0, length 12 (identifier and counter), check of twelve zero bytes = 0.
  EXPECT_EQ(BuildRequest(request, false, link), "00000C0000000000" + std::string(24, '0'));
  // An empty plain request does not start the counter.
  EXPECT_FALSE(link.counterSet);
}

TEST(BuildRequest, ByteLayout) {
  ServerLink link;
  link.linkId = "ABCDEFGH";
  TTxdPacket request;
  std::string auth;
  // Bytes 1 to 26, exactly the size DF03 takes.
  for (char c = 1; c <= 26; ++c) auth += c;
  ASSERT_TRUE(SetBlock(request, PacketTag::DF03, auth));
  ASSERT_TRUE(AddOperationCode(request, 100));

  const std::string text = BuildRequest(request, false, link);
  // Worked sizes: the DF01 item is 4 + 8 bytes (count 1, code 100) and the DF03 item 4 + 26, so
  // the outer length is 42 = 0x2A. The body is 4 counter + 4 outer header + 42 = 50 bytes, and the
  // header length adds the 8 identifier bytes for 58 = 0x3A.
  const std::string items =
      "01DF0800"
      "01000000"
      "64000000"
      "03DF1A00"
      "0102030405060708090A0B0C0D0E0F101112131415161718191A";
  const std::string body =
      "00000000"
      "01FF2A00" +
      items;
  const std::string checked = "4142434445464748" + body;
  // The check is a CRC-16 over identifier and body, written low byte first, hence crc & 0xFF
  // before crc >> 8.
  const std::uint16_t crc = Crc16(FromHex(checked));
  char check[5];
  std::snprintf(check, sizeof check, "%02X%02X", crc & 0xFF, crc >> 8);
  EXPECT_EQ(text, "0000" + std::string("3A000000") + check + checked);
  // The hex output must use upper-case digits only.
  EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
}

TEST(BuildRequest, ItemsFollowTheTagOrderWhateverTheSettingOrder) {
  // The expected wire order is a fixed table order, not numeric: DF0F to DF16 come after DF64, and
  // DF57 to DF5A come last.
  const std::vector<std::uint16_t> order = {
      0xDF01, 0xDF02, 0xDF03, 0xDF04, 0xDF05, 0xDF06, 0xDF07, 0xDF08, 0xDF09, 0xDF0A, 0xDF0B,
      0xDF0C, 0xDF0D, 0xDF0E, 0xDF40, 0xDF41, 0xDF42, 0xDF43, 0xDF44, 0xDF51, 0xDF52, 0xDF53,
      0xDF54, 0xDF55, 0xDF56, 0xDF60, 0xDF61, 0xDF62, 0xDF63, 0xDF64, 0xDF0F, 0xDF10, 0xDF12,
      0xDF13, 0xDF14, 0xDF15, 0xDF16, 0xDF7D, 0xDF7E, 0xDF7F, 0xDF57, 0xDF58, 0xDF59, 0xDF5A};
  // 96 bytes is the largest fixed size, that of DF5A; SetBlock takes from the front only as many
  // bytes as each tag needs.
  const std::string source(96, 'b');
  TTxdPacket request;
  // Tags are set in reverse, so the output order cannot come from the order of the set calls.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const auto tag = static_cast<PacketTag>(*it);
    // Tags with their own setters are routed to them, because SetBlock refuses such tags, as the
    // refusal test shows for DF59.
    switch (tag) {
      case PacketTag::DF01:
        AddOperationCode(request, 1);
        break;
      case PacketTag::DF02:
        SetUrl(request, {7, "http://127.0.0.1/"});
        break;
      case PacketTag::DF04:
        ASSERT_TRUE(SetInvoice(request, {1, 2, std::string(16, 'i'), "t"}));
        break;
      case PacketTag::DF06:
        SetClientInfo(request, 1, 2, "VUZI");
        break;
      case PacketTag::DF10:
        ASSERT_TRUE(SetLockResponse(request, std::string(17, 'l')));
        break;
      case PacketTag::DF52:
        ASSERT_TRUE(SetLoadRequest(request, source, 5));
        break;
      case PacketTag::DF7D:
        SetVendor(request, {0, "shop"});
        break;
      case PacketTag::DF7E:
        SetResult(request, 1, 2);
        break;
      case PacketTag::DF59:
        SetStatus(request, 3);
        break;
      default:
        ASSERT_TRUE(SetBlock(request, tag, source)) << std::hex << *it;
    }
  }
  ServerLink link;
  const Decoded d = Decode(BuildRequest(request, false, link));
  ASSERT_GE(d.body.size(), 8u);
  // Body offsets: 0 counter, 4 outer tag, 6 outer length, which must cover everything after those
  // 8 bytes.
  EXPECT_EQ(ReadLittleEndian16(d.body.data() + 4), 0xFF01);
  EXPECT_EQ(ReadLittleEndian16(d.body.data() + 6), d.body.size() - 8);
  EXPECT_EQ(ItemTags(std::string_view(d.body).substr(8)), order);
}

TEST(BuildRequest, HeaderCoversIdentifierAndBody) {
  ServerLink link = FixedLink(0);
  link.linkId = "12345678";
  TTxdPacket request;
  // The header status field stays 0 whatever the DF59 item value; the all-ones value just gives
  // the body an item.
  SetStatus(request, 0xFFFFFFFF);
  // In the enciphered case the header length and check must cover the sealed body as sent, not the
  // plain one.
  for (const bool enciphered : {false, true}) {
    const Decoded d = Decode(BuildRequest(request, enciphered, link));
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.linkId, "12345678");
    EXPECT_EQ(d.length, d.linkId.size() + d.body.size());
    EXPECT_EQ(d.check, Crc16(d.linkId + d.body));
  }
}

TEST(BuildRequest, CounterStartsRandomAndStepsByTwo) {
  struct Case {
    std::uint32_t random;
    std::uint32_t first;  // counter of the first enciphered request
  };
  // Every case fits first = (random mod 0x7FFF8000) + 1: 0x7FFF8000 wraps to 0 and gives 1, and
  // 0xFFFFFFFF mod 0x7FFF8000 = 0xFFFF, which gives 0x10000.
  const Case cases[] = {
      {0, 1},
      {1000, 1001},
      {0x7FFF7FFF, 0x7FFF8000},
      {0x7FFF8000, 1},  // the start stays below 0x7FFF8000
      {0xFFFFFFFF, 0x10000},
  };
  for (const Case& c : cases) {
    ServerLink link = FixedLink(c.random);
    TTxdPacket request;
    SetStatus(request, 0);
    // Each request sends two more than the one before and leaves link.counter one above what it
    // sent.
    for (std::uint32_t step = 0; step < 3; ++step) {
      Decoded d = Decode(BuildRequest(request, true, link));
      // OpenFrame deciphers the body in place with the key so the counter can be read.
      ASSERT_TRUE(OpenFrame(d.body, kKey));
      EXPECT_EQ(ReadLittleEndian32(d.body.data()), c.first + 2 * step) << c.random;
      EXPECT_TRUE(link.counterSet);
      EXPECT_EQ(link.counter, c.first + 2 * step + 1);  // what the reply must carry
    }
  }
}

TEST(BuildRequest, PlainRequestKeepsTheCounter) {
  ServerLink link = FixedLink(40);
  TTxdPacket request;
  // With random 40 the enciphered request sends 41 and leaves 42 as the counter the reply must
  // carry.
  BuildRequest(request, true, link);
  ASSERT_EQ(link.counter, 42u);
  // A plain request sends the stored 42 as it is and does not advance it.
  const Decoded d = Decode(BuildRequest(request, false, link));
  EXPECT_EQ(ReadLittleEndian32(d.body.data()), 42u);
  EXPECT_EQ(link.counter, 42u);
}

TEST(BuildRequest, EncipheredEmptyRequestSealsTheCounterAlone) {
  ServerLink link = FixedLink(7);
  TTxdPacket request;
  // Random 7 gives counter 8. The 4-byte counter alone seals to 8 bytes and opens back to just
  // Le32(8), with no outer item.
  Decoded d = Decode(BuildRequest(request, true, link));
  EXPECT_EQ(d.body.size(), 8u);
  ASSERT_TRUE(OpenFrame(d.body, kKey));
  EXPECT_EQ(d.body, testing::Le32(8));
}

TEST(BuildRequest, PresentTagWithEmptyValueIsLeftOut) {
  ServerLink link;
  TTxdPacket request;
  // The empty value is accepted and marks DF10 present, yet nothing goes out, not even the outer
  // header: the body is only the 4 zero counter bytes.
  ASSERT_TRUE(SetLockResponse(request, ""));
  EXPECT_TRUE(IsPresent(request, PacketTag::DF10));
  const Decoded d = Decode(BuildRequest(request, false, link));
  EXPECT_EQ(d.body, std::string(4, '\0'));
}

// The items of a plain request, after the 4-byte counter and 4-byte outer header; empty when no
// outer item was written.
std::string RequestItems(const TTxdPacket& request) {
  ServerLink link;
  const Decoded d = Decode(BuildRequest(request, false, link));
  return d.body.size() >= 8 ? d.body.substr(8) : std::string();
}

TEST(Setters, Values) {
  const std::string block = "0123456789abcdefghijklmnopqrstuvwxyz";
  struct Case {
    const char* name;
    std::function<void(TTxdPacket&)> set;
    std::string items;
  };
  // Each case gives the setter calls and the exact item bytes expected. Numbers are little-endian
  // except the load amount. The load request keeps source byte 0 and bytes 5 to 19 around the
  // amount, 20 bytes in all, and the lock response case is 17 + 27 * 12 = 341 bytes.
  const Case cases[] = {
      {"two operation codes",
       [](TTxdPacket& r) {
         // The count leads the list and follows the codes added: 2, then 100 and 0x01020304, each
         // byte-reversed.
         AddOperationCode(r, 100);
         AddOperationCode(r, 0x01020304);
       },
       testing::Item(0xDF01, FromHex("02000000"
                                     "64000000"
                                     "04030201"))},
      {"URL",
       [](TTxdPacket& r) {
         // URL value: 4-byte number, then the text with no terminator added.
         SetUrl(r, {0x0A0B0C0D, "u"});
       },
       testing::Item(0xDF02, FromHex("0D0C0B0A") + "u")},
      {"invoice",
       [](TTxdPacket& r) {
         // Invoice value: order number, signed amount (-2 is FEFFFFFF), the 16-byte block, text
         // length and text.
         SetInvoice(r, {5, -2, std::string(16, 'b'), "desc"});
       },
       testing::Item(0xDF04, FromHex("05000000"
                                     "FEFFFFFF") +
                                 std::string(16, 'b') + FromHex("04000000") + "desc")},
      {"client information, text zero-filled",
       [](TTxdPacket& r) { SetClientInfo(r, 1, 2, "VUZI 0.1.0.0"); },
       testing::Item(0xDF06, FromHex("01000000"
                                     "02000000") +
                                 "VUZI 0.1.0.0" + std::string(52, '\0'))},
      {"client information, text cut to 64",
       [](TTxdPacket& r) { SetClientInfo(r, 0, 0, std::string(70, 't')); },
       testing::Item(0xDF06, std::string(8, '\0') + std::string(64, 't'))},
      {"load request: amount most significant byte first in bytes 1 to 4",
       [&](TTxdPacket& r) { SetLoadRequest(r, block, 0x01020304); },
       testing::Item(0xDF52, "0\x01\x02\x03\x04" + block.substr(5, 15))},
      {"vendor",
       [](TTxdPacket& r) {
         // Vendor value: one kind byte, then the text.
         SetVendor(r, {10, "shop"});
       },
       testing::Item(0xDF7D, "\x0Ashop")},
      {"result", [](TTxdPacket& r) { SetResult(r, 100, 0xAAAA); },
       testing::Item(0xDF7E, FromHex("64000000AAAA"))},
      {"status -1", [](TTxdPacket& r) { SetStatus(r, 0xFFFFFFFF); },
       testing::Item(0xDF59, FromHex("FFFFFFFF"))},
      {"fixed block takes the first bytes of a longer source",
       [&](TTxdPacket& r) { SetBlock(r, PacketTag::DF07, block); },
       testing::Item(0xDF07, block.substr(0, 29))},
      {"lock response of any length",
       [](TTxdPacket& r) { SetLockResponse(r, std::string(17 + 27 * 12, 'k')); },
       testing::Item(0xDF10, std::string(17 + 27 * 12, 'k'))},
  };
  for (const Case& c : cases) {
    TTxdPacket request;
    c.set(request);
    EXPECT_EQ(RequestItems(request), c.items) << c.name;
  }
}

TEST(Setters, RefusalsLeaveTheTagAbsent) {
  struct Case {
    const char* name;
    PacketTag tag;
    std::function<bool(TTxdPacket&)> set;
  };
  // Each refusal returns false: DF07 needs 29 source bytes, DF08 at 65 is one short of its 66,
  // DF52 needs 20, the invoice block must be 16 bytes and the lock response may not pass
  // kMaxLockResponse.
  const Case cases[] = {
      {"short source", PacketTag::DF07,
       [](TTxdPacket& r) { return SetBlock(r, PacketTag::DF07, std::string(28, 'x')); }},
      {"DF08 of 65 bytes", PacketTag::DF08,
       [](TTxdPacket& r) { return SetBlock(r, PacketTag::DF08, std::string(65, 'x')); }},
      {"tag with its own setter", PacketTag::DF59,
       [](TTxdPacket& r) { return SetBlock(r, PacketTag::DF59, std::string(4, 'x')); }},
      {"load block too short", PacketTag::DF52,
       [](TTxdPacket& r) { return SetLoadRequest(r, std::string(19, 'x'), 1); }},
      {"invoice block not 16 bytes", PacketTag::DF04,
       [](TTxdPacket& r) {
         return SetInvoice(r, {1, 1, "short", "t"});
       }},
      {"lock response too long", PacketTag::DF10,
       [](TTxdPacket& r) { return SetLockResponse(r, std::string(kMaxLockResponse + 1, 'k')); }},
  };
  for (const Case& c : cases) {
    TTxdPacket request;
    // A value set earlier must not go out after a refused set.
    if (c.tag == PacketTag::DF59) SetStatus(request, 1);
    EXPECT_FALSE(c.set(request)) << c.name;
    EXPECT_FALSE(IsPresent(request, c.tag)) << c.name;
  }
}

TEST(Setters, TagOutsideTheTableIsRefused) {
  // 0x01DF is DF01 with its bytes swapped; 0xDF00, DF11 and DF7C fall between tags of the table.
  for (const std::uint16_t raw : {0xDF00, 0xDF11, 0xDF7C, 0x01DF, 0x0000}) {
    const auto tag = static_cast<PacketTag>(raw);
    TTxdPacket request;
    EXPECT_FALSE(SetBlock(request, tag, std::string(100, 'x'))) << std::hex << raw;
    EXPECT_FALSE(IsPresent(request, tag)) << std::hex << raw;
    // A refused tag outside the table must not set any bit in the present set.
    EXPECT_TRUE(request.items.present.none()) << std::hex << raw;
  }
}

TEST(Setters, EmptyUnfinishedPurchaseLeavesDF08Absent) {
  TTxdPacket request;
  // 66 bytes is DF08's full size. Setting it empty afterwards succeeds but clears the tag rather
  // than sending an empty item.
  ASSERT_TRUE(SetBlock(request, PacketTag::DF08, std::string(66, 'p')));
  EXPECT_TRUE(SetBlock(request, PacketTag::DF08, ""));
  EXPECT_FALSE(IsPresent(request, PacketTag::DF08));
}

TEST(Setters, OperationCodesStartAfreshAfterClearAndStopWhenFull) {
  TTxdPacket request;
  AddOperationCode(request, 1);
  AddOperationCode(request, 2);
  // ClearRequest also resets the operation-code count, so the next code starts a new list of one.
  ClearRequest(request);
  EXPECT_FALSE(IsPresent(request, PacketTag::DF01));
  AddOperationCode(request, 100);
  EXPECT_EQ(RequestItems(request), testing::Item(0xDF01, FromHex("01000000"
                                                                 "64000000")));

  // Codes 2 to 63 bring the list to 63, the limit, and the 64th is refused. The items are a 4-byte
  // header, a 4-byte count and 63 codes: 260 bytes.
  for (std::uint32_t code = 2; code <= 63; ++code) ASSERT_TRUE(AddOperationCode(request, code));
  EXPECT_FALSE(AddOperationCode(request, 64));
  const std::string items = RequestItems(request);
  ASSERT_EQ(items.size(), 4u + 4u + 63u * 4u);
  EXPECT_EQ(ReadLittleEndian32(items.data() + 4), 63u);
}

TEST(Setters, ClearRequestClearsEveryTag) {
  TTxdPacket request;
  AddOperationCode(request, 100);
  SetStatus(request, 1);
  // 96 bytes, the fixed size of DF5A.
  SetBlock(request, PacketTag::DF5A, std::string(96, 'n'));
  ClearRequest(request);
  EXPECT_TRUE(request.items.present.none());
  // With nothing present no outer item is written, so the items are empty.
  EXPECT_EQ(RequestItems(request), "");
}

TEST(Link, ResetKeepsKeyAndRandomSource) {
  ServerLink link = FixedLink(9);
  link.counter = 77;
  link.counterSet = true;
  link.linkId = "XXXXXXXX";
  link.requestType = 1;
  link.replyType = 2;
  ResetLink(link);
  // 0xFF01 and 0xFF81 are the outer tags that requests and replies carry elsewhere in these tests.
  EXPECT_EQ(link.requestType, 0xFF01);
  EXPECT_EQ(link.replyType, 0xFF81);
  EXPECT_EQ(link.counter, 0u);
  EXPECT_FALSE(link.counterSet);
  // The reset identifier is 8 zero bytes, the same identifier a default link sends.
  EXPECT_EQ(link.linkId, std::string(8, '\0'));
  EXPECT_EQ(std::string(link.key.begin(), link.key.end()), kKey);
  ASSERT_TRUE(link.random);
  EXPECT_EQ(link.random(), 9u);

  // A 15-byte key is refused, and the 16-byte key set earlier stays in place.
  EXPECT_FALSE(SetLinkKey(link, "fifteen bytes!!"));
  EXPECT_EQ(std::string(link.key.begin(), link.key.end()), kKey);
}

}  // namespace
}  // namespace rudiv
