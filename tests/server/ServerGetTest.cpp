// ServerGet against loopback servers: what is sent, what counts as a reply, cancel, time-outs,
// cookies, the proxy and the environment.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "LoopbackServer.h"
#include "server/Transport.h"

namespace rudiv {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::UnusedPort;

struct GetResult {
  bool ok = false;
  bool cancelled = false;
  std::string reply;
};

TransportHooks WithIdle(std::function<bool()> idle) {
  TransportHooks hooks;
  hooks.idle = std::move(idle);
  return hooks;
}

GetResult Get(ServerTransport& transport, const std::string& url, const std::string& query,
              bool replyRequired = true, bool longTimeout = false) {
  GetResult result;
  result.ok =
      transport.ServerGet(url, query, longTimeout, replyRequired, result.reply, result.cancelled);
  return result;
}

TEST(ServerGet, SendsQueryAndHeadersAndReturnsBody) {
  LoopbackServer server;
  server.Reply("/pay", 200, "0000A1B2");
  int waits = 0;
  TransportHooks hooks;
  hooks.waitStarted = [&] { ++waits; };
  ServerTransport transport({}, hooks);

  GetResult result = Get(transport, server.Url("/pay"), "00000F00AB");

  EXPECT_TRUE(result.ok);
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(result.reply, "0000A1B2");
  EXPECT_EQ(waits, 1);
  auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/pay?00000F00AB");
  EXPECT_EQ(seen[0].Header("Content-Type"), "text/html");
  EXPECT_EQ(seen[0].Header("Accept"), "text/html, */*");
  EXPECT_EQ(seen[0].Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(seen[0].Header("Via"), "");
}

// The caller's own work runs while its request is on the network: the server here answers only
// once that work is done. It belongs to one request alone.
TEST(ServerGet, MeanwhileRunsOnceWhileTheRequestWaits) {
  LoopbackServer server;
  server.ReplyLate("/late", 20s, "REPLY");
  server.Reply("/pay", 200, "NEXT");
  ServerTransport transport;
  int runs = 0;
  transport.SetMeanwhile([&] {
    ++runs;
    server.Release();
  });

  const auto start = std::chrono::steady_clock::now();
  const GetResult result = Get(transport, server.Url("/late"), "00");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.reply, "REPLY");
  EXPECT_EQ(runs, 1);

  EXPECT_EQ(Get(transport, server.Url("/pay"), "01").reply, "NEXT");
  EXPECT_EQ(runs, 1);
}

struct ReplyCase {
  const char* name;
  int status;
  const char* body;
  bool replyRequired;
  bool ok;
  const char* reply;
};

void PrintTo(const ReplyCase& c, std::ostream* out) {
  *out << c.name;
}

class ServerGetReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ServerGetReply, OnlyA2xxBodyIsAReply) {
  const ReplyCase& c = GetParam();
  LoopbackServer server;
  server.Reply("/x", c.status, c.body);
  ServerTransport transport;

  GetResult result = Get(transport, server.Url("/x"), "Q", c.replyRequired);

  EXPECT_EQ(result.ok, c.ok);
  EXPECT_EQ(result.reply, c.reply);
  EXPECT_FALSE(result.cancelled);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerGetReply,
    ::testing::Values(ReplyCase{"Body", 200, "ABCD", true, true, "ABCD"},
                      ReplyCase{"EmptyBodyRequired", 200, "", true, false, ""},
                      ReplyCase{"EmptyBodyNotRequired", 200, "", false, true, ""},
                      ReplyCase{"ServerError", 500, "ABCD", true, false, ""},
                      ReplyCase{"ServerErrorNotRequired", 500, "ABCD", false, true, ""},
                      ReplyCase{"NotFound", 404, "ABCD", true, false, ""},
                      ReplyCase{"RedirectNotFollowed", 302, "ABCD", true, false, ""},
                      ReplyCase{"NoContent", 204, "", true, false, ""}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ServerGet, RefusedConnectionGivesEmptyReply) {
  ServerTransport transport;
  const std::string url = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/x";

  GetResult required = Get(transport, url, "Q", true);
  GetResult notice = Get(transport, url, "Q", false);

  EXPECT_FALSE(required.ok);
  EXPECT_FALSE(required.cancelled);
  EXPECT_TRUE(notice.ok);  // nobody waits for the answer to a notice
  EXPECT_EQ(notice.reply, "");
}

TEST(ServerGet, AnAnswerAboveTheLimitIsNoReply) {
  LoopbackServer server;
  server.Reply("/fits", 200, std::string(1024, 'A'));
  server.Reply("/over", 200, std::string(1025, 'A'));
  TransportSettings settings;
  settings.maxReply = 1024;
  ServerTransport transport(settings);

  EXPECT_EQ(Get(transport, server.Url("/fits"), "Q").reply.size(), 1024u);
  GetResult over = Get(transport, server.Url("/over"), "Q");
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.reply, "");
}

