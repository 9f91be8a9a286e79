// The simulated server over loopback HTTP, as the client's transport sees it: every fault kind,
// faults chosen by exchange, the issuers' documents, failure notices and the admin interface.
#include <gtest/gtest.h>
#include <httplib.h>

#include "LinkHelpers.h"
#include "common/Numbers.h"
#include "server/Transport.h"
#include "testserver/HttpServer.h"
#include "testserver/Ledger.h"

namespace rudiv::testserver::testing {
namespace {

// The server's master key, parsed from the demo key's hex text.
std::string MasterKey() {
  std::string key;
  ParseHex(vcard::kDemoMasterKeyHex, key);
  return key;
}

class HttpTest : public ::testing::Test {
 protected:
  // The ledger lives in the test's folder and the server listens on a system-chosen port. The 1500
  // ms short timeout lies between the 50 ms and 5000 ms delay cases, so one delay succeeds and the
  // other times out.
  HttpTest() {
    std::string error;
    auto ledger = Ledger::Open(folder_.File("ledger.db"), error);
    EXPECT_TRUE(ledger) << error;
    core_ = std::make_unique<PaymentServer>(std::move(ledger), MasterKey());
    http_ = std::make_unique<HttpServer>(*core_);
    EXPECT_TRUE(http_->Start(0, error)) << error;
    TransportSettings settings;
    settings.shortTimeout = std::chrono::milliseconds(1500);
    transport_ = std::make_unique<ServerTransport>(settings);
  }

  // A session on a new order's link, as the order flow starts it.
  void StartOrder() {
    OrderRequest order;
    order.number = 5;
    order.amount = 700;
    order.description = "Test order";
    order.url = http_->BaseUrl() + "/operation";
    std::string document, error;
    ASSERT_TRUE(core_->CreateOrder(order, document, error)) << error;
    ResetServerSession(session_);
    TRxdPacket reply;
    OrderDocument parsed;
    ASSERT_EQ(ParseOrderDocument(document, session_.link, reply, parsed),
              OrderDocumentStatus::Valid);
    session_.url = parsed.url.text;
  }
  // The link opening's request with made-up authentication data.
  std::string OpenRequest() {
    ClearRequest(session_.request);
    AddOperationCode(session_.request, 100);
    SetBlock(session_.request, PacketTag::DF03, std::string(26, '\x11'));
    return BuildRequest(session_.request, false, session_.link);
  }
  // Turns string fields into a fault and fails the test when ReadFault rejects them.
  void AddFault(const Fields& fields) {
    Fault fault;
    std::string error;
    ASSERT_TRUE(ReadFault(fields, fault, error)) << error;
    core_->AddFault(fault);
  }
  httplib::Result Admin(const std::string& path) {
    httplib::Client client(http_->BaseUrl());
    return client.Get(path.c_str());
  }

