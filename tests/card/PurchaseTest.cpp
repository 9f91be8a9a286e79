// The card side of paying from the card: instrument choice, the begin step, the purchase
// commands, the operation record they fill, and the correction of an interrupted payment.
#include <gtest/gtest.h>

#include "CardAnswers.h"
#include "ScriptedCard.h"
#include "card/Client.h"

namespace rudiv::test {
namespace {

// amount 1000, hryvnia, 2025-06-15 14:30, PIN above 2000
const char* const kTerms = "00 00 03 E8  09 80 02  29 06 15  14 30  00 00 07 D0";

void NewerCard(TClient& client) {
  OlderCard(client);
  client.AppVersionMajor = 2;
}

// ---- ChooseInstruments -------------------------------------------------------------------------

struct ChooseCase {
  const char* name;
  const char* terms;
  std::string record48;
  const char* currency;
  std::vector<int> entries;  // FromAccount of each entry
};

std::string Record(const char* kind, const char* expiry, const char* balance, const char* lastDay,
                   const char* dayTotal, const char* limitPayment, const char* limitDaily) {
  return InstrumentRecord48("11 22 33 44", kind, expiry, balance, lastDay, dayTotal,
                            (std::string(limitPayment) + " " + limitDaily +
                             " 00 00 00 00 00 00 00 00 00 00 00 00 00 01 86 A0")
                                .c_str());
}

class ChooseTest : public ::testing::TestWithParam<ChooseCase> {};

TEST_P(ChooseTest, EntriesForTheOrder) {
  const ChooseCase& c = GetParam();
  std::string directory;
  for (int i = 0; i < 23; ++i) directory += "00 ";
  directory += std::string("01 01 00 ") + c.currency;
  ScriptedCard card(
      {kSelectMf,
       {"E0 34 00 00 00", directory, 0x9000},
       {std::string("E0 34 01 00 05 01 00 ") + c.currency + " 00", c.record48, 0x9000},
       kSelectMf});
  TClient client(card.Exchange());
  NewerCard(client);
  InstrumentRecords entries;
  ASSERT_TRUE(client.ChooseInstruments(H(c.terms), entries)) << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
  std::vector<int> fromAccount;
  for (const TInstrument& e : entries) fromAccount.push_back(e.FromAccount);
  EXPECT_EQ(fromAccount, c.entries);
}

const char* const kPurse = "10";
const char* const kCheck = "80";

INSTANTIATE_TEST_SUITE_P(
    Table, ChooseTest,
    ::testing::Values(ChooseCase{"PurseFromCardAndAccount",
                                 kTerms,
                                 Record(kPurse, "29 12 31", "00 00 27 10", "00 00 00",
                                        "00 00 00 00", "00 00 00 01", "00 00 27 10"),
                                 "09 80 02",
                                 {0, 1}},
                      ChooseCase{"BalanceTooSmall",
                                 kTerms,
                                 Record(kPurse, "29 12 31", "00 00 03 E7", "00 00 00",
                                        "00 00 00 00", "00 00 13 88", "00 00 27 10"),
                                 "09 80 02",
                                 {1}},
                      ChooseCase{"CheckBelowPaymentLimit",
                                 kTerms,
                                 Record(kCheck, "29 12 31", "00 00 27 10", "00 00 00",
                                        "00 00 00 00", "00 00 03 E7", "00 00 27 10"),
                                 "09 80 02",
                                 {1}},
                      ChooseCase{"CheckAtPaymentLimit",
                                 kTerms,
                                 Record(kCheck, "29 12 31", "00 00 27 10", "00 00 00",
                                        "00 00 00 00", "00 00 03 E8", "00 00 27 10"),
                                 "09 80 02",
                                 {0, 1}},
                      ChooseCase{"DayTotalOfTermsDateCounts",
                                 kTerms,
                                 Record(kPurse, "29 12 31", "00 00 27 10", "29 06 15",
                                        "00 00 04 00", "00 00 13 88", "00 00 07 D0"),
                                 "09 80 02",
                                 {1}},
                      ChooseCase{"DayTotalOfOtherDayIgnored",
                                 kTerms,
                                 Record(kPurse, "29 12 31", "00 00 27 10", "29 06 14",
                                        "00 00 04 00", "00 00 13 88", "00 00 07 D0"),
                                 "09 80 02",
                                 {0, 1}},
                      ChooseCase{"DayTotalDoesNotWrapPastLimit",
                                 kTerms,
                                 Record(kPurse, "29 12 31", "00 00 27 10", "29 06 15",
                                        "FF FF FF 00", "00 00 13 88", "FF FF FF FF"),
                                 "09 80 02",
                                 {1}},
                      ChooseCase{"ExpiresOnTermsDate",
                                 kTerms,
                                 Record(kPurse, "29 06 15", "00 00 27 10", "00 00 00",
                                        "00 00 00 00", "00 00 13 88", "00 00 27 10"),
                                 "09 80 02",
                                 {}},
                      ChooseCase{"ExpiresNextDay",
                                 kTerms,
                                 Record(kPurse, "29 06 16", "00 00 27 10", "00 00 00",
                                        "00 00 00 00", "00 00 13 88", "00 00 27 10"),
                                 "09 80 02",
                                 {0, 1}},
                      ChooseCase{"OtherCurrencyEvenWhenOrderMatches",
                                 "00 00 03 E8 09 78 02 29 06 15 14 30 00 00 07 D0",
                                 Record(kPurse, "29 12 31", "00 00 27 10", "00 00 00",
                                        "00 00 00 00", "00 00 13 88", "00 00 27 10"),
                                 "09 78 02",
                                 {}}),
    [](const auto& p) { return p.param.name; });

// ---- BeginOperation ----------------------------------------------------------------------------

std::vector<Step> OlderBeginSteps() {
  return {{"00 A4 08 00 02 DF 01 00", "", 0x9000},
          {"00 B0 90 00 07", "10 A1 A2 A3 A4 A5 A6", 0x9000},
          {"00 A4 00 00 02 00 F0 00", "", 0x9000},
          {"00 B0 00 00 02", "B1 B2", 0x9000}};
}

TEST(BeginOperation, OlderCardPurseFromCard) {
  ScriptedCard card(OlderBeginSteps());
  TClient client(card.Exchange());
  OlderCard(client);
  client.Operation.Check.Balance[0] = 0x55;  // an earlier operation's leftovers
  const TInstrument entry = MakeInstrument({.dirId = 0xDF01});
  BeginResult result;
  ASSERT_TRUE(client.BeginOperation("head", "foot", H(kTerms), entry, result)) << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
  EXPECT_EQ(result.OpResult, 0);
  EXPECT_FALSE(result.PinNeeded);
  EXPECT_EQ(result.DataBlock,
            H("08 00  00 00 00 00 30 39  29 12 31  10 A1 A2 A3 A4 A5 A6  11 22 33 44  29 12 31"
              "  00 B1 00 B2"));

  const TOperationCheck& op = client.Operation.Check;
  EXPECT_EQ(client.Operation.HeaderText, "head");
  EXPECT_EQ(client.Operation.FooterText, "foot");
  EXPECT_EQ(Image(op, 33, 6), H("01 29 06 15 14 30"));
  EXPECT_EQ(Image(op, 42, 9), H("01 00 00 03 E8 03 09 80 02"));
  EXPECT_EQ(Image(op, 52, 1), H("00")) << "record cleared first";
  EXPECT_EQ(Image(op, 98, 2), H("01 DF"));
  EXPECT_EQ(Image(op, 100, 6), H("00 00 00 00 00 00"));
  EXPECT_EQ(Image(op, 106, 4), H("02 00 00 01"));
  EXPECT_EQ(Image(op, 112, 8), H("09 80 02 29 06 15 14 30"));
  EXPECT_EQ(Image(op, 141, 2), H("00 B2"));
  EXPECT_EQ(Image(op, 183, 1), H("FF"));
  EXPECT_EQ(Image(op, 8, 1), H("00"));
}

TEST(BeginOperation, NewerCardCheckFromAccount) {
  const std::string ref = "01 00 09 80 02";
  ShortText record = H(InstrumentRecord48("11 22 33 44", "80", "29 12 31", "00 00 27 10",
                                          "00 00 00", "00 00 00 00", kLimits));
  record[5] = '\xE6';
  ScriptedCard card({kSelectMf,
                     {"00 B0 83 0D 04", "C1 C2 C3 C4", 0x9000},
                     {"00 B0 90 00 01", "D1", 0x9000},
                     {"00 A4 00 00 02 00 F0 00", "", 0x9000},
                     {"00 B0 00 00 04", "B1 B2 B3 B4", 0x9000},
                     {"E0 34 01 00 05 " + ref + " 00", Spaced(record), 0x9000}});
  TClient client(card.Exchange());
  NewerCard(client);
  TInstrument entry = MakeInstrument({.purse = false, .ref = "01 00 09 80 02"});
  entry.FromAccount = 1;
  BeginResult result;
  ASSERT_TRUE(client.BeginOperation("", "", H(kTerms), entry, result)) << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
  EXPECT_TRUE(result.PinNeeded);
  EXPECT_EQ(result.DataBlock,
            H("0A 00  00 00 00 00 30 39  29 12 31  80 E6  C1 C2 C3 C4  D1  11 22 33 44  29 12 31"
              "  00 B1 00 B3"));
  const TOperationCheck& op = client.Operation.Check;
  EXPECT_EQ(Image(op, 98, 2), H("00 00"));
  EXPECT_EQ(Image(op, 100, 6), H("05") + H(ref));
  EXPECT_EQ(Image(op, 141, 2), H("00 B3"));
}

TEST(BeginOperation, PinNeeded) {
  struct Case {
    const char* name;
    bool purse;
    int fromAccount;
    const char* limitPayment;
    const char* terms;
    bool pinNeeded;
  };
  const Case cases[] = {
      {"purse within both limits", true, 0, "00 00 03 E8", kTerms, false},
      {"purse above payment limit", true, 0, "00 00 03 E7", kTerms, true},
      {"purse above PIN threshold", true, 0, "00 00 13 88",
       "00 00 03 E8 09 80 02 29 06 15 14 30 00 00 03 E7", true},
      {"purse from account", true, 1, "00 00 13 88", kTerms, true},
      {"check", false, 0, "00 00 13 88", kTerms, true},
  };
  for (const Case& c : cases) {
    ScriptedCard card(OlderBeginSteps());
    TClient client(card.Exchange());
    OlderCard(client);
    TInstrument entry =
        MakeInstrument({.purse = c.purse, .limitPayment = c.limitPayment, .dirId = 0xDF01});
    entry.FromAccount = static_cast<std::uint8_t>(c.fromAccount);
    BeginResult result;
    ASSERT_TRUE(client.BeginOperation("", "", H(c.terms), entry, result)) << c.name;
    EXPECT_EQ(result.PinNeeded, c.pinNeeded) << c.name;
    EXPECT_EQ(result.DataBlock.substr(0, 2),
              c.fromAccount ? H("0A 00") : (c.purse ? H("08 00") : H("09 00")))
        << c.name;
  }
}

TEST(BeginOperation, ExpiredInstrumentRefusedBeforeAnyCommand) {
  ScriptedCard card;
  TClient client(card.Exchange());
  OlderCard(client);
  BeginResult result;
  EXPECT_FALSE(client.BeginOperation(
      "", "", H(kTerms), MakeInstrument({.expiry = "29 06 15", .dirId = 0xDF01}), result));
  EXPECT_EQ(result.OpResult, kOpExpired);
  EXPECT_TRUE(card.Sent().empty());
}

TEST(BeginOperation, FailingCommandEndsWithItsCode) {
  std::vector<Step> steps = OlderBeginSteps();
  steps.resize(2);
  steps[1].answer = "10 A1";
  ScriptedCard card(steps);
  TClient client(card.Exchange());
  OlderCard(client);
  BeginResult result;
  EXPECT_FALSE(client.BeginOperation("", "", H(kTerms), MakeInstrument({.dirId = 0xDF01}), result));
  EXPECT_EQ(client.ResultCode, kCardExchangeError);
  EXPECT_EQ(result.OpResult, 0);
  EXPECT_TRUE(card.Done()) << card.Report();
}

// ---- LastPurchaseState -------------------------------------------------------------------------

ShortText PurchaseLog(std::uint8_t byte50, std::uint8_t byte52, std::uint8_t byte55,
                      std::uint8_t byte56) {
  ShortText log = Pattern(66, 0x01);
  log[49] = static_cast<char>(byte50);
  log[51] = static_cast<char>(byte52);
  log[54] = static_cast<char>(byte55);
  log[55] = static_cast<char>(byte56);
  return log;
}

TEST(LastPurchaseState, Table) {
  struct Case {
    const char* name;
    ShortText answer;
    std::uint16_t sw;
    bool ok;
    bool record;
    std::uint16_t opResult;
  };
  const Case cases[] = {
      {"unfinished purchase", PurchaseLog(0x00, 0x0F, 0x90, 0x00), 0x9000, true, true, 0},
      {"state 7F", PurchaseLog(0x00, 0x7F, 0x90, 0x00), 0x9000, true, false, 0},
      {"state 80", PurchaseLog(0x00, 0x80, 0x90, 0x00), 0x9000, true, false, 0},
      {"no status word", PurchaseLog(0x00, 0x0F, 0x00, 0x00), 0x9000, true, false, 0},
      {"status word 00 01", PurchaseLog(0x00, 0x0F, 0x00, 0x01), 0x9000, true, true, 0},
      {"flag 20", PurchaseLog(0x20, 0x0F, 0x90, 0x00), 0x9000, true, false, 0},
      {"flag 02", PurchaseLog(0x02, 0x0F, 0x90, 0x00), 0x9000, true, false, 0},
      {"flag 01", PurchaseLog(0x01, 0x0F, 0x90, 0x00), 0x9000, true, true, 0},
      {"no log 9006", "", 0x9006, true, false, 0},
      {"no log 6A88", "", 0x6A88, true, false, 0},
      {"no log 9317", "", 0x9317, true, false, 0},
      {"no log 9401", "", 0x9401, true, false, 0},
      {"blocked", "", 0x6984, false, false, kOpCardBlocked},
      {"other refusal", "", 0x6A82, false, false, 0},
      {"short log", Pattern(65, 1), 0x9000, false, false, 0},
  };
  for (const Case& c : cases) {
    ScriptedCard card({{"E0 32 00 00 00", Spaced(c.answer), c.sw}});
    TClient client(card.Exchange());
    ShortText record = "stale";
    std::uint16_t opResult = 0xAAAA;
    EXPECT_EQ(client.LastPurchaseState(record, opResult), c.ok) << c.name;
    EXPECT_EQ(record, c.record ? c.answer : "") << c.name;
    EXPECT_EQ(opResult, c.opResult) << c.name;
  }
}

// ---- the purchase ------------------------------------------------------------------------------

TEST(StoreOrderTerms, TerminalData) {
  TClient client;
  EXPECT_FALSE(client.StoreOrderTerms(Pattern(15, 0x61)));
  EXPECT_EQ(client.Operation.Check.TerminalPresent, 0);
  EXPECT_TRUE(client.StoreOrderTerms(Pattern(20, 0x61)));
  EXPECT_EQ(Image(client.Operation.Check, 73, 17), H("01") + Pattern(16, 0x61));
  EXPECT_EQ(client.Operation.Check.ReceiptNumberValue(), 0x706F);
}

struct InitCase {
  const char* name;
  std::uint8_t byte16;
  const char* command;  // head of the command
  std::size_t dataBytes;
};

class InitPurchaseTest : public ::testing::TestWithParam<InitCase> {};

TEST_P(InitPurchaseTest, CommandFormAndRecord) {
  const InitCase& c = GetParam();
  ShortText s = Pattern(24, 0x41);
  s[15] = static_cast<char>(c.byte16);
  const ShortText a = Pattern(43, 0x01);
  const ShortText command = H(c.command) + s.substr(0, c.dataBytes) + H("00");
  ScriptedCard card({{Spaced(command), Spaced(a), 0x9000}});
  TClient client(card.Exchange());
  OlderCard(client);
  ShortText data;
  std::uint16_t opResult = 0xAAAA;
  ASSERT_TRUE(client.InitPurchase(s, data, opResult)) << card.Report();
  EXPECT_EQ(card.Sent().at(0).size(), 6 + c.dataBytes);
  EXPECT_EQ(opResult, 0);
  EXPECT_EQ(data, At(a, 1, 28) + At(s, 7, 9) + At(s, 3, 6) + At(s, 10, 12) + At(s, 13, 14) +
                      At(a, 29, 31) + At(a, 32, 33) + At(a, 36, 39) + At(a, 40, 43));
  EXPECT_EQ(data.size(), 53u);

  const TOperationCheck& op = client.Operation.Check;
  EXPECT_EQ(Image(op, 18, 11), H("01") + At(a, 17, 22) + At(a, 5, 8));
  EXPECT_EQ(Image(op, 29, 4), H("02 00 00 01"));
  EXPECT_EQ(Image(op, 39, 3), H("01") + At(a, 3, 4));
  EXPECT_EQ(Image(op, 42, 9), H("01") + At(s, 3, 6) + H("03") + At(s, 7, 9));
  EXPECT_EQ(Image(op, 64, 9), H("01") + At(a, 17, 22) + At(a, 23, 24));
  EXPECT_EQ(Image(op, 120, 21), At(a, 3, 4) + At(a, 5, 8) + At(a, 9, 9) + At(a, 10, 13) +
                                    At(a, 17, 22) + At(a, 23, 24) + At(a, 32, 33));
  EXPECT_TRUE(op.IsCheckInstrument() == ((a[2] & 0x80) != 0));
}

INSTANTIATE_TEST_SUITE_P(Table, InitPurchaseTest,
                         ::testing::Values(InitCase{"ShortForm20Bytes", 0x00, "E0 50 01 00 0E", 14},
                                           InitCase{"LongForm30Bytes", 0x01, "E0 50 01 01 18", 24}),
                         [](const auto& p) { return p.param.name; });

TEST(InitPurchase, RefusalsMapToOperationResults) {
  struct Case {
    std::uint16_t sw;
    std::uint16_t opResult;
  };
  for (const Case& c :
       {Case{0x6984, kOpCardBlocked}, Case{0x9101, kOpNotActive}, Case{0x9602, kOpNotActive},
        Case{0x9402, kOpLimitExceeded}, Case{0x9644, kOpLimitExceeded},
        Case{0x9403, kOpCardFundsLow}, Case{0x9603, kOpExpired}, Case{0x9624, kOpExpired},
        Case{0x6A82, 0}, Case{0x9000, 0}}) {
    ShortText s = Pattern(16, 0x41);
    s[15] = 0;
    ScriptedCard card({{Spaced(H("E0 50 01 00 0E") + s.substr(0, 14) + H("00")), "01", c.sw}});
    TClient client(card.Exchange());
    ShortText data;
    std::uint16_t opResult = 0xAAAA;
    EXPECT_FALSE(client.InitPurchase(s, data, opResult)) << std::hex << c.sw;
    EXPECT_EQ(opResult, c.opResult) << std::hex << c.sw;
    EXPECT_TRUE(data.empty());
  }
}

TEST(InitPurchase, ShortServerInputSendsNothing) {
  ScriptedCard card;
  TClient client(card.Exchange());
  ShortText data;
  std::uint16_t opResult = 0;
  ShortText s = Pattern(16, 0x41);  // byte 16 asks for 24 bytes
  EXPECT_FALSE(client.InitPurchase(s, data, opResult));
  EXPECT_FALSE(client.InitPurchase(s.substr(0, 15), data, opResult));
  EXPECT_EQ(client.ResultCode, kCardExchangeError);
  EXPECT_TRUE(card.Sent().empty());
}

TEST(Purchase, KeepDebitCompleteFillTheRecord) {
  const ShortText debitInput = Pattern(18, 0x41);
  const ShortText debitAnswer = Pattern(10, 0x01);
  const ShortText completion = Pattern(28, 0x61);
  ScriptedCard card(
      {{Spaced(H("E0 54 00 00 12") + debitInput + H("00")), Spaced(debitAnswer), 0x9000},
       {Spaced(H("E0 5C 00 00 06") + completion.substr(0, 6)), "", 0x9000}});
  TClient client(card.Exchange());
  client.Operation.Check.Purchase.Incomplete = 0xFF;

  OperationRecord saved;
  EXPECT_FALSE(client.KeepServerAnswer(Pattern(9, 0x31), saved));
  ASSERT_TRUE(client.KeepServerAnswer(Pattern(10, 0x31), saved));
  EXPECT_EQ(Image(client.Operation.Check, 143, 8), At(Pattern(10, 0x31), 3, 10));
  EXPECT_EQ(RecordImage(saved.Check), RecordImage(client.Operation.Check));

  ShortText answer;
  ASSERT_TRUE(client.DebitPurse(debitInput, answer)) << card.Report();
  EXPECT_EQ(answer, debitAnswer);
  const TOperationCheck& op = client.Operation.Check;
  EXPECT_EQ(Image(op, 110, 2), At(debitAnswer, 1, 2));
  EXPECT_EQ(Image(op, 159, 8), At(debitAnswer, 3, 10));
  EXPECT_EQ(Image(saved.Check, 159, 8), ShortText(8, '\0')) << "the saved copy stands";

  std::uint16_t result = 0;
  ASSERT_TRUE(client.CompletePurchase(completion, result)) << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
  EXPECT_EQ(card.Sent().back().size(), 11u) << "no Le";
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Image(op, 8, 1), H("01"));
  EXPECT_EQ(Image(op, 90, 8), At(completion, 13, 20));
  EXPECT_EQ(Image(op, 167, 2), At(completion, 1, 2));
  EXPECT_EQ(Image(op, 169, 6), At(completion, 7, 12));
  EXPECT_EQ(Image(op, 175, 8), At(completion, 21, 28));
  EXPECT_EQ(Image(op, 183, 1), H("00"));
}

TEST(Purchase, FailedCompletionLeavesCardPartOpen) {
  const ShortText completion = Pattern(28, 0x61);
  ScriptedCard card({{Spaced(H("E0 5C 00 00 06") + completion.substr(0, 6)), "", 0x9302}});
  TClient client(card.Exchange());
  client.Operation.Check.Purchase.Incomplete = 0xFF;
  std::uint16_t result = 7;
  EXPECT_FALSE(client.CompletePurchase(completion, result));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(client.ResultCode, 0x9302);
  EXPECT_EQ(Image(client.Operation.Check, 183, 1), H("FF"));
  EXPECT_EQ(Image(client.Operation.Check, 8, 1), H("00"));
  EXPECT_EQ(Image(client.Operation.Check, 90, 8), At(completion, 13, 20));
}

TEST(Purchase, DebitRefusedGivesNoAnswer) {
  const ShortText input = Pattern(18, 0x41);
  ScriptedCard card({{Spaced(H("E0 54 00 00 12") + input + H("00")), "", 0x9611}});
  TClient client(card.Exchange());
  ShortText answer = "stale";
  EXPECT_FALSE(client.DebitPurse(input, answer));
  EXPECT_TRUE(answer.empty());
  EXPECT_EQ(client.ResultCode, 0x9611);
}

// ---- recovery of a payment from the card -------------------------------------------------------

OperationRecord SavedPurchase(const char* serial, std::uint16_t dirId, const char* ref) {
  OperationRecord record;
  SetFieldBytes(record.Check.CardSerial, H(serial));
  SetFieldWordLE(record.Check.DirId, dirId);
  if (*ref != '\0') SetFieldText(record.Check.InstrumentRef, H(ref));
  SetFieldValue(record.Check.Amount, 1000);
  record.Check.Purchase.Incomplete = 0xFF;
  record.HeaderText = "saved header";
  return record;
}

TEST(LoadSavedOperation, OnlyThisCardsRecord) {
  TClient client;
  OlderCard(client);
  client.Operation.HeaderText = "current";
  EXPECT_FALSE(client.LoadSavedOperation(SavedPurchase("00 00 00 00 30 3A", 0xDF01, "")));
  EXPECT_EQ(client.ResultCode, kCardNotRecognized);
  EXPECT_EQ(client.Operation.HeaderText, "current");
  EXPECT_TRUE(client.LoadSavedOperation(SavedPurchase("00 00 00 00 30 39", 0xDF01, "")));
  EXPECT_EQ(client.Operation.HeaderText, "saved header");
  EXPECT_EQ(client.Operation.Check.AmountValue(), 1000u);
}

ShortText CorrectionState(bool differ) {
  ShortText state = Pattern(56, 0x01);
  for (int i = 0; i < 4; ++i) state[28 + i] = differ ? '\x00' : state[17 + i];
  return state;
}

TEST(Correction, OlderCardSelectsDirectoryHighByteFirst) {
  const ShortText state = CorrectionState(true);
  ScriptedCard card(
      {{"00 A4 08 00 02 DF 02 00", "", 0x9000}, {"E0 50 02 00 00", Spaced(state), 0x9000}});
  TClient client(card.Exchange());
  OlderCard(client);
  ASSERT_TRUE(client.LoadSavedOperation(SavedPurchase("00 00 00 00 30 39", 0xDF02, "")));
  ShortText read;
  bool needed = false;
  ASSERT_TRUE(client.InitCorrection(read, needed)) << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
  EXPECT_EQ(read, state);
  EXPECT_TRUE(needed);
}

TEST(Correction, NewerCardSelectsSavedInstrument) {
  const ShortText state = CorrectionState(false);
  ScriptedCard card({{"E0 34 01 00 05 01 00 09 80 02 00", "", 0x9000},
                     {"E0 50 02 00 00", Spaced(state), 0x9000}});
  TClient client(card.Exchange());
  NewerCard(client);
  ASSERT_TRUE(client.LoadSavedOperation(SavedPurchase("00 00 00 00 30 39", 0, "01 00 09 80 02")));
  ShortText read;
  bool needed = true;
  ASSERT_TRUE(client.InitCorrection(read, needed)) << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
  EXPECT_FALSE(needed);
}

TEST(Correction, CorrectAndApplyFillTheRecord) {
  const ShortText input = Pattern(6, 0x41);
  const ShortText answer = Pattern(10, 0x01);
  ScriptedCard card({{Spaced(H("E0 52 01 00 06") + input + H("00")), Spaced(answer), 0x9000}});
  TClient client(card.Exchange());
  client.Operation.Check.Purchase.Incomplete = 0xFF;
  ShortText read;
  ASSERT_TRUE(client.CorrectPurse(input, read)) << card.Report();
  EXPECT_EQ(read, answer);
  const TOperationCheck& op = client.Operation.Check;
  EXPECT_EQ(Image(op, 167, 2), At(input, 1, 2));
  EXPECT_EQ(Image(op, 110, 2), At(answer, 1, 2));
  EXPECT_EQ(Image(op, 159, 8), At(answer, 3, 10));

  const ShortText final22 = Pattern(22, 0x61);
  std::uint16_t completion = 0;
  EXPECT_FALSE(client.ApplyCorrectionResult(final22.substr(0, 21), completion));
  ASSERT_TRUE(client.ApplyCorrectionResult(final22, completion));
  EXPECT_EQ(completion, 1);
  EXPECT_EQ(Image(op, 90, 8), At(final22, 7, 14));
  EXPECT_EQ(Image(op, 169, 6), At(final22, 1, 6));
  EXPECT_EQ(Image(op, 175, 8), At(final22, 15, 22));
  EXPECT_EQ(Image(op, 183, 1), H("00"));
  EXPECT_EQ(Image(op, 8, 1), H("01"));
}

TEST(MakeReceiptText, RecordsCodeAndBuildsFromRecord) {
  TClient client;
  client.Operation.HeaderText = "H";
  bool sawRecovery = false;
  std::uint8_t sawCode = 0;
  const ReceiptBuilder build = [&](const OperationRecord& record, bool recovery) {
    sawRecovery = recovery;
    sawCode = recovery ? record.Check.RecoveryResultCode : record.Check.ResultCode;
    return record.HeaderText + "-receipt";
  };
  EXPECT_EQ(client.MakeReceiptText(false, 9, build), "H-receipt");
  EXPECT_EQ(sawCode, 9);
  EXPECT_FALSE(sawRecovery);
  EXPECT_EQ(client.MakeReceiptText(true, 17, build), "H-receipt");
  EXPECT_EQ(sawCode, 17);
  EXPECT_TRUE(sawRecovery);
  EXPECT_EQ(Image(client.Operation.Check, 10, 2), H("09 11"));
}

}  // namespace
}  // namespace rudiv::test
