// Reading the instruments of both card generations, refreshing them, and their expiry.
#include <gtest/gtest.h>

#include "CardAnswers.h"
#include "ScriptedCard.h"
#include "card/Client.h"
#include "common/Clock.h"

namespace rudiv::test {
namespace {

std::vector<Step> OlderSlot(const char* path, const char* purse, const char* balanceRecord) {
  return {{std::string("00 A4 08 00 02 ") + path + " 00", "", 0x9000},
          {"00 B2 01 9C 0B", balanceRecord, 0x9000},
          {"00 B0 91 00 07", "11 22 33 44 29 12 31", 0x9000},
          {"00 B0 90 00 07", std::string(purse) + " 00 00 00 00 00 00", 0x9000},
          {"00 A4 00 00 02 00 20 00", "", 0x9000},
          {"00 B2 01 04 00", "00 00 13 88 00 00 27 10 00 00 00 01 00 00 00 02 00 00 C3 50", 0x9000},
          {"00 A4 00 00 02 00 28 00", "", 0x9000},
          {"00 B2 01 04 07", "29 06 01 00 00 03 E8", 0x9000}};
}

TClient OlderClient(ScriptedCard& card, std::uint8_t mask) {
  TClient client(card.Exchange());
  client.AppVersionMajor = 1;
  client.InstrumentMask = mask;
  return client;
}

TEST(ReadInstruments, OlderCardSkipsEmptySlot) {
  ScriptedCard card(OlderSlot("DF 01", "80", "00 00 27 10 09 80 02 00 01 86 A0"));
  card.Add({{"00 A4 08 00 02 DF 02 00", "", 0x9000},
            {"00 B2 01 9C 0B", "00 00 00 00 00 00 00 00 00 00 00", 0x9000},
            kSelectMf});
  TClient client = OlderClient(card, 3);
  InstrumentRecords list;
  ASSERT_TRUE(client.ReadInstruments(list)) << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
  ASSERT_EQ(list.size(), 1u);
  const TInstrument& i = list[0];
  EXPECT_EQ(i.IsPurse, 0);
  EXPECT_EQ(i.DirIdValue(), 0xDF01);
  EXPECT_EQ(i.CurrencyText(), H("09 80 02"));
  EXPECT_EQ(i.BalanceValue(), 10000u);
  EXPECT_EQ(FieldBytes(i.LimitBalance), H("00 01 86 A0"));
  EXPECT_EQ(FieldBytes(i.InstrumentId), H("11 22 33 44"));
  EXPECT_EQ(FieldBytes(i.Expiry), H("29 12 31"));
  EXPECT_EQ(FieldBytes(i.LimitPayment), H("00 00 13 88"));
  EXPECT_EQ(FieldBytes(i.LimitLoad), H("00 00 C3 50"));
  EXPECT_EQ(FieldBytes(i.LastPaymentDay), H("29 06 01"));
  EXPECT_EQ(FieldBytes(i.DayPaymentTotal), H("00 00 03 E8"));
  EXPECT_EQ(i.InstrumentRefText(), "");
  EXPECT_EQ(i.PinFlags, 0);
}

TEST(ReadInstruments, OlderCardReadsOnlyMaskedSlots) {
  ScriptedCard card(OlderSlot("DF 02", "7F", "00 00 00 05 09 80 02 00 00 00 09"));
  card.Add(kSelectMf);
  TClient client = OlderClient(card, 2);
  InstrumentRecords list;
  ASSERT_TRUE(client.ReadInstruments(list)) << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].DirIdValue(), 0xDF02);
  EXPECT_EQ(list[0].IsPurse, 1);
}

TEST(ReadInstruments, FailureKeepsItsReasonAndStillSelectsMf) {
  ScriptedCard card({{"00 A4 08 00 02 DF 01 00", "", 0x9000},
                     {"00 B2 01 9C 0B", "", 0x6A83},
                     {"00 A4 00 00 02 3F 00 00", "", 0x6F00}});
  TClient client = OlderClient(card, 1);
  InstrumentRecords list;
  EXPECT_FALSE(client.ReadInstruments(list));
  EXPECT_TRUE(card.Done()) << card.Report();
  EXPECT_EQ(client.ResultCode, 0x6A83);
  EXPECT_TRUE(list.empty());
}