  TempFolder folder_;
  std::unique_ptr<PaymentServer> core_;
  std::unique_ptr<HttpServer> http_;
  std::unique_ptr<ServerTransport> transport_;
  ServerSession session_;
};

struct FaultCase {
  const char* name;
  Fields fault;
  // What the table expects of one open exchange.
  bool exchanged;         // ExchangePacket's result
  std::uint32_t refusal;  // the server result the transport kept
  bool aaaa;              // the refusal carried the qualifier 0xAAAA
  bool replyParses;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

class FaultKindTest : public HttpTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultKindTest, TransportSeesTheFault) {
  const FaultCase& c = GetParam();
  StartOrder();
  Fields fault = c.fault;
  // Every case is aimed at the link-opening step.
  fault["step"] = "open";
  AddFault(fault);
  bool aaaa = false;
  const bool exchanged = transport_->ExchangePacketEx(session_, OpenRequest(), false, true, aaaa);
  EXPECT_EQ(exchanged, c.exchanged);
  EXPECT_EQ(session_.serverResult, c.refusal);
  EXPECT_EQ(aaaa, c.aaaa);
  // Only a completed exchange leaves reply text to parse.
  if (exchanged) {
    TRxdPacket reply;
    EXPECT_EQ(ParseReply(reply, session_.replyText, false, session_.link), c.replyParses);
  }
}

// Refusals fail the exchange and keep their code, and aaaa is set only for the 0xAAAA qualifier. A
// drop or empty reply fails with result 0. A damaged reply arrives but does not parse. A 50 ms
// delay passes, while 5000 ms exceeds the 1500 ms timeout.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultKindTest,
    ::testing::Values(
        FaultCase{"refusal",
                  {{"kind", "refuse"}, {"code", "101"}, {"qualifier", "0xAAAA"}},
                  false,
                  101,
                  true,
                  false},
        FaultCase{"otherQualifier",
                  {{"kind", "refuse"}, {"code", "2"}, {"qualifier", "1"}},
                  false,
                  2,
                  false,
                  false},
        FaultCase{"linkUnknown", {{"kind", "link-unknown"}}, false, 9, false, false},
        FaultCase{"fe0b", {{"kind", "fe0b"}}, false, 0xFE0B, false, false},
        FaultCase{"fe0c", {{"kind", "fe0c"}}, false, 0xFE0C, false, false},
        FaultCase{"drop", {{"kind", "drop"}}, false, 0, false, false},
        FaultCase{"dropAfter", {{"kind", "drop"}, {"after", "1"}}, false, 0, false, false},
        FaultCase{"empty", {{"kind", "empty"}}, false, 0, false, false},
        FaultCase{"damage", {{"kind", "damage"}}, true, 0, false, false},
        FaultCase{"shortDelay", {{"kind", "delay"}, {"delay_ms", "50"}}, true, 0, false, true},
        FaultCase{"delayBeyondTimeout",
                  {{"kind", "delay"}, {"delay_ms", "5000"}},
                  false,
                  0,
                  false,
                  false}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return param.param.name; });

// A plain drop loses the request, so the operation stays created. With after=1 the server acts,
// moving it to opened, but the reply is lost and the exchange still fails.
TEST_F(HttpTest, DroppedRequestIsNotActedOnButALostReplyIs) {
  StartOrder();
  AddFault({{"step", "open"}, {"kind", "drop"}});
  EXPECT_FALSE(transport_->ExchangePacket(session_, OpenRequest(), false, true));
  EXPECT_EQ(core_->Operations().back().state, "created");
  AddFault({{"step", "open"}, {"kind", "drop"}, {"after", "1"}});
  EXPECT_FALSE(transport_->ExchangePacket(session_, OpenRequest(), false, true));
  EXPECT_EQ(core_->Operations().back().state, "opened");
}

// The fault fires on the second exchange only. The first and third succeed.
TEST_F(HttpTest, FaultFiresAtTheChosenExchangeOnly) {
  StartOrder();
  AddFault({{"exchange", "2"}, {"kind", "empty"}});
  EXPECT_TRUE(transport_->ExchangePacket(session_, OpenRequest(), false, true));
  EXPECT_FALSE(transport_->ExchangePacket(session_, OpenRequest(), false, true));
  EXPECT_TRUE(transport_->ExchangePacket(session_, OpenRequest(), false, true));
}

// Count 2 fails the first two open exchanges, and the third gets through.
TEST_F(HttpTest, FaultHitsAsManyExchangesAsItsCount) {
  StartOrder();
  AddFault({{"step", "open"}, {"kind", "fe0c"}, {"count", "2"}});
  EXPECT_FALSE(transport_->ExchangePacket(session_, OpenRequest(), false, true));
  EXPECT_FALSE(transport_->ExchangePacket(session_, OpenRequest(), false, true));
  EXPECT_TRUE(transport_->ExchangePacket(session_, OpenRequest(), false, true));
}

// The link key comes from the card's auth data and the DF03 the server returned. The next request
// is built enciphered, and the invoice it fetches is the 700 order from StartOrder.
TEST_F(HttpTest, KeyedLinkWorksOverHttp) {
  CardSide card(folder_.File("card.ini"), vcard::CardProfileKind::Older);
  StartOrder();
  const std::string auth = card.AuthData();
  ClearRequest(session_.request);
  AddOperationCode(session_.request, 100);
  SetBlock(session_.request, PacketTag::DF03, auth);
  ASSERT_TRUE(transport_->ExchangePacket(
      session_, BuildRequest(session_.request, false, session_.link), false, true));
  ASSERT_TRUE(ParseReply(session_.reply, session_.replyText, false, session_.link));
  std::string serverData;
  ASSERT_TRUE(GetBlock(session_.reply, PacketTag::DF03, serverData));
  ASSERT_TRUE(SetLinkKey(session_.link, card.LinkKey(auth, serverData)));
  session_.linkEncrypted = true;

  ClearRequest(session_.request);
  SetClientInfo(session_.request, 1, 2, "VUZI test");
  ASSERT_TRUE(transport_->ExchangePacket(
      session_, BuildRequest(session_.request, true, session_.link), false, true));
  // The transport parsed it once with the link; the order is in the reply.
  TTlvInvoice invoice;
  ASSERT_TRUE(GetInvoice(session_.reply, invoice));
  EXPECT_EQ(invoice.amount, 700);
}

// The notice is stored with its code, card status and link. The admin list shows the status as
// bare hex.
TEST_F(HttpTest, FailureNoticeIsRecorded) {
  StartOrder();
  transport_->SendFailureNotice(session_, 10, 0x6983);
  const std::vector<NoticeRow> notices = core_->Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, 10u);
  EXPECT_EQ(notices[0].cardStatus, 0x6983);
  EXPECT_EQ(notices[0].link, session_.link.linkId);

  const httplib::Result listed = Admin("/_admin/notices");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->body,
            "link=" + HexText(session_.link.linkId) + " code=10 card_status=6983 enciphered=0\n");
}

