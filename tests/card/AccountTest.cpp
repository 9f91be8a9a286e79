// The card side of account payments, balance requests and loadings, their recovery, and
// blocking the card at the bank's demand.
#include <gtest/gtest.h>

#include "CardAnswers.h"
#include "ScriptedCard.h"
#include "card/Client.h"

namespace rudiv::test {
namespace {

// Terms date and time passed to each step as five bytes. An instrument whose expiry equals the
// first three bytes, 29 06 15, is already refused as expired.
const char* const kDateTime = "29 06 15 14 30";

// ---- instrument choice -------------------------------------------------------------------------

TEST(InstrumentChecks, ReasonsInOrder) {
  // A blank in account or load means the instrument passes that check. Any other letter is the
  // refusal reason expected from it.
  struct Case {
    const char* name;
    InstrumentSpec spec;
    char account;
    char load;
  };
  // The rows fix the order of the checks. The foreign-currency row also expires on the terms date,
  // yet reports 'C', so currency is checked before expiry. The expiring row also sits at the
  // balance limit, yet reports 'D'. A balance of 0x0186A0 (100000) or 100001 refuses only a load
  // with 'L'; account use ignores the balance.
  const Case cases[] = {
      {"usable", {}, ' ', ' '},
      {"foreign currency", {.currency = "09 78 02", .expiry = "29 06 15"}, 'C', 'C'},
      {"expires on the terms date", {.balance = "00 01 86 A0", .expiry = "29 06 15"}, 'D', 'D'},
      {"expired", {.expiry = "29 06 14"}, 'D', 'D'},
      {"at the balance limit", {.balance = "00 01 86 A0"}, ' ', 'L'},
      {"above the balance limit", {.balance = "00 01 86 A1"}, ' ', 'L'},
  };
  for (const Case& c : cases) {
    TInstrument instrument = MakeInstrument(c.spec);
    // Seeded with '?' so that a check which never writes the reason fails the comparison. The
    // usable row needs an explicit blank written back.
    char reason = '?';
    EXPECT_EQ(TClient::CheckLoadInstrument(H(kDateTime), instrument, reason), c.load == ' ')
        << c.name;
    EXPECT_EQ(reason, c.load) << c.name;
    // The same reason variable is reused without being reset, so the account check must overwrite
    // whatever the load check left in it.
    EXPECT_EQ(TClient::CheckAccountInstrument(H(kDateTime), instrument, reason), c.account == ' ')
        << c.name;
    EXPECT_EQ(reason, c.account) << c.name;
    // Checked after both calls: FromAccount ends as 1 only when the account check passes and 0
    // when it refuses.
    EXPECT_EQ(instrument.FromAccount, c.account == ' ' ? 1 : 0) << c.name;
  }
}

// Two instruments are scripted, DF01 with balance 0x2710 (10000) and DF02 with a caller-chosen
// balance. The account listing keeps both, while the load listing drops the one refused by the
// load check.
TEST(InstrumentChoice, AccountAndLoadEntries) {
  // An older card with two instruments: a usable purse and a check at its balance limit.
  auto steps = [](const char* balance2) {
    std::vector<Step> s;
    for (const char* dir : {"DF 01", "DF 02"}) {
      // For "DF 01" the character at index 4 is '1', so this picks the first instrument's answers.
      const bool first = dir[4] == '1';
      // Per directory the client selects it by path, reads one record and two binary files, then
      // selects and reads files 0020 and 0028. The sequence ends with one MF selection after both
      // directories.
      s.push_back({std::string("00 A4 08 00 02 ") + dir + " 00", "", 0x9000});
      s.push_back({"00 B2 01 9C 0B",
                   std::string(first ? "00 00 27 10" : balance2) + " 09 80 02 00 01 86 A0",
                   0x9000});
      s.push_back({"00 B0 91 00 07", "11 22 33 44 29 12 31", 0x9000});
      s.push_back(
          {"00 B0 90 00 07", first ? "10 00 00 00 00 00 00" : "80 00 00 00 00 00 00", 0x9000});
      s.push_back({"00 A4 00 00 02 00 20 00", "", 0x9000});
      s.push_back({"00 B2 01 04 00", Spaced(std::string(20, '\0')), 0x9000});
      s.push_back({"00 A4 00 00 02 00 28 00", "", 0x9000});
      s.push_back({"00 B2 01 04 07", Spaced(std::string(7, '\0')), 0x9000});
    }
    s.push_back(kSelectMf);
    return s;
  };
  {
    // DF02 holds 100000 here, which InstrumentChecks shows is refused for loading but still usable
    // for account payments.
    ScriptedCard card(steps("00 01 86 A0"));
    TClient client(card.Exchange());
    OlderCard(client);
    client.InstrumentMask = 3;
    InstrumentRecords entries;
    ASSERT_TRUE(client.AccountInstruments(H(kDateTime), entries)) << card.Report();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].FromAccount, 1);
    EXPECT_EQ(entries[1].FromAccount, 1);
  }
  {
    // With the same script, only DF01 survives the load check. Its entry keeps FromAccount 0
    // because the load listing does not set it.
    ScriptedCard card(steps("00 01 86 A0"));
    TClient client(card.Exchange());
    OlderCard(client);
    client.InstrumentMask = 3;
    InstrumentRecords entries;
    ASSERT_TRUE(client.LoadInstruments(H(kDateTime), entries)) << card.Report();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].DirIdValue(), 0xDF01);
    EXPECT_EQ(entries[0].FromAccount, 0);
  }
}

