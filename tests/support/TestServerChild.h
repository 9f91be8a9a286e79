#pragma once
// rudiv-testserver as a child process on a free loopback port, with a ledger of its own, and
// the merchant and admin sides of it that tests use. The child is stopped at the latest when
// the object goes.
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "VirtualCardProcess.h"

namespace rudiv::testing {

class TestServerChild {
 public:
  // Starts the server with its ledger in folder; Port() stays 0 when it did not come up.
  TestServerChild(std::string program, const std::filesystem::path& folder)
      : program_(std::move(program)) {
    std::vector<std::string> arguments{program_, "--port", "0", "--db",
                                       (folder / "ledger.db").string()};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (posix_spawn(&pid_, program_.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
    if (pid_ != 0) port_ = PortOfFirstLine(std::chrono::seconds(20));
  }
  ~TestServerChild() {
    if (pid_ != 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      if (!WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; },
                     std::chrono::seconds(5))) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
    if (out_ >= 0) ::close(out_);
  }
  TestServerChild(const TestServerChild&) = delete;
  TestServerChild& operator=(const TestServerChild&) = delete;

  int Port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string OperationUrl() const { return BaseUrl() + "/operation"; }

  // make-order run as its own process; false when it did not end with status 0 in time.
  bool MakeOrder(const std::string& amount, const std::string& number,
                 const std::string& description, const std::string& text1, const std::string& text2,
                 const std::string& out) const {
    ChildProcess maker(program_);
    return maker.Start({"make-order", "--url", OperationUrl(), "--amount", amount, "--number",
                        number, "--description", description, "--text1", text1, "--text2", text2,
                        "--out", out}) &&
           maker.Wait(std::chrono::seconds(20)) == 0;
  }

  // POST /_admin/<what> with form fields; true when the server took them.
  bool Admin(const std::string& what, const httplib::Params& fields) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    const httplib::Result result = client.Post(("/_admin/" + what).c_str(), fields);
    return result && result->status == 200;
  }
  // GET /_admin/<what>: the listing, one record a line; empty when it did not answer.
  std::string Listing(const std::string& what) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    const httplib::Result result = client.Get(("/_admin/" + what).c_str());
    return result && result->status == 200 ? result->body : std::string();
  }

 private:
  int PortOfFirstLine(std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    std::string line;
    char c = 0;
    while (line.size() < 200) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd wait{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0 ||
          ::read(out_, &c, 1) != 1 || c == '\n') {
        break;
      }
      line.push_back(c);
    }
    std::smatch match;
    if (!std::regex_match(line, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) return 0;
    return std::stoi(match[1]);
  }

  std::string program_;
  pid_t pid_ = 0;
  int out_ = -1;
  int port_ = 0;
};

}  // namespace rudiv::testing
