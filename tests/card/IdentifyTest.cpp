// Recognising the card from its answer to reset and reading its identity.
#include <gtest/gtest.h>

#include "ScriptedCard.h"
#include "card/Client.h"
#include "card/CommandBytes.h"

namespace rudiv::test {
namespace {

// An answer to reset with these historical bytes: 3B, T0 with K, the bytes, and TCK.
ShortText AtrWithHistory(const ShortText& historical, std::uint8_t t0High = 0x00) {
  ShortText atr = H("3B") + static_cast<char>(t0High | historical.size()) + historical;
  std::uint8_t tck = 0;
  for (std::size_t i = 1; i < atr.size(); ++i) tck ^= static_cast<std::uint8_t>(atr[i]);
  return atr + static_cast<char>(tck);
}

const char* const kFile3 = "00 00 00 00 30 39  AA BB CC  29 12 31  DD  00 01 02 03  11 00 00 00";

std::vector<Step> IdentityReads(const char* file3 = kFile3) {
  return {{"00 A4 04 00 01 01", "", 0x9000},
          {"80 F6 00 01 08", "41 42 43 44 45 46 31 32", 0x9000},
          {"80 F6 00 00 08", "C1 C2 C3 C4 C5 C6 C7 C8", 0x9000},
          {"00 B0 83 00 15", file3, 0x9000},
          {"00 A4 00 00 02 55 00 00", "", 0x9000},
          {"00 B0 00 00 04", "02 00 00 01", 0x9000}};
}

class IdentifyTest : public ::testing::Test {};

TEST_F(IdentifyTest, RefusedAnswersToResetSendNothing) {
  struct Case {
    const char* name;
    ShortText atr;
  };
  ShortText badXor = AtrWithHistory(H("4E 42 55 01 05 03"));
  badXor.back() = static_cast<char>(badXor.back() ^ 1);
  ShortText wrongStart = AtrWithHistory(H("4E 42 55 01 05 03"));
  wrongStart[0] = '\x3F';
  ShortText pastEnd = H("3B 08 4E 42 55 01 05 03");  // K = 8, six bytes follow
  pastEnd.push_back(static_cast<char>(0x08 ^ 0x4E ^ 0x42 ^ 0x55 ^ 0x01 ^ 0x05 ^ 0x03));
  const Case cases[] = {
      {"empty", ""},
      {"starts with 3F", wrongStart},
      {"XOR check not 0", badXor},
      {"only five historical bytes", AtrWithHistory(H("4E 42 55 01 05"))},
      {"historical bytes past the end", pastEnd},
      {"NBU not at the start", AtrWithHistory(H("00 4E 42 55 01 05 03"))},
  };
  for (const Case& c : cases) {
    ScriptedCard card;
    TClient client(card.Exchange());
    client.CompatMode = true;  // every identification starts afresh
    EXPECT_FALSE(client.IdentifyCard(c.atr)) << c.name;
    EXPECT_EQ(client.ResultCode, kCardNotRecognized) << c.name;
    EXPECT_TRUE(card.Sent().empty()) << c.name;
    EXPECT_FALSE(client.CompatMode) << c.name;
  }
}

TEST_F(IdentifyTest, OlderCardWithInterfaceBytes) {
  ScriptedCard card(IdentityReads());
  card.Add({"00 A4 00 00 02 01 05 00", "", 0x9000});
  TClient client(card.Exchange());
  client.CompatMode = true;  // every identification starts afresh
  // T0 announces TA1, TB1, TC1 and TD1; TD1 announces TA2.
  ShortText atr = H("3B F7 11 00 00 10 13 4E 42 55 01 05 03 00");
  std::uint8_t tck = 0;
  for (std::size_t i = 1; i < atr.size(); ++i) tck ^= static_cast<std::uint8_t>(atr[i]);
  atr.push_back(static_cast<char>(tck));

  ASSERT_TRUE(client.IdentifyCard(atr)) << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
  EXPECT_EQ(client.AppVersionMajor, 1);
  EXPECT_EQ(client.AppVersionMinor, 5);
  EXPECT_EQ(client.InstrumentMask, 3);
  EXPECT_EQ(client.OsText, "ABCDEF 1.2");
  EXPECT_EQ(client.AppText, "DOZUZIR 1.5");
  EXPECT_EQ(client.CardId, H("C1 C2 C3 C4 C5 C6 C7 C8"));
  EXPECT_EQ(client.CardSerial, H("00 00 00 00 30 39"));
  EXPECT_EQ(client.ExpiryDate, H("29 12 31"));
  EXPECT_EQ(client.CardGroup, H("00 01 02 03"));
  EXPECT_EQ(client.CardType, H("11 00 00 00"));
  EXPECT_EQ(client.NumberFormat, H("02 00 00 01"));
  EXPECT_EQ(client.CardKind, 0);
  EXPECT_EQ(client.Blocked, 0);
  EXPECT_FALSE(client.CompatMode);
}

struct BlockedCase {
  const char* name;
  std::uint8_t major;
  Step stateStep;
  bool ok;
  std::uint8_t blocked;
  std::uint16_t resultCode;
};

class BlockedStateTest : public IdentifyTest, public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(BlockedStateTest, ReadsBlockedState) {
  const BlockedCase& c = GetParam();
  ScriptedCard card(IdentityReads());
  card.Add(c.stateStep);
  TClient client(card.Exchange());
  client.ResultCode = 0;
  const ShortText historical = H("4E 42 55") + static_cast<char>(c.major) + H("01 03");
  EXPECT_EQ(client.IdentifyCard(AtrWithHistory(historical)), c.ok);
  EXPECT_TRUE(card.Done()) << card.Report();
  EXPECT_EQ(client.Blocked, c.blocked);
  if (!c.ok) {
    EXPECT_EQ(client.ResultCode, c.resultCode);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BlockedStateTest,
    ::testing::Values(
        BlockedCase{"OlderOpen", 1, {"00 A4 00 00 02 01 05 00", "", 0x9000}, true, 0, 0},
        BlockedCase{"OlderBlocked", 1, {"00 A4 00 00 02 01 05 00", "", 0x6984}, true, 1, 0},
        BlockedCase{
            "OlderStateUnreadable", 1, {"00 A4 00 00 02 01 05 00", "", 0x6A82}, false, 0, 0x6A82},
        BlockedCase{"NewerOpen", 2, {"00 B0 90 01 01", "FE", 0x9000}, true, 0, 0},
        BlockedCase{"NewerBlocked", 2, {"00 B0 90 01 01", "01", 0x9000}, true, 1, 0},
        BlockedCase{
            "NewerStateShort", 2, {"00 B0 90 01 01", "", 0x9000}, false, 0, kCardExchangeError}),
    [](const auto& p) { return p.param.name; });

TEST_F(IdentifyTest, MissingNumberFormatFileIsNoError) {
  std::vector<Step> steps = IdentityReads();
  steps[4].sw = 0x6A82;  // SELECT 5500
  steps.pop_back();
  steps.push_back({"00 B0 90 01 01", "00", 0x9000});
  ScriptedCard card(steps);
  TClient client(card.Exchange());
  client.NumberFormat = H("02 00 00 01");
  EXPECT_TRUE(client.IdentifyCard(AtrWithHistory(H("4E 42 55 02 00 01")))) << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
  EXPECT_EQ(client.NumberFormat, H("00 00 00 00"));
}

TEST_F(IdentifyTest, OtherCardTypeIsRefusedAfterReading) {
  ScriptedCard card(
      IdentityReads("00 00 00 00 30 39 AA BB CC 29 12 31 DD 00 01 02 03 12 00 00 00"));
  TClient client(card.Exchange());
  EXPECT_FALSE(client.IdentifyCard(AtrWithHistory(H("4E 42 55 02 00 01"))));
  EXPECT_EQ(client.ResultCode, kCardNotPayment);
  EXPECT_TRUE(card.Done()) << card.Report();
}

TEST_F(IdentifyTest, FailingStepLeavesItsCode) {
  ScriptedCard card({{"00 A4 04 00 01 01", "", 0x6A82},  // ignored
                     {"80 F6 00 01 08", "41 42", 0x9000}});
  TClient client(card.Exchange());
  EXPECT_FALSE(client.IdentifyCard(AtrWithHistory(H("4E 42 55 02 00 01"))));
  EXPECT_EQ(client.ResultCode, kCardExchangeError);
  EXPECT_TRUE(card.Done()) << card.Report();
}

// A card without "NBU" in its answer to reset tells its identity in file 3.

ShortText PlainAtr() {
  return AtrWithHistory(H("14 50"));
}

TEST_F(IdentifyTest, SubstituteAnswerToResetFromFile3) {
  std::vector<Step> steps = {{"00 B0 83 00 06", "01 02 03 04 05 06", 0x9000},
                             {"00 B0 83 00 06", "01 02 03 04 05 06", 0x9000}};
  ScriptedCard card(steps);
  card.Add(IdentityReads());
  card.Add({"00 B0 90 01 01", "00", 0x9000});
  TClient client(card.Exchange());
  client.CompatMode = true;  // every identification starts afresh
  ASSERT_TRUE(client.IdentifyCard(PlainAtr())) << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
  EXPECT_EQ(client.AppVersionMajor, 2);
  EXPECT_EQ(client.AppVersionMinor, 0x16);
  EXPECT_EQ(client.InstrumentMask, 2);
  EXPECT_EQ(client.AppText, "DOZUZIR 2.22");
  EXPECT_FALSE(client.CompatMode);
}

struct SubstituteCase {
  const char* name;
  std::vector<Step> steps;
  bool ok;
  bool compat;
};

class SubstituteTest : public IdentifyTest, public ::testing::WithParamInterface<SubstituteCase> {};

TEST_P(SubstituteTest, ApplicationSelection) {
  const SubstituteCase& c = GetParam();
  ScriptedCard card(c.steps);
  if (c.ok) {
    std::vector<Step> reads = IdentityReads();
    // A card of the second application gets its case-4 commands without Le.
    if (c.compat) reads[4].command = "00 A4 00 00 02 55 00";
    card.Add(reads);
    card.Add({"00 B0 90 01 01", "00", 0x9000});
  }
  TClient client(card.Exchange());
  client.CompatMode = true;  // every identification starts afresh
  EXPECT_EQ(client.IdentifyCard(PlainAtr()), c.ok);
  if (!c.ok) {
    EXPECT_EQ(client.ResultCode, kCardNotRecognized);
  }
  EXPECT_TRUE(card.Done()) << card.Report();
  EXPECT_EQ(client.CompatMode, c.compat);
}

const Step kRead3Fails{"00 B0 83 00 06", "", 0x6A82};
const Step kRead3{"00 B0 83 00 06", "01 02 03 04 05 06", 0x9000};
const Step kSelectFirst{"00 A4 04 00 07 01 02 03 04 05 06 02", "", 0x9000};
const Step kSelectFirstFails{"00 A4 04 00 07 01 02 03 04 05 06 02", "", 0x6A82};
const Step kSelectSecond{"00 A4 04 00 10 A0 00 00 01 94 00 02 03 80 FF FF 89 0A 01 00 02", "",
                         0x9000};
const Step kSelectSecondFails{"00 A4 04 00 10 A0 00 00 01 94 00 02 03 80 FF FF 89 0A 01 00 02", "",
                              0x6A82};

INSTANTIATE_TEST_SUITE_P(
    Table, SubstituteTest,
    ::testing::Values(
        SubstituteCase{"FirstApplication", {kRead3Fails, kSelectFirst, kRead3}, true, false},
        SubstituteCase{"SecondApplicationNeedsCompatibility",
                       {kRead3Fails, kSelectFirstFails, kSelectSecond, kRead3},
                       true,
                       true},
        SubstituteCase{
            "NoApplication", {kRead3Fails, kSelectFirstFails, kSelectSecondFails}, false, false},
        SubstituteCase{
            "File3UnreadableAfterSelect", {kRead3Fails, kSelectFirst, kRead3Fails}, false, false},
        SubstituteCase{
            "File3Short", {kRead3, {"00 B0 83 00 06", "01 02 03 04 05", 0x9000}}, false, false}),
    [](const auto& p) { return p.param.name; });

TEST_F(IdentifyTest, NothingFromEarlierCardSurvives) {
  ScriptedCard card({{"00 A4 04 00 01 01", "", 0x9000}, {"80 F6 00 01 08", "", 0x1111}});
  TClient client(card.Exchange());
  client.CardSerial = H("01 02 03 04 05 06");
  client.OsText = "old";
  client.Blocked = 1;
  EXPECT_FALSE(client.IdentifyCard(AtrWithHistory(H("4E 42 55 02 00 01"))));
  EXPECT_EQ(client.ResultCode, kCardNoAnswer);
  EXPECT_EQ(client.CardSerial, ShortText(6, '\0'));
  EXPECT_TRUE(client.OsText.empty());
  EXPECT_EQ(client.Blocked, 0);
}

}  // namespace
}  // namespace rudiv::test