// Without a setting the limit lies just above the largest packet: a packet of 8192 bytes fits,
// a few kilobytes more do not.
TEST(ServerGet, TheDefaultLimitIsTheLargestPacket) {
  LoopbackServer server;
  const std::string largest(2 * kMaxReplyBytes, 'A');
  server.Reply("/largest", 200, largest);
  server.Reply("/largest-line", 200, largest + "\r\n");
  server.Reply("/over", 200, std::string(2 * kMaxReplyBytes + 4096, 'A'));
  ServerTransport transport;

  EXPECT_EQ(Get(transport, server.Url("/largest"), "Q").reply, largest);
  EXPECT_TRUE(Get(transport, server.Url("/largest-line"), "Q").ok);
  const GetResult over = Get(transport, server.Url("/over"), "Q");
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.reply, "");
}

// A server that keeps a request alive with a byte now and then gets no more than twice the
// time-out: the answer it would complete later is no reply.
TEST(ServerGet, ADrippingAnswerEndsAtTheDeadline) {
  LoopbackServer server;
  server.ReplyDripping("/drip", 100ms, std::string(60, 'A'));
  server.Reply("/next", 200, "OK");
  TransportSettings settings;
  settings.shortTimeout = 1s;
  settings.longTimeout = 1s;
  ServerTransport transport(settings);

  const GetResult result = Get(transport, server.Url("/drip"), "Q");

  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(result.reply, "");
  server.Release();
  EXPECT_EQ(Get(transport, server.Url("/next"), "Q").reply, "OK");
}

TEST(ServerGet, FetchesNothingButHttp) {
  // Order documents name the URL; a local file or another protocol must not become a reply.
  const auto folder = testing::MakeTempFolder("rudiv-http");
  const auto file = folder / "reply.txt";
  std::ofstream(file) << "0000A1B2";
  ServerTransport transport;

  const std::string urls[] = {"file://" + file.string(),
                              "ftp://127.0.0.1:" + std::to_string(UnusedPort()) + "/x",
                              "dict://127.0.0.1/x", "gopher://127.0.0.1/x"};
  for (const std::string& url : urls) {
    GetResult result = Get(transport, url, "Q");
    EXPECT_FALSE(result.ok) << url;
    EXPECT_EQ(result.reply, "") << url;
  }
  std::filesystem::remove_all(folder);
}

TEST(ServerGet, CancelEndsASlowExchange) {
  LoopbackServer server;
  server.ReplyLate("/slow", 60s, "LATE");
  // Handlers are added before any request: adding one while another runs races in the server.
  server.Reply("/next", 200, "OK");
  int idleCalls = 0;
  bool cancelled = false;
  std::chrono::steady_clock::time_point cancelAt;
  // Cancels the slow exchange once; the next exchange, slow or not on a loaded machine, runs.
  ServerTransport transport({}, WithIdle([&] {
                              if (cancelled) return false;
                              ++idleCalls;
                              if (idleCalls < 3 || server.Seen().empty()) return false;
                              cancelAt = std::chrono::steady_clock::now();
                              cancelled = true;
                              return true;
                            }));

  GetResult result = Get(transport, server.Url("/slow"), "Q");
  const auto cancelToReturn = std::chrono::steady_clock::now() - cancelAt;

  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.reply, "");
  EXPECT_EQ(idleCalls, 3);  // no further calls once cancelled
  EXPECT_LT(cancelToReturn, 2s);
  RecordProperty(
      "cancel_to_return_us",
      static_cast<int>(
          std::chrono::duration_cast<std::chrono::microseconds>(cancelToReturn).count()));
  // The transport is free for the next exchange.
  EXPECT_EQ(Get(transport, server.Url("/next"), "Q").reply, "OK");
}

TEST(ServerGet, CancelBeforeTheServerAnswersAtAll) {
  // A server that accepts but never reads: the cancel must not wait for the connection.
  const int port = UnusedPort();
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  int calls = 0;
  ServerTransport transport({}, WithIdle([&] { return ++calls == 5; }));

  GetResult result = Get(transport, "http://127.0.0.1:" + std::to_string(port) + "/x", "Q");

  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(calls, 5);
  ::close(fd);
}

TEST(ServerGet, LongTimeoutFlagChoosesTheLongerReadTimeout) {
  LoopbackServer server;
  server.ReplyLate("/bank", 3s, "LATE");
  TransportSettings settings;
  settings.shortTimeout = 1s;
  settings.longTimeout = 8s;
  ServerTransport transport(settings);

  GetResult shortWait = Get(transport, server.Url("/bank"), "Q", true, false);
  GetResult longWait = Get(transport, server.Url("/bank"), "Q", true, true);

  EXPECT_FALSE(shortWait.ok);
  EXPECT_FALSE(shortWait.cancelled);
  EXPECT_TRUE(longWait.ok);
  EXPECT_EQ(longWait.reply, "LATE");
}

