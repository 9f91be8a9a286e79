#pragma once
// rudiv-vcard as a child process, for tests that go through pcscd and the vpcd readers.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace rudiv::testing {

inline constexpr const char* kFirstVirtualReader = "Virtual PCD 00 00";  // vpcd's first slot
inline constexpr const char* kFirstVirtualReaderPort = "35963";
inline constexpr const char* kSecondVirtualReader = "Virtual PCD 00 01";

// Polls condition every 50 ms; false when it did not hold within the limit.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds within = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + within;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A child process; stopped (SIGTERM, then SIGKILL) at the latest when destroyed.
class ChildProcess {
 public:
  explicit ChildProcess(std::string program) : program_(std::move(program)) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Stop(); }

  bool Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{program_};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return posix_spawn(&pid_, program_.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
  }

  bool Running() const { return pid_ > 0; }

  // The exit status, or -1 when it had to be killed.
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    bool ended =
        WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(5));
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = 0;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits for the process to end by itself; its exit status, or -1 (killed after the limit).
  int Wait(std::chrono::milliseconds within) {
    if (pid_ <= 0) return -1;
    int status = 0;
    bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, within);
    if (!ended) return Stop();
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string program_;
  pid_t pid_ = 0;
};

}  // namespace rudiv::testing
