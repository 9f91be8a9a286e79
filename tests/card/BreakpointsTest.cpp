// Stopping at labelled card commands and replacing the card's answer.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ScriptedCard.h"
#include "card/Breakpoints.h"
#include "card/Client.h"
#include "common/Cp1251.h"

namespace rudiv::test {
namespace {

// The operator: each stop takes the next scripted edit (or cancels when none is left).
class ScriptedOperator : public BreakpointView {
 public:
  struct Edit {
    std::string response;
    std::string status;
    bool ok = true;
  };
  std::deque<Edit> edits;
  std::vector<ShortText> captions, commands, shownResponses, shownStatus;
  int armedBoxes = 0;
  int invalidBoxes = 0;

  void ShowArmed(const ShortText& message) override {
    ++armedBoxes;
    EXPECT_EQ(message, Utf8ToCp1251("Активизированы точки останова!"));
  }
  bool ShowStop(const ShortText& caption, const ShortText& commandText, ShortText& responseText,
                ShortText& statusWordText) override {
    captions.push_back(caption);
    commands.push_back(commandText);
    shownResponses.push_back(responseText);
    shownStatus.push_back(statusWordText);
    if (edits.empty()) return false;
    Edit edit = edits.front();
    edits.pop_front();
    responseText = edit.response;
    statusWordText = edit.status;
    return edit.ok;
  }
  void ShowInvalid(const ShortText& message) override {
    ++invalidBoxes;
    EXPECT_EQ(message, Utf8ToCp1251("Данные введены неправильно"));
  }
};

TEST(BreakpointTexts, BytesAndStatusWord) {
  EXPECT_EQ(BreakpointBytesText(H("00 A4 04 00 01 01")), "00 A4 04 00 01 01 ");
  EXPECT_EQ(BreakpointBytesText(""), "");
  EXPECT_EQ(BreakpointStatusText(0x6a82), "0x6A82");
  EXPECT_EQ(BreakpointStatusText(0x0001), "0x0001");
}

TEST(BreakpointTexts, ResponseParsing) {
  struct Case {
    const char* text;
    bool ok;
    const char* bytes;
  };
  for (const Case& c :
       {Case{"90 00", true, "90 00"}, Case{"9000", true, "90 00"}, Case{" 0a b C  ", true, "0A BC"},
        Case{"", true, ""}, Case{"   ", true, ""}, Case{"9", false, ""}, Case{"90 0", false, ""},
        Case{"G0", false, ""}, Case{"0x90", false, ""}}) {
    ShortText bytes = "x";
    EXPECT_EQ(ParseBreakpointBytes(c.text, bytes), c.ok) << c.text;
    EXPECT_EQ(bytes, H(c.bytes)) << c.text;
  }
  ShortText bytes;
  EXPECT_TRUE(ParseBreakpointBytes(std::string(510, 'A'), bytes));
  EXPECT_FALSE(ParseBreakpointBytes(std::string(512, 'A'), bytes)) << "more than a response holds";
}

TEST(BreakpointTexts, StatusWordParsing) {
  struct Case {
    const char* text;
    bool ok;
    std::uint16_t value;
  };
  for (const Case& c :
       {Case{"0x6A82", true, 0x6A82}, Case{"0x9000", true, 0x9000}, Case{"6A82h", true, 0x6A82},
        Case{"36864", true, 0x9000}, Case{"$ffff", true, 0xFFFF}, Case{"0x10000", false, 0},
        Case{"6A82", false, 0}, Case{"", false, 0}, Case{"-1", false, 0}}) {
    std::uint16_t value = 0;
    EXPECT_EQ(ParseBreakpointStatus(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(TPoints, ArmingAndOneStopPerLabel) {
  ScriptedOperator op;
  TPoints points(&op);
  EXPECT_FALSE(points.ReachLabel("ICC_DEBIT_IEP"));
  EXPECT_FALSE(points.IsPending());

  points.Arm(true);
  EXPECT_EQ(op.armedBoxes, 1);
  EXPECT_TRUE(points.ReachLabel("ICC_DEBIT_IEP"));
  EXPECT_TRUE(points.IsPending());
  ShortText response = H("01");
  std::uint16_t sw = 0x9000;
  points.StopAtExchange(H("E0 54"), response, sw);
  EXPECT_FALSE(points.IsPending());
  points.StopAtExchange(H("E0 54"), response, sw);
  EXPECT_EQ(op.captions.size(), 1u) << "the second exchange after a label does not stop";

  points.Arm(false);
  EXPECT_EQ(op.armedBoxes, 1) << "switching off says nothing";
  EXPECT_FALSE(points.ReachLabel("ICC_DEBIT_IEP"));
}

// A debit whose answer the operator edits: the edited answer and status word are what the
// command's judgement sees.
struct StopCase {
  const char* name;
  std::vector<ScriptedOperator::Edit> edits;
  bool ok;
  std::uint16_t resultCode;
  const char* answer;  // what DebitPurse returns
  int invalidBoxes;
};

class StopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopTest, EditedAnswerIsJudged) {
  const StopCase& c = GetParam();
  const std::string input(18, '\x01');
  ScriptedCard card({{"E0 54 00 00 12 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 00",
                      "00 01 02 03 04 05 06 07 08 09", 0x9000}});
  ScriptedOperator op;
  op.edits.assign(c.edits.begin(), c.edits.end());
  TPoints points(&op);
  points.Arm(true);
  TClient client(card.Exchange());
  client.Points = &points;

  ShortText answer;
  EXPECT_EQ(client.DebitPurse(input, answer), c.ok);
  if (!c.ok) {
    EXPECT_EQ(client.ResultCode, c.resultCode);
  }
  EXPECT_EQ(answer, c.ok ? H(c.answer) : "");
  EXPECT_EQ(op.invalidBoxes, c.invalidBoxes);
  ASSERT_FALSE(op.captions.empty());
  EXPECT_EQ(op.captions[0], Utf8ToCp1251("Точка останова: ") + "ICC_DEBIT_IEP");
  EXPECT_EQ(op.commands[0].substr(0, 15), "E0 54 00 00 12 ");
  EXPECT_EQ(op.shownResponses[0], "00 01 02 03 04 05 06 07 08 09 ");
  EXPECT_EQ(op.shownStatus[0], "0x9000");
}

INSTANTIATE_TEST_SUITE_P(
    Table, StopTest,
    ::testing::Values(
        StopCase{"CancelKeepsCardAnswer",
                 {{"FF", "0x6A82", false}},
                 true,
                 0,
                 "00 01 02 03 04 05 06 07 08 09",
                 0},
        StopCase{"NewAnswer",
                 {{"09 08 07 06 05 04 03 02 01 00", "0x9000"}},
                 true,
                 0,
                 "09 08 07 06 05 04 03 02 01 00",
                 0},
        StopCase{"StatusWordMakesItFail",
                 {{"00 01 02 03 04 05 06 07 08 09", "0x6A82"}},
                 false,
                 0x6A82,
                 "",
                 0},
        StopCase{"EmptyAnswerIsTooShort", {{"", "0x9000"}}, false, kCardExchangeError, "", 0},
        StopCase{"InvalidThenFixed",
                 {{"9", "0x9000"}, {"00 01 02 03 04 05 06 07 08 0A", "0x9000"}},
                 true,
                 0,
                 "00 01 02 03 04 05 06 07 08 0A",
                 1},
        StopCase{"InvalidStatusThenCancel",
                 {{"00", "0x1FFFF"}, {"00", "0x9000", false}},
                 true,
                 0,
                 "00 01 02 03 04 05 06 07 08 09",
                 1}),
    [](const auto& p) { return p.param.name; });

TEST(TPoints, InvalidEntryIsShownAgainAsTyped) {
  ScriptedCard card({{"E0 5C 00 00 06 01 02 03 04 05 06", "", 0x9000}});
  ScriptedOperator op;
  op.edits = {{"9", "0x9000"}, {"", "0x9000", false}};
  TPoints points(&op);
  points.Arm(true);
  TClient client(card.Exchange());
  client.Points = &points;
  std::uint16_t completion = 0;
  EXPECT_TRUE(client.CompletePurchase(H("01 02 03 04 05 06") + std::string(22, '\0'), completion));
  ASSERT_EQ(op.shownResponses.size(), 2u);
  EXPECT_EQ(op.shownResponses[1], "9");
}

TEST(TPoints, DebitAccountStopsAtBothLabels) {
  std::string log(66, '\0');
  log[52] = '\x90';
  const std::string input(32, '\x07');
  ScriptedCard script(
      {{"E0 5E 00 00 20" + Spaced(input), "", 0x9000}, {"E0 32 00 01 00", Spaced(log), 0x9000}});
  ScriptedOperator op;
  TPoints points(&op);
  points.Arm(true);
  TClient client(script.Exchange());
  client.Points = &points;
  ShortText readLog;
  BankOutcome outcome;
  EXPECT_TRUE(client.DebitAccount(input, readLog, outcome)) << script.Report();
  ASSERT_EQ(op.captions.size(), 2u);
  EXPECT_EQ(op.captions[0], Utf8ToCp1251("Точка останова: ICC_DEB_ACCOUNT"));
  EXPECT_EQ(op.captions[1], Utf8ToCp1251("Точка останова: ICC_GET_IEP_PLOG"));
  EXPECT_TRUE(outcome.Approved);
}

}  // namespace
}  // namespace rudiv::test
