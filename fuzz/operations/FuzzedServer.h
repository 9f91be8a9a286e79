#pragma once
// The simulated server in-process for the flow harness, and the transport that reaches it
// without HTTP. Each exchange takes one decision byte of the input: most values deliver the
// server's answer; the others lose the request, lose the reply after the server acted, change a
// character of it, cut it short, replace it with input bytes, deliver an earlier reply again,
// kill the program once the reply is in, or cancel as the user would.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "common/Clock.h"
#include "server/Transport.h"
#include "testserver/PaymentServer.h"

namespace rudiv::fuzz {

// Thrown where the program dies: nothing after that point runs.
struct Killed {};

class FuzzedServer {
 public:
  static inline const std::string kBaseUrl = "http://127.0.0.1:9/";
  // The issuer number of the demo cards' group.
  static constexpr std::int32_t kIssuerNumber = 0x00012301;

  explicit FuzzedServer(const LocalDateTime& start);

  // Back to how the constructor left it: empty books, no links, the clock at the start.
  void StartAfresh();

  testserver::PaymentServer& Core() { return *core_; }
  void SetNow(std::int64_t ms) { nowMs_ = ms; }  // local milliseconds
  // A merchant's order document; the input may change or cut it.
  std::string Order(std::int64_t amount, FuzzInput& input);
  std::int64_t AccountBalance(const std::string& serial) { return core_->Account(serial).balance; }
  std::vector<testserver::EntryRow> Entries() { return core_->Entries(); }

 private:
  std::int64_t startMs_;
  std::int64_t nowMs_;
  std::unique_ptr<testserver::PaymentServer> core_;
};

class FuzzedTransport final : public ServerTransport {
 public:
  // now: the program's clock (local milliseconds), which the server's follows.
  FuzzedTransport(FuzzedServer& server, std::function<std::int64_t()> now)
      : server_(server), now_(std::move(now)) {}

  // Null: every reply is delivered as the server gave it.
  void Fuzz(FuzzInput* input) { input_ = input; }

  // The replies delivered so far.
  const std::vector<std::string>& Replies() const { return replies_; }

  bool ServerGet(const std::string& url, const std::string& query, bool longTimeout,
                 bool replyRequired, std::string& reply, bool& cancelled) override;

 private:
  std::string Answer(const std::string& url, const std::string& query);

  FuzzedServer& server_;
  std::function<std::int64_t()> now_;
  FuzzInput* input_ = nullptr;
  std::vector<std::string> replies_;
};

}  // namespace rudiv::fuzz
