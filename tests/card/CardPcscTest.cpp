// A card read end to end through pcscd, the vpcd reader and rudiv-vcard with a card file:
// the exchange routine the terminal installs, over the real PC/SC stack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TempFolder.h"
#include "VirtualCardProcess.h"
#include "card/Client.h"
#include "common/Clock.h"
#include "reader/CardChannel.h"
#include "reader/StdReader.h"
#include "vcard/engine/DemoCards.h"

namespace rudiv::test {
namespace {

using rudiv::testing::kFirstVirtualReader;
using rudiv::testing::kFirstVirtualReaderPort;
using rudiv::testing::WaitUntil;

class CardPcscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(reader_.Context(), 0) << "no PC/SC service: run scripts/start-pcscd";
    folder_ = testing::MakeTempFolder("rudiv-cardpcsc").string();
    ASSERT_FALSE(folder_.empty());
    cardPath_ = folder_ + "/card.ini";
    vcard::CardProfile profile;
    profile.kind = vcard::CardProfileKind::Newer;
    ASSERT_TRUE(vcard::WriteDemoCard(cardPath_, profile));
    reader_.SetReader(kFirstVirtualReader);
    ASSERT_TRUE(WaitUntil([&] { return !reader_.CardPresent(); })) << "the reader is not empty";
    client_.Exchange = reader_.AsTransmitFunction();
  }

  void TearDown() override {
    reader_.Disconnect();
    card_.Stop();
    TScReader watcher;
    watcher.SetReader(kFirstVirtualReader);
    EXPECT_TRUE(WaitUntil([&] { return !watcher.CardPresent(); }));
    std::filesystem::remove_all(folder_);
  }

  void InsertCard(const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{"--port", kFirstVirtualReaderPort, "--card", cardPath_};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ASSERT_TRUE(card_.Start(arguments));
    ASSERT_TRUE(WaitUntil([&] { return reader_.CardPresent(); })) << "PC/SC did not see the card";
    ASSERT_TRUE(reader_.Connect(atr_)) << reader_.LastErrorText();
  }

  TScReader reader_;
  TClient client_;
  testing::ChildProcess card_{RUDIV_VCARD_PATH};
  std::string folder_;
  std::string cardPath_;
  std::string atr_;
};

TEST_F(CardPcscTest, IdentifiesAndReadsInstrumentsAndJournals) {
  ASSERT_NO_FATAL_FAILURE(InsertCard());
  ASSERT_TRUE(client_.IdentifyCard(atr_)) << std::hex << client_.ResultCode;
  EXPECT_EQ(client_.AppVersionMajor, 2);
  EXPECT_EQ(client_.CardType[0], '\x11');
  EXPECT_EQ(client_.CardNumberText().size(), 19u);

  InstrumentRecords list;
  ASSERT_TRUE(client_.ReadInstruments(list)) << std::hex << client_.ResultCode;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].IsPurse, 1);
  EXPECT_EQ(list[0].BalanceValue(), 150000u);
  EXPECT_TRUE(list[0].IsHryvnia());
  EXPECT_FALSE(list[2].IsHryvnia());

  JournalRecords journal;
  ASSERT_TRUE(client_.ReadJournals(list[0], true, true, journal)) << std::hex << client_.ResultCode;
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].IsLoad, 1);
  EXPECT_EQ(FieldValue(journal[0].Amount), 60000u);
}

// The card is pulled out in the middle of reading, at each of the first commands in turn:
// every card call returns with the "card does not answer" status and PC/SC sees it gone.
TEST_F(CardPcscTest, CardPulledOutWhileReading) {
  for (int tearAt : {2, 6, 12}) {
    SCOPED_TRACE("torn at command " + std::to_string(tearAt));
    ASSERT_NO_FATAL_FAILURE(InsertCard({"--tear-at", std::to_string(tearAt)}));
    InstrumentRecords list;
    JournalRecords journal;
    bool read = client_.IdentifyCard(atr_) && client_.ReadInstruments(list) &&
                client_.ReadJournals(list.at(0), true, true, journal);
    EXPECT_FALSE(read);
    EXPECT_EQ(client_.StatusWord, kNoAnswerStatusWord);
    EXPECT_TRUE(WaitUntil([&] { return !reader_.CardPresent(); }));
    reader_.Disconnect();
    card_.Stop();
  }
}

}  // namespace
}  // namespace rudiv::test
