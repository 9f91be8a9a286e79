// The load and payment journals of both card generations.
#include <gtest/gtest.h>

#include "CardAnswers.h"
#include "ScriptedCard.h"
#include "card/Client.h"

namespace rudiv::test {
namespace {

// Load record: status, type, 2 bytes, balance before, amount, currency, 8 bytes, date, time,
// 2 bytes, and on newer cards the instrument identifier.
std::string LoadRecord(const char* status, const char* type, const char* amount,
                       const char* id = nullptr) {
  std::string r = std::string(status) + " " + type + " EE EE 00 00 03 E8 " + amount +
                  " 09 80 02 EE EE EE EE EE EE EE EE 29 06 01 12 30 EE EE";
  if (id != nullptr) r += std::string(" ") + id;
  return r;
}

// Payment record: 2 bytes, date, time, balance before, currency, 8 bytes, amount, type (2),
// status, 2 bytes, and on newer cards the instrument identifier and 9 more bytes.
std::string PaymentRecord(const char* type, const char* status, const char* amount,
                          const char* id = nullptr) {
  std::string r =
      std::string("EE EE 29 06 02 08 15 00 00 07 D0 09 80 02 EE EE EE EE EE EE EE EE ") + amount +
      " " + type + " " + status + " EE EE";
  if (id != nullptr) r += std::string(" ") + id + " EE EE EE EE EE EE EE EE EE";
  return r;
}

TEST(ReadJournals, OlderCardLoadsThenPaymentsWithHiddenTypes) {
  ScriptedCard card({{"00 A4 08 00 02 DF 01 00", "", 0x9000},
                     {"00 B2 01 A4 00", LoadRecord("01", "05", "00 00 01 F4"), 0x9000},
                     {"00 B2 02 A4 00", LoadRecord("00", "05", "00 00 00 01"), 0x9000},
                     {"00 A4 08 00 02 DF 01 00", "", 0x9000},
                     {"00 B2 01 AC 00", PaymentRecord("01 01", "02", "00 00 00 64"), 0x9000},
                     {"00 B2 02 AC 00", PaymentRecord("00 03", "02", "00 00 00 01"), 0x9000},
                     {"00 B2 03 AC 00", PaymentRecord("00 0E", "02", "00 00 00 02"), 0x9000},
                     {"00 B2 04 AC 00", PaymentRecord("00 0F", "02", "00 00 00 03"), 0x9000},
                     {"00 B2 05 AC 00", PaymentRecord("00 0C", "03", "00 00 00 04"), 0x9000},
                     {"00 B2 06 AC 00", "", 0x6A83}});
  TClient client(card.Exchange());
  client.AppVersionMajor = 1;
  JournalRecords journal;
  ASSERT_TRUE(client.ReadJournals(MakeInstrument({.dirId = 0xDF01}), true, true, journal))
      << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
  ASSERT_EQ(journal.size(), 3u);

  const TJournalEntry& load = journal[0];
  EXPECT_EQ(load.IsLoad, 1);
  EXPECT_EQ(load.OpFlagsValue(), 5);
  EXPECT_EQ(load.Status, 1);
  EXPECT_EQ(FieldBytes(load.Date), H("29 06 01"));
  EXPECT_EQ(FieldBytes(load.Time), H("12 30"));
  EXPECT_EQ(FieldBytes(load.BalanceBefore), H("00 00 03 E8"));
  EXPECT_EQ(FieldBytes(load.Amount), H("00 00 01 F4"));
  EXPECT_EQ(load.CurrencyText(), H("09 80 02"));

  const TJournalEntry& payment = journal[1];
  EXPECT_EQ(payment.IsLoad, 0);
  EXPECT_EQ(payment.OpFlagsValue(), 0x0101);
  EXPECT_EQ(payment.Status, 2);
  EXPECT_EQ(FieldBytes(payment.Date), H("29 06 02"));
  EXPECT_EQ(FieldBytes(payment.Time), H("08 15"));
  EXPECT_EQ(FieldBytes(payment.BalanceBefore), H("00 00 07 D0"));
  EXPECT_EQ(FieldBytes(payment.Amount), H("00 00 00 64"));
  EXPECT_EQ(payment.CurrencyText(), H("09 80 02"));
  EXPECT_EQ(FieldBytes(journal[2].Amount), H("00 00 00 04")) << "type 4 is shown";
}

TEST(ReadJournals, NewerCardPassesOverOtherInstruments) {
  const char* ours = "11 22 33 44";
  const char* other = "55 66 77 88";
  ScriptedCard card({kSelectMf,
                     {"00 B2 01 A4 00", LoadRecord("01", "05", "00 00 00 01", other), 0x9000},
                     {"00 B2 02 A4 00", LoadRecord("01", "05", "00 00 00 02", ours), 0x9000},
                     {"00 B2 03 A4 00", LoadRecord("FF", "05", "00 00 00 03", ours), 0x9000},
                     kSelectMf,
                     {"00 B2 01 AC 00", PaymentRecord("00 01", "02", "00 00 00 04", other), 0x9000},
                     {"00 B2 02 AC 00", PaymentRecord("00 01", "02", "00 00 00 05", ours), 0x9000},
                     {"00 B2 03 AC 00", "", 0x6A83}});
  TClient client(card.Exchange());
  client.AppVersionMajor = 2;
  JournalRecords journal;
  ASSERT_TRUE(client.ReadJournals(MakeInstrument({.id = ours}), true, true, journal))
      << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(FieldBytes(journal[0].Amount), H("00 00 00 02"));
  EXPECT_EQ(FieldBytes(journal[1].Amount), H("00 00 00 05"));
}

TEST(ReadJournals, EndMarkFirstIsAnEmptyJournalThatCounts) {
  ScriptedCard card(
      {kSelectMf,
       {"00 B2 01 AC 00", PaymentRecord("00 01", "FF", "00 00 00 04", "11 22 33 44"), 0x9000}});
  TClient client(card.Exchange());
  client.AppVersionMajor = 2;
  JournalRecords journal;
  EXPECT_TRUE(client.ReadJournals(MakeInstrument({}), false, true, journal));
  EXPECT_TRUE(card.Done()) << card.Report();
  EXPECT_TRUE(journal.empty());
}

TEST(ReadJournals, RequestedJournalWithoutRecordFails) {
  struct Case {
    const char* name;
    bool loads;
    bool payments;
    std::vector<Step> steps;
    bool ok;
    std::size_t entries;
  };
  const Case cases[] = {
      {"loads unreadable", true, false, {kSelectMf, {"00 B2 01 A4 00", "", 0x6A83}}, false, 0},
      {"wrong record length",
       true,
       false,
       {kSelectMf, {"00 B2 01 A4 00", LoadRecord("01", "05", "00 00 00 01"), 0x9000}},
       false,
       0},
      {"payments unreadable, loads kept",
       true,
       true,
       {kSelectMf,
        {"00 B2 01 A4 00", LoadRecord("01", "05", "00 00 00 01", "11 22 33 44"), 0x9000},
        {"00 B2 02 A4 00", "", 0x6A83},
        kSelectMf,
        {"00 B2 01 AC 00", "", 0x6A82}},
       false,
       1},
      {"nothing asked", false, false, {}, true, 0},
  };
  for (const Case& c : cases) {
    ScriptedCard card(c.steps);
    TClient client(card.Exchange());
    client.AppVersionMajor = 2;
    JournalRecords journal;
    EXPECT_EQ(client.ReadJournals(MakeInstrument({}), c.loads, c.payments, journal), c.ok)
        << c.name;
    EXPECT_EQ(journal.size(), c.entries) << c.name;
    EXPECT_TRUE(card.Done()) << c.name << "\n" << card.Report();
  }
}

}  // namespace
}  // namespace rudiv::test
