// The reader through pcscd and the vpcd virtual readers, with rudiv-vcard as the card.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "TestBytes.h"
#include "VirtualCardProcess.h"
#include "common/Numbers.h"
#include "reader/StdReader.h"

namespace rudiv {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;

// Every test puts its card into this slot, and SetUp and TearDown both wait until it is empty, so
// one test's card is not seen by the next test.
constexpr const char* kReader = "Virtual PCD 00 00";  // vpcd's first slot
// Passed with --port to every rudiv-vcard that InsertCard starts, so all tests share this one
// value.
constexpr const char* kPort = "35963";
// No test puts a card here. It only has to appear after kReader in the reader lists.
constexpr const char* kOtherReader = "Virtual PCD 00 01";

// PC/SC results are held as signed 32-bit values, the type LastResult returns. The casts keep the
// bit patterns of SCARD_E_SHARING_VIOLATION, SCARD_E_UNKNOWN_READER and SCARD_E_INVALID_HANDLE.
constexpr std::int32_t kSharingViolation = static_cast<std::int32_t>(0x8010000B);
constexpr std::int32_t kUnknownReader = static_cast<std::int32_t>(0x80100009);
constexpr std::int32_t kInvalidHandle = static_cast<std::int32_t>(0x80100003);

using testing::WaitUntil;

// rudiv-vcard, the card of these tests.
class VirtualCardProcess : public testing::ChildProcess {
 public:
  // Only the path of the binary is fixed here. The script, port and log come later with each Start
  // call.
  VirtualCardProcess() : ChildProcess(RUDIV_VCARD_PATH) {}
};

// Each test gets its own TScReader pointed at kReader, a new temporary folder for the card's
// script and log, and at most one running card process.
class ReaderPcscTest : public ::testing::Test {
 protected:
  // A zero context means no connection to the PC/SC service, so the whole test stops at once with
  // a hint instead of failing check by check.
  void SetUp() override {
    ASSERT_NE(reader_.Context(), 0) << "no PC/SC service: run scripts/start-pcscd";
    folder_ = testing::MakeTempFolder("rudiv-reader").string();
    // With an empty folder name, the script and log paths would start at the root folder.
    ASSERT_FALSE(folder_.empty());
    reader_.SetReader(kReader);
    // This guards against a card that is still reported in kReader before the test inserts its
    // own.
    ASSERT_TRUE(WaitUntil([&] { return !reader_.CardPresent(); }))
        << "a card is still in " << kReader;
  }

  // The cleanup disconnects before stopping the card and then waits for the slot to empty, so that
  // SetUp of the next test finds kReader free.
  void TearDown() override {
    reader_.Disconnect();
    card_.Stop();
    // The next test starts with an empty reader.
    TScReader watcher;
    watcher.SetReader(kReader);
    EXPECT_TRUE(WaitUntil([&] { return !watcher.CardPresent(); }));
    // The folder is removed only after the card process has stopped, because that process writes
    // its log into it.
    std::filesystem::remove_all(folder_);
  }

  // rudiv-vcard writes each command it receives into this file (passed with --log), and Received
  // reads it back.
  std::string LogPath() const { return folder_ + "/received.txt"; }

  // Starts rudiv-vcard with the script in the first reader and waits until PC/SC sees the card.
  void InsertCard(const std::string& script, const std::vector<std::string>& options = {}) {
    std::string scriptPath = folder_ + "/card.txt";
    // The temporary stream is flushed and closed at the end of this statement, before the card
    // process is started and reads the script.
    std::ofstream(scriptPath) << script;
    std::vector<std::string> arguments{"--port", kPort, "--script", scriptPath, "--log", LogPath()};
    // Extra options such as --tear-at are appended after the fixed ones.
    arguments.insert(arguments.end(), options.begin(), options.end());
    ASSERT_TRUE(card_.Start(arguments));
    // Start only launches the process. The card can be used only once pcscd reports it, which
    // takes time, so the check polls.
    ASSERT_TRUE(WaitUntil([&] { return reader_.CardPresent(); })) << "PC/SC did not see the card";
  }

  void InsertAndConnect(const std::string& script, const std::vector<std::string>& options = {}) {
    // An ASSERT that fails inside InsertCard only leaves that helper. ASSERT_NO_FATAL_FAILURE
    // stops the calling test as well.
    ASSERT_NO_FATAL_FAILURE(InsertCard(script, options));
    std::string atr;
    // The ATR is read but not checked here.
    ASSERT_TRUE(reader_.Connect(atr)) << reader_.LastErrorText();
  }