TEST(ServerGet, KeepsCookiesAcrossExchanges) {
  LoopbackServer server;
  server.Reply("/first", 200, "A", {{"Set-Cookie", "session=abc123; Path=/"}});
  server.Reply("/second", 200, "B");
  ServerTransport transport;

  Get(transport, server.Url("/first"), "Q");
  Get(transport, server.Url("/second"), "Q");

  auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Header("Cookie"), "");
  EXPECT_EQ(seen[1].Header("Cookie"), "session=abc123");
}

// Sets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
 public:
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->existed) {
        ::setenv(it->name.c_str(), it->value.c_str(), 1);
      } else {
        ::unsetenv(it->name.c_str());
      }
    }
  }

 private:
  struct Saved {
    std::string name;
    bool existed;
    std::string value;
  };
  std::vector<Saved> saved_;
};

TEST(ServerGet, IgnoresProxiesOfTheEnvironment) {
  LoopbackServer server;
  server.Reply("/x", 200, "DIRECT");
  ScopedEnvironment environment;
  const std::string deadProxy = "http://127.0.0.1:" + std::to_string(UnusedPort());
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy", "ALL_PROXY"}) {
    environment.Set(name, deadProxy);
  }
  ServerTransport transport;

  GetResult result = Get(transport, server.Url("/x"), "Q");

  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.reply, "DIRECT");
}

class ServerGetProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    proxy_ = std::make_unique<testing::TinyProxy>("alice", "s3cret");
    if (!proxy_->Installed()) GTEST_SKIP() << "tinyproxy is not installed; proxy tests skipped";
    ASSERT_TRUE(proxy_->Running()) << "tinyproxy did not start";
    server_.Reply("/x", 200, "VIA-PROXY");
  }

  ProxySettings Proxy(const std::string& user, const std::string& password) const {
    return {"127.0.0.1", proxy_->Port(), user, password};
  }

  std::unique_ptr<testing::TinyProxy> proxy_;
  LoopbackServer server_;
};

TEST_F(ServerGetProxy, BasicAuthenticationDecidesAccess) {
  struct Case {
    const char* user;
    const char* password;
    bool ok;
  } cases[] = {{"alice", "s3cret", true}, {"alice", "wrong", false}, {"", "", false}};
  for (const Case& c : cases) {
    ServerTransport transport;
    transport.SetProxy(Proxy(c.user, c.password));

    GetResult result = Get(transport, server_.Url("/x"), "Q");

    EXPECT_EQ(result.ok, c.ok) << c.user << ":" << c.password;
    EXPECT_EQ(result.reply, c.ok ? "VIA-PROXY" : "") << c.user << ":" << c.password;
  }
  auto seen = server_.Seen();
  ASSERT_EQ(seen.size(), 1u);  // refused requests never reach the server
  EXPECT_NE(seen[0].Header("Via").find("tinyproxy"), std::string::npos);
  EXPECT_EQ(seen[0].target, "/x?Q");
}

TEST_F(ServerGetProxy, NoProxyOfTheEnvironmentDoesNotBypassTheSetting) {
  ScopedEnvironment environment;
  environment.Set("no_proxy", "*");
  environment.Set("NO_PROXY", "*");
  ServerTransport transport;
  transport.SetProxy(Proxy("alice", "s3cret"));

  GetResult result = Get(transport, server_.Url("/x"), "Q");

  EXPECT_TRUE(result.ok);
  auto seen = server_.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].Header("Via").find("tinyproxy"), std::string::npos);
}

TEST_F(ServerGetProxy, AnEmptyProxyHostMeansDirect) {
  ServerTransport transport;
  transport.SetProxy(Proxy("alice", "s3cret"));
  transport.SetProxy({});

  GetResult result = Get(transport, server_.Url("/x"), "Q");

  EXPECT_TRUE(result.ok);
  auto seen = server_.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Header("Via"), "");
}

TEST(ServerGet, RejectsAnUntrustedCertificate) {
  const std::string openssl = testing::FindProgram("openssl");
  if (openssl.empty()) GTEST_SKIP() << "openssl is not installed; certificate test skipped";
  const auto folder = testing::MakeTempFolder("rudiv-tls");
  const std::string cert = (folder / "cert.pem").string();
  const std::string key = (folder / "key.pem").string();
  const std::string command = openssl +
                              " req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                              " -addext subjectAltName=IP:127.0.0.1 -keyout " +
                              key + " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  LoopbackServer server(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()));
  server.Reply("/x", 200, "SECRET");
  ServerTransport transport;

  GetResult result =
      Get(transport, "https://127.0.0.1:" + std::to_string(server.Port()) + "/x", "Q");

  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.reply, "");
  EXPECT_TRUE(server.Seen().empty());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace rudiv
