// A card pulled out at a money-moving command keeps either all of the command or none of it,
// on disk as in memory, and the command never takes effect twice.
#include <gtest/gtest.h>

#include <functional>

#include "CardKit.h"

namespace rudiv::vcard::test {
namespace {

using When = TearPoint::When;

std::uint16_t StartPurchase(TestCard& card) {
  card.SelectInstrument(1);
  Answer init = card.SendBytes(Apdu(Hex("E0500100"), PurchaseTerms(5000), true));
  EXPECT_EQ(init.sw, 0x9000);
  return Be16(init.data, 23);
}

std::string DebitCommand(TestCard& card, std::uint16_t atc) {
  return Apdu(Hex("E0540000"),
              card.Sign(MacDomain::DebitApproval, atc,
                        Word(atc) + DWord(5000) + Hex("11223344") + std::string(4, '\0')),
              true);
}

void Debited(TestCard& card, std::uint16_t atc) {
  ASSERT_EQ(card.SendBytes(DebitCommand(card, atc)).sw, 0x9000);
}

const Instrument& Purse(TestCard& card) {
  return card.State().instruments[0];
}

struct TearCase {
  const char* name;
  int instrument;
  // Brings the card to the moment before the command and gives the command.
  std::function<std::string(TestCard&)> prepare;
  std::uint16_t sw;  // what the command answers when it gets through
  // Checks the card against the command having taken effect or not.
  std::function<void(TestCard&, bool)> check;
};

std::vector<TearCase> Cases() {
  return {
      {"purse debit", 1, [](TestCard& card) { return DebitCommand(card, StartPurchase(card)); },
       0x9000,
       [](TestCard& card, bool done) {
         EXPECT_EQ(Purse(card).balance, done ? 145000u : 150000u);
         EXPECT_EQ(Purse(card).lastPurchase->status, done ? 0x1F : 0x01);
         EXPECT_EQ(Purse(card).dayPaymentTotal, done ? 5000u : 0u);
         EXPECT_EQ(card.State().journal.front().atc == 5, done);
       }},
      {"purchase completion", 1,
       [](TestCard& card) {
         const std::uint16_t atc = StartPurchase(card);
         Debited(card, atc);
         return Apdu(Hex("E05C0000"), card.Sign(MacDomain::Completion, atc, Word(1)), false);
       },
       0x9000,
       [](TestCard& card, bool done) {
         EXPECT_EQ(Purse(card).balance, 145000u);
         EXPECT_EQ(Purse(card).lastPurchase->status, done ? 0x0F : 0x1F);
         EXPECT_EQ(card.State().journal.front().status, done ? 0x0F : 0x1F);
       }},
      {"correction giving the amount back", 1,
       [](TestCard& card) {
         const std::uint16_t atc = StartPurchase(card);
         Debited(card, atc);
         return Apdu(Hex("E0520100"), card.Sign(MacDomain::CorrectionOrder, atc, Word(2)), true);
       },
       0x9000,
       [](TestCard& card, bool done) {
         EXPECT_EQ(Purse(card).balance, done ? 150000u : 145000u);
         EXPECT_EQ(Purse(card).lastPurchase->status, done ? 0x0F : 0x1F);
         EXPECT_EQ(Purse(card).lastPurchase->flags, done ? 0x20 : 0x00);
       }},
      {"bank answer to an account payment", 1,
       [](TestCard& card) {
         card.SelectInstrument(1);
         card.VerifyPin(0x44, "5678");
         Answer init = card.SendBytes(Apdu(Hex("E0500500"), AccountBlock(0x0A00, 25000), true));
         const std::uint16_t atc = Be16(init.data, 23);
         return Apdu(Hex("E05E0000"),
                     card.Sign(MacDomain::AccountAnswer, atc,
                               Word(atc) + Word(0x9000) + DWord(25000) + Hex("0000A001") +
                                   std::string(16, '\0')),
                     false);
       },
       0x9000,
       [](TestCard& card, bool done) {
         const OperationRecord& rec = *Purse(card).lastAccountPayment;
         EXPECT_EQ(rec.statusWord, done ? 0x9000 : 0x9406);
         EXPECT_EQ(rec.status, done ? 0x0F : 0x01);
         EXPECT_EQ(Purse(card).balance, 150000u);
       }},
      {"bank answer to a load", 1,
       [](TestCard& card) {
         card.SelectInstrument(1);
         card.VerifyPin(0x44, "5678");
         Answer init = card.SendBytes(Apdu(Hex("E0500000"), LoadBlock(60000), true));
         const std::uint16_t atc = Be16(init.data, 21);
         return Apdu(Hex("E0520000"),
                     card.Sign(MacDomain::CreditAnswer, atc,
                               Word(atc) + Word(0x9000) + std::string(6, '\0')),
                     true);
       },
       0x9000,
       [](TestCard& card, bool done) {
         EXPECT_EQ(Purse(card).balance, done ? 210000u : 150000u);
         EXPECT_EQ(Purse(card).lastLoad->status, done ? 0x1F : 0x01);
         EXPECT_EQ(Purse(card).loadNumber, done ? 2 : 1);
       }},
  };
}

class TearTest : public ::testing::TestWithParam<When> {};

TEST_P(TearTest, EachMoneyMovingCommandIsAllOrNothingAndAppliedOnce) {
  const When when = GetParam();
  const bool takesEffect = when == When::After;
  for (const TearCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TestCard card;
    const std::string command = c.prepare(card);
    card.Card().ArmTear({0, when});
    EXPECT_TRUE(card.SendBytes(command).none);
    EXPECT_TRUE(card.Card().Torn());
    EXPECT_TRUE(card.Send("00A40000023F0000").none);  // the card is out
    c.check(card, takesEffect);
    // What the card keeps is what is on disk.
    card.Reopen();
    c.check(card, takesEffect);
    // The client tries again after reinsertion: the command counts once.
    card.SelectInstrument(c.instrument);
    EXPECT_EQ(card.SendBytes(command).sw, takesEffect ? 0x9580 : c.sw);
    c.check(card, true);
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, TearTest, ::testing::Values(When::Before, When::After));

TEST(TearAtCommandTest, CardGivesNoAnswerUntilPoweredAgain) {
  TestCard card;
  card.Card().ArmTear({card.Card().CommandCount() + 2, When::Before});
  EXPECT_EQ(card.Send("00A40000023F0000").sw, 0x9000);
  EXPECT_TRUE(card.Send("0084000008").none);
  EXPECT_TRUE(card.Send("0084000008").none);
  card.Card().PowerOn();
  EXPECT_FALSE(card.Card().Torn());
  EXPECT_EQ(card.Send("0084000008").data.size(), 8u);
  // A non-money command torn after it ran: nothing but its answer is lost.
  card.SelectInstrument(1);
  card.Card().ArmTear({card.Card().CommandCount() + 1, When::After});
  EXPECT_TRUE(card.SendBytes(Apdu(Hex("00200043"), PinBlockOf("0000"), false)).none);
  card.Card().PowerOff();
  EXPECT_TRUE(card.Send("00200043").none);  // unpowered
  card.Card().PowerOn();
  card.SelectInstrument(1);
  EXPECT_EQ(card.Send("00200043").sw, 0x63C2);
}

TEST(TearAtCommandTest, ReadingCommandsDoNotTriggerTheMoneyTear) {
  TestCard card;
  card.Card().ArmTear({0, When::Before});
  card.SelectInstrument(1);
  EXPECT_EQ(card.Send("E032000000").sw, 0x6A88);
  EXPECT_FALSE(card.Card().Torn());
}

}  // namespace
}  // namespace rudiv::vcard::test
