// Scenario text: what it sets, and what it refuses with a reason.
#include "testserver/Scenario.h"

#include <gtest/gtest.h>

namespace rudiv::testserver {
namespace {

TEST(ScenarioTest, ReadsEverySection) {
  const std::string text =
      "[server]\n"
      "recovery_window = 60\n"
      "flags = 2\n"
      "terminal_id = 0x02000005\n"
      "note = Дякуємо\n"
      "\n"
      "[account 0000001000AB]\n"
      "balance = 250\n"
      "blocked = 1\n"
      "\n"
      "[rule poor]\n"
      "step = bank\n"
      "card = 0000001000ab\n"
      "action = status\n"
      "status = 0x9711\n"
      "count = 1\n"
      "\n"
      "[fault lost]\n"
      "step = debit\n"
      "kind = drop\n"
      "after = 1\n"
      "\n"
      "[fault gone]\n"
      "exchange = 3\n"
      "kind = link-unknown\n";
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(ParseScenario(text, scenario, error)) << error;
  EXPECT_EQ(scenario.settings.recoveryWindowSeconds, 60);
  EXPECT_EQ(scenario.settings.flags, 2);
  EXPECT_EQ(scenario.settings.terminalId, 0x02000005u);
  EXPECT_EQ(scenario.settings.note, "\xC4\xFF\xEA\xF3\xBA\xEC\xEE");  // cp1251
  EXPECT_EQ(scenario.settings.operationTimeoutSeconds, 600);          // untouched

  ASSERT_EQ(scenario.accounts.size(), 1u);
  EXPECT_EQ(scenario.accounts[0].serial, std::string("\x00\x00\x00\x10\x00\xAB", 6));
  EXPECT_EQ(scenario.accounts[0].balance, 250);
  EXPECT_TRUE(scenario.accounts[0].blocked);

  ASSERT_EQ(scenario.rules.size(), 1u);
  EXPECT_EQ(scenario.rules[0].name, "poor");
  EXPECT_EQ(scenario.rules[0].step, Step::Bank);
  EXPECT_EQ(scenario.rules[0].action, RuleAction::Status);
  EXPECT_EQ(scenario.rules[0].status, 0x9711);
  EXPECT_EQ(scenario.rules[0].count, 1);

  ASSERT_EQ(scenario.faults.size(), 2u);
  EXPECT_FALSE(scenario.faults[0].anyStep);
  EXPECT_EQ(scenario.faults[0].step, Step::Debit);
  EXPECT_EQ(scenario.faults[0].kind, FaultKind::Drop);
  EXPECT_TRUE(scenario.faults[0].after);
  EXPECT_TRUE(scenario.faults[1].anyStep);
  EXPECT_EQ(scenario.faults[1].exchange, 3);
  EXPECT_EQ(scenario.faults[1].kind, FaultKind::Refuse);
  EXPECT_EQ(scenario.faults[1].code, 9u);
}

TEST(ScenarioTest, NamedRefusalsCarryTheirCodes) {
  const struct {
    const char* kind;
    std::uint32_t code;
  } cases[] = {{"link-unknown", 9}, {"fe0b", 0xFE0B}, {"fe0c", 0xFE0C}};
  for (const auto& c : cases) {
    Fault fault;
    std::string error;
    ASSERT_TRUE(ReadFault({{"kind", c.kind}}, fault, error)) << error;
    EXPECT_EQ(fault.kind, FaultKind::Refuse) << c.kind;
    EXPECT_EQ(fault.code, c.code) << c.kind;
  }
}

TEST(ScenarioTest, FaultsInTheTextAreNamed) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"[server]\ncolour = red\n", "[server] colour: unknown name"},
      {"[server]\nrecovery_window = soon\n", "[server] recovery_window: not a number"},
      {"[server]\nflags = 256\n", "[server] flags: out of range"},
      {"[account 12]\nbalance = 1\n", "[account 12] card: not 12 hex digits"},
      {"[rule r]\naction = decline\n", "[rule r] step: missing"},
      {"[rule r]\nstep = debit\naction = decline\n", "[rule r] step: nothing is decided there"},
      {"[rule r]\nstep = bank\naction = maybe\n", "[rule r] action: not an action"},
      {"[fault f]\nstep = debit\n", "[fault f] kind: missing"},
      {"[fault f]\nkind = explode\n", "[fault f] kind: not a fault"},
      {"[fault f]\nkind = drop\nexchange = 0\n", "[fault f] exchange: out of range"},
      {"[bank]\n", "[bank] unknown section"},
  };
  for (const auto& c : cases) {
    Scenario scenario;
    std::string error;
    EXPECT_FALSE(ParseScenario(c.text, scenario, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace rudiv::testserver
