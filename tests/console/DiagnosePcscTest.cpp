// --diagnose of rudiv-console and rudiv-terminal against the real pcscd: what they print and the
// exit status a script sees.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "VirtualCardProcess.h"
#include "reader/StdReader.h"

namespace rudiv::testing {
namespace {

constexpr const char* kReader = "Virtual PCD 00 01";  // vpcd's second slot
// The port given to the virtual card process with --port.
constexpr const char* kPort = "35964";

struct CommandRun {
  int status = -1;
  std::string output;
};

// Runs a shell command line; its standard output and exit status.
CommandRun RunCommand(const std::string& command) {
  // status stays -1 when popen fails or the shell did not exit normally. Only standard output is
  // captured, since popen reads nothing else.
  CommandRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    run.output.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class DiagnoseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    watcher_.SetReader(kReader);
    // Every test starts with the reader empty, so a card left by an earlier run fails here rather
    // than spoiling the no-card case.
    ASSERT_TRUE(WaitUntil([&] { return !watcher_.CardPresent(); })) << "a card is in " << kReader;
  }
  void TearDown() override {
    card_.Stop();
    // Waits for the card to leave after its process stops, so the next test's SetUp finds the
    // reader empty.
    EXPECT_TRUE(WaitUntil([&] { return !watcher_.CardPresent(); }));
  }

  // Each program with --diagnose for the second reader; environment goes before it. The window
  // program is run without any display.
  std::vector<CommandRun> Diagnose(const std::string& environment, const std::string& language) {
    std::vector<CommandRun> runs;
    for (const char* program : {RUDIV_CONSOLE_PATH, RUDIV_TERMINAL_PATH}) {
      // env -u clears the display variables so the window program cannot open a window. Any
      // environment is placed as NAME=VALUE assignments before the program, and the paths are
      // single-quoted for the shell.
      runs.push_back(RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                environment + " '" + program + "' --diagnose --data '" +
                                folder_.Path() + "' --reader '" + kReader + "' --lang " +
                                language));
    }
    return runs;
  }

  void InsertCard(const std::vector<std::string>& options = {}) {
    const std::string script = folder_.File("card.txt");
    // The script gives the virtual card its ATR; any options are appended to the process
    // arguments.
    std::ofstream(script) << "atr 3B 05 4E 42 55 02 16\n";
    std::vector<std::string> arguments{"--port", kPort, "--script", script};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ASSERT_TRUE(card_.Start(arguments));
    // A started card process is not enough: the test goes on only once PC/SC reports the card.
    ASSERT_TRUE(WaitUntil([&] { return watcher_.CardPresent(); })) << "PC/SC did not see the card";
  }

  TempFolder folder_;
  TScReader watcher_;
  ChildProcess card_{RUDIV_VCARD_PATH};
};

TEST_F(DiagnoseTest, ServiceSocketThatDoesNotExist) {
  // Points the PC/SC client at a socket file that does not exist, so neither program can reach the
  // service. rfind at position 0 checks that the output begins with the message.
  for (const CommandRun& run : Diagnose("PCSCLITE_CSOCK_NAME=" + folder_.File("none.comm"), "ru")) {
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_EQ(run.output.rfind("Служба смарт-карт pcscd не запущена.\n", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("(0x8010001D)"), std::string::npos) << run.output;
  }
}

TEST_F(DiagnoseTest, ReaderWithoutCardWorks) {
  for (const CommandRun& run : Diagnose("", "uk")) {
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "Зчитувач «Virtual PCD 00 01» працює і чекає на картку.\n");
  }
}

TEST_F(DiagnoseTest, ReaderHeldByAnotherProgram) {
  ASSERT_NO_FATAL_FAILURE(InsertCard());
  TScReader other;
  other.SetReader(kReader);
  std::string atr;
  // other keeps its connection for the whole loop, so both programs meet the held reader.
  ASSERT_TRUE(other.Connect(atr)) << other.LastErrorText();
  for (const CommandRun& run : Diagnose("", "ru")) {
    EXPECT_EQ(run.status, 5) << run.output;
    EXPECT_EQ(run.output.rfind("Считыватель «Virtual PCD 00 01» занят другой программой.\n", 0), 0u)
        << run.output;
  }
}

TEST_F(DiagnoseTest, CardThatGivesNoAnswer) {
  // --mute is passed to the virtual card process, and both programs then exit with 6.
  ASSERT_NO_FATAL_FAILURE(InsertCard({"--mute"}));
  for (const CommandRun& run : Diagnose("", "uk")) {
    EXPECT_EQ(run.status, 6) << run.output;
    EXPECT_EQ(run.output.rfind("Картка у зчитувачі «Virtual PCD 00 01» не відповідає.\n", 0), 0u)
        << run.output;
  }
}

TEST_F(DiagnoseTest, CardThatAnswers) {
  ASSERT_NO_FATAL_FAILURE(InsertCard());
  for (const CommandRun& run : Diagnose("", "ru")) {
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "Считыватель «Virtual PCD 00 01» работает, карта отвечает.\n");
  }
}

}  // namespace
}  // namespace rudiv::testing
