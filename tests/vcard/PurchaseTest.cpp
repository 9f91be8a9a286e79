// Purchases from the card's purse or check, their completion and their correction.
#include <gtest/gtest.h>

#include "CardKit.h"

namespace rudiv::vcard::test {
namespace {

constexpr std::uint8_t kCardPin = 0x43;

Answer Init(TestCard& card, std::uint32_t amount, const std::string& currency = kUah) {
  return card.SendBytes(Apdu(Hex("E0500100"), PurchaseTerms(amount, currency), true));
}

std::string Approval(const TestCard& card, std::uint16_t atc, std::uint32_t amount) {
  return card.Sign(MacDomain::DebitApproval, atc,
                   Word(atc) + DWord(amount) + Hex("11223344") + std::string(4, '\0'));
}

Answer Debit(TestCard& card, const std::string& approval) {
  return card.SendBytes(Apdu(Hex("E0540000"), approval, true));
}

Answer Complete(TestCard& card, std::uint16_t atc) {
  return card.SendBytes(
      Apdu(Hex("E05C0000"), card.Sign(MacDomain::Completion, atc, Word(1)), false));
}

std::uint32_t Balance(const TestCard& card, int n) {
  return card.State().instruments[static_cast<std::size_t>(n - 1)].balance;
}

class PurchaseTest : public ::testing::TestWithParam<CardProfileKind> {};

TEST_P(PurchaseTest, PurseDebitAndCompletionAreSignedLoggedAndKept) {
  TestCard card(GetParam());
  card.SelectInstrument(1);
  Answer init = Init(card, 5000);
  ASSERT_EQ(init.sw, 0x9000);
  ASSERT_EQ(init.data.size(), 43u);
  const std::uint16_t atc = Be16(init.data, 23);
  EXPECT_EQ(atc, 5);
  EXPECT_EQ(Be32(init.data, 10), 150000u);
  EXPECT_EQ(init.data.substr(16, 6), card.State().serial);
  // The server checks the card's signature over the purchase data it receives.
  const std::string terms = PurchaseTerms(5000);
  const std::string purchaseData = init.data.substr(0, 28) + terms.substr(6, 3) +
                                   terms.substr(2, 4) + terms.substr(9, 3) + terms.substr(12, 2) +
                                   init.data.substr(28, 5) + init.data.substr(35, 8);
  EXPECT_TRUE(card.CardSigned(MacDomain::PurchaseInit, atc, purchaseData));

  Answer debit = Debit(card, Approval(card, atc, 5000));
  ASSERT_EQ(debit.sw, 0x9000);
  ASSERT_EQ(debit.data.size(), 10u);
  EXPECT_EQ(Be32(debit.data, 3), 145000u);
  EXPECT_TRUE(card.CardSigned(MacDomain::DebitProof, atc, debit.data));
  EXPECT_EQ(Balance(card, 1), 145000u);

  Answer done = Complete(card, atc);
  EXPECT_EQ(done.sw, 0x9000);
  EXPECT_TRUE(done.data.empty());

  Answer record = card.Send("E032000000");
  ASSERT_EQ(record.data.size(), 66u);
  EXPECT_EQ(static_cast<unsigned char>(record.data[51]), 0x0F);
  EXPECT_EQ(Be16(record.data, 53), 0x9000);
  EXPECT_EQ(Be16(record.data, 55), 2);  // the purse's second debit
  EXPECT_EQ(Be32(record.data, 16), 5000u);
  EXPECT_TRUE(card.CardSigned(MacDomain::PaymentRecord, atc, record.data));

  const Instrument& purse = card.State().instruments[0];
  EXPECT_EQ(purse.lastPaymentDay, kToday);
  EXPECT_EQ(purse.dayPaymentTotal, 5000u);
  const JournalEntry& newest = card.State().journal.front();
  EXPECT_EQ(newest.amount, 5000u);
  EXPECT_EQ(newest.balanceBefore, 150000u);
  EXPECT_EQ(newest.status, 0x0F);
}

INSTANTIATE_TEST_SUITE_P(Generations, PurchaseTest,
                         ::testing::Values(CardProfileKind::Older, CardProfileKind::Newer));

struct RefusalCase {
  const char* name;
  int instrument;
  bool pin;
  std::uint32_t amount;
  std::string currency;
  std::string date;
  std::uint16_t sw;
};

TEST(PurchaseRefusalTest, InitRefusesAndChangesNothing) {
  const std::vector<RefusalCase> cases = {
      {"purse above the no-PIN amount", 1, false, 20001, kUah, kToday, 0x9604},
      {"check without PIN", 2, false, 100, kUah, kToday, 0x9604},
      {"check above its payment limit", 2, true, 100001, kUah, kToday, 0x9402},
      {"more than the balance", 1, true, 150001, kUah, kToday, 0x9403},
      {"day total over the limit", 2, true, 100000, kUah, kToday, 0x9644},
      {"other currency", 1, false, 100, kUsd, kToday, 0x9401},
      {"instrument expired", 1, false, 100, kUah, Hex("321213"), 0x9624},
      {"card expired", 1, false, 100, kUah, Hex("341213"), 0x9603},
      {"card not yet active", 1, false, 100, kUah, Hex("291212"), 0x9602},
      {"date not BCD", 1, false, 100, kUah, Hex("301A13"), 0x6A80},
  };
  for (const RefusalCase& c : cases) {
    TestCard card;
    // The check has paid 250000 today of its 300000.
    card.Edit([](CardState& s) {
      s.instruments[1].lastPaymentDay = kToday;
      s.instruments[1].dayPaymentTotal = 250000;
    });
    card.SelectInstrument(c.instrument);
    if (c.pin) card.VerifyPin(kCardPin, "1234");
    std::string terms = PurchaseTerms(c.amount, c.currency);
    terms.replace(9, 3, c.date);
    const CardState before = card.State();
    Answer a = card.SendBytes(Apdu(Hex("E0500100"), terms, true));
    EXPECT_EQ(a.sw, c.sw) << c.name;
    EXPECT_TRUE(a.data.empty()) << c.name;
    EXPECT_EQ(card.State().atc, before.atc) << c.name;
    EXPECT_FALSE(card.State().instruments[static_cast<std::size_t>(c.instrument - 1)].lastPurchase)
        << c.name;
  }
}

TEST(PurchaseRefusalTest, NoInstrumentSelectedOrBlockedCard) {
  TestCard card;
  EXPECT_EQ(Init(card, 100).sw, 0x6985);
  card.SelectInstrument(1);
  ASSERT_EQ(card.Send("E082000109"
                      "301213"
                      "1015"
                      "01020304"
                      "00")
                .sw,
            0x9000);
  EXPECT_EQ(Init(card, 100).sw, 0x6984);
  EXPECT_EQ(card.Send("E032000000").sw, 0x6984);
}

TEST(PurchaseTest, DebitIsTakenOnceAndOnlyWithTheServersApproval) {
  TestCard card;
  card.SelectInstrument(1);
  const std::uint16_t atc = Be16(Init(card, 5000).data, 23);
  std::string forged = Approval(card, atc, 5000);
  forged[17] ^= 0x01;
  EXPECT_EQ(Debit(card, forged).sw, 0x9302);
  EXPECT_EQ(Debit(card, Approval(card, atc, 9000)).sw, 0x6A80);  // signed, other amount
  EXPECT_EQ(Debit(card, Approval(card, atc + 1, 5000)).sw, 0x9580);
  EXPECT_EQ(Balance(card, 1), 150000u);

  ASSERT_EQ(Debit(card, Approval(card, atc, 5000)).sw, 0x9000);
  EXPECT_EQ(Debit(card, Approval(card, atc, 5000)).sw, 0x9580);
  EXPECT_EQ(Balance(card, 1), 145000u);

  std::string badCompletion = card.Sign(MacDomain::Completion, atc, Word(1));
  badCompletion[2] ^= 0x01;
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E05C0000"), badCompletion, false)).sw, 0x9622);
  EXPECT_EQ(card.State().instruments[0].lastPurchase->status, 0x1F);
  EXPECT_EQ(Complete(card, atc).sw, 0x9000);
  EXPECT_EQ(Complete(card, atc).sw, 0x9580);
}

TEST(PurchaseTest, UnfinishedPurchaseIsReportedUntilCompleted) {
  TestCard card;
  card.SelectInstrument(1);
  EXPECT_EQ(card.Send("E032000000").sw, 0x6A88);
  const std::uint16_t atc = Be16(Init(card, 700).data, 23);
  Answer initialised = card.Send("E032000000");
  ASSERT_EQ(initialised.sw, 0x9000);
  EXPECT_EQ(Be16(initialised.data, 55), 0);  // no money taken: the client drops it
  ASSERT_EQ(Debit(card, Approval(card, atc, 700)).sw, 0x9000);
  Answer debited = card.Send("E032000000");
  EXPECT_EQ(static_cast<unsigned char>(debited.data[51]), 0x1F);
  EXPECT_NE(Be16(debited.data, 55), 0);
  EXPECT_EQ(static_cast<unsigned char>(debited.data[49]) & 0x22, 0);
  EXPECT_EQ(card.State().journal.front().status, 0x1F);
}

TEST(PurchaseTest, LongFormKeepsTheTerminal) {
  TestCard card;
  card.SelectInstrument(1);
  std::string terms = PurchaseTerms(300) + Hex("0001 A1A2A3A4 00000000");
  ASSERT_EQ(card.SendBytes(Apdu(Hex("E0500101"), terms, true)).sw, 0x9000);
  EXPECT_EQ(card.Send("E032000000").data.substr(56, 4), Hex("A1A2A3A4"));
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0500101"), PurchaseTerms(300), true)).sw, 0x6700);
}

struct CorrectionCase {
  std::uint16_t action;
  std::uint32_t balanceAfter;
  std::uint8_t flags;
  std::uint16_t journalFlags;
};

class CorrectionTest : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P(CorrectionTest, SettlesAnInterruptedPurchaseOnce) {
  const CorrectionCase c = GetParam();
  TestCard card;
  card.SelectInstrument(1);
  const std::uint16_t atc = Be16(Init(card, 4000).data, 23);
  ASSERT_EQ(Debit(card, Approval(card, atc, 4000)).sw, 0x9000);

