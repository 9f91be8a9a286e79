// The packet exchange, failure notices and document fetches over loopback HTTP.
#include <gtest/gtest.h>

#include <array>

#include <functional>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "common/Cp1251.h"
#include "common/Texts.h"
#include "server/Packets.h"
#include "server/Transport.h"

namespace rudiv {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::UnusedPort;

// Sixteen characters taken with an explicit length, so the array's terminating zero is never part
// of the key; the client link and the test's own parsing use the same key.
constexpr char kKey[] = "0123456789ABCDEF";

// Every test keys links through this, so a packet enciphered on one side opens on the other.
void KeyLink(ServerLink& link) {
  SetLinkKey(link, std::string_view(kKey, 16));
}

// A packet as the server would send it: the builder with the reply's outer tag.
std::string ServerPacket(const std::function<void(TTxdPacket&)>& fill, bool enciphered = false,
                         std::uint32_t clientCounter = 0) {
  // The request type is set to the reply type, so BuildRequest wraps the packet in the outer tag
  // the transport accepts as a reply.
  ServerLink link;
  link.requestType = kReplyType;
  link.linkId = "SRVLINK1";
  if (enciphered) {
    KeyLink(link);
    // The subtraction is in uint32_t, so a clientCounter of 5 stores 4 and a clientCounter of 0
    // wraps to 0xFFFFFFFF.
    link.counter = clientCounter - 1;  // the builder steps it to the value the client expects
    link.counterSet = true;
  }
  TTxdPacket packet;
  fill(packet);
  return BuildRequest(packet, enciphered, link);
}

// Reads a request the way the server does.
bool ParseRequest(const std::string& text, bool enciphered, TRxdPacket& request) {
  // The roles are swapped: the reply type expected here is the client's request type, so
  // ParseReply accepts what the transport sent.
  ServerLink link;
  link.replyType = kRequestType;
  KeyLink(link);
  return ParseReply(request, text, enciphered, link);
}

// If the target has no '?', find returns npos, npos + 1 wraps to 0, and the whole target is
// returned.
std::string QueryOf(const testing::SeenRequest& seen) {
  return seen.target.substr(seen.target.find('?') + 1);
}

class Exchange : public ::testing::Test {
 protected:
  void SetUp() override {
    // Russian texts are expected by default; TearDown sets the flag back to false so other suites
    // are unaffected.
    UiRussian = true;
    TransportHooks hooks;
    // Each error is recorded as one "caption | text" string in cp1251, which is why the
    // expectations pass their UTF-8 literals through Cp.
    hooks.showError = [this](const ShortText& caption, const ShortText& text) {
      errors_.push_back(caption + " | " + text);
    };
    hooks.showProgress = [this](const ShortText& text) { progress_.push_back(text); };
    transport_.SetHooks(hooks);
    // The reset clears the url, as ResetForgetsTheUrlOfTheLastOperation checks, so the url must be
    // set after it.
    ResetServerSession(session_);
    session_.url = server_.Url("/op");
  }
  void TearDown() override { UiRussian = false; }

  static std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8); }

  LoopbackServer server_;
  ServerTransport transport_;
  ServerSession session_;
  std::vector<std::string> errors_;
  std::vector<std::string> progress_;
};

TEST_F(Exchange, ReplyIsParsedIntoTheSession) {
  const std::string reply = ServerPacket([](TTxdPacket& p) { SetStatus(p, 7); });
  server_.Reply("/op", 200, reply);

  // The packet text becomes the query string of the request.
  EXPECT_TRUE(transport_.ExchangePacket(session_, "00AB", false, true));

  EXPECT_EQ(server_.Seen().at(0).target, "/op?00AB");
  EXPECT_EQ(session_.replyText, reply);
  std::uint32_t status = 0;
  EXPECT_TRUE(GetStatus(session_.reply, status));
  EXPECT_EQ(status, 7u);
  EXPECT_EQ(session_.link.linkId, "SRVLINK1");
  EXPECT_TRUE(session_.reportErrors);
  EXPECT_TRUE(errors_.empty());
}