// ---- begin steps -------------------------------------------------------------------------------

TEST(BeginBalanceRequest, DataBlockAndRecord) {
  // The balance request reads the 7-byte file 90 of the selected directory and the 2-byte file
  // 00F0. Both reads end up inside the data block.
  ScriptedCard card({{"00 A4 08 00 02 DF 01 00", "", 0x9000},
                     {"00 B0 90 00 07", "10 A1 A2 A3 A4 A5 A6", 0x9000},
                     {"00 A4 00 00 02 00 F0 00", "", 0x9000},
                     {"00 B0 00 00 02", "B1 B2", 0x9000}});
  TClient client(card.Exchange());
  OlderCard(client);
  // Preset to a non-zero value so the test proves a successful begin writes 0.
  std::uint16_t opResult = 0xAAAA;
  ShortText block;
  ASSERT_TRUE(client.BeginBalanceRequest("h", "f", H(kDateTime), MakeInstrument({.dirId = 0xDF01}),
                                         opResult, block))
      << card.Report();
  EXPECT_EQ(opResult, 0);
  // The two bytes read from file 00F0, B1 B2, enter the block each preceded by a zero byte, as 00
  // B1 00 B2. The 7 bytes of file 90 are copied unchanged.
  EXPECT_EQ(block, H("0B 00  00 00 00 00 30 39  29 12 31  10 A1 A2 A3 A4 A5 A6  11 22 33 44"
                     "  29 12 31  00 B1 00 B2"));
  const TOperationCheck& op = client.Operation.Check;
  // Image(op, offset, length) reads the operation record. Here a 01 presence byte precedes the
  // five terms bytes.
  EXPECT_EQ(Image(op, 33, 6), H("01") + H(kDateTime));
  // The amount field's presence byte stays 00 because a balance request carries no amount.
  EXPECT_EQ(Image(op, 42, 1), H("00")) << "no amount for a balance request";
  // DirId 0xDF01 is stored low byte first, as 01 DF.
  EXPECT_EQ(Image(op, 98, 2), H("01 DF"));
  EXPECT_EQ(Image(op, 106, 4), H("02 00 00 01"));
  EXPECT_EQ(Image(op, 112, 8), ShortText(8, '\0'));
  EXPECT_EQ(Image(op, 183, 1), H("00"));
  EXPECT_EQ(client.Operation.HeaderText, "h");

  // Reset to 0 so that kOpExpired below can only come from this second call, whose instrument
  // expires on the terms date.
  opResult = 0;
  EXPECT_FALSE(client.BeginBalanceRequest("", "", H(kDateTime),
                                          MakeInstrument({.expiry = "29 06 15"}), opResult, block));
  EXPECT_EQ(opResult, kOpExpired);
}

// Load state answer: bytes 1-24 with the balance at 13-16, the balance limit at 17-20 and the
// largest load at 21-24.
ShortText LoadState(const char* balance, const char* limit, const char* largest) {
  // Twelve filler bytes followed by three 4-byte big-endian amounts give the 24-byte answer.
  return Pattern(12, 0x01) + H(balance) + H(limit) + H(largest);
}

TEST(BeginLoad, LoadBlockAndLargestLoad) {
  struct Case {
    const char* name;
    ShortText state;
    std::uint32_t largest;
  };
  // The largest load is the smaller of the limit room and the single-load limit. 100000 - 70000 =
  // 30000 beats 50000. An empty purse leaves room 100000, so 50000 wins. A balance of 100001 over
  // the limit of 100000 yields 0, not a wrapped difference.
  const Case cases[] = {
      {"limit room is smaller", LoadState("00 01 11 70", "00 01 86 A0", "00 00 C3 50"), 30000},
      {"single load limit is smaller", LoadState("00 00 00 00", "00 01 86 A0", "00 00 C3 50"),
       50000},
      {"balance above its limit leaves nothing",
       LoadState("00 01 86 A1", "00 01 86 A0", "00 00 C3 50"), 0},
  };
  for (const Case& c : cases) {
    // With AppVersionMajor 2 the instrument is selected by its reference through E0 34 before the
    // state is read with E0 30. BeginLoad.OlderCardSelectsByPath shows the path selection used
    // otherwise.
    ScriptedCard card({{"E0 34 01 00 05 01 00 09 80 02 00", Spaced(Pattern(48, 0x80)), 0x9000},
                       {"E0 30 00 00 03 09 80 02 00", Spaced(c.state), 0x9000}});
    TClient client(card.Exchange());
    OlderCard(client);
    client.AppVersionMajor = 2;
    LoadBegin result;
    ASSERT_TRUE(
        client.BeginLoad("h", "f", H(kDateTime), MakeInstrument({.ref = "01 00 09 80 02"}), result))
        << c.name << card.Report();
    EXPECT_TRUE(card.Done()) << card.Report();
    EXPECT_EQ(result.LargestLoad, c.largest) << c.name;
    // LoadBlock is eight fixed bytes followed by state bytes 7-12, 1-2 and 3-6 in that order. The
    // state bytes 13-24 holding balance and limits are not copied.
    EXPECT_EQ(result.LoadBlock, H("80 00 00 00 00 09 80 02") + At(c.state, 7, 12) +
                                    At(c.state, 1, 2) + At(c.state, 3, 6))
        << c.name;
    const TOperationCheck& op = client.Operation.Check;
    EXPECT_EQ(Image(op, 33, 6), H("01") + H(kDateTime));
    // The instrument reference is recorded with its length byte 05 in front, followed by the four
    // number-format bytes.
    EXPECT_EQ(Image(op, 100, 10), H("05 01 00 09 80 02 02 00 00 01"));
  }
}

