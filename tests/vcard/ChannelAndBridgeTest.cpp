/*
 * Tests three parts of the card bridge: ScriptedEngine's rule scripts, InProcessChannel's judging
 * of answers and its planned tears, and VpcdBridge talking to a loopback fake of the vpcd driver.
 * WatchedEngine wraps a ScriptedEngine and counts power events and received commands under one
 * mutex. The lock is needed because the bridge calls the engine from its own thread while the test
 * reads the counts. FakeDriver listens on a free loopback port, accepts the bridge's connection
 * and exchanges frames, each a two-byte big-endian length followed by the payload. BridgeTest runs
 * the bridge on a thread until stop_ is set, which TearDown does before joining.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestBytes.h"
#include "common/Bytes.h"
#include "common/Numbers.h"
#include "vcard/InProcessChannel.h"
#include "vcard/ScriptedEngine.h"
#include "vcard/VpcdBridge.h"

namespace rudiv::vcard {
namespace {

using namespace std::chrono_literals;
using rudiv::testing::Bytes;

// A scripted card that also counts what happens to it; the bridge drives it from its own thread.
class WatchedEngine : public CardEngine {
 public:
  explicit WatchedEngine(const char* script) {
    std::string error;
    // A constructor cannot use ASSERT, so a script that fails to parse aborts the test binary.
    if (!scripted_.Parse(script, error)) std::abort();
  }
  std::string Atr() override { return scripted_.Atr(); }
  void PowerOn() override { Count(powerOns_); }
  void PowerOff() override { Count(powerOffs_); }
  void Reset() override { Count(resets_); }
  std::string Process(const std::string& apdu) override {
    std::lock_guard lock(mutex_);
    // Each command is recorded as hex before the script answers it, so a command that reached the
    // card before a tear still shows in Received.
    received_.push_back(HexText(apdu));
    return scripted_.Process(apdu);
  }

  std::vector<std::string> Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  int PowerOns() { return Read(powerOns_); }
  int PowerOffs() { return Read(powerOffs_); }
  int Resets() { return Read(resets_); }

 private:
  // Counters are changed and read only under mutex_, since power events can arrive on the bridge
  // thread.
  void Count(int& counter) {
    std::lock_guard lock(mutex_);
    ++counter;
  }
  int Read(const int& counter) {
    std::lock_guard lock(mutex_);
    return counter;
  }

  ScriptedEngine scripted_;
  std::mutex mutex_;
  std::vector<std::string> received_;
  int powerOns_ = 0;
  int powerOffs_ = 0;
  int resets_ = 0;
};

// In this script, 00 03 gets no answer and 00 04 gets a single byte. The empty prefix on the last
// line gives every other command 6A 82.
constexpr const char* kScript =
    "atr 3B 02 14 50\n"
    "00 01 => 90 00\n"
    "00 02 => 01 02 90 01\n"
    "00 03 => -\n"
    "00 04 => 90\n"
    "=> 6A 82\n";

// ---- ScriptedEngine ----

TEST(ScriptedEngineTest, FirstMatchingPrefixAnswers) {
  // Comments, blank lines, lower case, joined hex and a CRLF ending must all parse. Rules are
  // tried in order and the first prefix the command starts with answers. A "-" answer is empty,
  // and a command no rule matches gets 6D 00.
  ScriptedEngine engine;
  std::string error;
  ASSERT_TRUE(
      engine.Parse("# a card\n"
                   "atr 3b 00   # lower case works too\n"
                   "\n"
                   "00 A4 04 00 07 => 90 00\n"
                   "00 A4 => 6A 82\n"
                   "00B0 => 0102 6C02\r\n"
                   "80 E0 => -\n",
                   error))
      << error;
  EXPECT_EQ(engine.Atr(), Bytes("3B 00"));
  struct Case {
    const char* command;
    std::string answer;
  };
  const std::vector<Case> cases{
      {"00 A4 04 00 07 01 02", Bytes("90 00")},
      {"00 A4 04 00", Bytes("6A 82")},  // shorter than the first prefix
      {"00 A4 00 00 02 3F 00", Bytes("6A 82")},
      {"00 B0 00 00 02", Bytes("01 02 6C 02")},
      {"80 E0 00 00", ""},
      {"00 C0 00 00 02", Bytes("6D 00")},  // no rule
      {"00", Bytes("6D 00")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(engine.Process(Bytes(c.command)), c.answer);
  }
}

TEST(ScriptedEngineTest, FaultsNameTheLineAndChangeNothing) {
  struct Case {
    const char* script;
    const char* error;
  };
  const std::vector<Case> cases{
      {"00 01 => 90 00\n00 02 90 00\n", "line 2: expected \"prefix => answer\""},
      {"0 01 => 90 00\n", "line 1: the command prefix is not hexadecimal"},
      {"00 01 => 90 0\n", "line 1: the answer is not hexadecimal (or \"-\" for none)"},
      {"00 01 =>\n", "line 1: the answer is not hexadecimal (or \"-\" for none)"},
      {"# x\n\natr 3B 0G\n", "line 3: the answer to reset is not hexadecimal"},
      {"atr\n", "line 1: the answer to reset is not hexadecimal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ScriptedEngine engine;
    // The rule added here and the default ATR must both still work after the failed Parse, so a
    // bad script leaves the engine as it was. Command 00 01 starts with the 00 prefix.
    engine.AddRule(Bytes("00"), Bytes("90 00"));
    std::string error;
    EXPECT_FALSE(engine.Parse(c.script, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(engine.Atr(), Bytes("3B 02 14 50"));
    EXPECT_EQ(engine.Process(Bytes("00 01")), Bytes("90 00"));
  }
}

TEST(ScriptedEngineTest, LoadReportsAMissingFile) {
  ScriptedEngine engine;
  std::string error;
  // The error names the exact path that could not be read.
  EXPECT_FALSE(engine.Load("/nonexistent/rudiv-test/card.txt", error));
  EXPECT_EQ(error, "cannot read /nonexistent/rudiv-test/card.txt");
}

// ---- InProcessChannel ----

TEST(InProcessChannelTest, JudgesAnswersAsTheReaderDoes) {
  WatchedEngine engine(kScript);
  // Building the channel powers the card on once.
  InProcessChannel channel(engine);
  EXPECT_EQ(engine.PowerOns(), 1);
  struct Case {
    const char* command;
    bool ok;
    std::uint16_t statusWord;
    std::string response;
  };
  // 9000 and 9001 succeed, and 6A82 fails but keeps its status word. A one-byte answer fails with
  // kNoAnswerStatusWord. The response starts as stale text to show that each call overwrites it.
  const std::vector<Case> cases{
      {"00 01", true, 0x9000, ""},
      {"00 02", true, 0x9001, Bytes("01 02")},
      {"00 05", false, 0x6A82, ""},
      {"00 04", false, kNoAnswerStatusWord, ""},  // one byte is no response
  };
  TransmitFunction transmit = channel.AsTransmitFunction();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ShortText response = "stale";
    std::uint16_t statusWord = 0;
    EXPECT_EQ(transmit(Bytes(c.command), response, statusWord), c.ok);
    EXPECT_EQ(statusWord, c.statusWord);
    EXPECT_EQ(response, c.response);
  }
  EXPECT_TRUE(channel.Present());
}

TEST(InProcessChannelTest, AnswerTooLongForTheReaderIsNothing) {
  ScriptedEngine engine;
  // The empty prefix catches any command. 253 data bytes plus the status word make a 255-byte
  // answer, which the channel reports as no answer.
  engine.AddRule("", std::string(253, 'x') + Bytes("90 00"));
  InProcessChannel channel(engine);
  ShortText response;
  std::uint16_t statusWord = 0;
  EXPECT_FALSE(channel.Transmit(Bytes("00 B0 00 00 00"), response, statusWord));
  EXPECT_EQ(statusWord, kNoAnswerStatusWord);
  EXPECT_TRUE(response.empty());
}

struct TearCase {
  const char* name;
  TearPlan plan;
  const char* secondCommand;
  std::vector<std::string> cardReceived;  // after the second command
};

// Lets gtest print each case by its name instead of dumping its bytes.
void PrintTo(const TearCase& c, std::ostream* out) {
  *out << c.name;
}

class InProcessTearTest : public ::testing::TestWithParam<TearCase> {};

// However the second command is torn, it returns nothing, and the card is powered off and out of
// the reader. Later commands never reach it, and Insert powers it on again and makes it answer.
TEST_P(InProcessTearTest, TornCommandGetsNothingAndTheCardIsOut) {
  const TearCase& c = GetParam();
  WatchedEngine engine(kScript);
  InProcessChannel channel(engine, c.plan);
  ShortText response;
  std::uint16_t statusWord = 0;
  ASSERT_TRUE(channel.Transmit(Bytes("00 01"), response, statusWord));

  EXPECT_FALSE(channel.Transmit(Bytes(c.secondCommand), response, statusWord));
  EXPECT_EQ(statusWord, kNoAnswerStatusWord);
  EXPECT_TRUE(response.empty());
  EXPECT_EQ(engine.Received(), c.cardReceived);
  EXPECT_EQ(engine.PowerOffs(), 1);
  EXPECT_FALSE(channel.Present());

  // Out of the reader: nothing reaches the card.
  EXPECT_FALSE(channel.Transmit(Bytes("00 01"), response, statusWord));
  EXPECT_EQ(statusWord, kNoAnswerStatusWord);
  EXPECT_EQ(engine.Received(), c.cardReceived);

  channel.Insert();
  EXPECT_EQ(engine.PowerOns(), 2);
  EXPECT_TRUE(channel.Transmit(Bytes("00 01"), response, statusWord));
  EXPECT_EQ(statusWord, 0x9000);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, InProcessTearTest,
    ::testing::Values(TearCase{"BeforeTheCardRunsIt", {2, false, std::nullopt}, "00 02", {"0001"}},
                      TearCase{"AnswerLost", {2, true, std::nullopt}, "00 02", {"0001", "0002"}},
                      TearCase{"EngineAnswersNothing", {}, "00 03", {"0001", "0003"}}),
    [](const ::testing::TestParamInfo<TearCase>& param) { return param.param.name; });

TEST(InProcessChannelTest, TornCardComesBackAfterItsTime) {
  WatchedEngine engine(kScript);
  // The first command tears, and after 30 ms the channel puts the card back on its own.
  InProcessChannel channel(engine, TearPlan{1, false, 30ms});
  ShortText response;
  std::uint16_t statusWord = 0;
  EXPECT_FALSE(channel.Transmit(Bytes("00 01"), response, statusWord));
  EXPECT_FALSE(channel.Present());
  // Polls every 5 ms for up to 5 s, so a slow machine is not failed while the 30 ms reinsert is
  // still pending.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!channel.Present() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(channel.Present());
  EXPECT_EQ(engine.PowerOns(), 2);
  EXPECT_TRUE(channel.Transmit(Bytes("00 01"), response, statusWord));
  EXPECT_EQ(channel.CommandCount(), 2u);  // the tear happens once
}

// ---- VpcdBridge against a stand-in for the vpcd driver on loopback ----

class FakeDriver {
 public:
  FakeDriver() {
    // Port 0 in the zeroed address lets the system choose a free port, and getsockname reads back
    // which one it chose.
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    port_ = ntohs(address.sin_port);
  }
  ~FakeDriver() {
    Hangup();
    close(listener_);
  }

  std::uint16_t Port() const { return port_; }

  bool Accept(std::chrono::milliseconds within = 5s) {
    // Any earlier connection is closed first, so Accept waits for the bridge to connect anew.
    Hangup();
    if (!Ready(listener_, within)) return false;
    card_ = accept(listener_, nullptr, nullptr);
    return card_ >= 0;
  }

  void Hangup() {
    if (card_ >= 0) close(card_);
    card_ = -1;
  }

  void Send(const std::string& payload) {
    std::string frame;
    PutBigEndian16(frame, static_cast<std::uint16_t>(payload.size()));
    frame += payload;
    // MSG_NOSIGNAL makes writing to a connection the bridge has closed fail with an error return
    // instead of SIGPIPE ending the test.
    ASSERT_EQ(send(card_, frame.data(), frame.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(frame.size()));
  }

  // The next frame from the card; "closed" when it hung up, "timeout" when nothing came.
  std::string Receive(std::chrono::milliseconds within = 5s) {
    char header[2];
    std::string status = ReadExact(header, 2, within);
    if (!status.empty()) return status;
    // The two header bytes give the payload length, and a zero-length payload is still a frame.
    std::string payload(ReadBigEndian16(header), '\0');
    status = ReadExact(payload.data(), payload.size(), within);
    return status.empty() ? HexText(payload) : status;
  }

 private:
  static bool Ready(int fd, std::chrono::milliseconds within) {
    pollfd entry{fd, POLLIN, 0};
    // Poll returns 0 on timeout and -1 on error, and both count as not ready.
    return poll(&entry, 1, static_cast<int>(within.count())) > 0;
  }
  std::string ReadExact(char* bytes, std::size_t count, std::chrono::milliseconds within) {
    // recv may deliver fewer bytes than asked, so this loops until count reaches 0. A return of 0
    // means the peer closed the connection.
    while (count > 0) {
      if (!Ready(card_, within)) return "timeout";
      ssize_t got = recv(card_, bytes, count, 0);
      if (got <= 0) return "closed";
      bytes += got;
      count -= static_cast<std::size_t>(got);
    }
    return {};
  }

  int listener_ = -1;
  int card_ = -1;
  std::uint16_t port_ = 0;
};

class BridgeTest : public ::testing::Test {
 protected:
  void Start(TearPlan plan) {
    // The slot applies the tear plan to engine_, and the bridge connects to the fake driver's
    // port.
    slot_ = std::make_unique<CardSlot>(engine_, plan);
    bridge_ =
        std::make_unique<VpcdBridge>(*slot_, BridgeOptions{"127.0.0.1", driver_.Port(), 20ms});
    // Run loops on the bridge thread until stop_ turns true.
    thread_ = std::thread([this] { bridge_->Run(stop_); });
  }
  void TearDown() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  // Declared before slot_ and bridge_, so engine_ and driver_ are destroyed after them.
  FakeDriver driver_;
  WatchedEngine engine_{kScript};
  std::atomic<bool> stop_{false};
  std::unique_ptr<CardSlot> slot_;
  std::unique_ptr<VpcdBridge> bridge_;
  std::thread thread_;
};

TEST_F(BridgeTest, ServesControlsAndCommands) {
  // Single-byte frames are controls: 01 powers on, 04 asks for the ATR, 02 resets, 00 powers off,
  // and 07 is ignored. Only the ATR request gets a reply, and only real commands reach Received.
  Start({});
  ASSERT_TRUE(driver_.Accept());
  driver_.Send(std::string(1, '\x01'));  // power on: no answer
  driver_.Send(std::string(1, '\x04'));
  EXPECT_EQ(driver_.Receive(), "3b021450");
  driver_.Send(Bytes("00 02 00 00"));
  EXPECT_EQ(driver_.Receive(), "01029001");
  driver_.Send(std::string(1, '\x02'));
  driver_.Send(std::string(1, '\x00'));
  driver_.Send(std::string(1, '\x07'));  // unknown control: ignored
  driver_.Send(Bytes("00 01"));
  EXPECT_EQ(driver_.Receive(), "9000");
  driver_.Send("");  // still a command: the driver waits for an answer
  EXPECT_EQ(driver_.Receive(), "6a82");
  EXPECT_EQ(engine_.PowerOns(), 1);
  EXPECT_EQ(engine_.Resets(), 1);
  EXPECT_EQ(engine_.PowerOffs(), 1);
  EXPECT_EQ(engine_.Received(), (std::vector<std::string>{"00020000", "0001", ""}));
}

TEST_F(BridgeTest, TearDropsTheConnectionAndReinserts) {
  // The second command tears before the card runs it, and the bridge closes the connection. After
  // 50 ms the card is back and the bridge connects again, where the same command now gets its
  // answer.
  Start({2, false, 50ms});
  ASSERT_TRUE(driver_.Accept());
  driver_.Send(Bytes("00 01"));
  EXPECT_EQ(driver_.Receive(), "9000");
  driver_.Send(Bytes("00 02"));
  EXPECT_EQ(driver_.Receive(), "closed");
  EXPECT_EQ(engine_.Received(), (std::vector<std::string>{"0001"}));

  ASSERT_TRUE(driver_.Accept());  // the card is back
  driver_.Send(Bytes("00 02"));
  EXPECT_EQ(driver_.Receive(), "01029001");
}

TEST_F(BridgeTest, TornCardWithoutReinsertStaysOut) {
  // Command 1 runs but its answer is lost. With no reinsert time, the bridge does not connect
  // again within 300 ms.
  Start({1, true, std::nullopt});
  ASSERT_TRUE(driver_.Accept());
  driver_.Send(Bytes("00 01"));
  EXPECT_EQ(driver_.Receive(), "closed");
  EXPECT_EQ(engine_.Received(), (std::vector<std::string>{"0001"}));
  EXPECT_FALSE(driver_.Accept(300ms));
}

TEST_F(BridgeTest, EngineWithoutAnswerTearsTheCard) {
  Start({});
  ASSERT_TRUE(driver_.Accept());
  // The script gives 00 03 no answer, which takes the card out for good even though the plan is
  // empty.
  driver_.Send(Bytes("00 03"));
  EXPECT_EQ(driver_.Receive(), "closed");
  EXPECT_FALSE(driver_.Accept(300ms));
}

TEST_F(BridgeTest, ConnectsAgainWhenTheDriverHangsUp) {
  Start({});
  ASSERT_TRUE(driver_.Accept());
  // The driver drops the connection, and the bridge must connect again by itself.
  driver_.Hangup();
  ASSERT_TRUE(driver_.Accept());
  driver_.Send(Bytes("00 01"));
  EXPECT_EQ(driver_.Receive(), "9000");
}

TEST_F(BridgeTest, StopsWhileConnectedAndWhileWaiting) {
  Start({});
  ASSERT_TRUE(driver_.Accept());
  // Setting stop while connected must make the bridge close its connection, which the driver sees
  // as closed.
  stop_ = true;
  EXPECT_EQ(driver_.Receive(), "closed");
}

TEST(BridgeStopTest, StopsWhileNoDriverListens) {
  // The driver never accepts the connection. Stop is set after 50 ms, and join returns only if Run
  // sees it.
  WatchedEngine engine(kScript);
  CardSlot slot(engine, {});
  FakeDriver driver;
  std::uint16_t port = driver.Port();
  VpcdBridge bridge(slot, BridgeOptions{"127.0.0.1", port, 20ms});
  std::atomic<bool> stop{false};
  std::thread thread([&] { bridge.Run(stop); });
  std::this_thread::sleep_for(50ms);
  stop = true;
  thread.join();  // hangs the test (and ctest's timeout ends it) if stop is not seen
}

}  // namespace
}  // namespace rudiv::vcard