// A 200 reply that does not parse still counts as an exchange: the text is kept and no error is
// shown.
TEST_F(Exchange, AReplyThatDoesNotParseIsLeftToTheFlow) {
  server_.Reply("/op", 200, "NOT A PACKET");

  EXPECT_TRUE(transport_.ExchangePacket(session_, "00AB", false, true));

  EXPECT_EQ(session_.replyText, "NOT A PACKET");
  EXPECT_TRUE(session_.reportErrors);
  EXPECT_TRUE(errors_.empty());
}

// A 500 with an empty body fails the exchange but shows nothing and leaves reportErrors set.
TEST_F(Exchange, NoReplyFailsWithoutAnErrorScreen) {
  server_.Reply("/op", 500, "");

  EXPECT_FALSE(transport_.ExchangePacket(session_, "00AB", false, true));

  EXPECT_TRUE(session_.reportErrors);
  EXPECT_TRUE(errors_.empty());
}

// shown is UTF-8 and is converted before it is compared; qualifierAaaa is the flag value the
// exchange is expected to report.
struct RefusalCase {
  const char* name;
  std::uint32_t code;
  std::uint16_t qualifier;
  bool russian;
  const char* shown;  // caption | text
  bool qualifierAaaa;
};

// Makes gtest print the case name instead of the struct's raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

class Refusal : public Exchange, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, IsShownAndEndsTheExchange) {
  const RefusalCase& c = GetParam();
  server_.Reply("/op", 200,
                ServerPacket([&](TTxdPacket& p) { SetResult(p, c.code, c.qualifier); }));
  // This is set after the reply is built and before the exchange, so only the shown text depends
  // on it.
  UiRussian = c.russian;

  // The flag starts as the opposite of the expected value, so the check below proves
  // ExchangePacketEx wrote it.
  bool qualifierAaaa = !c.qualifierAaaa;
  EXPECT_FALSE(transport_.ExchangePacketEx(session_, "00AB", false, true, qualifierAaaa));

  EXPECT_EQ(qualifierAaaa, c.qualifierAaaa);
  EXPECT_EQ(session_.serverResult, c.code);
  EXPECT_FALSE(session_.reportErrors);
  // A plain reply: anyone on the way could have written the refusal.
  EXPECT_FALSE(session_.refusalSealed);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], Cp(c.shown));
}

// Only the row with code 0xFE0B and qualifier 0xAAAA expects the flag to be set. Code 1 with
// qualifier 0xAAAB leaves it clear, so both the code and the qualifier are checked.
INSTANTIATE_TEST_SUITE_P(
    Table, Refusal,
    ::testing::Values(
        RefusalCase{"Busy", 103, 0, true, "Отказ сервера | Сервер занят, повторите позже", false},
        RefusalCase{"Unknown", 5, 0, true, "Отказ сервера | Внутренняя ошибка сервера", false},
        RefusalCase{"Ukrainian", 0xFF04, 0, false,
                    "Відмова сервера | Сервер зайнятий, повторіть пізніше", false},
        RefusalCase{"QualifierAaaa", 0xFE0B, 0xAAAA, true,
                    "Отказ сервера | В восстановлении назавершенного платежа отказано", true},
        RefusalCase{"OtherQualifier", 1, 0xAAAB, true, "Отказ сервера | Ошибка данных", false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Exchange, EncipheredReplyIsOpenedWithTheLinkKey) {
  KeyLink(session_.link);
  session_.linkEncrypted = true;
  TTxdPacket request;
  SetStatus(request, 1);
  // BuildRequest advances session_.link.counter, so passing the advanced value makes the reply
  // carry the counter the client expects next.
  const std::string text = BuildRequest(request, true, session_.link);
  server_.Reply(
      "/op", 200,
      ServerPacket([](TTxdPacket& p) { SetResult(p, 8, 0); }, true, session_.link.counter));

  EXPECT_FALSE(transport_.ExchangePacket(session_, text, true, true));

  EXPECT_EQ(session_.serverResult, 8u);
  // This refusal arrived enciphered, unlike the plain ones in the Refusal table, so it is marked
  // sealed.
  EXPECT_TRUE(session_.refusalSealed);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], Cp("Отказ сервера | Сервер не принял карту клиента"));
}

