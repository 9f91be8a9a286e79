// PIN blocks, verifying and changing PINs.
#include <gtest/gtest.h>

#include "CardAnswers.h"
#include "ScriptedCard.h"
#include "card/Client.h"

namespace rudiv::test {
namespace {

TEST(PinBlock, DigitsThenFillNibbles) {
  struct Case {
    const char* digits;
    bool ok;
    const char* block;
  };
  for (const Case& c : {Case{"1234", true, "12 34 FF FF FF FF FF FF"},
                        Case{"12345", true, "12 34 5F FF FF FF FF FF"},
                        Case{"123456789012", true, "12 34 56 78 90 12 FF FF"},
                        Case{"0000000000000000", true, "00 00 00 00 00 00 00 00"},
                        Case{"1", true, "1F FF FF FF FF FF FF FF"}, Case{"", false, ""},
                        Case{"12a4", false, ""}, Case{"12345678901234567", false, ""}}) {
    ShortText block = "x";
    EXPECT_EQ(PinBlock(c.digits, block), c.ok) << c.digits;
    EXPECT_EQ(block, H(c.block)) << c.digits;
  }
}

struct VerifyCase {
  const char* name;
  bool account;  // VerifyAccountPin
  int fromAccount;
  const char* p2;
  std::uint16_t sw;
  bool ok;
  int attempts;
};

class VerifyPinTest : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(VerifyPinTest, ReferenceAndAttempts) {
  const VerifyCase& c = GetParam();
  ScriptedCard card({{std::string("00 20 00 ") + c.p2 + " 08 12 34 FF FF FF FF FF FF", "", c.sw}});
  TClient client(card.Exchange());
  TInstrument entry = MakeInstrument({.purse = true});
  entry.FromAccount = static_cast<std::uint8_t>(c.fromAccount);
  int attempts = 99;
  const ShortText block = H("12 34 FF FF FF FF FF FF");
  const bool ok = c.account ? client.VerifyAccountPin(block, attempts)
                            : client.VerifyPin(block, entry, attempts);
  EXPECT_EQ(ok, c.ok);
  EXPECT_EQ(attempts, c.attempts);
  EXPECT_TRUE(card.Done()) << card.Report();
  EXPECT_EQ(card.Sent().at(0).size(), 13u) << "no Le";
  if (!c.ok) {
    EXPECT_EQ(client.ResultCode, c.sw);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, VerifyPinTest,
    ::testing::Values(VerifyCase{"CardPinAccepted", false, 0, "43", 0x9000, true, -1},
                      VerifyCase{"PurseFromAccountUsesAccountPin", false, 1, "44", 0x9000, true,
                                 -1},
                      VerifyCase{"AccountPin", true, 0, "44", 0x9000, true, -1},
                      VerifyCase{"TwoLeft", false, 0, "43", 0x63C2, true, 2},
                      VerifyCase{"NoneLeft", false, 0, "43", 0x63C0, true, 0},
                      VerifyCase{"FifteenLeft", true, 0, "44", 0x63CF, true, 15},
                      VerifyCase{"Blocked", false, 0, "43", 0x6983, false, -1},
                      VerifyCase{"NoAnswer", true, 0, "44", 0x1111, false, -1}),
    [](const auto& p) { return p.param.name; });

TEST(VerifyPin, BlockOfWrongLengthSendsNothing) {
  ScriptedCard card;
  TClient client(card.Exchange());
  int attempts = 0;
  EXPECT_FALSE(client.VerifyAccountPin(H("12 34"), attempts));
  EXPECT_EQ(client.ResultCode, kCardExchangeError);
  EXPECT_TRUE(card.Sent().empty());
}

const char* const kChange = "12 34 FF FF FF FF FF FF 56 78 FF FF FF FF FF FF";

TEST(ChangePin, OlderCardSelectsDirectory) {
  ScriptedCard card({{"00 A4 00 00 02 3F 00 00", "", 0x9000},
                     {"00 A4 00 00 02 DF 01 00", "", 0x9000},
                     {std::string("80 24 00 43 10 ") + kChange, "", 0x9000}});
  TClient client(card.Exchange());
  client.AppVersionMajor = 1;
  EXPECT_TRUE(client.ChangePin(MakeInstrument({.dirId = 0xDF01}), true, H(kChange)))
      << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
}

TEST(ChangePin, NewerCardSelectsInstrumentRecord) {
  ScriptedCard card({{"00 A4 00 00 02 3F 00 00", "", 0x9000},
                     {"E0 34 01 00 05 01 00 09 80 02 00", Spaced(Pattern(48, 1)), 0x9000},
                     {std::string("80 24 00 44 10 ") + kChange, "", 0x9000}});
  TClient client(card.Exchange());
  client.AppVersionMajor = 2;
  EXPECT_TRUE(client.ChangePin(MakeInstrument({.ref = "01 00 09 80 02"}), false, H(kChange)))
      << card.Report();
  EXPECT_TRUE(card.Done()) << card.Report();
}

TEST(ChangePin, Failures) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::uint16_t resultCode;
  };
  const Case cases[] = {
      {"MF not selected", {{"00 A4 00 00 02 3F 00 00", "", 0x6A82}}, 0x6A82},
      {"instrument record short",
       {{"00 A4 00 00 02 3F 00 00", "", 0x9000},
        {"E0 34 01 00 05 01 00 09 80 02 00", "01", 0x9000}},
       kCardExchangeError},
      {"PIN blocked",
       {{"00 A4 00 00 02 3F 00 00", "", 0x9000},
        {"E0 34 01 00 05 01 00 09 80 02 00", Spaced(Pattern(48, 1)), 0x9000},
        {std::string("80 24 00 43 10 ") + kChange, "", 0x6983}},
       0x6983},
  };
  for (const Case& c : cases) {
    ScriptedCard card(c.steps);
    TClient client(card.Exchange());
    client.AppVersionMajor = 2;
    EXPECT_FALSE(client.ChangePin(MakeInstrument({.ref = "01 00 09 80 02"}), true, H(kChange)))
        << c.name;
    EXPECT_EQ(client.ResultCode, c.resultCode) << c.name;
    EXPECT_TRUE(card.Done()) << c.name << card.Report();
  }
}

}  // namespace
}  // namespace rudiv::test