// FetchDocument moves past the dead first server. The second server's number becomes the
// document's URL number and, as eight hex digits, the operation's issuer. Each document kind
// creates its matching operation on the parsed link.
TEST_F(HttpTest, IssuersDocumentsComeFromTheServerList) {
  // The first server of the list answers nobody; the second is ours, under a folder.
  const std::vector<DocumentServer> servers = {
      {"http://127.0.0.1:1/", "(dead)", 1},
      {http_->BaseUrl() + "/issuer/", "(test)", 0x00012301},
  };
  for (DocumentKind kind : {DocumentKind::Account, DocumentKind::Loading}) {
    std::string document;
    ASSERT_TRUE(transport_->FetchDocument(servers, kind, document));
    ServerLink link;
    TRxdPacket reply;
    OrderDocument parsed;
    ASSERT_EQ(ParseOrderDocument(document, link, reply, parsed), OrderDocumentStatus::Valid);
    EXPECT_EQ(parsed.url.text, http_->BaseUrl() + "/operation");
    EXPECT_EQ(parsed.url.number, 0x00012301u);
    const OperationRow op = core_->Operations().back();
    EXPECT_EQ(op.kind,
              kind == DocumentKind::Account ? OperationKind::Account : OperationKind::Loading);
    EXPECT_EQ(op.issuer, "00012301");
    EXPECT_EQ(op.link, link.linkId);
  }
}

// A document path asked for under another query name is refused and creates no operation.
TEST_F(HttpTest, DocumentOfAnotherQueryIsNotThere) {
  std::string reply;
  bool cancelled = false;
  EXPECT_FALSE(transport_->ServerGet(http_->BaseUrl() + "/00012301.rudiv", "ClientOtherRequest",
                                     false, true, reply, cancelled));
  EXPECT_TRUE(core_->Operations().empty());
}

// A refusal at the document step still returns a document. Parsing reports it as refused with code
// 4.
TEST_F(HttpTest, RefusingDocumentIsAServerRefusal) {
  AddFault({{"step", "document"}, {"kind", "refuse"}, {"code", "4"}});
  std::string document;
  ASSERT_TRUE(transport_->FetchDocument({{http_->BaseUrl() + "/", "(test)", 7}},
                                        DocumentKind::Account, document));
  ServerLink link;
  TRxdPacket reply;
  OrderDocument parsed;
  EXPECT_EQ(ParseOrderDocument(document, link, reply, parsed), OrderDocumentStatus::Refused);
  EXPECT_EQ(parsed.refusalCode, 4u);
}

// A fault posted through admin applies to the next open exchange, and an unknown step gets 400. A
// posted scenario sets the recovery window and one rule, and the earlier fault is gone. The
// account list shows the card in lower-case hex.
TEST_F(HttpTest, AdminTakesFaultsAndScenarios) {
  httplib::Client client(http_->BaseUrl());
  httplib::Result result =
      client.Post("/_admin/fault", "step=open&kind=fe0b", "application/x-www-form-urlencoded");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  StartOrder();
  EXPECT_FALSE(transport_->ExchangePacket(session_, OpenRequest(), false, true));
  EXPECT_EQ(session_.serverResult, 0xFE0Bu);

  result =
      client.Post("/_admin/fault", "step=nowhere&kind=drop", "application/x-www-form-urlencoded");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 400);
  EXPECT_EQ(result->body, "step: not a step\n");

  result = client.Post("/_admin/scenario",
                       "[server]\nrecovery_window = 60\n[rule r]\n"
                       "step = bank\naction = decline\n",
                       "text/plain");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(core_->Settings().recoveryWindowSeconds, 60);
  ASSERT_EQ(core_->Rules().size(), 1u);
  EXPECT_TRUE(core_->Faults().empty());

  result = client.Post("/_admin/account", "card=0000001000AB&balance=42",
                       "application/x-www-form-urlencoded");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  const httplib::Result accounts = Admin("/_admin/accounts");
  ASSERT_TRUE(accounts);
  EXPECT_EQ(accounts->body, "card=0000001000ab balance=42 blocked=0\n");
}

TEST_F(HttpTest, MerchantOrderRefusesWhatADocumentCannotCarry) {
  httplib::Client client(http_->BaseUrl());
  // Empty and 255-byte descriptions are both outside the allowed 1 to 254 bytes.
  for (const std::string& description : {std::string(), std::string(255, 'x')}) {
    const httplib::Params params = {
        {"number", "1"}, {"amount", "10"}, {"description", description}};
    const httplib::Result refused = client.Post("/merchant/order", params);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(refused->body, "the description must have 1 to 254 bytes\n");
  }
  // A negative amount is refused as well, and no refused request leaves an operation behind.
  const httplib::Result result =
      client.Post("/merchant/order", httplib::Params{{"number", "1"}, {"amount", "-5"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 400);
  EXPECT_TRUE(core_->Operations().empty());
}

}  // namespace
}  // namespace rudiv::testserver::testing