TEST_F(Exchange, CancelledExchangeFails) {
  server_.ReplyLate("/op", 60s, ServerPacket([](TTxdPacket& p) { SetStatus(p, 7); }));
  // The installed hooks are copied so that errors and progress are still recorded; only idle is
  // replaced.
  TransportHooks hooks = transport_.Hooks();
  // Returns true once the request has reached the server. Well before the 60 s delay, the test
  // expects this to cancel the exchange without any error screen.
  hooks.idle = [this] { return !server_.Seen().empty(); };
  transport_.SetHooks(hooks);

  EXPECT_FALSE(transport_.ExchangePacket(session_, "00AB", false, true));

  EXPECT_EQ(session_.replyText, "");
  EXPECT_TRUE(errors_.empty());
}

struct NoticeCase {
  const char* name;
  bool encipheredExchangeDone;
  std::uint32_t code;
  std::uint16_t cardStatus;
};

void PrintTo(const NoticeCase& c, std::ostream* out) {
  *out << c.name;
}

class Notice : public Exchange, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(Notice, CarriesCodeAndCardStatus) {
  const NoticeCase& c = GetParam();
  server_.Reply("/op", 200, "");  // nobody reads the answer
  KeyLink(session_.link);
  session_.encipheredExchangeDone = c.encipheredExchangeDone;
  SetStatus(session_.request, 99);  // left over from the last request

  transport_.SendFailureNotice(session_, c.code, c.cardStatus);

  auto seen = server_.Seen();
  ASSERT_EQ(seen.size(), 1u);
  TRxdPacket notice;
  // The notice travels in the query string and is enciphered exactly when encipheredExchangeDone
  // is set.
  ASSERT_TRUE(ParseRequest(QueryOf(seen[0]), c.encipheredExchangeDone, notice));
  std::uint32_t code = 0;
  std::uint16_t status = 0;
  ASSERT_TRUE(GetResult(notice, code, status));
  EXPECT_EQ(code, c.code);
  EXPECT_EQ(status, c.cardStatus);
  EXPECT_FALSE(IsPresent(notice, PacketTag::DF59));
  // A plain notice does not open as an enciphered one, nor the other way round.
  TRxdPacket other;
  // This is false when either the parse fails or the result is missing, so a notice read with the
  // wrong mode cannot yield a result.
  EXPECT_FALSE(ParseRequest(QueryOf(seen[0]), !c.encipheredExchangeDone, other) &&
               GetResult(other, code, status));
}

INSTANTIATE_TEST_SUITE_P(Table, Notice,
                         ::testing::Values(NoticeCase{"PlainBeforeTheKeyedExchange", false, 1,
                                                      0x6A82},
                                           NoticeCase{"EncipheredAfterIt", true, 8, 0x6983},
                                           NoticeCase{"FileFailure", true, 100, 0x9000}),
                         [](const auto& param) { return std::string(param.param.name); });

// With an empty url, the notice is not sent at all.
TEST_F(Exchange, NoNoticeWithoutAnOperationUrl) {
  server_.Reply("/op", 200, "");
  session_.url.clear();

  transport_.SendFailureNotice(session_, 1, 0);

  EXPECT_TRUE(server_.Seen().empty());
}

TEST_F(Exchange, ResetForgetsTheUrlOfTheLastOperation) {
  session_.encipheredExchangeDone = true;
  session_.reportErrors = false;
  session_.serverResult = 103;
  session_.refusalSealed = true;
  ASSERT_TRUE(SetLinkKey(session_.link, "0123456789ABCDEF"));

  ResetServerSession(session_);

  EXPECT_EQ(session_.url, "");
  EXPECT_FALSE(session_.encipheredExchangeDone);
  EXPECT_TRUE(session_.reportErrors);
  EXPECT_EQ(session_.serverResult, 0u);
  EXPECT_EQ(session_.link.linkId, std::string(8, '\0'));
  EXPECT_FALSE(session_.refusalSealed);
  // The last operation's key is gone, not merely unused.
  EXPECT_EQ(session_.link.key, (std::array<char, 16>{}));
}