// Directory answer: 24 header bytes (the 24th is the entry count) and 5-byte entries.
std::string Directory(int count, const std::string& entries) {
  std::string text;
  for (int i = 0; i < 23; ++i) text += "A0 ";
  char n[4];
  std::snprintf(n, sizeof n, "%02X", count);
  return text + n + " " + entries;
}

TEST(ReadInstruments, NewerCardReadsDirectoryEntries) {
  const std::string e1 = "C1 00 09 80 02";
  const std::string e3 = "40 01 09 78 02";
  ScriptedCard card({kSelectMf,
                     {"E0 34 00 00 00", Directory(3, e1 + " 00 00 00 00 00 " + e3), 0x9000},
                     {"E0 34 01 00 05 " + e1 + " 00",
                      InstrumentRecord48("01 02 03 04", "80", "29 12 31", "00 00 27 10", "29 06 01",
                                         "00 00 03 E8", kLimits),
                      0x9000},
                     {"E0 34 01 00 05 " + e3 + " 00",
                      InstrumentRecord48("05 06 07 08", "7F", "30 01 01", "00 00 00 64", "00 00 00",
                                         "00 00 00 00", kLimits),
                      0x9000},
                     kSelectMf});
  TClient client(card.Exchange());
  client.AppVersionMajor = 2;
  InstrumentRecords list;
  ASSERT_TRUE(client.ReadInstruments(list)) << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].IsPurse, 0);
  EXPECT_EQ(list[0].PinFlags, 3);
  EXPECT_EQ(list[0].InstrumentRefText(), H(e1));
  EXPECT_EQ(list[0].CurrencyText(), H("09 80 02"));
  EXPECT_EQ(FieldBytes(list[0].InstrumentId), H("01 02 03 04"));
  EXPECT_EQ(FieldBytes(list[0].Expiry), H("29 12 31"));
  EXPECT_EQ(list[0].BalanceValue(), 10000u);
  EXPECT_EQ(FieldBytes(list[0].LastPaymentDay), H("29 06 01"));
  EXPECT_EQ(FieldBytes(list[0].DayPaymentTotal), H("00 00 03 E8"));
  EXPECT_EQ(FieldBytes(list[0].LimitPayment), H("00 00 13 88"));
  EXPECT_EQ(FieldBytes(list[0].LimitDailyPayments), H("00 00 27 10"));
  EXPECT_EQ(FieldBytes(list[0].LimitCashOut), H("00 00 00 01"));
  EXPECT_EQ(FieldBytes(list[0].LimitDailyCashOut), H("00 00 00 02"));
  EXPECT_EQ(FieldBytes(list[0].LimitLoad), H("00 00 C3 50"));
  EXPECT_EQ(FieldBytes(list[0].LimitBalance), H("00 01 86 A0"));
  EXPECT_EQ(list[0].DirIdValue(), 0);
  EXPECT_EQ(list[1].IsPurse, 1);
  EXPECT_EQ(list[1].PinFlags, 1);
  EXPECT_EQ(list[1].CurrencyText(), H("09 78 02"));
}

struct DirectoryCase {
  const char* name;
  std::string answer;
  std::uint16_t resultCode;
};

class DirectoryTest : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryTest, InconsistentOrEmptyDirectory) {
  const DirectoryCase& c = GetParam();
  ScriptedCard card({kSelectMf, {"E0 34 00 00 00", c.answer, 0x9000}, kSelectMf});
  TClient client(card.Exchange());
  client.AppVersionMajor = 2;
  InstrumentRecords list;
  EXPECT_FALSE(client.ReadInstruments(list));
  EXPECT_EQ(client.ResultCode, c.resultCode);
  EXPECT_TRUE(card.Done()) << card.Report();
}

