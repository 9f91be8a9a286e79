// The client's transport and packet code against the rudiv-testserver program, directly and
// through tinyproxy with basic authentication: the keyed link of an order opened with the
// simulated card, the faults the server is told to make, and the issuers' documents.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "TempFolder.h"
#include "TestServerChild.h"
#include "card/Client.h"
#include "common/Cp1251.h"
#include "common/Numbers.h"
#include "common/Texts.h"
#include "reader/CardChannel.h"
#include "server/Packets.h"
#include "server/PacketsOrder.h"
#include "server/Transport.h"
#include "vcard/InProcessChannel.h"
#include "vcard/engine/DemoCards.h"
#include "vcard/engine/RudivCard.h"

namespace rudiv {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;
using testing::TestServerChild;
using testing::TinyProxy;
using testing::UnusedPort;

constexpr const char* kProxyUser = "cashier";
constexpr const char* kProxyPassword = "s3cret";

enum class Route { Direct, Proxy };

std::string Cp(const std::string& utf8) {
  return Utf8ToCp1251(utf8);
}

// A server that takes connections into its backlog and never answers them: a host that hangs.
class SilentServer {
 public:
  SilentServer() {
    port_ = UnusedPort();
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(fd_, 4) == 0;
  }
  ~SilentServer() { ::close(fd_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  bool Listening() const { return listening_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int fd_ = -1;
  int port_ = 0;
  bool listening_ = false;
};

class TestServerLink : public ::testing::TestWithParam<Route> {
 protected:
  void SetUp() override {
    UiRussian = true;
    ASSERT_FALSE(folder_.Path().empty());
    server_ = std::make_unique<TestServerChild>(RUDIV_TESTSERVER_PATH, folder_.Path());
    ASSERT_GT(server_->Port(), 0) << "rudiv-testserver did not start";

    // Every wait of a test stays bounded even when a cancel went wrong.
    settings_.shortTimeout = 10s;
    settings_.longTimeout = 10s;
    if (GetParam() == Route::Proxy) {
      proxy_ = std::make_unique<TinyProxy>(kProxyUser, kProxyPassword);
      if (!proxy_->Installed()) GTEST_SKIP() << "tinyproxy is not installed; proxy route skipped";
      ASSERT_TRUE(proxy_->Running()) << "tinyproxy did not start";
      settings_.proxy = {"127.0.0.1", proxy_->Port(), kProxyUser, kProxyPassword};
    }
    TransportHooks hooks;
    hooks.showError = [this](const ShortText& caption, const ShortText& text) {
      errors_.push_back(caption + " | " + text);
    };
    hooks.showProgress = [this](const ShortText& text) { progress_.push_back(text); };
    hooks.idle = [this] { return idle_ && idle_(); };
    transport_ = std::make_unique<ServerTransport>(settings_, hooks);

    const std::string cardFile = folder_.File("card.ini");
    ASSERT_TRUE(vcard::WriteDemoCard(cardFile, vcard::CardProfile{}));
    std::string error;
    card_ = vcard::RudivCard::Open(cardFile, error);
    ASSERT_TRUE(card_) << error;
    channel_ = std::make_unique<vcard::InProcessChannel>(*card_);
    client_.Exchange = channel_->AsTransmitFunction();
    ASSERT_TRUE(client_.IdentifyCard(card_->Atr())) << std::hex << client_.ResultCode;
    ResetServerSession(session_);
  }
  void TearDown() override { UiRussian = false; }

  // A new order registered with make-order and read back from its file as the order flow reads
  // it; the session is on the order's link.
  void StartOrder(const std::string& amount, const std::string& number,
                  const std::string& description, const std::string& text1 = "Shop",
                  const std::string& text2 = "Thanks") {
    const std::string file = folder_.File("order.rudiv");
    ASSERT_TRUE(server_->MakeOrder(amount, number, description, text1, text2, file));
    std::string text;
    ASSERT_TRUE(ReadOrderFile(file, text, [](std::chrono::milliseconds) {}));
    StartFromDocument(text);
  }
  void StartFromDocument(const std::string& text) {
    ResetServerSession(session_);
    OrderDocument order;
    ASSERT_EQ(ParseOrderDocument(text, session_.link, session_.reply, order),
              OrderDocumentStatus::Valid);
    session_.url = order.url.text;
    documentLink_ = session_.link.linkId;
  }

  // The first, plain request: operation 100 and the card's authentication data.
  std::string OpenRequest() {
    std::uint16_t operationResult = 0;
    EXPECT_TRUE(client_.CheckPaymentCard(operationResult)) << std::hex << operationResult;
    EXPECT_TRUE(client_.CardAuthData(authData_)) << std::hex << client_.ResultCode;
    ClearRequest(session_.request);
    AddOperationCode(session_.request, kOrderOperationCode);
    EXPECT_TRUE(SetBlock(session_.request, PacketTag::DF03, authData_));
    return BuildRequest(session_.request, false, session_.link);
  }
  // The link opening: the server's half comes back and the card keys the link with it.
  void OpenLink() {
    ASSERT_TRUE(transport_->ExchangePacket(session_, OpenRequest(), false, true));
    TRxdPacket reply;
    ASSERT_TRUE(ParseReply(reply, session_.replyText, false, session_.link));
    std::string serverData;
    ASSERT_TRUE(GetBlock(reply, PacketTag::DF03, serverData));
    std::string key;
    ASSERT_TRUE(client_.CardSessionKey(authData_, serverData, key))
        << std::hex << client_.ResultCode;
    ASSERT_TRUE(SetLinkKey(session_.link, key));
    session_.linkEncrypted = true;
  }
  // The first enciphered request: who the terminal is.
  std::string IdentifyRequest() {
    ClearRequest(session_.request);
    SetClientInfo(session_.request, client_.CardGroupValue(), client_.NumberFormatValue(),
                  "VUZI 0.1.0, " + client_.CardNumberText() + ", link test");
    return BuildRequest(session_.request, true, session_.link);
  }
  bool Identify() {
    const bool exchanged = transport_->ExchangePacket(session_, IdentifyRequest(), false, true);
    session_.encipheredExchangeDone = exchanged;
    return exchanged;
  }

  void Fault(httplib::Params fields) { ASSERT_TRUE(server_->Admin("fault", fields)); }
  bool Logged(const std::string& text) const {
    return server_->Listing("exchanges").find(text) != std::string::npos;
  }

  TempFolder folder_;
  std::unique_ptr<TestServerChild> server_;
  std::unique_ptr<TinyProxy> proxy_;
  TransportSettings settings_;
  std::unique_ptr<ServerTransport> transport_;
  std::function<bool()> idle_;
  std::vector<std::string> errors_;
  std::vector<std::string> progress_;
  std::unique_ptr<vcard::RudivCard> card_;
  std::unique_ptr<vcard::InProcessChannel> channel_;
  TClient client_;
  ServerSession session_;
  ShortText authData_;
  ShortText documentLink_;
};

TEST_P(TestServerLink, KeyedLinkReturnsTheOrdersInvoice) {
  ASSERT_NO_FATAL_FAILURE(StartOrder("1999", "42", "Книга «Кобзар»", "Магазин", "Дякуємо"));
  EXPECT_EQ(session_.url, server_->OperationUrl());
  ASSERT_NO_FATAL_FAILURE(OpenLink());
  ASSERT_TRUE(Identify());
  EXPECT_TRUE(errors_.empty());

  // The flow reads the reply again from its text; the counter check gives the same answer.
  TRxdPacket reply;
  ASSERT_TRUE(ParseReply(reply, session_.replyText, true, session_.link));
  EXPECT_EQ(session_.link.linkId, documentLink_);
  std::string terms;
  ASSERT_TRUE(GetBlock(reply, PacketTag::DF05, terms));
  EXPECT_EQ(HexText(terms.substr(0, 7)), "000007cf098002");  // the amount, hryvnia
  TTlvInvoice invoice;
  ASSERT_TRUE(GetInvoice(reply, invoice));
  EXPECT_EQ(invoice.orderNumber, 42u);
  EXPECT_EQ(invoice.amount, 1999);
  EXPECT_EQ(invoice.text, Cp("Книга «Кобзар»"));
  TTlvVendor vendor;
  ASSERT_TRUE(GetVendor(reply, vendor));
  EXPECT_EQ(vendor.text, Cp("Магазин") + '\0' + Cp("Дякуємо"));
  TlvTiming timing;
  ASSERT_TRUE(GetTiming(reply, timing));
  EXPECT_EQ(timing.timeoutSeconds, 600);
  EXPECT_EQ(timing.recoveryWindowSeconds, 1800);

  // The server read the second request with the key the card computed.
  EXPECT_TRUE(Logged("step=open outcome=link keyed\n"));
  EXPECT_TRUE(Logged("step=identify outcome=order sent: "));
  const std::string operations = server_->Listing("operations");
  EXPECT_NE(operations.find("kind=order state=identified id=1 number=42 amount=1999 card=" +
                            HexText(client_.CardSerial)),
            std::string::npos)
      << operations;
}

TEST_P(TestServerLink, ProxyLetsNothingThroughWithAWrongPassword) {
  if (GetParam() == Route::Direct) GTEST_SKIP() << "no proxy on the direct route";
  ASSERT_NO_FATAL_FAILURE(StartOrder("100", "1", "Test"));
  transport_->SetProxy({"127.0.0.1", proxy_->Port(), kProxyUser, "wrong"});

  EXPECT_FALSE(transport_->ExchangePacket(session_, OpenRequest(), false, true));

  EXPECT_EQ(server_->Listing("exchanges"), "");
  EXPECT_TRUE(errors_.empty());
}

TEST_P(TestServerLink, EmptyBodyFailsOnlyWhenAReplyIsRequired) {
  const struct {
    bool replyRequired;
    bool exchanged;
  } cases[] = {{true, false}, {false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replyRequired ? "reply required" : "no reply required");
    ASSERT_NO_FATAL_FAILURE(StartOrder("100", "1", "Test"));
    // The server acts on the request and answers with nothing.
    Fault({{"step", "open"}, {"kind", "empty"}, {"after", "1"}});

    EXPECT_EQ(transport_->ExchangePacket(session_, OpenRequest(), false, c.replyRequired),
              c.exchanged);

    EXPECT_EQ(session_.replyText, "");
    EXPECT_EQ(session_.serverResult, 0u);
    EXPECT_TRUE(session_.reportErrors);
    EXPECT_TRUE(errors_.empty());
  }
  EXPECT_TRUE(Logged("step=open outcome=link keyed [fault empty]"));
}

TEST_P(TestServerLink, NoticeAfterTheKeyedExchangeGoesEnciphered) {
  ASSERT_NO_FATAL_FAILURE(StartOrder("100", "1", "Test"));
  ASSERT_NO_FATAL_FAILURE(OpenLink());
  ASSERT_TRUE(Identify());
  Fault({{"step", "notice"}, {"kind", "empty"}, {"after", "1"}});

  transport_->SendFailureNotice(session_, 8, 0x6A82);

  EXPECT_EQ(server_->Listing("notices"), "link=" + HexText(documentLink_) + " code=8 card_status=" +
                                             WordToHex(0x6A82) + " enciphered=1\n");
  EXPECT_TRUE(errors_.empty());
}

TEST_P(TestServerLink, SlowReplyIsCancelledThroughTheIdleHook) {
  ASSERT_NO_FATAL_FAILURE(StartOrder("100", "1", "Test"));
  Fault({{"step", "open"}, {"kind", "delay"}, {"delay_ms", "30000"}});
  // Cancel once the server holds the request.
  std::chrono::steady_clock::time_point cancelAt{};
  idle_ = [&] {
    if (!Logged("[fault delay]")) return false;
    cancelAt = std::chrono::steady_clock::now();
    return true;
  };

  EXPECT_FALSE(transport_->ExchangePacket(session_, OpenRequest(), false, true));

  ASSERT_NE(cancelAt, std::chrono::steady_clock::time_point{}) << "the request never arrived";
  EXPECT_LT(std::chrono::steady_clock::now() - cancelAt, 5s);
  EXPECT_EQ(session_.replyText, "");
  EXPECT_TRUE(errors_.empty());
  // The transport is free again while the server still sits on the first request.
  idle_ = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenLink());
}

TEST_P(TestServerLink, RefusalIsShownWithItsText) {
  const struct {
    const char* name;
    bool withOrder;  // false: a link the server never handed out
    const char* step;
    httplib::Params fault;
    std::uint32_t code;
    bool qualifierAaaa;
    const char* text;
  } cases[] = {
      {"busy",
       true,
       "open",
       {{"kind", "refuse"}, {"code", "103"}},
       103,
       false,
       "Сервер занят, повторите позже"},
      {"unlisted code",
       true,
       "open",
       {{"kind", "refuse"}, {"code", "5"}},
       5,
       false,
       "Внутренняя ошибка сервера"},
      {"keyed, AAAA",
       true,
       "identify",
       {{"kind", "refuse"}, {"code", "101"}, {"qualifier", "0xAAAA"}},
       101,
       true,
       "Ошибка при запросе в Банк"},
      {"link not recognised",
       true,
       "identify",
       {{"kind", "link-unknown"}},
       9,
       false,
       "Соединение с клиентом не распознано"},
      {"link never handed out", false, "open", {}, 9, false, "Соединение с клиентом не распознано"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.clear();
    if (c.withOrder) {
      ASSERT_NO_FATAL_FAILURE(StartOrder("100", "1", "Test"));
    } else {
      ResetServerSession(session_);
      session_.url = server_->OperationUrl();
    }
    if (!c.fault.empty()) {
      httplib::Params fault = c.fault;
      fault.emplace("step", c.step);
      Fault(fault);
    }
    std::string request;
    if (std::string(c.step) == "identify") {
      ASSERT_NO_FATAL_FAILURE(OpenLink());
      request = IdentifyRequest();
    } else {
      request = OpenRequest();
    }

    bool qualifierAaaa = !c.qualifierAaaa;
    EXPECT_FALSE(transport_->ExchangePacketEx(session_, request, false, true, qualifierAaaa));

    EXPECT_EQ(session_.serverResult, c.code);
    EXPECT_EQ(qualifierAaaa, c.qualifierAaaa);
    EXPECT_FALSE(session_.reportErrors);
    EXPECT_EQ(errors_, std::vector<std::string>{Cp("Отказ сервера | ") + Cp(c.text)});
  }
}

TEST_P(TestServerLink, DocumentComesFromTheThirdServer) {
  const std::vector<DocumentServer> servers = {
      {"http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", Cp("(Первый)"), 1},
      {"http://127.0.0.1:" + std::to_string(UnusedPort()) + "/issuer/", Cp("(Второй)"), 2},
      {server_->BaseUrl() + "/issuer/", Cp("(Тестовый)"), 0x00012301},
  };
  std::string document;

  ASSERT_TRUE(transport_->FetchDocument(servers, DocumentKind::Account, document));

  EXPECT_EQ(progress_, (std::vector<std::string>{Cp("Подключение к серверу (Первый)..."),
                                                 Cp("Подключение к серверу (Второй)..."),
                                                 Cp("Подключение к серверу (Тестовый)...")}));
  ASSERT_NO_FATAL_FAILURE(StartFromDocument(document));
  EXPECT_EQ(session_.url, server_->OperationUrl());
  // The document's link opens like an order's and turns out an account request.
  ASSERT_NO_FATAL_FAILURE(OpenLink());
  ASSERT_TRUE(Identify());
  TRxdPacket reply;
  ASSERT_TRUE(ParseReply(reply, session_.replyText, true, session_.link));
  std::string request;
  EXPECT_TRUE(GetBlock(reply, PacketTag::DF41, request));
  EXPECT_EQ(request.size(), 5u);
  EXPECT_TRUE(IsPresent(reply, PacketTag::DF7D));
  EXPECT_FALSE(IsPresent(reply, PacketTag::DF05));
  const std::string operations = server_->Listing("operations");
  EXPECT_NE(operations.find("kind=account state=identified"), std::string::npos) << operations;
}

TEST_P(TestServerLink, CancelDuringTheFirstServerTriesNoOther) {
  SilentServer hanging;
  ASSERT_TRUE(hanging.Listening());
  const std::vector<DocumentServer> servers = {
      {hanging.Url(), Cp("(Первый)"), 1},
      {"http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", Cp("(Второй)"), 2},
      {server_->BaseUrl() + "/issuer/", Cp("(Тестовый)"), 3},
  };
  int idleCalls = 0;
  idle_ = [&] { return ++idleCalls == 10; };
  std::string document = "old";

  EXPECT_FALSE(transport_->FetchDocument(servers, DocumentKind::Loading, document));

  EXPECT_EQ(idleCalls, 10);
  EXPECT_EQ(document, "");
  EXPECT_EQ(progress_, std::vector<std::string>{Cp("Подключение к серверу (Первый)...")});
  EXPECT_EQ(server_->Listing("exchanges"), "");
}

INSTANTIATE_TEST_SUITE_P(Routes, TestServerLink, ::testing::Values(Route::Direct, Route::Proxy),
                         [](const ::testing::TestParamInfo<Route>& route) {
                           return route.param == Route::Direct ? "Direct" : "ViaProxy";
                         });

}  // namespace
}  // namespace rudiv
