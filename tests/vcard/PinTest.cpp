// Card and account PINs: tries, blocking, global and local PINs, change of a PIN.
#include <gtest/gtest.h>

#include "CardKit.h"

namespace rudiv::vcard::test {
namespace {

Answer VerifyRaw(TestCard& card, const char* p2, const std::string& pin) {
  return card.SendBytes(Apdu(Hex(std::string("002000") + p2), PinBlockOf(pin), false));
}

Answer Change(TestCard& card, const char* p2, const std::string& oldPin,
              const std::string& newBlock) {
  return card.SendBytes(
      Apdu(Hex(std::string("802400") + p2), PinBlockOf(oldPin) + newBlock, false));
}

TEST(PinTest, WrongPinsCountDownToBlockedAndTheCountSurvivesReinsertion) {
  TestCard card;
  card.SelectInstrument(1);
  EXPECT_EQ(card.Send("0020004300").sw, 0x6700);
  EXPECT_EQ(card.Send("00200043").sw, 0x63C3);
  EXPECT_EQ(VerifyRaw(card, "43", "1111").sw, 0x63C2);
  EXPECT_EQ(VerifyRaw(card, "43", "1234").sw, 0x9000);  // a right PIN gives the tries back
  EXPECT_EQ(VerifyRaw(card, "43", "1111").sw, 0x63C2);
  card.Reopen();
  card.SelectInstrument(1);
  EXPECT_EQ(VerifyRaw(card, "43", "12345").sw, 0x63C1);
  EXPECT_EQ(VerifyRaw(card, "43", "0000").sw, 0x63C0);
  EXPECT_EQ(VerifyRaw(card, "43", "1234").sw, 0x6983);
  EXPECT_EQ(card.Send("00200043").sw, 0x6983);
  // The account PIN is another PIN.
  EXPECT_EQ(VerifyRaw(card, "44", "5678").sw, 0x9000);
  EXPECT_EQ(VerifyRaw(card, "45", "5678").sw, 0x6A86);
}

TEST(PinTest, LocalPinBelongsToItsInstrumentOnly) {
  TestCard card;
  card.SelectInstrument(2);  // the check keeps a card PIN of its own
  EXPECT_EQ(VerifyRaw(card, "43", "9999").sw, 0x63C2);
  card.SelectInstrument(1);
  EXPECT_EQ(card.Send("00200043").sw, 0x63C3);
  card.VerifyPin(0x43, "1234");
  // Verifying the purse's (global) PIN does not open the check.
  card.SelectInstrument(2);
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0500100"), PurchaseTerms(100), true)).sw, 0x9604);
  card.VerifyPin(0x43, "1234");
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0500100"), PurchaseTerms(100), true)).sw, 0x9000);
  // A local PIN without an instrument selected cannot be checked.
  card.Card().Reset();
  EXPECT_EQ(VerifyRaw(card, "43", "1234").sw, 0x6985);
}

TEST(PinTest, VerificationEndsWithReset) {
  TestCard card;
  card.SelectInstrument(1);
  card.VerifyPin(0x43, "1234");
  ASSERT_EQ(card.SendBytes(Apdu(Hex("E0500100"), PurchaseTerms(30000), true)).sw, 0x9000);
  card.Card().Reset();
  card.SelectInstrument(1);
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0500100"), PurchaseTerms(30000), true)).sw, 0x9604);
}

TEST(PinTest, ChangeReferenceData) {
  TestCard card;
  card.SelectInstrument(1);
  EXPECT_EQ(Change(card, "44", "5678", Hex("12AFFFFFFFFFFFFF")).sw, 0x6A80);  // bad new PIN
  EXPECT_EQ(Change(card, "44", "5678", Hex("123FFFFFFFFFFFFF")).sw, 0x6A80);  // too short
  EXPECT_EQ(card.Send("00200044").sw, 0x63C3);  // a malformed new PIN costs no try
  EXPECT_EQ(Change(card, "44", "0000", PinBlockOf("24681357")).sw, 0x63C2);
  EXPECT_EQ(Change(card, "44", "5678", PinBlockOf("24681357")).sw, 0x9000);
  card.Reopen();
  card.SelectInstrument(1);
  EXPECT_EQ(VerifyRaw(card, "44", "5678").sw, 0x63C2);
  EXPECT_EQ(VerifyRaw(card, "44", "24681357").sw, 0x9000);
  EXPECT_EQ(card.State().accountPin.digits, "24681357");
}

TEST(PinTest, OlderCardVerifiesInTheSelectedFolder) {
  TestCard card(CardProfileKind::Older);
  ASSERT_EQ(card.Send("00A40000023F0000").sw, 0x9000);
  ASSERT_EQ(card.Send("00A4000002DF0100").sw, 0x9000);
  EXPECT_EQ(VerifyRaw(card, "43", "1234").sw, 0x9000);
  EXPECT_EQ(Change(card, "43", "1234", PinBlockOf("4321")).sw, 0x9000);
  EXPECT_EQ(VerifyRaw(card, "43", "4321").sw, 0x9000);
}

}  // namespace
}  // namespace rudiv::vcard::test