  Answer state = card.Send("E050020000");
  ASSERT_EQ(state.data.size(), 56u);
  EXPECT_NE(state.data.substr(17, 4), state.data.substr(28, 4));  // correction needed
  EXPECT_EQ(Be16(state.data, 14), atc);
  EXPECT_EQ(static_cast<unsigned char>(state.data[15]), 0x1F);
  EXPECT_TRUE(card.CardSigned(MacDomain::CorrectionState, atc, state.data));

  std::string order = card.Sign(MacDomain::CorrectionOrder, atc, Word(c.action));
  std::string forged = order;
  forged[5] ^= 0x40;
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0520100"), forged, true)).sw, 0x962B);
  EXPECT_EQ(Balance(card, 1), 146000u);
  Answer done = card.SendBytes(Apdu(Hex("E0520100"), order, true));
  ASSERT_EQ(done.sw, 0x9000);
  EXPECT_EQ(Be32(done.data, 3), c.balanceAfter);
  EXPECT_TRUE(card.CardSigned(MacDomain::CorrectionProof, atc, done.data));
  EXPECT_EQ(Balance(card, 1), c.balanceAfter);
  const OperationRecord& rec = *card.State().instruments[0].lastPurchase;
  EXPECT_EQ(rec.status, 0x0F);
  EXPECT_EQ(rec.flags, c.flags);
  EXPECT_EQ(card.State().journal.front().opFlags, c.journalFlags);
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0520100"), order, true)).sw, 0x9580);
  EXPECT_EQ(Balance(card, 1), c.balanceAfter);
}

INSTANTIATE_TEST_SUITE_P(Actions, CorrectionTest,
                         ::testing::Values(CorrectionCase{1, 146000, 0x00, 0x0000},
                                           CorrectionCase{2, 150000, 0x20, 0x0080}));

TEST(PurchaseTest, CorrectionWithoutPurchaseOrOfACompletedOne) {
  TestCard card;
  card.SelectInstrument(1);
  EXPECT_EQ(card.Send("E050020000").sw, 0x6A88);
  const std::uint16_t atc = Be16(Init(card, 100).data, 23);
  ASSERT_EQ(Debit(card, Approval(card, atc, 100)).sw, 0x9000);
  ASSERT_EQ(Complete(card, atc).sw, 0x9000);
  Answer state = card.Send("E050020000");
  EXPECT_EQ(static_cast<unsigned char>(state.data[15]), 0x0F);
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0520100"),
                                card.Sign(MacDomain::CorrectionOrder, atc, Word(2)), true))
                .sw,
            0x9580);
  EXPECT_EQ(Balance(card, 1), 149900u);
}

}  // namespace
}  // namespace rudiv::vcard::test