INSTANTIATE_TEST_SUITE_P(
    Table, DirectoryTest,
    ::testing::Values(DirectoryCase{"Empty", Directory(0, ""), kCardNoInstruments},
                      DirectoryCase{"CountSaysTwoButOneFollows", Directory(2, "01 00 09 80 02 00"),
                                    kCardExchangeError},
                      DirectoryCase{"ShortHeader", "00 01 02", kCardExchangeError},
                      DirectoryCase{"CountButNoEntries", Directory(1, ""), kCardExchangeError}),
    [](const auto& p) { return p.param.name; });

TEST(RefreshInstrument, OlderCardBalanceAndBlockedState) {
  ScriptedCard card({kSelectMf,
                     {"00 A4 00 00 02 01 05 00", "", 0x6984},
                     {"00 A4 08 00 02 DF 02 00", "", 0x9000},
                     {"00 B2 01 9C 0B", "00 00 01 00 09 80 02 00 01 86 A0", 0x9000},
                     kSelectMf});
  TClient client = OlderClient(card, 2);
  TInstrument instrument = MakeInstrument({.dirId = 0xDF02});
  ASSERT_TRUE(client.RefreshInstrument(instrument)) << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
  EXPECT_EQ(instrument.BalanceValue(), 256u);
  EXPECT_EQ(client.Blocked, 1);
}

TEST(RefreshInstrument, NewerCardBalanceAndBlockedState) {
  ScriptedCard card({kSelectMf,
                     {"00 B0 90 01 01", "00", 0x9000},
                     {"E0 34 01 00 05 C1 00 09 80 02 00",
                      InstrumentRecord48("01 02 03 04", "80", "29 12 31", "00 00 00 2A", "29 06 01",
                                         "00 00 03 E8", kLimits),
                      0x9000},
                     kSelectMf});
  TClient client(card.Exchange());
  client.AppVersionMajor = 2;
  client.Blocked = 1;
  TInstrument instrument = MakeInstrument({.ref = "C1 00 09 80 02"});
  ASSERT_TRUE(client.RefreshInstrument(instrument)) << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
  EXPECT_EQ(instrument.BalanceValue(), 42u);
  EXPECT_EQ(client.Blocked, 0);
}

TEST(RefreshInstrument, FailureStillSelectsMf) {
  ScriptedCard card({kSelectMf, {"00 B0 90 01 01", "", 0x6A82}, kSelectMf});
  TClient client(card.Exchange());
  client.AppVersionMajor = 2;
  TInstrument instrument = MakeInstrument({.ref = "C1 00 09 80 02"});
  EXPECT_FALSE(client.RefreshInstrument(instrument));
  EXPECT_EQ(client.ResultCode, 0x6A82);
  EXPECT_TRUE(card.Done()) << card.Report();
}

TEST(DaysToExpiryTest, EarliestDateInWholeDays) {
  struct Case {
    const char* name;
    const char* card;
    std::vector<const char*> instruments;
    int days;
  };
  const Case cases[] = {
      {"card only, half a day left", "29 12 31", {}, 0},
      {"instrument earlier than card", "30 06 30", {"30 01 15", "30 02 01"}, 15},
      {"card earlier than instruments", "29 12 31", {"30 01 15"}, 0},
      {"expired a day and a half ago", "30 06 30", {"29 12 29"}, -1},
      {"not a date counts as 1000", "00 00 00", {}, 1000},
      {"not BCD counts as 1000", "30 06 30", {"29 13 01", "29 02 30"}, 181},
      {"far away", "32 12 31", {}, 1096},
  };
  for (const Case& c : cases) {
    TClient client;
    client.Clock = [] { return LocalDateTime{2025, 12, 30, 12, 0, 0, 0}; };
    client.ExpiryDate = H(c.card);
    InstrumentRecords list;
    for (const char* expiry : c.instruments) list.push_back(MakeInstrument({.expiry = expiry}));
    EXPECT_EQ(client.DaysToExpiry(list), c.days) << c.name;
  }
}

}  // namespace
}  // namespace rudiv::test
