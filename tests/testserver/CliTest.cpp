// The rudiv-testserver program: its first line, make-order, and the ledger across a restart.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "LinkHelpers.h"
#include "common/Files.h"
#include "common/Numbers.h"
#include "server/PacketsOrder.h"

// Declared so each child gets this process's environment.
extern char** environ;

namespace rudiv::testserver::testing {
namespace {

// The pointers point into args' strings, so args must outlive argv and not be changed while it is
// used. The trailing null is the terminator posix_spawn needs.
std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

// rudiv-testserver with these arguments; the exit status.
int RunProgram(std::vector<std::string> args) {
  args.insert(args.begin(), RUDIV_TESTSERVER_PATH);
  std::vector<char*> argv = Argv(args);
  pid_t pid = 0;
  // The path goes first so it is both the program spawned and argv[0].
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // Returns -1 when spawning fails or the child does not exit normally, for example when killed by
  // a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The server running as a child, its standard output on a pipe.
class ServerProcess {
 public:
  // The child's stdout goes to the pipe's write end, and the child closes the read end. The parent
  // closes its write end, so a read returns end-of-file once the child is gone.
  explicit ServerProcess(std::vector<std::string> args) {
    args.insert(args.begin(), RUDIV_TESTSERVER_PATH);
    std::vector<char*> argv = Argv(args);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  // Kills the child only if Stop has not already reaped it, because Stop sets pid_ to 0.
  ~ServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }

  // The first line it prints, waiting at most 20 s.
  std::string FirstLine() {
    std::string line;
    char c = 0;
    while (line.size() < 200) {
      pollfd wait{out_, POLLIN, 0};
      if (poll(&wait, 1, 20000) <= 0 || read(out_, &c, 1) != 1 || c == '\n') break;
      line.push_back(c);
    }
    return line;
  }
  int Port() {
    std::smatch match;
    const std::string line = FirstLine();
    EXPECT_TRUE(std::regex_match(line, match, std::regex("listening on 127\\.0\\.0\\.1:(\\d+)")))
        << line;
    // 0 when the line does not match, which the callers' ASSERT_GT turns into a failure.
    return match.empty() ? 0 : std::stoi(match[1]);
  }
  // SIGTERM and the exit status.
  int Stop() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = 0;
  int out_ = -1;
};

// make-order runs against a live server. SIGTERM must end that server with status 0, and the order
// file must parse with the client's reader. A second server on the same database must then list
// the operation as created, which shows the ledger outlived the restart.
TEST(CliTest, OrderDocumentAndLedgerOutliveTheServer) {
  TempFolder folder;
  const std::string db = folder.File("ledger.db");
  const std::string order = folder.File("order.rudiv");
  std::string url;
  {
    ServerProcess server({"--db", db});
    const int port = server.Port();
    ASSERT_GT(port, 0);
    url = "http://127.0.0.1:" + std::to_string(port) + "/operation";
    ASSERT_EQ(RunProgram({"make-order", "--url", url, "--amount", "1999", "--number", "42",
                          "--description", "Книга", "--text1", "Магазин", "--text2", "Дякуємо",
                          "--out", order}),
              0);
    EXPECT_EQ(server.Stop(), 0);
  }

  // The file is what the client's order reader takes.
  std::string text;
  ASSERT_TRUE(ReadOrderFile(order, text, [](std::chrono::milliseconds) {}));
  ServerLink link;
  TRxdPacket reply;
  OrderDocument document;
  ASSERT_EQ(ParseOrderDocument(text, link, reply, document), OrderDocumentStatus::Valid);
  EXPECT_EQ(document.url.text, url);
  EXPECT_EQ(document.url.number, 42u);

  // Port 0 lets the system pick a free port, which the first line reports.
  ServerProcess again({"--db", db, "--port", "0"});
  const int port = again.Port();
  ASSERT_GT(port, 0);
  httplib::Client client("127.0.0.1", port);
  const httplib::Result listed = client.Get("/_admin/operations");
  ASSERT_TRUE(listed);
  EXPECT_NE(listed->body.find("link=" + HexText(link.linkId) +
                              " kind=order state=created id=1 number=42 amount=1999"),
            std::string::npos)
      << listed->body;
}

TEST(CliTest, MakeOrderWithoutServerFails) {
  TempFolder folder;
  // Nothing listens on port 1, so make-order exits 1 and must not leave a partial order file.
  EXPECT_EQ(RunProgram({"make-order", "--url", "http://127.0.0.1:1/operation", "--amount", "1",
                        "--number", "1", "--out", folder.File("o.rudiv")}),
            1);
  EXPECT_FALSE(FileExistsName(folder.File("o.rudiv")));
}

// Help exits 0 and argument faults exit 2. A make-order whose URL is not HTTP parses but fails,
// exiting 1.
TEST(CliTest, CommandLineFaultsAreRefused) {
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--help"}, 0},
      {{"--port"}, 2},
      {{"--port", "70000"}, 2},
      {{"--colour", "red"}, 2},
      {{"--master-key", "0123"}, 2},
      {{"--scenario", "/no/such/scenario.ini"}, 2},
      {{"make-order", "--amount"}, 2},
      {{"make-order", "--url", "ftp://x/", "--amount", "1", "--number", "1", "--out", "x"}, 1},
  };
  // The first argument labels a failing case.
  for (const auto& c : cases) EXPECT_EQ(RunProgram(c.args), c.status) << c.args[0];
}

}  // namespace
}  // namespace rudiv::testserver::testing
