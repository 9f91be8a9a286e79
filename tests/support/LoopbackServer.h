/*
 * Serves canned HTTP answers from an httplib server that runs on its own thread on a loopback port
 * the system picks, and records each request a handler sees so the test can inspect it afterwards.
 * One mutex guards both that record and a release flag. Release wakes any handler waiting in a
 * late or dripping reply, and the destructor calls it before stopping the server. Free functions
 * find a port nobody listens on, probe a port and locate an installed program. TinyProxy uses all
 * three to start a configured proxy child and wait until its port accepts connections.
 */
#pragma once
// Test helpers: an in-process HTTP server on a free loopback port, a port that nobody listens
// on, and a tinyproxy child process with basic authentication.
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"

namespace rudiv::testing {

// What the server saw of one request.
struct SeenRequest {
  std::string target;  // path and query as sent
  httplib::Headers headers;

  // An absent header and a header sent empty both give an empty string here.
  std::string Header(const std::string& name) const {
    auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

class LoopbackServer {
 public:
  explicit LoopbackServer(
      std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
      : server_(std::move(server)) {
    // bind_to_any_port lets the system choose a free port and returns it, so several servers can
    // run side by side.
    port_ = server_->bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks in the accept loop until stop, so it needs its own thread. The wait
    // on is_running that follows keeps a test from connecting before the server listens.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Release comes first so handlers waiting in ReplyLate or ReplyDripping stop waiting. Then stop
  // ends the accept loop, and join is required because destroying a joinable std::thread calls
  // std::terminate.
  ~LoopbackServer() {
    Release();
    server_->stop();
    thread_.join();
  }

  int Port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Answers GET path with the status and body, recording every request.
  void Reply(const std::string& path, int status, const std::string& body,
             httplib::Headers extra = {}) {
    // status, body and extra are copied into the handler, so they outlive this call.
    server_->Get(path, [this, status, body, extra](const httplib::Request& request,
                                                   httplib::Response& response) {
      Record(request);
      response.status = status;
      for (const auto& [name, value] : extra) response.set_header(name, value);
      response.set_content(body, "text/html");
    });
  }

  // Answers GET path only after delay, or when the test releases it.
  void ReplyLate(const std::string& path, std::chrono::milliseconds delay,
                 const std::string& body) {
    server_->Get(path,
                 [this, delay, body](const httplib::Request& request, httplib::Response& response) {
                   Record(request);
                   std::unique_lock lock(mutex_);
                   // This returns once release_ is true or the delay has passed. The body is sent
                   // either way, so Release only shortens the wait, and after a Release later
                   // requests do not wait at all.
                   released_.wait_for(lock, delay, [this] { return release_; });
                   response.set_content(body, "text/html");
                 });
  }

  // Answers GET path with the body a byte at a time, a byte every interval: never slow enough
  // for a low-speed limit, however long it takes in all.
  void ReplyDripping(const std::string& path, std::chrono::milliseconds interval,
                     const std::string& body) {
    server_->Get(
        path, [this, interval, body](const httplib::Request& request, httplib::Response& response) {
          Record(request);
          // httplib calls this provider again and again with offset equal to the bytes sent so
          // far, and the provider sends one byte per call.
          response.set_chunked_content_provider(
              "text/html", [this, interval, body](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= body.size()) {
                  sink.done();
                  return true;
                }
                std::unique_lock lock(mutex_);
                // Each byte first waits one interval, so a 3-byte body with 100 ms takes about 300
                // ms. A Release makes wait_for return true and the provider return false, which
                // abandons the response, so a dripping reply is cut short rather than finished.
                if (released_.wait_for(lock, interval, [this] { return release_; })) return false;
                return sink.write(body.data() + offset, 1);
              });
        });
  }

  // release_ never returns to false, so every later late or dripping reply also behaves as
  // released.
  void Release() {
    std::lock_guard lock(mutex_);
    release_ = true;
    released_.notify_all();
  }

  // This returns a copy taken under the lock, so it can be read while handlers are still
  // recording.
  std::vector<SeenRequest> Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // Each handler calls this first, so a request counts even when its reply is cut short.
  void Record(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    seen_.push_back({request.target, request.headers});
  }

  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  std::vector<SeenRequest> seen_;
};

// A loopback port that was free a moment ago: connecting to it is refused.
inline int UnusedPort() {
  // Binding to port 0 makes the system pick a free port, and getsockname reads it back. Closing
  // the socket frees the port again, so nothing listens on it.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

inline bool PortAccepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// Only these four folders are searched, not PATH, and the first executable found wins.
inline std::string FindProgram(const std::string& name) {
  for (const char* folder : {"/usr/bin", "/usr/sbin", "/usr/local/bin", "/usr/local/sbin"}) {
    std::filesystem::path path = std::filesystem::path(folder) / name;
    if (::access(path.c_str(), X_OK) == 0) return path.string();
  }
  return {};
}

// tinyproxy in the foreground on a free loopback port, with one basic-auth user.
class TinyProxy {
 public:
  TinyProxy(const std::string& user, const std::string& password) {
    program_ = FindProgram("tinyproxy");
    // Without tinyproxy the object keeps pid 0 and no folder, so Installed and Running report
    // false and the destructor does nothing.
    if (program_.empty()) return;
    folder_ = MakeTempFolder("rudiv-proxy");
    port_ = UnusedPort();
    const auto config = folder_ / "tinyproxy.conf";
    std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\n"
                          << "MaxClients 10\nAllow 127.0.0.1\nLogLevel Info\n"
                          << "BasicAuth " << user << " " << password << "\n";
    const std::string log = (folder_ / "tinyproxy.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT, 0600);
    // stderr becomes a copy of the log opened as stdout, so both go to the one file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string configText = config.string();
    char* argv[] = {program_.data(), const_cast<char*>("-d"), const_cast<char*>("-c"),
                    configText.data(), nullptr};
    // pid_ is set back to 0 on failure, so Running reports false and the destructor sends no
    // signal.
    if (posix_spawn(&pid_, program_.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    // This polls up to 500 times at 10 ms, about 5 s. If the proxy never accepts, the constructor
    // returns anyway and Running tells the test.
    for (int i = 0; pid_ != 0 && i < 500 && !PortAccepts(port_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // SIGTERM and then a blocking waitpid reap the child before its config and log folder is
  // removed.
  ~TinyProxy() {
    if (pid_ != 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  bool Installed() const { return !program_.empty(); }
  bool Running() const { return pid_ != 0 && PortAccepts(port_); }
  int Port() const { return port_; }

 private:
  std::string program_;
  std::filesystem::path folder_;
  int port_ = 0;
  pid_t pid_ = 0;
};

}  // namespace rudiv::testing
