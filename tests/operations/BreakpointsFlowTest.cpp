// Breakpoints armed by the server: the flow stops at a labelled card exchange and goes on with
// the answer the operator kept or edited.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FlowKit.h"
#include "common/Cp1251.h"

namespace rudiv::flowtest {
namespace {

// Records every stop; at the stop of one label it puts in another status word.
class EditingView final : public BreakpointView {
 public:
  EditingView(std::string label, std::string statusWord)
      : label_(std::move(label)), statusWord_(std::move(statusWord)) {}

  void ShowArmed(const ShortText& message) override { armed.push_back(Cp1251ToUtf8(message)); }
  bool ShowStop(const ShortText& caption, const ShortText& commandText, ShortText& responseText,
                ShortText& statusWordText) override {
    stops.push_back(Cp1251ToUtf8(caption));
    if (stops.back() == "Точка останова: " + label_) {
      command = commandText;
      answer = responseText;
      status = statusWordText;
      statusWordText = statusWord_;
    }
    return true;
  }
  void ShowInvalid(const ShortText&) override { ++invalid; }

  std::vector<std::string> armed;
  std::vector<std::string> stops;
  std::string command;
  std::string answer;
  std::string status;
  int invalid = 0;

 private:
  std::string label_;
  std::string statusWord_;
};

struct FlagCase {
  const char* name;
  const char* flags;
  bool stops;
};

void PrintTo(const FlagCase& c, std::ostream* os) {
  *os << c.name;
}

class ServerBreakpointFlag : public ::testing::TestWithParam<FlagCase> {};

TEST_P(ServerBreakpointFlag, StopsThePaymentAtTheLabelledExchange) {
  const FlagCase& c = GetParam();
  Server server;
  std::string error;
  ASSERT_TRUE(server.Core().SetSettings({{"flags", c.flags}}, error)) << error;
  World world(server);
  const std::uint32_t before = BalanceOf(world.Card(), kPurseId);
  Program program(world);
  // The purse refuses the purchase, as far as the flow can tell.
  EditingView view("ICC_INIT_IEP_PURCHASE", "0x6985");
  program.program->SetBreakpointView(&view);
  program.PayOrder(server.Order(10000));
  program.Drive({.pins = {kCardPin}, .entry = PurseFromCard});
  ASSERT_TRUE(program.Run());

  if (!c.stops) {
    EXPECT_TRUE(view.armed.empty());
    EXPECT_TRUE(view.stops.empty());
    EXPECT_EQ(BalanceOf(world.Card(), kPurseId), before - 10000);
    return;
  }
  EXPECT_EQ(view.armed, std::vector<std::string>{"Активизированы точки останова!"});
  ASSERT_FALSE(view.stops.empty());
  EXPECT_EQ(view.stops[0], "Точка останова: ICC_INIT_IEP_PURCHASE");
  EXPECT_EQ(view.command.rfind("E0 50 01 ", 0), 0u) << view.command;
  EXPECT_FALSE(view.answer.empty());
  EXPECT_EQ(view.status, "0x9000");
  EXPECT_EQ(view.invalid, 0);
  // The edited status word reached the flow: nothing was debited, the server was told.
  EXPECT_EQ(BalanceOf(world.Card(), kPurseId), before);
  EXPECT_TRUE(server.EntriesOf(server.LastOperation().link).empty());
  EXPECT_EQ(program.program->Client().ResultCode, 0x6985) << program.Log();
}

INSTANTIATE_TEST_SUITE_P(Flags, ServerBreakpointFlag,
                         ::testing::Values(FlagCase{"Clear", "0", false},
                                           FlagCase{"Bit0", "1", true},
                                           FlagCase{"OtherBitsOnly", "2", false}),
                         [](const ::testing::TestParamInfo<FlagCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace rudiv::flowtest
