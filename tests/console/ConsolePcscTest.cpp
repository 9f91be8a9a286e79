// rudiv-console driven by a script through pcscd, the vpcd virtual reader and rudiv-vcard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TerminalRig.h"
#include "common/Files.h"
#include "reader/StdReader.h"

extern char** environ;

namespace rudiv::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kReader = "Virtual PCD 00 01";  // vpcd's second slot
constexpr const char* kPort = "35964";

// A child process, with pipes to its standard input and output when asked. Stopped (SIGTERM,
// then SIGKILL) at the latest when destroyed.
class Child {
 public:
  ~Child() { Stop(); }

  bool Start(std::vector<std::string> arguments, bool piped) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (piped) {
      if (pipe(in) != 0 || pipe(out) != 0) return false;
      posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, in[1]);
      posix_spawn_file_actions_addclose(&actions, out[0]);
    }
    const bool started = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (piped) {
      close(in[0]);
      close(out[1]);
      input_ = in[1];
      output_ = out[0];
      fcntl(output_, F_SETFL, O_NONBLOCK);
    }
    return started;
  }

  void Write(const std::string& text) {
    ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }

  // Reads the output until it shows text after the last mark; the mark then moves past it.
  bool Expect(const std::string& text, std::chrono::milliseconds within = 20s) {
    const Clock::time_point deadline = Clock::now() + within;
    for (;;) {
      const std::size_t found = output.find(text, mark_);
      if (found != std::string::npos) {
        mark_ = found + text.size();
        return true;
      }
      if (Clock::now() >= deadline) return false;
      pollfd descriptor{output_, POLLIN, 0};
      poll(&descriptor, 1, 100);
      ReadAvailable();
    }
  }

  // Waits for the end of the process; its exit status, or -1 when it did not end in time.
  int Wait(std::chrono::milliseconds within) {
    const Clock::time_point deadline = Clock::now() + within;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (Clock::now() >= deadline) return -1;
      ReadAvailable();
      std::this_thread::sleep_for(20ms);
    }
    pid_ = 0;
    // What it wrote last is still in the pipe.
    while (ReadAvailable()) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void Stop() {
    CloseInput();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (Wait(5s) < 0 && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
      }
    }
    if (output_ >= 0) close(output_);
    output_ = -1;
  }

  std::string output;

 private:
  // Appends what the output pipe holds now; false when it held nothing.
  bool ReadAvailable() {
    if (output_ < 0) return false;
    char buffer[4096];
    const ssize_t count = read(output_, buffer, sizeof buffer);
    if (count <= 0) return false;
    output.append(buffer, static_cast<std::size_t>(count));
    return true;
  }

  pid_t pid_ = 0;
  int input_ = -1;
  int output_ = -1;
  std::size_t mark_ = 0;
};

bool WaitForCard(bool present) {
  TScReader reader;
  reader.SetReader(kReader);
  const Clock::time_point deadline = Clock::now() + 10s;
  while (reader.CardPresent() != present) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

TEST(ConsolePcsc, CardReadMenuJournalAndRemoval) {
  {
    TScReader reader;
    ASSERT_NE(reader.Context(), 0) << "no PC/SC service: run scripts/start-pcscd";
  }
  ASSERT_TRUE(WaitForCard(false)) << "a card is still in " << kReader;
  TempFolder folder;
  const std::string cardFile = folder.Path() + "card.ini";
  vcard::CardProfile profile;
  ASSERT_TRUE(vcard::WriteDemoCard(cardFile, profile));

  Child console;
  ASSERT_TRUE(console.Start(
      {RUDIV_CONSOLE_PATH, "--data", folder.Path(), "--reader", kReader, "--lang", "ru"}, true));
  ASSERT_TRUE(console.Expect("Вставьте карту...")) << console.output;

  Child card;
  ASSERT_TRUE(card.Start({RUDIV_VCARD_PATH, "--port", kPort, "--card", cardFile}, false));
  ASSERT_TRUE(console.Expect("Чтение карты...")) << console.output;
  ASSERT_TRUE(console.Expect("  > Кошелек | гривна | 1500,00")) << console.output;
  console.Write("s\n");
  ASSERT_TRUE(console.Expect("инструмент: Инструмент:  кошелек; Остаток:  1500,00"))
      << console.output;
  ASSERT_TRUE(
      console.Expect("Выбор операции с кошельком (гривна)\n"
                     "  > Просмотр журнала платежей кошельком\n"))
      << console.output;

  console.Write("s\n");
  ASSERT_TRUE(
      console.Expect("Просмотр журнала платежей кошельком\n"
                     "  > 1. Платеж с карты 100,00 грн / Остаток до операции: 1600,00 грн"))
      << console.output;
  console.Write("c\n");
  ASSERT_TRUE(console.Expect("Выбор операции с кошельком")) << console.output;

  // Taking the card out returns to the insert-card screen without a message.
  card.Stop();
  ASSERT_TRUE(console.Expect("== [2] ==\nВставьте карту...")) << console.output;
  EXPECT_EQ(console.output.find("Ошибка"), std::string::npos) << console.output;

  // Exit in the insert-card state ends the program.
  console.Write("c\n");
  EXPECT_EQ(console.Wait(10s), 0) << console.output;
  EXPECT_NE(console.output.find("завершение работы"), std::string::npos);
}

}  // namespace
}  // namespace rudiv::testing
