// SendCommand's verdicts, the card record helpers and the record layouts.
#include <gtest/gtest.h>

#include "ScriptedCard.h"
#include "card/Client.h"
#include "common/Bytes.h"

namespace rudiv::test {
namespace {

struct SendCase {
  const char* name;
  std::uint16_t sw;
  const char* answer;
  int expected;
  bool ok;
  std::uint16_t resultCode;  // after a failure; 0x4242 stays when untouched
};

class SendCommandTest : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendCommandTest, JudgesStatusWordAndLength) {
  const SendCase& c = GetParam();
  ScriptedCard card({{"00 B0 00 00 04", c.answer, c.sw}});
  TClient client(card.Exchange());
  client.ResultCode = 0x4242;
  ShortText response;
  EXPECT_EQ(client.SendCommand(H("00 B0 00 00 04"), response, c.expected), c.ok);
  EXPECT_EQ(client.StatusWord, c.sw);
  EXPECT_EQ(client.ResultCode, c.resultCode);
  EXPECT_EQ(response, H(c.answer));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SendCommandTest,
    ::testing::Values(SendCase{"Success", 0x9000, "01 02 03 04", 4, true, 0x4242},
                      SendCase{"AnySw2Of90", 0x9001, "01 02 03 04", 4, true, 0x4242},
                      SendCase{"AnyLength", 0x9000, "01 02", kAnyLength, true, 0x4242},
                      SendCase{"NoDataExpected", 0x9000, "", kNoData, true, 0x4242},
                      SendCase{"ShortAnswer", 0x9000, "01 02", 4, false, kCardExchangeError},
                      SendCase{"DataWhereNoneExpected", 0x9000, "01", kNoData, false,
                               kCardExchangeError},
                      SendCase{"CardRefuses", 0x6A82, "", 4, false, 0x6A82},
                      SendCase{"MoreDataIsNoSuccess", 0x6100, "", kAnyLength, false, 0x6100},
                      SendCase{"NothingCameBack", 0x1111, "", kAnyLength, false, kCardNoAnswer}),
    [](const auto& p) { return p.param.name; });

TEST(SendCommand, WithoutChannelFailsWithOwnCode) {
  TClient client;
  ShortText response = "stale";
  EXPECT_FALSE(client.SendCommand(H("00 A4 00 00 02 3F 00 00"), response, kAnyLength));
  EXPECT_EQ(client.ResultCode, kCardNoChannel);
  EXPECT_EQ(client.StatusWord, 0);
}

TEST(CheckPaymentCard, RefusesOtherCardsAndBlockedCards) {
  struct Case {
    char type;
    std::uint8_t blocked;
    bool ok;
    std::uint16_t opResult;
  };
  for (const Case& c :
       {Case{0x11, 0, true, 0}, Case{0x12, 0, false, kOpNotPaymentCard},
        Case{0x11, 1, false, kOpCardBlocked}, Case{0x12, 1, false, kOpNotPaymentCard}}) {
    TClient client;
    client.CardType[0] = c.type;
    client.Blocked = c.blocked;
    client.ResultCode = 0x6A82;
    std::uint16_t opResult = 0xAAAA;
    EXPECT_EQ(client.CheckPaymentCard(opResult), c.ok);
    EXPECT_EQ(opResult, c.opResult);
    EXPECT_EQ(client.ResultCode, 0);
  }
}

TEST(CardRecords, CardInfoCopiesTheIdentityBlock) {
  TClient client;
  client.OsText = "ABCDEF 1.2";
  client.AppText = "DOZUZIR 2.22";
  client.AppVersionMajor = 2;
  client.AppVersionMinor = 22;
  client.InstrumentMask = 2;
  client.CardId = H("01 02 03 04 05 06 07 08");
  client.CardSerial = H("00 00 00 00 30 39");
  client.ExpiryDate = H("1D 12 31");
  client.CardGroup = H("00 01 02 03");
  client.CardType = H("11 00 00 00");
  client.NumberFormat = H("02 00 00 01");
  client.Blocked = 1;
  const TCardInfo info = client.CopyCardInfo();
  EXPECT_EQ(FieldText(info.OsText), "ABCDEF 1.2");
  EXPECT_EQ(FieldText(info.AppText), "DOZUZIR 2.22");
  EXPECT_EQ(info.AppVersionMinor, 22);
  EXPECT_EQ(FieldBytes(info.CardSerial), client.CardSerial);
  EXPECT_EQ(FieldBytes(info.NumberFormat), client.NumberFormat);
  EXPECT_EQ(info.Blocked, 1);
  EXPECT_EQ(client.CardGroupValue(), 0x00010203u);
  EXPECT_EQ(client.NumberFormatValue(), 0x01000002u);
}

// The card group goes to the server as a number, the number format as the card stores it: the
// server reads the little-endian value B of DF06 back as the card's four bytes.
TEST(CardRecords, NumberFormatValueKeepsTheCardsByteOrder) {
  struct Case {
    const char* numberFormat;
    std::uint32_t value;
  };
  for (const Case& c : {Case{"02 00 01 23", 0x23010002u}, Case{"01 FF 00 7E", 0x7E00FF01u},
                        Case{"00 00 00 00", 0u}}) {
    TClient client;
    client.NumberFormat = H(c.numberFormat);
    EXPECT_EQ(client.NumberFormatValue(), c.value) << c.numberFormat;
    std::string sent;
    PutLittleEndian32(sent, client.NumberFormatValue());
    EXPECT_EQ(sent, client.NumberFormat) << c.numberFormat;
  }
  TClient client;
  client.CardGroup = H("00 01 23 01");
  EXPECT_EQ(client.CardGroupValue(), 0x00012301u);
}

TEST(CardRecords, TextFieldsCutAtCapacityAndClampBadLengths) {
  TInstrument instrument{};
  SetFieldText(instrument.InstrumentRef, "ABCDEFG");
  EXPECT_EQ(instrument.InstrumentRef[0], 5);
  EXPECT_EQ(instrument.InstrumentRefText(), "ABCDE");
  // A length byte beyond the capacity (from a damaged file) reads only what the field holds.
  instrument.InstrumentRef[0] = 200;
  EXPECT_EQ(instrument.InstrumentRefText(), "ABCDE");
}

TEST(CardRecords, ImagesRoundTripAndRefuseOtherSizes) {
  TOperationCheck check{};
  SetFieldValue(check.Amount, 12345);
  check.Purchase.Incomplete = 0xFF;
  const std::string image = RecordImage(check);
  ASSERT_EQ(image.size(), 315u);
  EXPECT_EQ(static_cast<std::uint8_t>(image[183]), 0xFF);
  EXPECT_EQ(image.substr(43, 4), H("00 00 30 39"));

  TOperationCheck back{};
  EXPECT_TRUE(RecordFromImage(back, image));
  EXPECT_EQ(back.AmountValue(), 12345u);
  EXPECT_FALSE(RecordFromImage(back, image.substr(0, 314)));
}

TEST(ClearOperation, ZeroesRecordAndTexts) {
  TClient client;
  client.Operation.HeaderText = "header";
  client.Operation.Check.AmountPresent = 1;
  client.ClearOperation();
  EXPECT_EQ(RecordImage(client.Operation.Check), std::string(315, '\0'));
  EXPECT_TRUE(client.Operation.HeaderText.empty());
}

}  // namespace
}  // namespace rudiv::test