TEST(BeginLoad, OlderCardSelectsByPath) {
  // Without the newer version the client selects DF02 by path, yet still reads the state with E0
  // 30. That command's refusal, 6A88, ends the begin and is kept in ResultCode.
  ScriptedCard card(
      {{"00 A4 08 00 02 DF 02 00", "", 0x9000}, {"E0 30 00 00 03 09 80 02 00", "", 0x6A88}});
  TClient client(card.Exchange());
  OlderCard(client);
  LoadBegin result;
  EXPECT_FALSE(client.BeginLoad("", "", H(kDateTime), MakeInstrument({.dirId = 0xDF02}), result));
  EXPECT_EQ(client.ResultCode, 0x6A88);
  EXPECT_TRUE(card.Done()) << card.Report();
}

// ---- init commands -----------------------------------------------------------------------------

void PrepareAccountRecord(TClient& client) {
  // Fixes the record's date, time, amount 0x3E8 (1000) and number format, so the expected command
  // and record bytes can be written out literally.
  TOperationCheck& op = client.Operation.Check;
  SetFieldBytes(op.Date, H("29 06 15"));
  SetFieldBytes(op.Time, H("14 30"));
  SetFieldBytes(op.Amount, H("00 00 03 E8"));
  client.NumberFormat = H("02 00 00 01");
}

struct AccountInitCase {
  const char* name;
  bool balance;
  std::uint8_t byte2;
};

class InitAccountTest : public ::testing::TestWithParam<AccountInitCase> {};

