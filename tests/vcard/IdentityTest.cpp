// Answer to reset, identity files, instrument data and journals of the simulated card.
#include <gtest/gtest.h>

#include "CardKit.h"

namespace rudiv::vcard::test {
namespace {

struct AtrCase {
  CardProfileKind kind;
  bool nbu;
  int major;
  int minor;
  int mask;
};

class AtrTest : public ::testing::TestWithParam<AtrCase> {};

TEST_P(AtrTest, AnswerToResetHasCheckByteAndHistoricalBytes) {
  const AtrCase c = GetParam();
  TestCard card(c.kind);
  const std::string atr = card.Card().Atr();
  ASSERT_GE(atr.size(), 4u);
  EXPECT_EQ(static_cast<unsigned char>(atr[0]), 0x3B);
  unsigned char x = 0;
  for (std::size_t i = 1; i < atr.size(); ++i) x ^= static_cast<unsigned char>(atr[i]);
  EXPECT_EQ(x, 0);
  const std::size_t nbu = atr.find("NBU");
  EXPECT_EQ(nbu != std::string::npos, c.nbu);
  if (c.nbu) {
    // T0 says K historical bytes after TD1; they start with "NBU".
    EXPECT_EQ(nbu, 3u);
    EXPECT_EQ(atr.size(), 3u + (static_cast<unsigned char>(atr[1]) & 0x0F) + 1u);
    EXPECT_EQ(atr[nbu + 3], c.major);
    EXPECT_EQ(atr[nbu + 4], c.minor);
    EXPECT_EQ(atr[nbu + 5], c.mask);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AtrTest,
                         ::testing::Values(AtrCase{CardProfileKind::Older, true, 1, 5, 3},
                                           AtrCase{CardProfileKind::Newer, true, 2, 22, 2},
                                           AtrCase{CardProfileKind::Plain, false, 0, 0, 0},
                                           AtrCase{CardProfileKind::SecondAid, false, 0, 0, 0}));

TEST(IdentityTest, IdentityFilesOfANewerCard) {
  TestCard card;
  const CardState& s = card.State();
  Answer f3 = card.Send("00B0830015");
  ASSERT_EQ(f3.sw, 0x9000);
  ASSERT_EQ(f3.data.size(), 21u);
  EXPECT_EQ(f3.data.substr(0, 6), s.serial);
  EXPECT_EQ(f3.data.substr(9, 3), s.expiry);
  EXPECT_EQ(f3.data.substr(13, 4), s.group);
  EXPECT_EQ(static_cast<unsigned char>(f3.data[17]), 0x11);
  EXPECT_EQ(card.Send("00B0830D04").data, s.group);
  EXPECT_EQ(card.Send("00B0830006").data, s.serial);

  EXPECT_EQ(card.Send("80F6000008").data, s.cardId);
  EXPECT_EQ(card.Send("80F6000108").data, "RUDIOS22");
  EXPECT_EQ(card.Send("00A404000101").sw, 0x9000);
  EXPECT_EQ(card.Send("00A4000002550000").sw, 0x9000);
  EXPECT_EQ(card.Send("00B0000004").data, s.numberFormat);
  EXPECT_EQ(card.Send("00A40000023F0000").sw, 0x9000);
  EXPECT_EQ(card.Send("00B0900101").data, std::string(1, '\0'));
  EXPECT_EQ(card.Send("00A4000002010500").sw, 0x6A82);  // only older cards have it
  EXPECT_EQ(card.Send("00B0900001").data, std::string(1, '\x01'));
  EXPECT_EQ(card.Send("00A4000002F000").sw, 0x6A82);
  EXPECT_EQ(card.Send("00A400000200F000").sw, 0x9000);
  EXPECT_EQ(card.Send("00B0000004").data.size(), 4u);
}

TEST(IdentityTest, UnknownCommandsAndReadsOutsideFilesAreRefused) {
  TestCard card;
  struct Case {
    const char* apdu;
    std::uint16_t sw;
  };
  for (const Case& c :
       {Case{"00B0000001", 0x6986}, Case{"00B0831600", 0x6B00}, Case{"00B0830016", 0x6C15},
        Case{"00B0850001", 0x6A82}, Case{"00B2019C0B", 0x6A82}, Case{"00B200AC00", 0x6A83},
        Case{"00B201AD00", 0x6A86}, Case{"00CA000000", 0x6D00}, Case{"B0B0000001", 0x6E00},
        Case{"00B08300", 0x9000}, Case{"00B0", 0x6700}, Case{"00A40000033F0000", 0x6700},
        Case{"00C0000008", 0x6985}, Case{"E0340200", 0x6A86}, Case{"E050070000", 0x6A86}}) {
    EXPECT_EQ(card.Send(c.apdu).sw, c.sw) << c.apdu;
  }
}

TEST(IdentityTest, DirectoryAndInstrumentRecords) {
  TestCard card;
  Answer dir = card.Send("E034000000");
  ASSERT_EQ(dir.sw, 0x9000);
  ASSERT_EQ(dir.data.size(), 24u + 5u * 3u);
  EXPECT_EQ(dir.data[23], 3);
  const std::string purseEntry = dir.data.substr(24, 5);
  const std::string checkEntry = dir.data.substr(29, 5);
  EXPECT_EQ(purseEntry.substr(2), kUah);
  EXPECT_EQ(dir.data.substr(36, 3), kUsd);
  // PIN flags in the two top bits: the purse shares both PINs, the check has its own card PIN.
  EXPECT_EQ(static_cast<unsigned char>(purseEntry[0]) >> 6, 3);
  EXPECT_EQ(static_cast<unsigned char>(checkEntry[0]) >> 6, 2);

  Answer purse = card.SendBytes(Apdu(Hex("E0340100"), purseEntry, true));
  ASSERT_EQ(purse.data.size(), 48u);
  EXPECT_LE(static_cast<unsigned char>(purse.data[4]), 0x7F);
  EXPECT_EQ(Be32(purse.data, 1), 0x01000001u);
  EXPECT_EQ(Be32(purse.data, 10), 150000u);
  EXPECT_EQ(Be32(purse.data, 25), 20000u);   // LimitPayment
  EXPECT_EQ(Be32(purse.data, 45), 500000u);  // LimitBalance
  Answer check = card.SendBytes(Apdu(Hex("E0340100"), checkEntry, true));
  EXPECT_GT(static_cast<unsigned char>(check.data[4]), 0x7F);
  EXPECT_EQ(card.SendBytes(Apdu(Hex("E0340100"), Hex("C1018409 80"), true)).sw, 0x6A88);
}

TEST(IdentityTest, OlderCardInstrumentFolders) {
  TestCard card(CardProfileKind::Older);
  EXPECT_EQ(card.Send("E034000000").sw, 0x6D00);
  ASSERT_EQ(card.Send("00A4000002010500").sw, 0x9000);
  ASSERT_EQ(card.Send("00A4080002DF0100").sw, 0x9000);
  Answer r19 = card.Send("00B2019C0B");
  ASSERT_EQ(r19.data.size(), 11u);
  EXPECT_EQ(Be32(r19.data, 1), 150000u);
  EXPECT_EQ(r19.data.substr(4, 3), kUah);
  EXPECT_EQ(Be32(r19.data, 8), 500000u);
  Answer f17 = card.Send("00B0910007");
  EXPECT_EQ(Be32(f17.data, 1), 0x01000001u);
  EXPECT_EQ(card.Send("00B0900007").data[0], '\x01');
  ASSERT_EQ(card.Send("00A4000002002000").sw, 0x9000);
  Answer limits = card.Send("00B2010400");
  ASSERT_EQ(limits.data.size(), 20u);
  EXPECT_EQ(Be32(limits.data, 1), 20000u);
  EXPECT_EQ(Be32(limits.data, 17), 300000u);
  ASSERT_EQ(card.Send("00A4000002002800").sw, 0x9000);
  EXPECT_EQ(card.Send("00B2010407").data.size(), 7u);
  ASSERT_EQ(card.Send("00A400000200F000").sw, 0x9000);
  EXPECT_EQ(card.Send("00B0000002").data.size(), 2u);
  // The check lives in DF02; from the root, DF01's files are out of reach.
  ASSERT_EQ(card.Send("00A4080002DF0200").sw, 0x9000);
  EXPECT_EQ(card.Send("00B0900007").data[0], '\x81');
  ASSERT_EQ(card.Send("00A40000023F0000").sw, 0x9000);
  EXPECT_EQ(card.Send("00B2019C0B").sw, 0x6A82);
  EXPECT_EQ(card.Send("00A4080002DF0300").sw, 0x6A82);
}

struct JournalCase {
  CardProfileKind kind;
  std::size_t loadSize;
  std::size_t paymentSize;
};

class JournalTest : public ::testing::TestWithParam<JournalCase> {};

TEST_P(JournalTest, RecordsNewestFirstThenUnusedRecordsOfFF) {
  const JournalCase c = GetParam();
  TestCard card(c.kind);
  card.SelectInstrument(1);
  if (!card.State().Older()) {
    ASSERT_EQ(card.Send("00A40000023F0000").sw, 0x9000);
  }
  Answer pay = card.Send("00B201AC00");
  ASSERT_EQ(pay.sw, 0x9000);
  ASSERT_EQ(pay.data.size(), c.paymentSize);
  // The newest payment of the card (older: of the purse folder).
  EXPECT_EQ(Be32(pay.data, 23), card.State().Older() ? 10000u : 12000u);
  EXPECT_EQ(pay.data.substr(2, 3), Hex("301212"));
  EXPECT_EQ(static_cast<unsigned char>(pay.data[28]), 0x0F);
  Answer load = card.Send("00B201A400");
  ASSERT_EQ(load.data.size(), c.loadSize);
  EXPECT_EQ(static_cast<unsigned char>(load.data[0]), 0x1F);
  const std::size_t used = card.State().Older() ? 1 : 2;
  Answer unused = card.SendBytes(Hex("00B2") + static_cast<char>(used + 1) + Hex("A400"));
  EXPECT_EQ(unused.data, std::string(c.loadSize, '\xFF'));
  EXPECT_EQ(card.Send("00B20BA400").sw, 0x6A83);  // past the 10 records of the file
}

INSTANTIATE_TEST_SUITE_P(Generations, JournalTest,
                         ::testing::Values(JournalCase{CardProfileKind::Older, 30, 31},
                                           JournalCase{CardProfileKind::Newer, 34, 44}));

TEST(SecondAidTest, AnswersOnlyAfterTheSecondIdentifierAndSpeaksT0) {
  TestCard card(CardProfileKind::SecondAid);
  EXPECT_EQ(card.Send("00B0830006").sw, 0x6A82);
  EXPECT_EQ(card.Send("00A404000701020304050602").sw, 0x6A82);
  EXPECT_EQ(card.Send("00A4040010A0000001940002038 0FFFF890A010002").sw, 0x9000);
  EXPECT_EQ(card.Send("00B0830006").data, card.State().serial);
  // A command with data and Le is refused; without Le the answer waits for GET RESPONSE.
  EXPECT_EQ(card.Send("00A40000023F0000").sw, 0x6700);
  EXPECT_EQ(card.Send("00A40000023F00").sw, 0x9000);
  Answer dir = card.Send("E034000000");
  EXPECT_EQ(dir.sw, 0x6C27);
  dir = card.Send("E034000027");
  ASSERT_EQ(dir.sw, 0x9000);
  Answer select = card.SendBytes(Apdu(Hex("E0340100"), dir.data.substr(24, 5), false));
  EXPECT_EQ(select.sw, 0x6130);
  EXPECT_EQ(card.Send("00C0000010").sw, 0x6C30);
  Answer record = card.Send("00C0000030");
  EXPECT_EQ(record.sw, 0x9000);
  EXPECT_EQ(Be32(record.data, 10), 150000u);
  EXPECT_EQ(card.Send("00C0000030").sw, 0x6985);
  // A reset forgets the selection.
  card.Card().Reset();
  EXPECT_EQ(card.Send("00B0830006").sw, 0x6A82);
}

TEST(IdentityTest, ChallengeAndInternalAuthenticateGiveTheServersLinkKey) {
  TestCard card;
  card.Card().SetRandomSource([](std::size_t n) { return std::string(n, '\x5A'); });
  Answer challenge = card.Send("0084000008");
  ASSERT_EQ(challenge.data, std::string(8, '\x5A'));
  const CardState& s = card.State();
  const std::string auth = s.cardId + s.serial + std::string(1, '\0') + s.expiry + challenge.data;
  const std::string server = std::string(18, '\x11') + Hex("0102030405060708");

  std::string x1(8, '\0');
  for (int i = 0; i < 8; ++i) x1[i] = static_cast<char>(auth[18 + i] ^ server[18 + i]);
  Answer r1 = card.SendBytes(Apdu(Hex("00880048"), x1, true));
  ASSERT_EQ(r1.data.size(), 8u);
  std::string x2(8, '\0');
  for (int i = 0; i < 8; ++i) x2[i] = static_cast<char>(r1.data[i] ^ auth[i]);
  Answer r2 = card.SendBytes(Apdu(Hex("00880048"), x2, true));
  EXPECT_EQ(r1.data + r2.data, LinkKey(card.Keys().auth, auth, server));
  EXPECT_EQ(card.SendBytes(Apdu(Hex("00880049"), x1, true)).sw, 0x6A86);
  // Without random bytes the card gives no challenge at all.
  card.Card().SetRandomSource([](std::size_t) { return std::string(); });
  EXPECT_EQ(card.Send("0084000008").sw, 0x6F00);
}

}  // namespace
}  // namespace rudiv::vcard::test
