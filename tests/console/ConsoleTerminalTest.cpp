// The text front end as a user meets it: every line of a box, answers by the terminal's keys,
// its own words in the user's language, the countdown kept off the screen, the screen shown
// again, a server wait that shows its time and takes Cancel, and breakpoint stops.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstdlib>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "common/Cp1251.h"
#include "common/Texts.h"
#include "console/ConsoleTerminal.h"
#include "console/PrintableText.h"
#include "server/Transport.h"
#include "settings/SettingsStore.h"

namespace rudiv {
namespace {

// Counts occurrences of part in text, overlaps included, because each search restarts one
// character past the last hit: Count("aaa", "aa") finds positions 0 and 1 and gives 2.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A console whose keys come from a pipe that holds the given input, then ends.
class ConsoleTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so folder exists before settings takes a path inside
  // it. UiRussian is set here for every test because a test below switches it to Ukrainian and
  // leaves it that way.
  ConsoleTest() : settings(DataFoldersIn(folder.Path(), "rudiv-terminal"), 1) {
    UiRussian = true;
    // If the pipe fails, both ends stay -1, so the destructor closes nothing and the write in
    // Console fails its EXPECT.
    if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~ConsoleTest() override {
    if (fds_[0] >= 0) ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }

  // The console reads keys; input is the whole of it.
  ConsoleTerminal& Console(const std::string& input) {
    // All input is written before the console exists and the write end is then closed, so the
    // console reads exactly this text and then end of file; an empty string gives end of file at
    // once. Nothing reads during this write, so the input must fit in the pipe's buffer.
    EXPECT_EQ(::write(fds_[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fds_[1]);
    // Marked closed so the destructor does not close it a second time.
    fds_[1] = -1;
    console = std::make_unique<ConsoleTerminal>(client, settings, fds_[0], out);
    return *console;
  }

  testing::TempFolder folder;
  TInit settings;
  TClient client;
  std::ostringstream out;
  // Declared last, so it is destroyed before out, client and settings, which it was handed.
  std::unique_ptr<ConsoleTerminal> console;

 private:
  int fds_[2] = {-1, -1};
};

// Texts from the server, the card or a receipt file reach the terminal without the characters
// that would make it move the cursor, retitle the window, clear the screen or ring.
TEST(PrintableTextTest, OnlyLineBreaksAndTabsOfTheControlsPass) {
  using namespace std::string_literals;
  struct Case {
    std::string in;
    std::string out;
  };
  // Each pair is an input and its expected output. ESC, BEL, DEL, backspace and NUL vanish while
  // the printable characters after them stay. A lone CR becomes LF, while CRLF and tab pass.
  // Multibyte letters and the no-break space stay whole, and the two-byte control in the c1 case
  // goes whole.
  const Case cases[] = {
      {"plain текст", "plain текст"},
      {"a\x1b[2Jb", "a[2Jb"},
      {"\x1b]0;title\x07x", "]0;titlex"},
      {"one\r\ntwo\rthree\n", "one\r\ntwo\nthree\n"},
      {"tab\there", "tab\there"},
      {"del\x7f!", "del!"},
      {"c1\xc2\x9b"s + "31m", "c131m"},
      {"nbsp\xc2\xa0ok", "nbsp\xc2\xa0ok"},
      {"back\bspace\0nul"s, "backspacenul"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableText(c.in), c.out) << c.in;
}

TEST_F(ConsoleTest, ServerTextsArePrintedWithoutControlCharacters) {
  ConsoleTerminal& t = Console("");
  t.ShowInfo("\x1b]0;pwned\x07Оплата\x1b[2J", "\x1b]0;pwned\x07Оплата\x1b[2J");
  t.PrintReceipt("receipt\x1b[31m\r\nline", "");
  const std::string printed = out.str();
  // Only the control characters are dropped: the printable rest of each sequence, such as "pwned",
  // still reaches the output, as the last check shows.
  EXPECT_EQ(printed.find('\x1b'), std::string::npos) << printed;
  EXPECT_EQ(printed.find('\x07'), std::string::npos) << printed;
  EXPECT_NE(printed.find("pwned"), std::string::npos);
}

// A PIN typed at a terminal is not echoed; the terminal gets its echo back after the PIN screen
// and when the console ends.
TEST_F(ConsoleTest, PinDigitsAreNotEchoedOnATerminal) {
  // A pseudo-terminal pair gives a descriptor that is a real terminal, which a pipe is not, so
  // echo can be switched and read back; O_NOCTTY keeps it from becoming the test's controlling
  // terminal.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  // Reads the slave's local mode flags afresh on each call, so every check sees the mode at that
  // moment.
  const auto echoing = [slave] {
    termios mode{};
    EXPECT_EQ(::tcgetattr(slave, &mode), 0);
    return (mode.c_lflag & ECHO) != 0;
  };
  // A new pseudo-terminal starts with echo on; without this precondition the later checks would
  // prove nothing.
  ASSERT_TRUE(echoing());
  {
    // The inner scope ends the console before the last check, which shows that its destruction
    // restores echo even after the PIN change screen left it off.
    ConsoleTerminal t(client, settings, slave, out);
    t.ShowState(kStatePinEntry);
    EXPECT_FALSE(echoing());
    t.ShowState(kStateMenu);
    EXPECT_TRUE(echoing());
    t.ShowState(kStatePinChange);
    EXPECT_FALSE(echoing());
  }
  EXPECT_TRUE(echoing());
  ::close(slave);
  ::close(master);
}

TEST_F(ConsoleTest, EveryLineOfABoxIsPrinted) {
  ConsoleTerminal& t = Console("s\n");
  // The recovery texts break their lines with a bare CR.
  t.AskBox(Utf8ToCp1251("Заголовок"), Utf8ToCp1251("Первая. \r\rВторая \rтретья\r\nчетвертая"),
           kIconError, kButtonsOk);
  // The title and text go in as CP1251 and come out as UTF-8, with the title framed by "==". Each
  // bare CR and each CRLF becomes one LF, so "\r\r" gives an empty line.
  EXPECT_NE(out.str().find("== Заголовок ==\nПервая. \n\nВторая \nтретья\nчетвертая\n"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(out.str().find('\r'), std::string::npos);
}

struct BoxCase {
  const char* input;
  int buttons;
  int answer;
};

// s and y answer yes or OK, c and n answer no or cancel, and the words enter and esc do the same.
// An unknown word before s on the line does not stop the yes. End of input with nothing read gives
// the negative answer, and an OK-only box answers OK even to c.
TEST_F(ConsoleTest, BoxesTakeTheTerminalsKeys) {
  const std::vector<BoxCase> table = {
      {"s\n", kButtonsYesNo, kAnswerYes},      {"c\n", kButtonsYesNo, kAnswerNo},
      {"y\n", kButtonsYesNo, kAnswerYes},      {"n\n", kButtonsYesNo, kAnswerNo},
      {"enter\n", kButtonsYesNo, kAnswerYes},  {"esc\n", kButtonsYesNo, kAnswerNo},
      {"what s\n", kButtonsYesNo, kAnswerYes}, {"", kButtonsYesNo, kAnswerNo},
      {"s\n", kButtonsOkCancel, kAnswerOk},    {"c\n", kButtonsOkCancel, kAnswerCancel},
      {"", kButtonsOkCancel, kAnswerCancel},   {"c\n", kButtonsOk, kAnswerOk},
  };
  for (const BoxCase& c : table) {
    // Each case needs its own pipe and console, because a console reads its pipe to the end.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string input = c.input;
    ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fds[1]);
    std::ostringstream shown;
    ConsoleTerminal t(client, settings, fds[0], shown);
    EXPECT_EQ(t.AskBox("?", "?", kIconQuestion, c.buttons), c.answer)
        << "input " << c.input << " buttons " << c.buttons;
    ::close(fds[0]);
  }
}

struct LanguageCase {
  bool russian;
  std::vector<std::string> words;
};

TEST_F(ConsoleTest, ItsOwnWordsAreInTheUsersLanguage) {
  for (const LanguageCase& c :
       {LanguageCase{true, {"неизвестная клавиша", "Клавиши (", "[да: y или s / нет: n или c]"}},
        LanguageCase{false, {"невідома клавіша", "Клавіші (", "[так: y або s / ні: n або c]"}}}) {
    // Switched for each case and not restored here; the fixture constructor sets it back for the
    // next test.
    UiRussian = c.russian;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // During Run, "xyz help" draws the unknown-key message and the key help; the yes/no prompt
    // comes from the box that follows.
    const std::string input = "xyz help\ns\n";
    ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fds[1]);
    std::ostringstream shown;
    ConsoleTerminal t(client, settings, fds[0], shown);
    t.Run();
    t.AskBox("?", "?", kIconQuestion, kButtonsYesNo);
    for (const std::string& word : c.words) {
      EXPECT_NE(shown.str().find(word), std::string::npos) << word << "\n" << shown.str();
    }
    for (const char* english : {"unknown key", "Keys (", "yes / no", "keys:"}) {
      EXPECT_EQ(shown.str().find(english), std::string::npos) << english;
    }
    ::close(fds[0]);
  }
}

TEST_F(ConsoleTest, TheCountdownShowsWhenAskedAndTheScreenAgain) {
  ConsoleTerminal& t = Console("t\nr\n");
  t.ShowProgress(Lang("Подтвердите оплату", "Підтвердіть оплату"));
  // With a 600-second limit, thirty ticks of 1000 ms leave 09:30, and 30 of 600 seconds is 5%.
  t.State().OperationTimeout = 600;
  t.StartCountdown();
  for (int second = 0; second < 30; ++second) t.CountdownTick(1000);
  // On a pipe the ticks print nothing until the countdown is asked for.
  EXPECT_EQ(out.str().find("время: "), std::string::npos) << out.str();
  // Run reads "t", which prints the countdown line once, and then "r", which shows the progress
  // screen a second time, hence the count of 2.
  t.Run();
  // One line when asked, and the screen once more.
  EXPECT_EQ(Count(out.str(), "время: Осталось времени 09:30 (5%)\n"), 1u) << out.str();
  EXPECT_EQ(Count(out.str(), "Подтвердите оплату"), 2u) << out.str();
}

TEST_F(ConsoleTest, OnATerminalTheCountdownUpdatesOneLine) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  // With the last argument true, the countdown line is redrawn in place. There is no input at all,
  // since the write end is closed at once.
  ConsoleTerminal t(client, settings, fds[0], out, true);
  t.State().OperationTimeout = 600;
  t.StartCountdown();
  for (int second = 0; second < 3; ++second) t.CountdownTick(1000);
  t.ShowProgress(Lang("Текст", "Текст"));
  // Each tick starts with CR and ends with ESC [K, which clears the rest of the line; ShowProgress
  // ends that line with a newline before its own "== ". The percent is rounded: 1 and 2 of 600
  // seconds show 0%, and 3 seconds, 0.5%, shows 1%.
  EXPECT_NE(out.str().find("\rвремя: Осталось времени 09:59 (0%)\x1b[K\rвремя: Осталось времени "
                           "09:58 (0%)\x1b[K\rвремя: Осталось времени 09:57 (1%)\x1b[K\n== "),
            std::string::npos)
      << out.str();
  ::close(fds[0]);
}

// A server that takes the connection and never answers.
class SilentServer {
 public:
  SilentServer() {
    // Binds to loopback with port zero, so the system picks a free port, which getsockname reads
    // back. Listening is enough for connects to complete, and since nothing accepts or reads, a
    // request never gets an answer.
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ >= 0 && ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::listen(socket_, 4) == 0 &&
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      // Stays 0 if any step failed, which the test checks before going on.
      port_ = ntohs(address.sin_port);
    }
  }
  ~SilentServer() {
    if (socket_ >= 0) ::close(socket_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/operation"; }
  int Port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

TEST_F(ConsoleTest, CancelEndsAServerWait) {
  SilentServer server;
  ASSERT_NE(server.Port(), 0);
  // ":sleep 5200" holds off the reading of c, so the wait runs long enough to print its
  // five-second line before Cancel arrives.
  ConsoleTerminal& t = Console(":sleep 5200\nc\n");
  TransportSettings transportSettings;
  // The 60-second timeout is longer than the 30-second bound checked below, so a timely false
  // result can only come from Cancel.
  transportSettings.shortTimeout = std::chrono::seconds(60);
  ServerTransport transport(transportSettings, t.MakeTransportHooks());
  std::string reply;
  bool cancelled = false;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(transport.ServerGet(server.Url(), "x", false, true, reply, cancelled));
  EXPECT_TRUE(cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // The wait told its time and how to end it.
  EXPECT_NE(out.str().find("ожидание сервера: 5 с (c — прервать)\n"), std::string::npos)
      << out.str();
}

TEST_F(ConsoleTest, ABreakpointStopKeepsOrEditsTheAnswer) {
  struct Case {
    const char* input;
    bool ok;
    const char* response;
    const char* status;
  };
  // s keeps the answer and goes on. :answer and :status edit it, and ok accepts the edits. An edit
  // followed by c returns false but keeps the edited answer. End of input returns false and
  // changes nothing.
  for (const Case& c :
       {Case{"s\n", true, "90 00 ", "0x9000"},
        Case{":answer 01 02 03\n:status 0x6A82\nok\n", true, "01 02 03", "0x6A82"},
        Case{":answer 01\nc\n", false, "01", "0x9000"}, Case{"", false, "90 00 ", "0x9000"}}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string input = c.input;
    ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fds[1]);
    std::ostringstream shown;
    ConsoleTerminal t(client, settings, fds[0], shown);
    ShortText response = "90 00 ";
    ShortText status = "0x9000";
    EXPECT_EQ(
        t.ShowStop(Utf8ToCp1251("Точка останова: ICC_DEBIT_IEP"), "E0 5C 00 00 ", response, status),
        c.ok)
        << c.input;
    EXPECT_EQ(response, c.response) << c.input;
    EXPECT_EQ(status, c.status) << c.input;
    // The stop screen shows the command, the answer and the status word as they were before any
    // edit.
    EXPECT_NE(shown.str().find("команда: E0 5C 00 00 \nответ: 90 00 \nслово состояния: 0x9000\n"),
              std::string::npos)
        << shown.str();
    ::close(fds[0]);
  }
}

}  // namespace
}  // namespace rudiv