// The 14-byte block is a 2-byte kind (0B balance, 0A payment), a 4-byte amount, a 3-byte currency
// and five terms bytes. When the input's second byte is non-zero, the 10 input bytes follow with
// P2 01 and Lc 0x18 = 24, giving 5 + 24 + 1 = 30 bytes sent. Otherwise Lc is 0x0E and 20 bytes go
// out.
TEST_P(InitAccountTest, CommandFormCardDataAndRecord) {
  const AccountInitCase& c = GetParam();
  ShortText s = Pattern(10, 0x41);
  s[1] = static_cast<char>(c.byte2);
  const ShortText amount = c.balance ? H("00 00 00 00") : H("00 00 03 E8");
  const ShortText block =
      (c.balance ? H("0B 00") : H("0A 00")) + amount + H("09 80 02") + H("29 06 15 14 30");
  const ShortText command = c.byte2 != 0 ? H("E0 50 05 01 18") + block + s + H("00")
                                         : H("E0 50 05 00 0E") + block + H("00");
  const ShortText a = Pattern(43, 0x01);
  ScriptedCard card({{Spaced(command), Spaced(a), 0x9000}});
  TClient client(card.Exchange());
  PrepareAccountRecord(client);
  ShortText data;
  std::uint16_t opResult = 0xAAAA;
  const bool ok = c.balance ? client.InitBalanceRequest(s, data, opResult)
                            : client.InitAccountPayment(s, data, opResult);
  ASSERT_TRUE(ok) << card.Report();
  EXPECT_EQ(card.Sent().at(0).size(), c.byte2 != 0 ? 30u : 20u);
  EXPECT_EQ(opResult, 0);
  // The 55 bytes are answer bytes 1-2, the 4-byte amount, eight bytes of currency and terms, and
  // answer bytes 3-43: 2 + 4 + 8 + 41.
  EXPECT_EQ(data, At(a, 1, 2) + amount + H("09 80 02 29 06 15 14 30") + At(a, 3, 43));
  EXPECT_EQ(data.size(), 55u);

  const TOperationCheck& op = client.Operation.Check;
  // The card's answer is scattered into the record. Bytes 17-22 and 5-8 follow a presence byte
  // here, and bytes 3-4 and 23-24 go to the next two fields.
  EXPECT_EQ(Image(op, 18, 15), H("01") + At(a, 17, 22) + At(a, 5, 8) + H("02 00 00 01"));
  EXPECT_EQ(Image(op, 39, 3), H("01") + At(a, 3, 4));
  EXPECT_EQ(Image(op, 64, 9), H("01") + At(a, 17, 22) + At(a, 23, 24));
  if (c.balance) {
    // The amount 1000 is still in the record, but a balance request marks it absent with 00 and
    // leaves the currency part zero.
    EXPECT_EQ(Image(op, 42, 9), H("00 00 00 03 E8 00 00 00 00"));
  } else {
    EXPECT_EQ(Image(op, 42, 9), H("01 00 00 03 E8 03 09 80 02"));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, InitAccountTest,
                         ::testing::Values(AccountInitCase{"Payment20Bytes", false, 0x00},
                                           AccountInitCase{"Payment30Bytes", false, 0x01},
                                           AccountInitCase{"Balance20Bytes", true, 0x00},
                                           AccountInitCase{"Balance30Bytes", true, 0xFF}),
                         [](const auto& p) { return p.param.name; });

TEST(InitAccount, RefusalsMapToOperationResults) {
  struct Case {
    std::uint16_t sw;
    std::uint16_t opResult;
  };
  // Each refusal status maps to an operation result. 9402 and 9403 fail the init with no operation
  // result, leaving 0.
  for (const Case& c :
       {Case{0x6984, kOpCardBlocked}, Case{0x9101, kOpNotActive}, Case{0x9602, kOpNotActive},
        Case{0x9603, kOpExpired}, Case{0x9624, kOpExpired}, Case{0x9402, 0}, Case{0x9403, 0}}) {
    for (bool load : {false, true}) {
      ScriptedCard card;
      // All inputs are zero and a fresh client has no date or time, so only the currency 09 80 02
      // is non-zero. The load form carries Lc 0x29 = 41, the payment form 0x0E = 14.
      card.Add({load ? Spaced(H("E0 50 00 00 29") + std::string(5, '\0') + H("09 80 02") +
                              std::string(33, '\0') + H("00"))
                     : Spaced(H("E0 50 05 00 0E 0A 00 00 00 00 00 09 80 02") +
                              std::string(5, '\0') + H("00")),
                "", c.sw});
      TClient client(card.Exchange());
      ShortText data;
      std::uint16_t opResult = 0xAAAA;
      const bool ok = load ? client.InitLoad(std::string(33, '\0'), 0, data, opResult)
                           : client.InitAccountPayment(std::string(10, '\0'), data, opResult);
      EXPECT_FALSE(ok) << std::hex << c.sw << card.Report();
      EXPECT_EQ(opResult, c.opResult) << std::hex << c.sw;
    }
  }
}

TEST(InitLoad, BlockCardDataAndRecord) {
  const ShortText s = Pattern(33, 0x41);
  const ShortText amount = H("00 00 75 30");  // 30000
  // The 33 input bytes are reordered around the amount, currency and terms: 1 + 4 + 3 + 4 + 4 + 8
  // + 2 + 2 + 5 + 4 + 4 = 41. Input bytes 9-12 are not sent.
  const ShortText block = At(s, 13, 13) + amount + H("09 80 02") + At(s, 1, 4) + At(s, 5, 8) +
                          At(s, 14, 21) + At(s, 22, 23) + At(s, 24, 25) + H("29 06 15 14 30") +
                          At(s, 26, 29) + At(s, 30, 33);
  ASSERT_EQ(block.size(), 41u);
  const ShortText a = Pattern(38, 0x01);
  ScriptedCard card({{Spaced(H("E0 50 00 00 29") + block + H("00")), Spaced(a), 0x9000}});
  TClient client(card.Exchange());
  PrepareAccountRecord(client);
  ShortText data;
  std::uint16_t opResult = 0xAAAA;
  ASSERT_TRUE(client.InitLoad(s, 30000, data, opResult)) << card.Report();
  EXPECT_EQ(opResult, 0);
  // The 57 data bytes start with input bytes 1-13, so bytes 9-12 left out of the command come back
  // here. Then come amount and currency, and then answer bytes in a fixed new order that never
  // uses answer byte 7.
  const ShortText expected = At(s, 1, 4) + At(s, 5, 8) + At(s, 9, 12) + At(s, 13, 13) + amount +
                             H("09 80 02") + At(a, 15, 20) + At(a, 3, 6) + At(a, 1, 2) +
                             At(a, 8, 11) + At(a, 21, 22) + At(a, 23, 26) + At(a, 12, 14) +
                             At(a, 27, 28) + At(a, 29, 30) + At(a, 31, 34) + At(a, 35, 38);
  EXPECT_EQ(data, expected);
  EXPECT_EQ(data.size(), 57u);
  const TOperationCheck& op = client.Operation.Check;
  EXPECT_EQ(Image(op, 18, 15), H("01") + At(a, 15, 20) + At(a, 3, 6) + H("02 00 00 01"));
  EXPECT_EQ(Image(op, 39, 3), H("01") + At(a, 1, 2));
  EXPECT_EQ(Image(op, 42, 9), H("01") + amount + H("03 09 80 02"));
  EXPECT_EQ(Image(op, 64, 9), H("01") + At(a, 15, 20) + At(a, 21, 22));
}

// ---- the bank's answer -------------------------------------------------------------------------

TEST(BankOutcome, StatusWordTable) {
  struct Case {
    std::uint16_t sw;
    bool approved;
    bool declined;
    std::uint16_t opResult;
  };
  // 9000 is the only approval. 9701 and 9706 are declines carrying their own status. 9707-9722 map
  // to operation results. Other statuses, 9702 and 6A82, are neither approved nor declined and
  // pass through as the result. Confirmed is never set from a status alone.
  for (const Case& c :
       {Case{0x9000, true, false, 0}, Case{0x9701, false, true, 0x9701},
        Case{0x9706, false, true, 0x9706}, Case{0x9707, false, false, kOpCardNotAllowed},
        Case{0x9709, false, false, kOpExpired}, Case{0x9711, false, false, kOpAccountFundsLow},
        Case{0x9718, false, false, kOpRestricted}, Case{0x9722, false, false, kOpNotPossibleNow},
        Case{0x9702, false, false, 0x9702}, Case{0x6A82, false, false, 0x6A82}}) {
    const BankOutcome outcome = BankOutcomeOf(c.sw);
    EXPECT_EQ(outcome.Approved, c.approved) << std::hex << c.sw;
    EXPECT_EQ(outcome.Declined, c.declined) << std::hex << c.sw;
    EXPECT_EQ(outcome.OpResult, c.opResult) << std::hex << c.sw;
    EXPECT_FALSE(outcome.Confirmed);
  }
}

// A 66-byte payment log with its state at byte 52 and status at bytes 53-54, counted from 1.
ShortText PaymentLog(const char* status, std::uint8_t state) {
  ShortText log = Pattern(66, 0x01);
  log[51] = static_cast<char>(state);
  log.replace(52, 2, H(status));
  return log;
}

struct DebitCase {
  const char* name;
  std::uint16_t debitSw;
  const char* logged;
  std::uint8_t state;
  bool ok;
  // The expected ResultCode, checked only when the debit fails.
  std::uint16_t resultCode;  // when false
  bool approved;
  bool declined;
  bool confirmed;
  std::uint16_t opResult;
};

class DebitAccountTest : public ::testing::TestWithParam<DebitCase> {};

TEST_P(DebitAccountTest, CommandAndLogMustAgree) {
  const DebitCase& c = GetParam();
  const ShortText s = Pattern(32, 0x41);
  const ShortText log = PaymentLog(c.logged, c.state);
  ScriptedCard card(
      {{Spaced(H("E0 5E 00 00 20") + s), "", c.debitSw}, {"E0 32 00 01 00", Spaced(log), 0x9000}});
  TClient client(card.Exchange());
  ShortText read;
  BankOutcome outcome;
  EXPECT_EQ(client.DebitAccount(s, read, outcome), c.ok);
  EXPECT_TRUE(card.Done()) << card.Report();
  // 5 header bytes plus the 32-byte bank answer, with no trailing Le byte.
  EXPECT_EQ(card.Sent().at(0).size(), 37u) << "no Le";
  // The log is copied to record offset 184 even when the debit fails. The flag at offset 8 is set
  // only on success.
  EXPECT_EQ(Image(client.Operation.Check, 184, 66), log) << "the log is kept either way";
  if (c.ok) {
    EXPECT_EQ(read, log);
    EXPECT_EQ(Image(client.Operation.Check, 8, 1), H("01"));
    EXPECT_EQ(outcome.Approved, c.approved);
    EXPECT_EQ(outcome.Declined, c.declined);
    EXPECT_EQ(outcome.Confirmed, c.confirmed);
    EXPECT_EQ(outcome.OpResult, c.opResult);
  } else {
    EXPECT_EQ(client.ResultCode, c.resultCode);
    EXPECT_EQ(Image(client.Operation.Check, 8, 1), H("00"));
  }
}

// On disagreement the failure code here is 9711 in each row. In LogSaysSuccess it is the debit's
// status, in the other two rows the log's.
INSTANTIATE_TEST_SUITE_P(
    Table, DebitAccountTest,
    ::testing::Values(
        DebitCase{"ApprovedAndComplete", 0x9000, "90 00", 0x0F, true, 0, true, false, true, 0},
        DebitCase{"ApprovedNotComplete", 0x9000, "90 00", 0x0E, true, 0, true, false, false, 0},
        DebitCase{"AccountFundsLow", 0x9711, "97 11", 0x0F, true, 0, false, false, false,
                  kOpAccountFundsLow},
        DebitCase{"Declined", 0x9706, "97 06", 0x0F, true, 0, false, true, false, 0x9706},
        DebitCase{"LogSaysSuccess", 0x9711, "90 00", 0x0F, false, 0x9711, false, false, false, 0},
        DebitCase{"LogSaysRefusal", 0x9000, "97 11", 0x0F, false, 0x9711, false, false, false, 0},
        DebitCase{"BothRefusalsDiffer", 0x9701, "97 11", 0x0F, false, 0x9711, false, false, false,
                  0}),
    [](const auto& p) { return p.param.name; });

TEST(DebitAccount, UnreadableLogFails) {
  const ShortText s = Pattern(32, 0x41);
  ScriptedCard card(
      {{Spaced(H("E0 5E 00 00 20") + s), "", 0x1111}, {"E0 32 00 01 00", "", 0x1111}});
  TClient client(card.Exchange());
  ShortText read;
  BankOutcome outcome;
  EXPECT_FALSE(client.DebitAccount(s, read, outcome));
  EXPECT_EQ(client.ResultCode, kCardNoAnswer);
  EXPECT_FALSE(outcome.Approved);

  ScriptedCard none;
  TClient other(none.Exchange());
  // A bank answer shorter than 32 bytes is refused before any command reaches the card.
  EXPECT_FALSE(other.DebitAccount(Pattern(31, 1), read, outcome)) << "bank answer of 31 bytes";
  EXPECT_TRUE(none.Sent().empty());
}

TEST(CreditPurse, LoadLogDecides) {
  // Loading sends 14 bytes with E0 52 and reads the 65-byte load log with E0 32 P1 01. The log
  // holds its state at byte 24 and its status at bytes 52-53.
  const ShortText s = Pattern(14, 0x41);
  ShortText log = Pattern(65, 0x01);
  log.replace(51, 2, H("90 00"));
  log[23] = 0x1F;
  ScriptedCard card({{Spaced(H("E0 52 00 00 0E") + s + H("00")), Spaced(Pattern(12, 1)), 0x9000},
                     {"E0 32 01 01 00", Spaced(log), 0x9000}});
  TClient client(card.Exchange());
  ShortText read;
  BankOutcome outcome;
  ASSERT_TRUE(client.CreditPurse(s, read, outcome)) << card.Report();
  EXPECT_EQ(read, log);
  EXPECT_TRUE(outcome.Approved);
  EXPECT_FALSE(outcome.Confirmed) << "a loading gives no confirmation flag";
  // The load log goes to record offset 250, after the 66 bytes reserved at 184 for the payment
  // log.
  EXPECT_EQ(Image(client.Operation.Check, 250, 65), log);
  EXPECT_EQ(Image(client.Operation.Check, 8, 1), H("01"));
}

TEST(CreditPurse, MismatchFails) {
  const ShortText s = Pattern(14, 0x41);
  ShortText log = Pattern(65, 0x01);
  log.replace(51, 2, H("90 00"));
  // The credit is refused with 9402 while the log reports 9000, and the credit's status becomes
  // the failure code.
  ScriptedCard card({{Spaced(H("E0 52 00 00 0E") + s + H("00")), "", 0x9402},
                     {"E0 32 01 01 00", Spaced(log), 0x9000}});
  TClient client(card.Exchange());
  ShortText read;
  BankOutcome outcome;
  EXPECT_FALSE(client.CreditPurse(s, read, outcome));
  EXPECT_EQ(client.ResultCode, 0x9402);
}

TEST(VerifyAmount, BalanceAndOutcome) {
  struct Case {
    const char* name;
    const char* answer;
    std::uint16_t sw;
    bool approved;
    bool declined;
    std::uint16_t opResult;
    bool balance;
  };
  // An approval must carry a 4-byte balance. 00 01 E2 40 (123456) is recorded with a presence byte
  // and currency. A 2-byte answer with 9000 becomes kCardExchangeError. VerifyAmount reports every
  // outcome through BankOutcome and returns true.
  const Case cases[] = {
      {"approved", "00 01 E2 40", 0x9000, true, false, 0, true},
      {"declined", "", 0x9701, false, true, 0x9701, false},
      {"refused", "", 0x9711, false, false, kOpAccountFundsLow, false},
      {"approved without balance", "00 01", 0x9000, false, false, kCardExchangeError, false},
  };
  const ShortText s = Pattern(22, 0x41);
  for (const Case& c : cases) {
    ScriptedCard card({{Spaced(H("E0 56 00 00 16") + s + H("00")), c.answer, c.sw}});
    TClient client(card.Exchange());
    BankOutcome outcome;
    EXPECT_TRUE(client.VerifyAmount(s, outcome)) << c.name;
    EXPECT_EQ(outcome.Approved, c.approved) << c.name;
    EXPECT_EQ(outcome.Declined, c.declined) << c.name;
    EXPECT_EQ(outcome.OpResult, c.opResult) << c.name;
    EXPECT_EQ(Image(client.Operation.Check, 42, 9),
              c.balance ? H("01 00 01 E2 40 03 09 80 02") : ShortText(9, '\0'))
        << c.name;
  }
}

// ---- recovery ----------------------------------------------------------------------------------

OperationRecord SavedAccountOperation() {
  // Matches the serial the scripted older card reports, so recovery accepts it. The first four
  // answer-head bytes are the payment identifier checked in the log.
  OperationRecord record;
  SetFieldBytes(record.Check.CardSerial, H("00 00 00 00 30 39"));
  SetFieldWordLE(record.Check.DirId, 0xDF01);
  SetFieldBytes(record.Check.OrderAnswerHead, H("A1 A2 A3 A4 B1 B2 B3 B4"));
  return record;
}

struct RecoverCase {
  const char* name;
  const char* identifier;  // log bytes 38-41
  std::uint8_t flags;      // log byte 50
  const char* status;      // log bytes 53-54
  std::uint8_t state;      // log byte 52
  bool ok;
  bool approved;
  bool confirmed;
};

class RecoverAccountTest : public ::testing::TestWithParam<RecoverCase> {};

TEST_P(RecoverAccountTest, LogMustBelongToTheOperation) {
  const RecoverCase& c = GetParam();
  ShortText log = Pattern(66, 0x01);
  // Log bytes 38-41 must equal A1 A2 A3 A4, or be FF FF FF FF, which is accepted.
  log.replace(37, 4, H(c.identifier));
  log[49] = static_cast<char>(c.flags);
  log[51] = static_cast<char>(c.state);
  log.replace(52, 2, H(c.status));
  // Recovery selects the saved directory, reads the payment log and selects MF again. Done() holds
  // in every row, so MF is reselected also when recovery is refused.
  ScriptedCard card({{"00 A4 08 00 02 DF 01 00", "", 0x9000},
                     {"E0 32 00 01 00", Spaced(log), 0x9000},
                     kSelectMf});
  TClient client(card.Exchange());
  OlderCard(client);
  ShortText read;
  BankOutcome outcome;
  EXPECT_EQ(client.RecoverAccountPayment(SavedAccountOperation(), read, outcome), c.ok);
  EXPECT_TRUE(card.Done()) << card.Report();
  if (c.ok) {
    EXPECT_EQ(read, log);
    // On success ResultCode becomes the status the log holds, 9711 in RefusedByBank, even though
    // recovery itself succeeds.
    EXPECT_EQ(client.ResultCode, ReadBigEndian16(H(c.status).data()));
    EXPECT_EQ(Image(client.Operation.Check, 184, 66), log);
    EXPECT_EQ(Image(client.Operation.Check, 8, 1), H("01"));
    EXPECT_EQ(outcome.Approved, c.approved);
    EXPECT_EQ(outcome.Confirmed, c.confirmed);
  } else {
    EXPECT_EQ(client.ResultCode, kCardNoRecovery);
    EXPECT_TRUE(read.empty());
  }
}

// Flags 0x02 let recovery proceed and 0xFD refuses it. In both refused rows the identifier or
// flags, not the status, decide.
INSTANTIATE_TEST_SUITE_P(
    Table, RecoverAccountTest,
    ::testing::Values(
        RecoverCase{"SameOrderConfirmed", "A1 A2 A3 A4", 0x02, "90 00", 0x0F, true, true, true},
        RecoverCase{"BlankIdentifierPasses", "FF FF FF FF", 0x02, "90 00", 0x0E, true, true, false},
        RecoverCase{"RefusedByBank", "A1 A2 A3 A4", 0x02, "97 11", 0x0F, true, false, false},
        RecoverCase{"OtherOrder", "A1 A2 A3 A5", 0x02, "90 00", 0x0F, false, false, false},
        RecoverCase{"NotRecoverable", "A1 A2 A3 A4", 0xFD, "90 00", 0x0F, false, false, false}),
    [](const auto& p) { return p.param.name; });

TEST(RecoverAccountPayment, OtherCardsRecordSendsNothing) {
  ScriptedCard card;
  TClient client(card.Exchange());
  OlderCard(client);
  // One serial byte differs from the saved 30 39, so recovery stops with kCardNotRecognized before
  // any command.
  client.CardSerial = H("00 00 00 00 30 3A");
  ShortText read;
  BankOutcome outcome;
  EXPECT_FALSE(client.RecoverAccountPayment(SavedAccountOperation(), read, outcome));
  EXPECT_EQ(client.ResultCode, kCardNotRecognized);
  EXPECT_TRUE(card.Sent().empty());
}

TEST(RecoverLoad, ChecksIdentifierWithoutExceptions) {
  struct Case {
    const char* name;
    // These are log bytes 39-41, matched against the answer-head bytes B1 B2 B3. Unlike a payment,
    // FF FF FF is not accepted.
    const char* identifier;  // log bytes 39-41
    std::uint8_t state;
    bool ok;
    bool confirmed;
  };
  const Case cases[] = {
      {"same order", "B1 B2 B3", 0x1F, true, true},
      {"same order not complete", "B1 B2 B3", 0x1E, true, false},
      {"blank is no exception here", "FF FF FF", 0x1F, false, false},
      {"other order", "B1 B2 B4", 0x1F, false, false},
  };
  for (const Case& c : cases) {
    ShortText log = Pattern(65, 0x01);
    log.replace(38, 3, H(c.identifier));
    log[23] = static_cast<char>(c.state);
    log.replace(51, 2, H("90 00"));
    // The saved reference selects the load instrument with E0 34. The load log is then read and MF
    // reselected, also on failure.
    ScriptedCard card({{"E0 34 01 00 05 01 00 09 80 02 00", "", 0x9000},
                       {"E0 32 01 01 00", Spaced(log), 0x9000},
                       kSelectMf});
    TClient client(card.Exchange());
    OlderCard(client);
    client.AppVersionMajor = 2;
    OperationRecord saved = SavedAccountOperation();
    SetFieldText(saved.Check.InstrumentRef, H("01 00 09 80 02"));
    ShortText read;
    BankOutcome outcome;
    EXPECT_EQ(client.RecoverLoad(saved, read, outcome), c.ok) << c.name;
    EXPECT_TRUE(card.Done()) << c.name << card.Report();
    if (c.ok) {
      EXPECT_TRUE(outcome.Approved) << c.name;
      EXPECT_EQ(outcome.Confirmed, c.confirmed) << c.name;
      EXPECT_EQ(Image(client.Operation.Check, 250, 65), log) << c.name;
    } else {
      EXPECT_EQ(client.ResultCode, kCardNoRecovery) << c.name;
    }
  }
}

// ---- blocking ----------------------------------------------------------------------------------

// A lock answer record of 27 bytes, present when its 17th byte is not 0.
ShortText LockRecord(std::uint8_t first, bool present) {
  // Pattern(27, first) with byte 17 forced to zero when the record is absent.
  ShortText record = Pattern(27, first);
  record[16] = present ? record[16] : '\0';
  return record;
}

TEST(LockCard, NewerCardCollectsRecordsUntilFailure) {
  const ShortText key = H("29 06 15 14 30 01 02 03 04");
  const ShortText header = Pattern(8, 0xE1);
  ScriptedCard card;
  // The newer card is asked record by record with P2 01, 02, 03 until a refusal. Each later
  // answer's own 8-byte header is dropped, as are absent records. The response is the first
  // header, the key and the present records. A refusal after the first answer still counts as
  // success.
  card.Add({Spaced(H("E0 82 00 01 09") + key + H("00")), Spaced(header + LockRecord(0x10, true)),
            0x9000});
  card.Add({Spaced(H("E0 82 00 02 09") + key + H("00")),
            Spaced(Pattern(8, 0xF1) + LockRecord(0x40, false)), 0x9000});
  card.Add({Spaced(H("E0 82 00 03 09") + key + H("00")),
            Spaced(Pattern(8, 0xF1) + LockRecord(0x70, true)), 0x9000});
  card.Add({Spaced(H("E0 82 00 04 09") + key + H("00")), "", 0x6A83});
  TClient client(card.Exchange());
  client.AppVersionMajor = 2;
  std::string response;
  ASSERT_TRUE(client.LockCard(key, response)) << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
  EXPECT_EQ(response, header + key + LockRecord(0x10, true) + LockRecord(0x70, true));
}

TEST(LockCard, NewerCardWithOneAnswer) {
  const ShortText key = H("29 06 15 14 30 01 02 03 04");
  ScriptedCard card({{Spaced(H("E0 82 00 01 09") + key + H("00")),
                      Spaced(Pattern(8, 0xE1) + LockRecord(0x10, true)), 0x9000},
                     {Spaced(H("E0 82 00 02 09") + key + H("00")), "", 0x6A83}});
  TClient client(card.Exchange());
  client.AppVersionMajor = 2;
  std::string response;
  ASSERT_TRUE(client.LockCard(key, response));
  // 8 header bytes + 9 key bytes + one 27-byte record = 44.
  EXPECT_EQ(response.size(), 17u + 27u);
}

TEST(LockCard, NewerCardRefusingAtOnceFails) {
  const ShortText key = H("29 06 15 14 30 01 02 03 04");
  // A refusal of the first command fails the lock with that status and returns nothing.
  ScriptedCard card({{Spaced(H("E0 82 00 01 09") + key + H("00")), "", 0x6982}});
  TClient client(card.Exchange());
  client.AppVersionMajor = 2;
  std::string response;
  EXPECT_FALSE(client.LockCard(key, response));
  EXPECT_EQ(client.ResultCode, 0x6982);
  EXPECT_TRUE(response.empty());
}

TEST(LockCard, OlderCardOneCommandTwoRecords) {
  const ShortText key = H("29 06 15 14 30 01 02 03 04");
  for (bool second : {false, true}) {
    const ShortText answer = Pattern(8, 0xE1) + LockRecord(0x10, true) + LockRecord(0x40, second);
    // The older card answers one command with P2 00 carrying a header and two records. The second
    // record is appended only when present.
    ScriptedCard card({{Spaced(H("E0 82 00 00 09") + key + H("00")), Spaced(answer), 0x9000}});
    TClient client(card.Exchange());
    client.AppVersionMajor = 1;
    std::string response;
    ASSERT_TRUE(client.LockCard(key, response));
    EXPECT_EQ(response, Pattern(8, 0xE1) + key + LockRecord(0x10, true) +
                            (second ? LockRecord(0x40, true) : ShortText()));
  }
}

TEST(LockCard, KeyOfTheOperation) {
  TClient client;
  SetFieldBytes(client.Operation.Check.Date, H("29 06 15"));
  SetFieldBytes(client.Operation.Check.Time, H("14 30"));
  ASSERT_TRUE(client.StoreOrderTerms(H("A1 A2 A3 A4 B1 B2 B3 B4 C1 C2 C3 C4 D1 D2 E1 E2")));
  // The lock key is the record's 3-byte date and 2-byte time followed by bytes 9-12 of the stored
  // order terms, C1 C2 C3 C4.
  EXPECT_EQ(client.OperationLockKey(), H("29 06 15 14 30 C1 C2 C3 C4"));
}

}  // namespace
}  // namespace rudiv::test
