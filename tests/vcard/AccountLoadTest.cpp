// Payments from the account, balance requests and loads: the card records the bank's answers.
#include <gtest/gtest.h>

#include <algorithm>

#include "CardKit.h"

namespace rudiv::vcard::test {
namespace {

constexpr std::uint8_t kAccountPin = 0x44;
const std::string kOrderId = Hex("0000A001");

std::uint16_t InitAccount(TestCard& card, std::uint16_t opClass, std::uint32_t amount) {
  Answer a = card.SendBytes(Apdu(Hex("E0500500"), AccountBlock(opClass, amount), true));
  EXPECT_EQ(a.sw, 0x9000);
  EXPECT_EQ(a.data.size(), 43u);
  return a.data.size() == 43 ? Be16(a.data, 23) : 0;
}

std::string BankDebitAnswer(const TestCard& card, std::uint16_t atc, std::uint16_t sw,
                            std::uint32_t amount) {
  return card.Sign(MacDomain::AccountAnswer, atc,
                   Word(atc) + Word(sw) + DWord(amount) + kOrderId + Hex("C1C2C3C4C5C6C7C8") +
                       std::string(8, '\0'));
}

std::string BankCreditAnswer(const TestCard& card, std::uint16_t atc, std::uint16_t sw) {
  return card.Sign(MacDomain::CreditAnswer, atc, Word(atc) + Word(sw) + Hex("D1D2D3D4D5D6"));
}

Answer DebitAccount(TestCard& card, const std::string& answer) {
  return card.SendBytes(Apdu(Hex("E05E0000"), answer, false));
}

Answer Credit(TestCard& card, const std::string& answer) {
  return card.SendBytes(Apdu(Hex("E0520000"), answer, true));
}

struct BankCase {
  std::uint16_t bankSw;
  std::uint8_t status;
};

class AccountPaymentTest : public ::testing::TestWithParam<BankCase> {};

TEST_P(AccountPaymentTest, TheBanksAnswerIsTheStatusWordAndIsLogged) {
  const BankCase c = GetParam();
  TestCard card;
  card.SelectInstrument(1);
  card.VerifyPin(kAccountPin, "5678");
  Answer init = card.SendBytes(Apdu(Hex("E0500500"), AccountBlock(0x0A00, 25000), true));
  ASSERT_EQ(init.sw, 0x9000);
  const std::uint16_t atc = Be16(init.data, 23);
  // Signed as the 55-byte account data that the server receives.
  const std::string block = AccountBlock(0x0A00, 25000);
  const std::string accountData = init.data.substr(0, 2) + block.substr(2) + init.data.substr(2);
  EXPECT_TRUE(card.CardSigned(MacDomain::AccountInit, atc, accountData));

  Answer pending = card.Send("E032000100");
  ASSERT_EQ(pending.data.size(), 66u);
  EXPECT_EQ(pending.data.substr(37, 4), Hex("FFFFFFFF"));
  EXPECT_EQ(Be16(pending.data, 53), 0x9406);
  EXPECT_EQ(static_cast<unsigned char>(pending.data[49]) & 0x02, 0x02);

  EXPECT_EQ(DebitAccount(card, BankDebitAnswer(card, atc, c.bankSw, 25000)).sw, c.bankSw);
  Answer log = card.Send("E032000100");
  EXPECT_EQ(Be16(log.data, 53), c.bankSw);
  EXPECT_EQ(static_cast<unsigned char>(log.data[51]), c.status);
  EXPECT_EQ(log.data.substr(37, 4), kOrderId);
  EXPECT_TRUE(card.CardSigned(MacDomain::PaymentRecord, atc, log.data));
  EXPECT_EQ(card.State().instruments[0].balance, 150000u);  // the account pays, not the card
  EXPECT_EQ(card.State().journal.front().opFlags, 0x0002);
  EXPECT_EQ(card.State().journal.front().status, c.status);
  // One answer per payment.
  EXPECT_EQ(DebitAccount(card, BankDebitAnswer(card, atc, 0x9000, 25000)).sw, 0x9580);
}

INSTANTIATE_TEST_SUITE_P(Answers, AccountPaymentTest,
                         ::testing::Values(BankCase{0x9000, 0x0F}, BankCase{0x9711, 0x0E},
                                           BankCase{0x9701, 0x0E}));

TEST(AccountPaymentTest, ForgedOrMalformedBankAnswersLeaveThePaymentOpen) {
  TestCard card;
  card.SelectInstrument(1);
  card.VerifyPin(kAccountPin, "5678");
  const std::uint16_t atc = InitAccount(card, 0x0A00, 25000);
  std::string forged = BankDebitAnswer(card, atc, 0x9000, 25000);
  forged[3] = 0x01;  // the bank said 9001, someone changed it
  EXPECT_EQ(DebitAccount(card, forged).sw, 0x962B);
  EXPECT_EQ(DebitAccount(card, BankDebitAnswer(card, atc, 0x6100, 25000)).sw, 0x6A80);
  EXPECT_EQ(DebitAccount(card, BankDebitAnswer(card, atc, 0x9000, 24999)).sw, 0x6A80);
  EXPECT_EQ(Be16(card.Send("E032000100").data, 53), 0x9406);
  EXPECT_EQ(DebitAccount(card, BankDebitAnswer(card, atc, 0x9000, 25000)).sw, 0x9000);
}

TEST(AccountPaymentTest, InitRefusals) {
  TestCard card;
  card.SelectInstrument(1);
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0500500"), AccountBlock(0x0A00, 100), true)).sw, 0x9604);
  card.VerifyPin(kAccountPin, "5678");
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0500500"), AccountBlock(0x0C00, 100), true)).sw, 0x6A80);
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0500501"), AccountBlock(0x0A00, 100), true)).sw, 0x6700);
  card.SelectInstrument(3);  // the check in another currency
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0500500"), AccountBlock(0x0A00, 100), true)).sw, 0x9401);
  EXPECT_EQ(card.State().atc, 4);
}

TEST(BalanceRequestTest, VerifyAmountGivesTheSignedBalanceOnce) {
  TestCard card;
  card.SelectInstrument(2);
  card.VerifyPin(kAccountPin, "5678");
  const std::uint16_t atc = InitAccount(card, 0x0B00, 0);
  EXPECT_FALSE(card.State().instruments[1].lastAccountPayment);
  auto answer = [&](std::uint16_t sw) {
    return card.Sign(MacDomain::BalanceAnswer, atc,
                     Word(atc) + Word(sw) + DWord(1234567) + std::string(10, '\0'));
  };
  std::string forged = answer(0x9000);
  forged[6] ^= 0x7F;
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0560000"), forged, true)).sw, 0x9623);
  Answer ok = card.SendBytes(Apdu(Hex("E0560000"), answer(0x9000), true));
  EXPECT_EQ(ok.sw, 0x9000);
  EXPECT_EQ(ok.data, DWord(1234567));
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0560000"), answer(0x9000), true)).sw, 0x9580);

  const std::uint16_t again = InitAccount(card, 0x0B00, 0);
  Answer refused =
      card.SendBytes(Apdu(Hex("E0560000"),
                          card.Sign(MacDomain::BalanceAnswer, again,
                                    Word(again) + Word(0x9709) + std::string(14, '\0')),
                          true));
  EXPECT_EQ(refused.sw, 0x9709);
  EXPECT_TRUE(refused.data.empty());
}

TEST(LoadTest, LoadStateTellsTheLargestLoad) {
  TestCard card;
  card.SelectInstrument(1);
  Answer st = card.SendBytes(Apdu(Hex("E0300000"), kUah, true));
  ASSERT_EQ(st.data.size(), 24u);
  EXPECT_EQ(st.data.substr(6, 6), card.State().serial);
  const std::uint32_t largest = std::min(Be32(st.data, 21), Be32(st.data, 17) - Be32(st.data, 13));
  EXPECT_EQ(largest, 300000u);  // LimitLoad; room is 500000 - 150000
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0300000"), kUsd, true)).sw, 0x9401);
}

struct CreditCase {
  std::uint16_t bankSw;
  std::uint32_t balance;
  std::uint8_t status;
};

class CreditTest : public ::testing::TestWithParam<CreditCase> {};

TEST_P(CreditTest, CreditFollowsTheBankAndIsLogged) {
  const CreditCase c = GetParam();
  TestCard card;
  card.SelectInstrument(1);
  card.VerifyPin(kAccountPin, "5678");
  const std::string block = LoadBlock(60000);
  Answer init = card.SendBytes(Apdu(Hex("E0500000"), block, true));
  ASSERT_EQ(init.data.size(), 38u);
  const std::uint16_t atc = Be16(init.data, 21);
  // The server checks the load data it receives, less its own bytes 9-12.
  const std::string& ans = init.data;
  const std::string loadData = block.substr(8, 8) + block.substr(0, 5) + kUah + ans.substr(14, 6) +
                               ans.substr(2, 4) + ans.substr(0, 2) + ans.substr(7, 4) +
                               ans.substr(20, 2) + ans.substr(22, 4) + ans.substr(11, 3) +
                               ans.substr(26, 2) + ans.substr(28, 2) + ans.substr(30, 4) +
                               ans.substr(34, 4);
  EXPECT_TRUE(card.CardSigned(MacDomain::LoadInit, atc, loadData));

  Answer credit = Credit(card, BankCreditAnswer(card, atc, c.bankSw));
  EXPECT_EQ(credit.sw, c.bankSw);
  if (c.bankSw == 0x9000) {
    ASSERT_EQ(credit.data.size(), 12u);
    EXPECT_EQ(Be32(credit.data, 3), c.balance);
    EXPECT_TRUE(card.CardSigned(MacDomain::CreditProof, atc, credit.data));
  }
  EXPECT_EQ(card.State().instruments[0].balance, c.balance);
  Answer log = card.Send("E032010100");
  ASSERT_EQ(log.data.size(), 65u);
  EXPECT_EQ(static_cast<unsigned char>(log.data[23]), c.status);
  EXPECT_EQ(Be16(log.data, 52), c.bankSw);
  EXPECT_EQ(log.data.substr(38, 3), Hex("000007"));  // the load id
  EXPECT_TRUE(card.CardSigned(MacDomain::LoadRecord, atc, log.data));
  EXPECT_EQ(card.State().journal.front().status, c.status);
  EXPECT_EQ(card.State().journal.front().opFlags, 0x0080);
  EXPECT_EQ(Credit(card, BankCreditAnswer(card, atc, 0x9000)).sw, 0x9580);
  EXPECT_EQ(card.State().instruments[0].balance, c.balance);
}

INSTANTIATE_TEST_SUITE_P(Answers, CreditTest,
                         ::testing::Values(CreditCase{0x9000, 210000, 0x1F},
                                           CreditCase{0x9711, 150000, 0x1E}));

TEST(LoadTest, RefusalsBeforeAndAtTheCredit) {
  TestCard card;
  card.SelectInstrument(1);
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0500000"), LoadBlock(100), true)).sw, 0x9604);
  card.VerifyPin(kAccountPin, "5678");
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0500000"), LoadBlock(300001), true)).sw, 0x9402);
  card.Edit([](CardState& s) { s.instruments[0].balance = 490000; });
  card.SelectInstrument(1);
  card.VerifyPin(kAccountPin, "5678");
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0500000"), LoadBlock(10001), true)).sw, 0x9402);
  Answer init = card.SendBytes(Apdu(Hex("E0500000"), LoadBlock(10000), true));
  ASSERT_EQ(init.sw, 0x9000);
  const std::uint16_t atc = Be16(init.data, 21);
  std::string forged = BankCreditAnswer(card, atc, 0x9000);
  forged[13] ^= 0x01;
  EXPECT_EQ(Credit(card, forged).sw, 0x962B);
  EXPECT_EQ(Be16(card.Send("E032010100").data, 52), 0x9406);
  ASSERT_EQ(Credit(card, BankCreditAnswer(card, atc, 0x9000)).sw, 0x9000);
  EXPECT_EQ(card.State().instruments[0].balance, 500000u);
}

TEST(LoadTest, ApprovedCreditBeyondTheLargestBalanceIsRefusedByTheCard) {
  TestCard card;
  card.SelectInstrument(1);
  card.VerifyPin(kAccountPin, "5678");
  Answer init = card.SendBytes(Apdu(Hex("E0500000"), LoadBlock(300000), true));
  const std::uint16_t atc = Be16(init.data, 21);
  // A correction gives money back between the load's start and its credit.
  card.Edit([](CardState& s) { s.instruments[0].balance = 300000; });
  card.SelectInstrument(1);
  EXPECT_EQ(Credit(card, BankCreditAnswer(card, atc, 0x9000)).sw, 0x9402);
  EXPECT_EQ(card.State().instruments[0].balance, 300000u);
  EXPECT_EQ(Be16(card.Send("E032010100").data, 52), 0x9402);
}

TEST(LockTest, NewerCardLocksInstrumentByInstrument) {
  TestCard card;
  const std::string key = kToday + kNow + Hex("01020304");
  Answer first = card.SendBytes(Apdu(Hex("E0820001"), key, true));
  ASSERT_EQ(first.data.size(), 35u);
  EXPECT_EQ(first.data.substr(0, 6), card.State().serial);
  EXPECT_EQ(first.data[24], '\x01');
  EXPECT_EQ(first.data.substr(19, 5), key.substr(0, 5));
  EXPECT_TRUE(card.CardSigned(MacDomain::LockRecord, Be16(first.data, 7), first.data));
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0820003"), key, true)).data.size(), 35u);
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0820004"), key, true)).sw, 0x6A83);
  EXPECT_TRUE(card.State().blocked);
  EXPECT_EQ(card.Send("00B0900101").data, std::string(1, '\x01'));
  card.Reopen();
  EXPECT_EQ(card.Send("00B0900101").data, std::string(1, '\x01'));
}

TEST(LockTest, OlderCardAnswersBothFoldersAndInvalidatesItsBlockFile) {
  TestCard card(CardProfileKind::Older);
  ASSERT_EQ(card.Send("00A4000002010500").sw, 0x9000);
  Answer lock = card.SendBytes(Apdu(Hex("E0820000"), kToday + kNow + Hex("01020304"), true));
  ASSERT_EQ(lock.data.size(), 62u);
  EXPECT_EQ(lock.data[24], '\x01');
  EXPECT_EQ(lock.data[51], '\x01');
  EXPECT_EQ(card.Send("00A4000002010500").sw, 0x6984);
}

}  // namespace
}  // namespace rudiv::vcard::test
