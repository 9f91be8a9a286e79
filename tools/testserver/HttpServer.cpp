#include "testserver/HttpServer.h"

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Cp1251.h"
#include "common/Numbers.h"
#include "testserver/AdminText.h"

namespace rudiv::testserver {
namespace {

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kHtml = "text/html";

// The port of an address in the kernel's socket tables ("0100007F:1F90").
int TablePort(const std::string& address) {
  const std::size_t colon = address.rfind(':');
  if (colon == std::string::npos) return -1;
  char* end = nullptr;
  const long port = std::strtol(address.c_str() + colon + 1, &end, 16);
  return *end == '\0' ? static_cast<int>(port) : -1;
}

// The inode of the TCP socket with these local and remote ports; empty when there is none.
std::string SocketInode(int localPort, int remotePort) {
  for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
    std::ifstream lines(table);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
      // slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode
      std::istringstream fields(line);
      std::string slot, local, remote, skipped, inode;
      fields >> slot >> local >> remote;
      for (int i = 0; i < 6; ++i) fields >> skipped;
      fields >> inode;
      if (fields && inode != "0" && TablePort(local) == localPort &&
          TablePort(remote) == remotePort) {
        return inode;
      }
    }
  }
  return {};
}

bool IsLoopback(const std::string& address) {
  return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

// The query exactly as the client sent it: the request packet is all of it.
std::string RawQuery(const httplib::Request& request) {
  const std::size_t mark = request.target.find('?');
  return mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
}

Fields FieldsOf(const httplib::Request& request) {
  Fields fields;
  for (const auto& [name, value] : request.params) fields.emplace(name, value);
  return fields;
}

void Reply(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_content(text, kText);
}

}  // namespace

bool DropConnection(int localPort, int remotePort) {
  // The socket is found by its inode in the kernel's tables, not by asking every descriptor of
  // the process: descriptors of other threads (a client in the same process) may be closing.
  const std::string inode = SocketInode(localPort, remotePort);
  if (inode.empty()) return false;
  const std::string target = "socket:[" + inode + "]";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path(), unreadable).string() != target) continue;
    char* end = nullptr;
    const std::string name = entry.path().filename().string();
    const long fd = std::strtol(name.c_str(), &end, 10);
    if (end == name.c_str() || *end != '\0') continue;
    // The connection's own worker is in the handler: the descriptor stays open until it returns.
    shutdown(static_cast<int>(fd), SHUT_RDWR);
    return true;
  }
  return false;
}

HttpServer::HttpServer(PaymentServer& core)
    : core_(core), http_(std::make_unique<httplib::Server>()) {}

HttpServer::~HttpServer() {
  Stop();
}

std::string HttpServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

bool HttpServer::Start(int port, std::string& error) {
  signal(SIGPIPE, SIG_IGN);
  Routes();
  port_ = port == 0 ? http_->bind_to_any_port("127.0.0.1") : port;
  if (port_ <= 0 || (port != 0 && !http_->bind_to_port("127.0.0.1", port))) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(port);
    return false;
  }
  core_.SetOperationUrl(BaseUrl() + "/operation");
  thread_ = std::thread([this] { http_->listen_after_bind(); });
  return true;
}

void HttpServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  http_->stop();
  if (thread_.joinable()) thread_.join();
}

void HttpServer::Wait() {
  if (thread_.joinable()) thread_.join();
}

bool HttpServer::Pause(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  return !stopping_.wait_for(lock, delay, [this] { return stopped_; });
}

