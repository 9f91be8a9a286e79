/*
 * Runs a program under posix_spawn and, when piped, lets a benchmark write to its standard input
 * and wait for text on its standard output. Everything Expect reads piles up in the public output
 * string, while a private mark records how far earlier matches reached, so successive Expect calls
 * must find their texts in the order the program prints them. Stop closes the pipes and ends the
 * process, first with SIGTERM and then SIGKILL after five seconds; the destructor calls it.
 */
#pragma once
// A program the benchmark starts, its standard output read through a pipe. Stopped (SIGTERM,
// then SIGKILL) at the latest when destroyed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

// The parent's environment, passed on unchanged to the spawned program.
extern char** environ;

namespace rudiv::bench {

class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Stop(); }

  // Starts the program; with piped, its standard input and output are pipes to us.
  bool Start(std::vector<std::string> arguments, bool piped) {
    std::vector<char*> argv;
    // The pointers refer into the by-value arguments, alive until posix_spawn returns; argv ends
    // with the null entry exec requires.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (piped) {
      // With O_CLOEXEC only the dup2 copies survive into the program; its extra pipe ends would
      // otherwise keep the pipes open.
      if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
      posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    }
    // argv[0] must be a path: posix_spawn does no PATH search.
    const bool started = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (piped) {
      close(in[0]);
      // Closing our copy of the program's write end lets read report end-of-file once the program
      // exits.
      close(out[1]);
      input_ = in[1];
      output_ = out[0];
    }
    output.clear();
    mark_ = 0;
    return started;
  }

  void Write(const std::string& text) {
    if (input_ >= 0 && write(input_, text.data(), text.size()) < 0) Stop();
  }

  // Reads the output until text shows after the last mark; the mark then moves past it.
  bool Expect(const std::string& text, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
      const std::size_t found = output.find(text, mark_);
      if (found != std::string::npos) {
        // Matches are used up: with output "ok ok", Expect("ok") succeeds twice, and a third call
        // waits for more output.
        mark_ = found + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || output_ < 0) return false;
      pollfd descriptor{output_, POLLIN, 0};
      // A timeout or interrupted poll loops back, where the deadline check ends the wait.
      if (poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t count = read(output_, buffer, sizeof buffer);
      if (count <= 0) return false;
      output.append(buffer, static_cast<std::size_t>(count));
    }
  }

  void Stop() {
    if (input_ >= 0) close(input_);
    input_ = -1;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (waitpid(pid_, &status, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() >= deadline) {
          kill(pid_, SIGKILL);
          waitpid(pid_, &status, 0);
          break;
        }
        usleep(5000);
      }
      // Zeroed so the destructor's own Stop after an explicit one sends no signal.
      pid_ = 0;
    }
    if (output_ >= 0) close(output_);
    output_ = -1;
  }

  std::string output;

 private:
  pid_t pid_ = 0;
  int input_ = -1;
  int output_ = -1;
  std::size_t mark_ = 0;
};

}  // namespace rudiv::bench
