#pragma once
// A program run as a child process, with pipes to its standard input and output when asked;
// its output is read as it comes. Stopped (SIGTERM, then SIGKILL) at the latest when destroyed.
// Used by tests and benchmarks alike, so it reports with results, not test assertions.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace rudiv::testing {

class ChildProcess {
 public:
  explicit ChildProcess(std::string program) : program_(std::move(program)) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Stop(); }

  // Starts the program with arguments; with piped, its standard input and output are pipes to
  // us.
  bool Start(const std::vector<std::string>& arguments, bool piped = false) {
    std::vector<std::string> all{program_};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    // Close-on-exec, so that no other child holds our ends open; the copies the child gets as
    // its standard input and output stay open.
    if (piped && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (piped) {
      posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    }
    const bool started =
        posix_spawn(&pid_, program_.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) pid_ = 0;
    if (piped) {
      close(in[0]);
      close(out[1]);
      input_ = in[1];
      output_ = out[0];
      fcntl(output_, F_SETFL, O_NONBLOCK);
    }
    output.clear();
    mark_ = 0;
    return started;
  }

  bool Running() const { return pid_ > 0; }

  // False when the text could not be written whole.
  bool Write(const std::string& text) {
    return input_ >= 0 &&
           write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  void CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }

  // Reads the output until it shows text after the last mark; the mark then moves past it.
  // False when the time is up or the output ended first.
  bool Expect(const std::string& text,
              std::chrono::milliseconds within = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
      const std::size_t found = output.find(text, mark_);
      if (found != std::string::npos) {
        mark_ = found + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || output_ < 0) return false;
      pollfd descriptor{output_, POLLIN, 0};
      if (poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) continue;
      if (Read() == ReadResult::Ended) return output.find(text, mark_) != std::string::npos;
    }
  }

  // Waits for the process to end by itself; its exit status, or -1 when it ended by a signal or
  // had to be stopped after the limit.
  int Wait(std::chrono::milliseconds within) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + within;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() >= deadline) {
        Stop();
        return -1;
      }
      Read();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = 0;
    // What it wrote last is still in the pipe.
    while (Read() == ReadResult::Got) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // SIGTERM, and SIGKILL when it has not ended 5 s later. Its exit status, or -1 when it ended
  // by a signal, was killed or was not running.
  int Stop() {
    CloseInput();
    int result = -1;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      bool ended = true;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (waitpid(pid_, &status, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() >= deadline) {
          kill(pid_, SIGKILL);
          waitpid(pid_, nullptr, 0);
          ended = false;
          break;
        }
        Read();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (ended && WIFEXITED(status)) result = WEXITSTATUS(status);
      pid_ = 0;
    }
    while (Read() == ReadResult::Got) {
    }
    if (output_ >= 0) close(output_);
    output_ = -1;
    return result;
  }

  std::string output;

 private:
  enum class ReadResult { Got, Nothing, Ended };

  // Appends what the output pipe holds now.
  ReadResult Read() {
    if (output_ < 0) return ReadResult::Ended;
    char buffer[4096];
    const ssize_t count = read(output_, buffer, sizeof buffer);
    if (count == 0) return ReadResult::Ended;
    if (count < 0) return ReadResult::Nothing;
    output.append(buffer, static_cast<std::size_t>(count));
    return ReadResult::Got;
  }

  std::string program_;
  pid_t pid_ = 0;
  int input_ = -1;
  int output_ = -1;
  std::size_t mark_ = 0;
};

}  // namespace rudiv::testing