void HttpServer::Routes() {
  // Carries out how the core wants an answer delivered.
  auto deliver = [this](const httplib::Request& request, httplib::Response& response,
                        const HttpOutcome& outcome) {
    if (outcome.delay.count() > 0 && !Pause(outcome.delay)) {
      DropConnection(request.local_port, request.remote_port);
      return;
    }
    switch (outcome.delivery) {
      case Delivery::Drop:
        DropConnection(request.local_port, request.remote_port);
        return;
      case Delivery::Empty:
        response.status = outcome.status;
        response.set_content("", kHtml);
        return;
      case Delivery::Answer:
        response.status = outcome.status;
        response.set_content(outcome.body, kHtml);
        return;
    }
  };

  http_->Get("/operation",
             [this, deliver](const httplib::Request& request, httplib::Response& response) {
               deliver(request, response, core_.Operation(RawQuery(request)));
             });

  http_->Get(R"(/(?:.*/)?([0-9a-fA-F]{8})\.rudiv)",
             [this, deliver](const httplib::Request& request, httplib::Response& response) {
               deliver(request, response, core_.Document(request.matches[1], RawQuery(request)));
             });

  http_->Post(
      "/merchant/order", [this](const httplib::Request& request, httplib::Response& response) {
        OrderRequest order;
        std::int32_t number = 0;
        std::int32_t amount = -1;
        if (!TextToInt(request.get_param_value("number"), number) ||
            !TextToInt(request.get_param_value("amount"), amount) || amount < 0) {
          Reply(response, 400, "number and amount must be numbers, the amount not negative\n");
          return;
        }
        order.number = static_cast<std::uint32_t>(number);
        order.amount = amount;
        order.description = Utf8ToCp1251(request.get_param_value("description"));
        order.text1 = Utf8ToCp1251(request.get_param_value("text1"));
        order.text2 = Utf8ToCp1251(request.get_param_value("text2"));
        order.url = request.get_param_value("url");
        if (order.url.empty()) order.url = BaseUrl() + "/operation";
        std::string document, error;
        if (!core_.CreateOrder(order, document, error)) {
          Reply(response, 400, error + "\n");
          return;
        }
        response.set_content(document, kHtml);
      });

  // The admin interface answers only its own machine.
  http_->set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    if (request.path.rfind("/_admin/", 0) == 0 && !IsLoopback(request.remote_addr)) {
      Reply(response, 403, "the admin interface answers only the loopback interface\n");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  const std::pair<const char*, std::string (*)(PaymentServer&)> listings[] = {
      {"/_admin/operations", OperationsText}, {"/_admin/accounts", AccountsText},
      {"/_admin/entries", EntriesText},       {"/_admin/notices", NoticesText},
      {"/_admin/exchanges", ExchangesText},   {"/_admin/scenario", ScenarioText},
  };
  for (const auto& [path, list] : listings) {
    http_->Get(path, [this, list = list](const httplib::Request&, httplib::Response& response) {
      Reply(response, 200, list(core_));
    });
  }

  http_->Post("/_admin/scenario",
              [this](const httplib::Request& request, httplib::Response& response) {
                Scenario scenario;
                std::string error;
                if (!ParseScenario(request.body, scenario, error)) {
                  Reply(response, 400, error + "\n");
                  return;
                }
                core_.ApplyScenario(scenario);
                Reply(response, 200, "ok\n");
              });
  http_->Post("/_admin/settings",
              [this](const httplib::Request& request, httplib::Response& response) {
                std::string error;
                if (!core_.SetSettings(FieldsOf(request), error)) {
                  Reply(response, 400, error + "\n");
                  return;
                }
                Reply(response, 200, "ok\n");
              });
  http_->Post("/_admin/rule", [this](const httplib::Request& request, httplib::Response& response) {
    Rule rule;
    std::string error;
    if (!ReadRule(FieldsOf(request), rule, error)) {
      Reply(response, 400, error + "\n");
      return;
    }
    core_.AddRule(rule);
    Reply(response, 200, "ok\n");
  });
  http_->Post("/_admin/fault",
              [this](const httplib::Request& request, httplib::Response& response) {
                Fault fault;
                std::string error;
                if (!ReadFault(FieldsOf(request), fault, error)) {
                  Reply(response, 400, error + "\n");
                  return;
                }
                core_.AddFault(fault);
                Reply(response, 200, "ok\n");
              });
  http_->Post(
      "/_admin/account", [this](const httplib::Request& request, httplib::Response& response) {
        AccountSetting account;
        std::string error;
        if (!ReadAccount(FieldsOf(request), account, error) || !core_.SetAccount(account)) {
          Reply(response, 400, (error.empty() ? "the ledger did not take it" : error) + "\n");
          return;
        }
        Reply(response, 200, "ok\n");
      });
  http_->Post("/_admin/clear", [this](const httplib::Request&, httplib::Response& response) {
    core_.ClearRulesAndFaults();
    Reply(response, 200, "ok\n");
  });
  http_->Post("/_admin/clock",
              [this](const httplib::Request& request, httplib::Response& response) {
                std::int32_t seconds = 0;
                if (!TextToInt(request.get_param_value("advance"), seconds) || seconds < 0) {
                  Reply(response, 400, "advance: seconds, not negative\n");
                  return;
                }
                core_.AdvanceClock(std::chrono::seconds(seconds));
                Reply(response, 200, "ok\n");
              });
}

}  // namespace rudiv::testserver
