#include "testserver/Cli.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <map>

#include "common/Files.h"
#include "common/Numbers.h"
#include "testserver/HttpServer.h"
#include "testserver/Ledger.h"
#include "testserver/PaymentServer.h"
#include "testserver/Scenario.h"
#include "vcard/engine/DemoCards.h"

namespace rudiv::testserver {
namespace {

constexpr const char* kUsage =
    "usage: rudiv-testserver [--port N] [--db FILE] [--scenario FILE] [--master-key HEX]\n"
    "       rudiv-testserver make-order --url URL --amount KOPECKS --number N\n"
    "                        --description TEXT [--text1 TEXT] [--text2 TEXT] --out FILE\n"
    "\n"
    "Serves the simulated RUDIV server on 127.0.0.1 until it is interrupted: merchant orders,\n"
    "issuers' account and loading documents (<base><8 hex digits>.rudiv?ClientAccountRequest or\n"
    "?ClientLoadingRequest), the operation link at /operation, and the admin interface at\n"
    "/_admin/ for scenarios, faults and the books.\n"
    "\n"
    "  --port N            port to listen on; 0 (the default) takes a free one. The first line\n"
    "                      printed is \"listening on 127.0.0.1:PORT\".\n"
    "  --db FILE           the ledger (SQLite), kept across restarts; default\n"
    "                      rudiv-testserver.db\n"
    "  --scenario FILE     settings, accounts, rules and faults to start with (INI text)\n"
    "  --master-key HEX    the issuer master key of the cards, 32 hex digits; default the one\n"
    "                      the demo cards are made with\n"
    "\n"
    "make-order registers an order with the server at URL (its operation URL, for example\n"
    "http://127.0.0.1:PORT/operation) and writes the order document to FILE.\n";

using Options = std::map<std::string, std::string>;

// "--name value" pairs of the allowed names; false with a reason otherwise.
bool ReadOptions(const std::vector<std::string>& arguments, std::size_t from,
                 std::initializer_list<const char*> names, Options& options, std::string& error) {
  for (std::size_t i = from; i < arguments.size(); i += 2) {
    const std::string& name = arguments[i];
    bool allowed = false;
    for (const char* known : names) allowed = allowed || name == known;
    if (!allowed) {
      error = "unknown option " + name;
      return false;
    }
    if (i + 1 >= arguments.size()) {
      error = name + " needs a value";
      return false;
    }
    options[name] = arguments[i + 1];
  }
  return true;
}

bool ReadNumber(const Options& options, const char* name, std::int64_t& value, std::string& error) {
  const auto it = options.find(name);
  if (it == options.end()) return true;
  std::int32_t number = 0;
  if (!TextToInt(it->second, number)) {
    error = std::string(name) + " must be a number";
    return false;
  }
  value = number;
  return true;
}

// Ends the serving on SIGINT or SIGTERM. The signals are blocked before any thread starts, so
// that they reach only the waiting main thread.
int Serve(const Options& options) {
  std::string error;
  std::int64_t port = 0;
  if (!ReadNumber(options, "--port", port, error) || port < 0 || port > 65535) {
    std::cerr << (error.empty() ? "--port must be 0 to 65535" : error) << "\n";
    return 2;
  }
  const auto value = [&](const char* name, const char* fallback) {
    const auto it = options.find(name);
    return it == options.end() ? std::string(fallback) : it->second;
  };
  std::string masterKey;
  if (!ParseHex(value("--master-key", vcard::kDemoMasterKeyHex), masterKey) ||
      masterKey.size() != 16) {
    std::cerr << "--master-key must be 32 hex digits\n";
    return 2;
  }
  Scenario scenario;
  if (options.count("--scenario") != 0) {
    std::string text;
    if (!ReadWholeFile(options.at("--scenario"), text, FileOpenMode::ReadOnlyShared)) {
      std::cerr << "cannot read the scenario " << options.at("--scenario") << "\n";
      return 2;
    }
    if (!ParseScenario(text, scenario, error)) {
      std::cerr << "scenario " << options.at("--scenario") << ": " << error << "\n";
      return 2;
    }
  }
  std::unique_ptr<Ledger> ledger = Ledger::Open(value("--db", "rudiv-testserver.db"), error);
  if (!ledger) {
    std::cerr << error << "\n";
    return 1;
  }

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  PaymentServer core(std::move(ledger), masterKey);
  core.ApplyScenario(scenario);
  HttpServer http(core);
  if (!http.Start(static_cast<int>(port), error)) {
    std::cerr << error << "\n";
    return 1;
  }
  std::cout << "listening on 127.0.0.1:" << http.Port() << std::endl;
  int signal = 0;
  sigwait(&stopSignals, &signal);
  http.Stop();
  return 0;
}

}  // namespace

bool MakeOrder(const MakeOrderOptions& options, std::string& error) {
  const std::size_t scheme = options.url.find("://");
  if (scheme == std::string::npos || options.url.rfind("http", 0) != 0) {
    error = "--url must be the server's http URL";
    return false;
  }
  if (options.amount < 0 || options.number < 0 || options.out.empty()) {
    error = "--amount, --number and --out are needed, the numbers not negative";
    return false;
  }
  const std::string base = options.url.substr(0, options.url.find('/', scheme + 3));
  httplib::Client client(base);
  client.set_connection_timeout(10);
  client.set_read_timeout(10);
  const httplib::Params params = {{"number", std::to_string(options.number)},
                                  {"amount", std::to_string(options.amount)},
                                  {"description", options.description},
                                  {"text1", options.text1},
                                  {"text2", options.text2},
                                  {"url", options.url}};
  const httplib::Result result = client.Post("/merchant/order", params);
  if (!result) {
    error = "no answer from " + base;
    return false;
  }
  if (result->status != 200) {
    error = "the server refused the order: " + result->body;
    return false;
  }
  if (!WriteFileAtomically(options.out, result->body).written) {
    error = "cannot write " + options.out;
    return false;
  }
  return true;
}

int TestServerMain(const std::vector<std::string>& arguments) {
  std::string error;
  if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (!arguments.empty() && arguments[0] == "make-order") {
    Options options;
    if (!ReadOptions(
            arguments, 1,
            {"--url", "--amount", "--number", "--description", "--text1", "--text2", "--out"},
            options, error)) {
      std::cerr << error << "\n" << kUsage;
      return 2;
    }
    MakeOrderOptions order;
    order.url = options["--url"];
    order.description = options["--description"];
    order.text1 = options["--text1"];
    order.text2 = options["--text2"];
    order.out = options["--out"];
    if (!ReadNumber(options, "--amount", order.amount, error) ||
        !ReadNumber(options, "--number", order.number, error) || !MakeOrder(order, error)) {
      std::cerr << error << "\n";
      return 1;
    }
    return 0;
  }
  Options options;
  if (!ReadOptions(arguments, 0, {"--port", "--db", "--scenario", "--master-key"}, options,
                   error)) {
    std::cerr << error << "\n" << kUsage;
    return 2;
  }
  return Serve(options);
}

}  // namespace rudiv::testserver