  // The commands the card received, as lower-case hexadecimal.
  std::vector<std::string> Received() const {
    std::vector<std::string> lines;
    std::ifstream log(LogPath());
    // If no log file exists, the stream fails on the first getline and the result is an empty
    // list.
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
  }

  TScReader reader_;
  VirtualCardProcess card_;
  std::string folder_;
};

TEST_F(ReaderPcscTest, ListsTheVirtualReaders) {
  // Index 0 is always "<None>" and the real readers follow from 1. An index past the end, or a
  // negative one, gives an empty name. Both listing modes are checked.
  auto expectBoth = [&] {
    for (bool availableOnly : {false, true}) {
      SCOPED_TRACE(availableOnly ? "available only" : "all");
      EXPECT_EQ(reader_.ReaderAt(0, availableOnly), "<None>");
      EXPECT_EQ(reader_.ReaderAt(1, availableOnly), kReader);
      EXPECT_EQ(reader_.ReaderAt(2, availableOnly), kOtherReader);
      EXPECT_EQ(reader_.ReaderAt(3, availableOnly), "");
      EXPECT_EQ(reader_.ReaderAt(-1, availableOnly), "");
    }
    // All at once, as the index walk gives them.
    EXPECT_EQ(reader_.AvailableReaders(32), (std::vector<ShortText>{kReader, kOtherReader}));
    EXPECT_EQ(reader_.AvailableReaders(1), std::vector<ShortText>{kReader});
    EXPECT_TRUE(reader_.AvailableReaders(0).empty());
  };
  expectBoth();
  ASSERT_NO_FATAL_FAILURE(InsertCard(""));  // a card in a reader keeps it available
  expectBoth();
}

TEST_F(ReaderPcscTest, CardPresentFollowsTheCard) {
  // LastResult stays 0 with and without a card, so an empty reader is not reported as an error.
  EXPECT_FALSE(reader_.CardPresent());
  EXPECT_EQ(reader_.LastResult(), 0);

  ASSERT_NO_FATAL_FAILURE(InsertCard(""));
  EXPECT_TRUE(reader_.CardPresent());
  EXPECT_EQ(reader_.LastResult(), 0);

  // Stop returns the card process's exit status.
  EXPECT_EQ(card_.Stop(), 0);  // a clean exit on SIGTERM
  EXPECT_TRUE(WaitUntil([&] { return !reader_.CardPresent(); }));
  EXPECT_EQ(reader_.LastResult(), 0);
}

TEST_F(ReaderPcscTest, CardPresentWithoutReaderLeavesTheLastResult) {
  // A name pcscd does not know leaves SCARD_E_UNKNOWN_READER in LastResult.
  reader_.SetReader("Virtual PCD 00 07");
  EXPECT_FALSE(reader_.CardPresent());
  EXPECT_EQ(reader_.LastResult(), kUnknownReader);
  reader_.SetReader("");
  EXPECT_FALSE(reader_.CardPresent());
  // This check passes whether the empty name reports that code again or leaves the one from the
  // query before.
  EXPECT_EQ(reader_.LastResult(), kUnknownReader);
}

TEST_F(ReaderPcscTest, ConnectReadsTheAnswerToReset) {
  ASSERT_NO_FATAL_FAILURE(InsertCard("atr 3B 05 4E 42 55 02 16\n"));
  // The "stale" preset shows that Connect overwrites the string instead of appending to it or
  // leaving it.
  std::string atr = "stale";
  ASSERT_TRUE(reader_.Connect(atr)) << reader_.LastErrorText();
  EXPECT_EQ(HexText(atr), "3b054e42550216");
  // Card() is the connection handle: nonzero while connected and 0 after Disconnect.
  EXPECT_NE(reader_.Card(), 0);
  EXPECT_EQ(reader_.ActiveProtocol(), 1u);  // T=0: the ATR names no other
  EXPECT_EQ(reader_.LastErrorText(), "Ok");

  // Connecting again leaves the first connection (this one is exclusive) and works.
  ASSERT_TRUE(reader_.Connect(atr)) << reader_.LastErrorText();
  EXPECT_EQ(HexText(atr), "3b054e42550216");

  EXPECT_TRUE(reader_.Disconnect());
  EXPECT_EQ(reader_.Card(), 0);
  EXPECT_EQ(reader_.LastResult(), 0);
}

TEST_F(ReaderPcscTest, TransmitJudgesTheAnswer) {
  // Each script line gives the answer for commands starting with its bytes. The cases below check
  // how Transmit splits an answer into data and a status word, and which words count as success.
  ASSERT_NO_FATAL_FAILURE(
      InsertAndConnect("00 01 => 90 00\n"
                       "00 02 => 01 02 03 90 01\n"
                       "00 03 => 69 82\n"
                       "00 04 => 6C 08\n"
                       "00 05 => 61 10\n"
                       "00 06 => 63 C2\n"
                       "00 07 => 90\n"
                       "00 08 => 6F 00\n"));
  // One command with everything Transmit leaves behind: its return value, LastStatusWord,
  // LastResult, the response data and LastErrorText.
  struct Case {
    const char* command;
    bool ok;
    std::uint16_t statusWord;
    std::int32_t result;
    std::string response;
    const char* text;
  };
  // 9001 is accepted like 9000. 6982 and 63C2 get their own texts; for 63C2 the attempts left (2)
  // come from the low half of the last byte. Other words read "Card Error" with the word in hex.
  // The one-byte answer 90 is too short for a status word, so the word becomes 0x1111 with
  // kInvalidResponseSize.
  const std::vector<Case> cases{
      {"00 01 00 00", true, 0x9000, 0, "", "Ok"},
      {"00 02 00 00 03", true, 0x9001, 0, Bytes("01 02 03"), "Ok"},
      {"00 03 00 00", false, 0x6982, kStatusNotSuccess, "", "Security status not satisfied"},
      {"00 04 00 00 00", false, 0x6C08, kStatusNotSuccess, "", "Card Error 6C08"},
      {"00 05 00 00 02 3F 00", false, 0x6110, kStatusNotSuccess, "", "Card Error 6110"},
      {"00 06 00 00", false, 0x63C2, kStatusNotSuccess, "", "Invalid password. Attempts left - 2"},
      {"00 07 00 00", false, 0x1111, kInvalidResponseSize, "", "Invalid response size"},
      {"00 08 00 00", false, 0x6F00, kStatusNotSuccess, "", "Card Error 6F00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // The preset shows that failures clear the response as well.
    ShortText response = "stale";
    EXPECT_EQ(reader_.Transmit(Bytes(c.command), response), c.ok);
    EXPECT_EQ(reader_.LastStatusWord(), c.statusWord);
    EXPECT_EQ(reader_.LastResult(), c.result);
    EXPECT_EQ(response, c.response);
    EXPECT_EQ(reader_.LastErrorText(), c.text);
  }
  // Each command reached the card once, as it was given: no handling without compatibility mode.
  EXPECT_EQ(Received(),
            (std::vector<std::string>{"00010000", "0002000003", "00030000", "0004000000",
                                      "00050000023f00", "00060000", "00070000", "00080000"}));
}

TEST_F(ReaderPcscTest, CompatModeHandlingReachesTheCard) {
  ASSERT_NO_FATAL_FAILURE(
      InsertAndConnect("00 A4 00 00 02 3F 00 00 => 67 00\n"
                       "00 A4 00 00 02 3F 00 => 61 02\n"
                       "00 C0 00 00 02 => AA BB 90 00\n"
                       "00 B0 83 00 06 => 01 02 03 04 05 06 90 00\n"
                       "00 B0 00 00 03 => 11 22 33 90 00\n"
                       "00 B0 00 00 => 6C 03\n"));
  // ExchangeApdu does not take the reader itself; it receives the reader's transmit call as a
  // TransmitFunction.
  TransmitFunction transmit = reader_.AsTransmitFunction();
  ShortText response;
  std::uint16_t statusWord = 0;

  // With compatibility off, each command is sent once and the card's word is reported as it
  // stands: 6700 and 6C03 both fail.
  bool compatMode = false;
  EXPECT_FALSE(
      ExchangeApdu(transmit, Bytes("00 A4 00 00 02 3F 00 00"), response, statusWord, compatMode));
  EXPECT_EQ(statusWord, 0x6700);
  EXPECT_FALSE(ExchangeApdu(transmit, Bytes("00 B0 00 00 00"), response, statusWord, compatMode));
  EXPECT_EQ(statusWord, 0x6C03);

  // With compatibility on, the SELECT goes out without its trailing Le, its 6102 answer is
  // followed by a GET RESPONSE for 2 bytes, and the 6C03 answer to a read with Le 00 makes the
  // read repeat with Le 03.
  compatMode = true;
  EXPECT_TRUE(
      ExchangeApdu(transmit, Bytes("00 A4 00 00 02 3F 00 00"), response, statusWord, compatMode));
  EXPECT_EQ(statusWord, 0x9000);
  EXPECT_EQ(HexText(response), "aabb");
  // This is a case-2 read with Le 06, and it reaches the card unchanged.
  EXPECT_TRUE(ExchangeApdu(transmit, Bytes("00 B0 83 00 06"), response, statusWord, compatMode));
  EXPECT_EQ(HexText(response), "010203040506");
  EXPECT_TRUE(ExchangeApdu(transmit, Bytes("00 B0 00 00 00"), response, statusWord, compatMode));
  EXPECT_EQ(HexText(response), "112233");

  EXPECT_EQ(Received(), (std::vector<std::string>{
                            "00a40000023f0000", "00b0000000",  // compatibility off
                            "00a40000023f00", "00c0000002",    // Le removed, 61xx
                            "00b0830006",                      // case 2 as it is
                            "00b0000000", "00b0000003",        // 6Cxx
                        }));
}

TEST_F(ReaderPcscTest, CardPulledOutMidCommand) {
  // --tear-at 2 makes the card vanish during its second command. The catch-all script line answers
  // 9000 to the command before that.
  ASSERT_NO_FATAL_FAILURE(InsertAndConnect("=> 90 00\n", {"--tear-at", "2"}));
  TransmitFunction transmit = reader_.AsTransmitFunction();
  ShortText response;
  std::uint16_t statusWord = 0;
  ASSERT_TRUE(ExchangeApdu(transmit, Bytes("00 B0 00 00 02"), response, statusWord, true));

  // The card goes while the second command is in flight: the call returns with nothing.
  response = "stale";
  // The tear happens before the card logs the second command, so the log at the end holds only the
  // first.
  EXPECT_FALSE(ExchangeApdu(transmit, Bytes("00 B0 00 00 04"), response, statusWord, true));
  EXPECT_EQ(statusWord, kNoAnswerStatusWord);
  EXPECT_NE(reader_.LastResult(), 0);
  EXPECT_TRUE(response.empty());

  EXPECT_TRUE(WaitUntil([&] { return !reader_.CardPresent(); }));
  // Once pcscd no longer sees the card, Transmit on the old handle still fails with the no-answer
  // word and some error text.
  EXPECT_FALSE(reader_.Transmit(Bytes("00 B0 00 00 02"), response));
  EXPECT_EQ(reader_.LastStatusWord(), kNoAnswerStatusWord);
  EXPECT_FALSE(reader_.LastErrorText().empty());
  EXPECT_EQ(Received(), (std::vector<std::string>{"00b0000002"}));
}

TEST_F(ReaderPcscTest, TornCardComesBack) {
  // The card runs its first command, tears before answering and then reappears after the
  // --reinsert-after delay.
  ASSERT_NO_FATAL_FAILURE(InsertAndConnect(
      "=> 90 00\n", {"--tear-at", "1", "--tear-after-run", "--reinsert-after", "1500"}));
  ShortText response;
  EXPECT_FALSE(reader_.Transmit(Bytes("00 D6 00 00 01 AA"), response));
  EXPECT_EQ(reader_.LastStatusWord(), kNoAnswerStatusWord);
  EXPECT_EQ(Received(), (std::vector<std::string>{"00d6000001aa"}));  // it ran, the answer is lost

  std::string atr;
  // Connect fails while the card is out, so it is retried until it succeeds. The 15 s limit covers
  // the reinsertion delay plus the time pcscd takes to see the card again.
  ASSERT_TRUE(WaitUntil([&] { return reader_.Connect(atr); }, 15s)) << reader_.LastErrorText();
  EXPECT_TRUE(reader_.Transmit(Bytes("00 B0 00 00 01"), response)) << reader_.LastErrorText();
}

TEST_F(ReaderPcscTest, CardGoneWhileConnected) {
  ASSERT_NO_FATAL_FAILURE(InsertAndConnect("=> 90 00\n"));
  // The handle from InsertAndConnect is kept while the card goes away.
  card_.Stop();
  ASSERT_TRUE(WaitUntil([&] { return !reader_.CardPresent(); }));
  ShortText response;
  EXPECT_FALSE(reader_.Transmit(Bytes("00 B0 00 00 02"), response));
  EXPECT_EQ(reader_.LastStatusWord(), kNoAnswerStatusWord);
  EXPECT_NE(reader_.LastResult(), 0);
  EXPECT_FALSE(reader_.LastErrorText().empty());
  std::string atr;
  // A failed Connect also empties the ATR string.
  EXPECT_FALSE(reader_.Connect(atr));
  EXPECT_TRUE(atr.empty());
}

TEST_F(ReaderPcscTest, ExclusiveConnectionKeepsOthersOut) {
  ASSERT_NO_FATAL_FAILURE(InsertAndConnect("=> 90 00\n"));
  TScReader other;
  other.SetReader(kReader);
  std::string atr;
  // reader_ holds the card exclusively, so a second reader on the same name is refused with
  // SCARD_E_SHARING_VIOLATION.
  EXPECT_FALSE(other.Connect(atr));
  EXPECT_EQ(other.LastResult(), kSharingViolation);

  reader_.Disconnect();
  ASSERT_TRUE(other.Connect(atr)) << other.LastErrorText();
  other.Disconnect();

  // Both sides must be non-exclusive for two connections to coexist. After this, both transmit on
  // the same card.
  reader_.SetExclusive(false);
  other.SetExclusive(false);
  ASSERT_TRUE(reader_.Connect(atr)) << reader_.LastErrorText();
  ASSERT_TRUE(other.Connect(atr)) << other.LastErrorText();
  ShortText response;
  EXPECT_TRUE(reader_.Transmit(Bytes("00 B0 00 00 01"), response));
  EXPECT_TRUE(other.Transmit(Bytes("00 B0 00 00 01"), response));
}

TEST_F(ReaderPcscTest, SetReaderDisconnectsEvenForTheSameName) {
  ASSERT_NO_FATAL_FAILURE(InsertAndConnect("=> 90 00\n"));
  // Giving the same name again still drops the connection, so the handle is gone and Transmit
  // reports SCARD_E_INVALID_HANDLE.
  reader_.SetReader(kReader);
  EXPECT_EQ(reader_.Card(), 0);
  ShortText response;
  EXPECT_FALSE(reader_.Transmit(Bytes("00 B0 00 00 01"), response));
  EXPECT_EQ(reader_.LastResult(), kInvalidHandle);
  EXPECT_EQ(reader_.LastStatusWord(), kNoAnswerStatusWord);
}

TEST_F(ReaderPcscTest, BadReaderNamesGiveResults) {
  struct Case {
    std::string name;
    // The 300-character name is only checked for some nonzero result, without a fixed code.
    std::int32_t result;  // 0: any failure
  };
  const std::vector<Case> cases{
      {"Virtual PCD 00 07", kUnknownReader},  // a reader that is not (or no longer) there
      {std::string(300, 'R'), 0},
      {std::string(kReader) + " ", kUnknownReader},
  };
  for (const auto& c : cases) {
    // The first 40 characters are enough to tell the cases apart and keep the trace of the long
    // name short.
    SCOPED_TRACE(c.name.substr(0, 40));
    reader_.SetReader(c.name);
    EXPECT_FALSE(reader_.CardPresent());
    EXPECT_NE(reader_.LastResult(), 0);
    if (c.result != 0) {
      EXPECT_EQ(reader_.LastResult(), c.result);
    }
    std::string atr = "stale";
    EXPECT_FALSE(reader_.Connect(atr));
    EXPECT_NE(reader_.LastResult(), 0);
    EXPECT_TRUE(atr.empty());
    EXPECT_FALSE(reader_.LastErrorText().empty());
  }
  // The unknown-name query runs again so that the text checked belongs to that code and not to the
  // last Connect.
  reader_.SetReader("Virtual PCD 00 07");
  reader_.CardPresent();
  EXPECT_EQ(reader_.LastErrorText(), "The specified reader name is not recognized");
}

TEST_F(ReaderPcscTest, BadCommandsGiveResults) {
  // The first line answers only commands starting 00 B0. The catch-all answers 6D00 to anything
  // else.
  ASSERT_NO_FATAL_FAILURE(InsertAndConnect("00 B0 => 90 00\n=> 6D 00\n"));
  struct Case {
    std::string command;
    std::uint16_t statusWord;
  };
  const std::vector<Case> cases{
      {"", kNoAnswerStatusWord},
      {Bytes("00"), kNoAnswerStatusWord},
      {Bytes("00 B0 00"), kNoAnswerStatusWord},
      {std::string(300, '\0'), 0x6D00},  // longer than a short command: the card refuses it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.command.size()));
    ShortText response = "stale";
    EXPECT_FALSE(reader_.Transmit(c.command, response));
    EXPECT_EQ(reader_.LastStatusWord(), c.statusWord);
    EXPECT_TRUE(response.empty());
  }
  ShortText response;
  // After the bad commands, the same connection still carries a valid read.
  EXPECT_TRUE(reader_.Transmit(Bytes("00 B0 00 00 01"), response)) << reader_.LastErrorText();
}

}  // namespace
}  // namespace rudiv
