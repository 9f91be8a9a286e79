// The card file: demo cards, reading back, refusing bad files, a card whose file cannot be
// written changing nothing, and the card without a file answering as the card with one.
#include <gtest/gtest.h>

#include <filesystem>

#include "CardKit.h"
#include "common/Files.h"

namespace rudiv::vcard::test {
namespace {

// Every profile kind is opened from its demo file. On each card, instrument 0 must be a kUah purse
// and instrument 1 must not be a purse. The kUsd currency of a third instrument is checked only on
// the three-instrument cards.
TEST(CardFileTest, DemoCardsOfEveryKindOpen) {
  struct Case {
    CardProfileKind kind;
    CardKind cardKind;
    std::size_t instruments;
  };
  for (const Case& c : {Case{CardProfileKind::Older, CardKind::Nbu, 2},
                        Case{CardProfileKind::Newer, CardKind::Nbu, 3},
                        Case{CardProfileKind::Plain, CardKind::Plain, 3},
                        Case{CardProfileKind::SecondAid, CardKind::SecondAid, 3}}) {
    TestCard card(c.kind);
    const CardState& s = card.State();
    EXPECT_EQ(s.kind, c.cardKind);
    // ASSERT rather than EXPECT, because the checks below index instruments 0 to 2 and a shorter
    // list would be read past its end.
    ASSERT_EQ(s.instruments.size(), c.instruments);
    EXPECT_TRUE(s.instruments[0].purse);
    EXPECT_EQ(s.instruments[0].currency, kUah);
    EXPECT_FALSE(s.instruments[1].purse);
    if (c.instruments == 3) {
      EXPECT_EQ(s.instruments[2].currency, kUsd);
    }
    EXPECT_EQ(s.journal.size(), 4u);
    EXPECT_EQ(s.expiry, Hex("341213"));
  }
}

// A debit of 5000 from the demo balance of 150000 and one wrong PIN must survive Reopen unchanged.
// They must also appear in the file as plain text: Balance 145000 and two PIN tries left.
TEST(CardFileTest, StateReadsBackExactly) {
  TestCard card;
  card.SelectInstrument(1);
  // Initialize purchase on instrument 1. The counter read from offset 23 of its data goes into the
  // signed debit body, ahead of the amount and eight 0x01 bytes.
  Answer init = card.SendBytes(Apdu(Hex("E0500100"), PurchaseTerms(5000), true));
  const std::uint16_t atc = Be16(init.data, 23);
  ASSERT_EQ(card.SendBytes(Apdu(Hex("E0540000"),
                                card.Sign(MacDomain::DebitApproval, atc,
                                          Word(atc) + DWord(5000) + std::string(8, '\x01')),
                                true))
                .sw,
            0x9000);
  // A wrong PIN under reference 0x44 answers 63C2, two tries left, and the file must then record
  // that count.
  EXPECT_EQ(card.SendBytes(Apdu(Hex("00200044"), PinBlockOf("0000"), false)).sw, 0x63C2);
  // The whole state is compared as text, so any field the file fails to write or read back shows
  // up, not only the few searched for below.
  const std::string before = CardStateText(card.State());
  card.Reopen();
  EXPECT_EQ(CardStateText(card.State()), before);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(card.Path(), text));
  EXPECT_NE(text.find("Balance = 145000"), std::string::npos);
  EXPECT_NE(text.find("AccountPinTriesLeft = 2"), std::string::npos);
  EXPECT_NE(text.find("status=1f"), std::string::npos);
}

// Each case swaps one line of the good demo file for a malformed one. Open must then return null
// with a non-empty reason, and for a missing file the reason must name that file.
TEST(CardFileTest, BadFilesAreRefusedWithTheReason) {
  struct Case {
    const char* change;
    const char* from;
    const char* to;
  };
  TestCard card;
  std::string good;
  ASSERT_TRUE(ReadWholeFile(card.Path(), good));
  for (const Case& c :
       {Case{"master key", "MasterKey = 0123", "MasterKey = 12"},
        Case{"kind", "Kind = nbu", "Kind = magnetic"},
        Case{"plain older card", "Kind = nbu\nAppVersion = 2.22", "Kind = plain\nAppVersion = 1.5"},
        Case{"serial", "Serial = 000000100002", "Serial = 0000001000"},
        Case{"currency", "Currency = 098002", "Currency = 0980"},
        Case{"date", "Expiry = 2030-12-13", "Expiry = 2030-13-13"},
        Case{"balance", "Balance = 150000", "Balance = -1"},
        Case{"PIN", "CardPin = 1234", "CardPin = 12a4"},
        Case{"journal", "status=0f", "status=zz"}}) {
    std::string text = good;
    const std::size_t at = text.find(c.from);
    // If the demo file no longer holds the text to replace, the case stops here rather than
    // quietly testing an unchanged, valid file.
    ASSERT_NE(at, std::string::npos) << c.change;
    text.replace(at, std::string(c.from).size(), c.to);
    // The same bad.ini is overwritten on each pass, so each case holds exactly one malformed line.
    const std::string path = card.Folder() + "/bad.ini";
    ASSERT_TRUE(WriteFileBytes(path, text));
    std::string error;
    EXPECT_EQ(RudivCard::Open(path, error), nullptr) << c.change;
    EXPECT_FALSE(error.empty()) << c.change;
  }
  std::string error;
  EXPECT_EQ(RudivCard::Open(card.Folder() + "/missing.ini", error), nullptr);
  EXPECT_NE(error.find("missing.ini"), std::string::npos);
}

// A debit and a PIN check whose results cannot be saved must answer 6581 and leave the balance,
// the purchase status and the PIN tries as they were. Once the file can be written again, the same
// signed debit succeeds.
TEST(CardFileTest, CommandThatCannotBeSavedChangesNothing) {
  TestCard card;
  card.SelectInstrument(1);
  Answer init = card.SendBytes(Apdu(Hex("E0500100"), PurchaseTerms(5000), true));
  const std::uint16_t atc = Be16(init.data, 23);
  // The file's place is taken by a folder: the new file cannot be renamed over it.
  std::filesystem::remove(card.Path());
  std::filesystem::create_directories(card.Path() + "/blocker");
  const std::string debit =
      Apdu(Hex("E0540000"),
           card.Sign(MacDomain::DebitApproval, atc, Word(atc) + DWord(5000) + std::string(8, '\0')),
           true);
  EXPECT_EQ(card.SendBytes(debit).sw, 0x6581);
  EXPECT_EQ(card.State().instruments[0].balance, 150000u);
  EXPECT_EQ(card.State().instruments[0].lastPurchase->status, 0x01);
  EXPECT_EQ(card.SendBytes(Apdu(Hex("00200043"), PinBlockOf("0000"), false)).sw, 0x6581);
  // VERIFY with no PIN block only asks how many tries are left. 63C3 shows that the wrong PIN
  // above was not counted.
  EXPECT_EQ(card.Send("00200043").sw, 0x63C3);
  // With the blocking folder gone, the next save can put the card file in place.
  std::filesystem::remove_all(card.Path());
  // The debit built before the failed save is accepted unchanged and takes 5000 off.
  EXPECT_EQ(card.SendBytes(debit).sw, 0x9000);
  EXPECT_EQ(card.State().instruments[0].balance, 145000u);
}

// An in-memory card copied from the file card's state receives every command alongside it. Their
// answers, and at the end their state text, must match.
TEST(CardFileTest, CardInMemoryAnswersAsItsFileDoes) {
  TestCard card;
  std::unique_ptr<RudivCard> memory = RudivCard::InMemory(card.State());
  // Every command goes to both cards; their answers and states must not part.
  const auto both = [&](const std::string& apdu) {
    const std::string answer = memory->Process(apdu);
    EXPECT_EQ(answer, card.Card().Process(apdu));
    return answer;
  };
  const std::string dir = both(Hex("E034000000"));
  // The directory answer needs at least 29 bytes: offset 24 plus one 5-byte entry, for the substr
  // below.
  ASSERT_GE(dir.size(), 29u);
  // Bytes 24 to 28 are the first 5-byte directory entry, the same one SelectInstrument(1) sends,
  // so both cards select instrument 1.
  both(Apdu(Hex("E0340100"), dir.substr(24, 5), true));
  const std::string init = both(Apdu(Hex("E0500100"), PurchaseTerms(5000), true));
  ASSERT_GE(init.size(), 27u);
  const std::uint16_t atc = Be16(init, 23);
  both(Apdu(
      Hex("E0540000"),
      card.Sign(MacDomain::DebitApproval, atc, Word(atc) + DWord(5000) + std::string(8, '\x01')),
      true));
  both(Apdu(Hex("00200044"), PinBlockOf("0000"), false));
  EXPECT_EQ(memory->State().instruments[0].balance, 145000u);
  EXPECT_EQ(CardStateText(memory->State()), CardStateText(card.State()));
}

// A master key hex that is too short, and separately a two-digit PIN, must each make DemoCardState
// fail. The profile is reset between them so each attempt carries only one bad field.
TEST(CardFileTest, ProfileWithBadKeyOrPinIsRefused) {
  CardProfile profile;
  profile.masterKeyHex = "0011";
  CardState state;
  EXPECT_FALSE(DemoCardState(profile, state));
  profile = CardProfile{};
  profile.accountPin = "12";
  EXPECT_FALSE(DemoCardState(profile, state));
}

}  // namespace
}  // namespace rudiv::vcard::test