class Document : public Exchange {
 protected:
  // The URL points at a port nobody listens on, so connecting to this server fails.
  DocumentServer Dead(const char* name) const {
    return {"http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", Cp(name), 1};
  }
  // The number appears in the path as eight lowercase hex digits: 11 gives 0000000b, and -2 gives
  // fffffffe as its 32-bit two's complement.
  static DocumentServer At(const LoopbackServer& server, const char* name, std::int32_t number) {
    return {server.Url("/docs/"), Utf8ToCp1251(name), number};
  }
};

TEST_F(Document, TriesTheServersInTurn) {
  struct Case {
    DocumentKind kind;
    std::int32_t number;
    const char* target;
  } cases[] = {
      {DocumentKind::Account, 11, "/docs/0000000b.rudiv?ClientAccountRequest"},
      {DocumentKind::Loading, -2, "/docs/fffffffe.rudiv?ClientLoadingRequest"},
  };
  // A fresh server and cleared progress for each case keep the request count and progress list to
  // that case alone.
  for (const Case& c : cases) {
    LoopbackServer third;
    third.Reply("/docs/.*", 200, "DOCUMENT");
    progress_.clear();

    std::string document;
    EXPECT_TRUE(transport_.FetchDocument(
        {Dead("(Первый)"), Dead("(2)"), At(third, "(Третий)", c.number)}, c.kind, document));

    EXPECT_EQ(document, "DOCUMENT");
    ASSERT_EQ(third.Seen().size(), 1u);
    EXPECT_EQ(third.Seen()[0].target, c.target);
    // One progress message is shown per server tried, in list order, dead servers included.
    EXPECT_EQ(progress_, (std::vector<std::string>{Cp("Подключение к серверу (Первый)..."),
                                                   Cp("Подключение к серверу (2)..."),
                                                   Cp("Подключение к серверу (Третий)...")}));
  }
}

// A 200 with an empty body counts as no document, and the next server is tried.
TEST_F(Document, AServerWithoutADocumentIsPassedOver) {
  LoopbackServer first;
  first.Reply("/docs/.*", 200, "");
  LoopbackServer second;
  second.Reply("/docs/.*", 200, "DOCUMENT");

  std::string document;
  EXPECT_TRUE(transport_.FetchDocument({At(first, "(a)", 1), At(second, "(b)", 2)},
                                       DocumentKind::Account, document));

  EXPECT_EQ(document, "DOCUMENT");
}

TEST_F(Document, CancelDuringTheFirstServerTriesNoOther) {
  LoopbackServer first;
  first.ReplyLate("/docs/.*", 60s, "LATE");
  LoopbackServer second;
  second.Reply("/docs/.*", 200, "DOCUMENT");
  TransportHooks hooks = transport_.Hooks();
  // Cancelling once the first server has the request must stop the search, so the second server is
  // never contacted and only one progress message appears.
  hooks.idle = [&] { return !first.Seen().empty(); };
  transport_.SetHooks(hooks);

  std::string document;
  EXPECT_FALSE(transport_.FetchDocument({At(first, "(a)", 1), At(second, "(b)", 2)},
                                        DocumentKind::Loading, document));

  EXPECT_EQ(document, "");
  EXPECT_TRUE(second.Seen().empty());
  EXPECT_EQ(progress_.size(), 1u);
}

TEST_F(Document, AllServersDeadOrNoneListed) {
  // The preset text shows that a failed fetch clears the output; an empty server list also fails.
  std::string document = "old";
  EXPECT_FALSE(
      transport_.FetchDocument({Dead("(a)"), Dead("(b)")}, DocumentKind::Account, document));
  EXPECT_EQ(document, "");
  EXPECT_FALSE(transport_.FetchDocument({}, DocumentKind::Account, document));
}

}  // namespace
}  // namespace rudiv
