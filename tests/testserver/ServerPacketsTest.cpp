// The server's side of the packet format, against the client's builder and parser.
#include "testserver/ServerPackets.h"

#include <gtest/gtest.h>

namespace rudiv::testserver {
namespace {

const std::string kKey("0123456789abcdef", 16);
const std::string kLink("LINK-ID!", 8);

ServerLink ClientLink(const std::string& key = kKey) {
  ServerLink link;
  link.linkId = kLink;
  SetLinkKey(link, key);
  link.random = [] { return 0x1000u; };
  return link;
}

TTxdPacket ClientInfo() {
  TTxdPacket request;
  SetClientInfo(request, 7, 8, "VUZI test");
  return request;
}

TEST(ServerPacketsTest, ServerReadsAndAnswersWhatTheClientSends) {
  for (const bool sealed : {false, true}) {
    SCOPED_TRACE(sealed ? "sealed" : "plain");
    ServerLink client = ClientLink();
    const std::string text = BuildRequest(ClientInfo(), sealed, client);

    std::string peeked;
    ASSERT_TRUE(PeekLinkId(text, peeked));
    EXPECT_EQ(peeked, kLink);
    ServerRequest request;
    ASSERT_TRUE(ParseRequest(text, &kKey, request));
    EXPECT_EQ(request.enciphered, sealed);
    EXPECT_EQ(request.linkId, kLink);
    std::string info;
    ASSERT_TRUE(GetBlock(request.packet, PacketTag::DF06, info));
    EXPECT_EQ(info.substr(8, 9), "VUZI test");
    if (sealed) {
      EXPECT_EQ(request.counter, 0x1001u);
    }

    TTxdPacket answer;
    SetStatus(answer, 42);
    const std::string reply =
        BuildReply(answer, request.linkId, sealed ? &kKey : nullptr, request.counter);
    TRxdPacket parsed;
    ASSERT_TRUE(ParseReply(parsed, reply, sealed, client)) << static_cast<int>(parsed.fault);
    std::uint32_t value = 0;
    ASSERT_TRUE(GetStatus(parsed, value));
    EXPECT_EQ(value, 42u);
  }
}

TEST(ServerPacketsTest, SealedRequestUnderAnotherKeyIsNotRead) {
  ServerLink client = ClientLink(std::string(16, '\x55'));
  const std::string text = BuildRequest(ClientInfo(), true, client);
  ServerRequest request;
  EXPECT_FALSE(ParseRequest(text, &kKey, request));
  EXPECT_EQ(request.packet.fault, ReplyFault::Frame);
  EXPECT_FALSE(ParseRequest(text, nullptr, request));
}

TEST(ServerPacketsTest, AReplyIsNotTakenForARequest) {
  TTxdPacket answer;
  SetStatus(answer, 1);
  ServerRequest request;
  EXPECT_FALSE(ParseRequest(BuildReply(answer, kLink, nullptr, 0), nullptr, request));
  EXPECT_EQ(request.packet.fault, ReplyFault::OuterTag);
}

TEST(ServerPacketsTest, HeaderRefusalReachesTheClientAsOne) {
  ServerLink client = ClientLink();
  TRxdPacket parsed;
  ASSERT_TRUE(
      ParseReply(parsed, BuildHeaderRefusal(kLink, 7, "request not readable"), true, client));
  EXPECT_TRUE(parsed.refused);
  EXPECT_EQ(parsed.refusalCode, 7);
  EXPECT_EQ(parsed.refusalText, "request not readable");
  EXPECT_EQ(client.linkId, kLink);
}

TEST(ServerPacketsTest, LinkIdNeedsItsWholeHexText) {
  std::string link;
  EXPECT_FALSE(PeekLinkId("0000", link));
  EXPECT_FALSE(PeekLinkId(std::string(16, '0') + std::string(15, '1') + "Z", link));
  EXPECT_TRUE(PeekLinkId(std::string(32, 'A'), link));
  EXPECT_EQ(link, std::string(8, '\xAA'));
}

}  // namespace
}  // namespace rudiv::testserver
