// The account operations from the menu: the balance request and the loading from the account,
// each through a document fetched from the issuer's server.
#include <gtest/gtest.h>

#include <algorithm>

#include "FlowKit.h"

namespace rudiv::flowtest {
namespace {

using testserver::RuleAction;
using testserver::Step;

// An entry selector that picks an instrument not in hryvnia, so the account operations start on a
// foreign-currency instrument.
bool UsdCheck(const TInstrument& entry) {
  return !entry.IsHryvnia();
}

// True if the terminal passed through state at any point in the run, not only at its end.
bool Entered(const Program& program, std::uint8_t state) {
  const std::vector<std::uint8_t>& trail = program.terminal->StateTrail();
  return std::find(trail.begin(), trail.end(), state) != trail.end();
}

struct BalanceCase {
  const char* name;
  bool notSave;
  bool notShow;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const BalanceCase& c, std::ostream* os) {
  *os << c.name;
}

class BalanceRequest : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(BalanceRequest, ShowsTheBalanceAndKeepsTheReceiptAsSet) {
  const BalanceCase& c = GetParam();
  Server server;
  World world(server);
  world.ListServer();
  Program program(world);
  // The two flags drive the receipt settings, and the counts below follow them: one receipt file
  // unless notSave, and one shown receipt unless notShow.
  program.settings->SetReceiptNotSaveAccount(c.notSave);
  program.settings->SetReceiptNotShowAccount(c.notShow);
  program.Drive({.pins = {kAccountPin}, .entry = PurseEntry, .menuCode = kOpAccountBalance});
  bool recordSeen = false;
  // Set after Drive and before Run. Once a record is seen the flag stays true, so a single
  // exchange with a record fails the check that a balance request never writes one.
  program.onExchange = [&](std::size_t) { recordSeen = recordSeen || world.HasRecord(); };
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed("Остаток счета 10000,00 грн")) << program.Log();
  EXPECT_TRUE(program.Showed("Введите ПИН-код счета"));
  const testserver::OperationRow op = server.LastOperation();
  EXPECT_EQ(op.kind, testserver::OperationKind::Account);
  EXPECT_EQ(op.state, "completed");
  // A completed balance request sends no notice.
  EXPECT_TRUE(server.NoticesOf(op.link).empty());
  EXPECT_FALSE(recordSeen);
  EXPECT_EQ(world.ReceiptFiles().size(), c.notSave ? 0u : 1u);
  ASSERT_EQ(program.receipts.size(), c.notShow ? 0u : 1u);
  if (!c.notShow) {
    EXPECT_EQ(program.receipts[0].mode, ReceiptMode::AccountBalance);
    EXPECT_NE(program.receipts[0].text.find("ост.счета"), std::string::npos);
    EXPECT_NE(program.receipts[0].text.find("10000,00 грн"), std::string::npos);
  }
}

// The last argument names each instance after its case's name.
INSTANTIATE_TEST_SUITE_P(Settings, BalanceRequest,
                         ::testing::Values(BalanceCase{"SavedAndShown", false, false},
                                           BalanceCase{"NotSavedButShown", true, false},
                                           BalanceCase{"SavedNotShown", false, true},
                                           BalanceCase{"NeitherSavedNorShown", true, true}),
                         [](const ::testing::TestParamInfo<BalanceCase>& param) {
                           return std::string(param.param.name);
                         });

struct BankAnswerCase {
  const char* name;
  RuleAction action;
  std::uint16_t status;
  const char* screen;
  const char* receiptNotice;
};

void PrintTo(const BankAnswerCase& c, std::ostream* os) {
  *os << c.name;
}

class BalanceNotGiven : public ::testing::TestWithParam<BankAnswerCase> {};

TEST_P(BalanceNotGiven, IsReportedWithItsReceipt) {
  const BankAnswerCase& c = GetParam();
  Server server;
  testserver::Rule rule;
  // The rule makes the server's bank step answer with the case's action and status; Decline needs
  // no status, so it gets 0.
  rule.step = Step::Bank;
  rule.action = c.action;
  rule.status = c.status;
  server.Core().AddRule(rule);
  World world(server);
  world.ListServer();
  Program program(world);
  program.Drive({.pins = {kAccountPin}, .entry = PurseEntry, .menuCode = kOpAccountBalance});
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed(c.screen)) << program.Log();
  EXPECT_FALSE(program.Showed("Остаток счета"));
  ASSERT_EQ(program.receipts.size(), 1u);
  EXPECT_NE(program.receipts[0].text.find(c.receiptNotice), std::string::npos);
  // A refused balance request still leaves one saved and one shown receipt with the case's notice.
  // It is reported on the screen and never in a box.
  EXPECT_EQ(world.ReceiptFiles().size(), 1u);
  EXPECT_TRUE(program.terminal->Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Bank, BalanceNotGiven,
    ::testing::Values(BankAnswerCase{"Declined", RuleAction::Decline, 0,
                                     "Карта блокирована!\nКарта блокирована по требованию банка",
                                     "Карта была блокирована\r\nпо требованию банка!"},
                      BankAnswerCase{"Refused", RuleAction::Status, 0x9711,
                                     "В доступе к счету отказано\nНа счете мало средств",
                                     "не состоялась"}),
    [](const ::testing::TestParamInfo<BankAnswerCase>& param) {
      return std::string(param.param.name);
    });

TEST(Loading, CreditsThePurseFromTheAccount) {
  Server server;
  World world(server);
  world.ListServer();
  const std::uint32_t purse = BalanceOf(world.Card(), kPurseId);
  // Both balances are read before the run, so the checks compare against them rather than against
  // fixed numbers.
  const std::int64_t account = server.AccountBalance(world.Serial());
  Program program(world);
  // Amounts are in kopecks: 5000 is shown as 50,00 грн.
  program.Drive({.pins = {kAccountPin},
                 .entry = PurseEntry,
                 .loadAmounts = {5000},
                 .menuCode = kOpLoadFromAccount});
  std::vector<bool> recordAtExchange;
  // Adds one entry for each exchange with the server, in order; the comment after the run names
  // the exchanges.
  program.onExchange = [&](std::size_t) { recordAtExchange.push_back(world.HasRecord()); };
  ASSERT_TRUE(program.Run());

  const vcard::CardState card = world.Card();
  EXPECT_EQ(BalanceOf(card, kPurseId), purse + 5000);
  ASSERT_FALSE(card.journal.empty());
  // The first journal entry is this load.
  EXPECT_TRUE(card.journal.front().load);
  EXPECT_EQ(card.journal.front().amount, 5000u);
  EXPECT_EQ(server.AccountBalance(world.Serial()), account - 5000);
  EXPECT_TRUE(program.Showed("Загружено со счета 50,00 грн"));
  // document, open, identify, load request, load, load log, status
  EXPECT_EQ(recordAtExchange, (std::vector<bool>{false, false, false, false, true, true, false}));
  // The record exists only around the load and its log, and is gone after the status exchange.
  EXPECT_FALSE(world.HasRecord());
  ASSERT_EQ(program.receipts.size(), 1u);
  EXPECT_EQ(program.receipts[0].mode, ReceiptMode::Loading);
  EXPECT_EQ(world.ReceiptFiles().size(), 1u);
  // The instrument panel shows the new balance.
  EXPECT_NE(program.terminal->PanelText().find("1550,00"), std::string::npos)
      << program.terminal->PanelText();
}

TEST(Loading, AnAmountAboveTheLimitIsRefusedAndAskedAgain) {
  Server server;
  // Room for 100,00 only: the largest load is the smaller of the card's two limits.
  World world(server, vcard::CardProfileKind::Newer,
              [](vcard::CardState& card) { card.instruments[0].balance = 490000; });
  world.ListServer();
  Program program(world);
  // 10001 is one kopeck over the room left below the limit: 490000 + 10000 = 500000. So it is
  // refused, and the second amount is taken.
  program.Drive({.pins = {kAccountPin},
                 .entry = PurseEntry,
                 .loadAmounts = {10001, 10000},
                 .menuCode = kOpLoadFromAccount});
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed("Слишком большая сумма!\nНеверные данные"));
  // Only the accepted amount reached the card: 490000 + 10000.
  EXPECT_EQ(BalanceOf(world.Card(), kPurseId), 500000u);
  EXPECT_TRUE(program.Showed("Загружено со счета 100,00 грн"));
}

struct ZeroCase {
  const char* name;
  // The server's flags setting as text: "2" sets bit 1, and "0" sets none.
  const char* flags;
  bool accepted;
};

void PrintTo(const ZeroCase& c, std::ostream* os) {
  *os << c.name;
}

class LoadingZero : public ::testing::TestWithParam<ZeroCase> {};

TEST_P(LoadingZero, IsAcceptedOnlyWhenTheServerAllowsIt) {
  Server server;
  std::string error;
  ASSERT_TRUE(server.Core().SetSettings({{"flags", GetParam().flags}}, error));
  World world(server);
  world.ListServer();
  Program program(world);
  // One Yes answer is queued for a box the run may raise.
  program.terminal->AnswerBoxes({kAnswerYes});
  bool selectable = false;
  program.Drive({.pins = {kAccountPin},
                 .entry = PurseEntry,
                 .menuCode = kOpLoadFromAccount,
                 .interruptAt = kStateLoadAmount,
                 .interrupt = [&selectable](ScriptedTerminal& t) {
                   // Reads whether Select is enabled on the amount screen before pressing it with
                   // no amount typed.
                   selectable = t.Keys().select.enabled;
                   // When Select is enabled, pressing it goes on to PIN entry. Otherwise the
                   // screen stays, and Cancel ends the operation.
                   t.PressSelect();
                   // Still here: refuse the operation.
                   if (!selectable) t.PressCancel();
                 }});
  ASSERT_TRUE(program.Run());

  EXPECT_EQ(selectable, GetParam().accepted);
  // Reaching PIN entry shows that the empty amount was accepted.
  EXPECT_EQ(Entered(program, kStatePinEntry), GetParam().accepted);
  EXPECT_EQ(program.Showed("Операция отменена\nОтказ пользователя"), !GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Flags, LoadingZero,
                         ::testing::Values(ZeroCase{"NotAllowed", "0", false},
                                           ZeroCase{"AllowedByBit1", "2", true}),
                         [](const ::testing::TestParamInfo<ZeroCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(Loading, TheBanksNothingDoneRefusalRemovesTheRecord) {
  Server server;
  testserver::Rule refuse;
  refuse.step = Step::Load;
  refuse.action = RuleAction::Refuse;
  // Refusal at the load step with the case's code and qualifier.
  refuse.code = 101;
  refuse.qualifier = 0xAAAA;
  server.Core().AddRule(refuse);
  World world(server);
  world.ListServer();
  const std::uint32_t purse = BalanceOf(world.Card(), kPurseId);
  const std::int64_t account = server.AccountBalance(world.Serial());
  Program program(world);
  program.Drive({.pins = {kAccountPin}, .entry = PurseEntry, .menuCode = kOpLoadFromAccount});
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed("Отказ сервера\nОшибка при запросе в Банк"));
  // The box says the error came before the card did anything. The record is gone, and neither
  // balance has changed.
  EXPECT_TRUE(program.BoxSaid("Ошибка произошла до начала выполнения операции картой."));
  EXPECT_FALSE(world.HasRecord());
  EXPECT_EQ(BalanceOf(world.Card(), kPurseId), purse);
  EXPECT_EQ(server.AccountBalance(world.Serial()), account);
  // A refusal is not our failure: no notice.
  EXPECT_TRUE(server.NoticesOf(server.LastOperation().link).empty());
}

class LoadingAmountWait : public ::testing::TestWithParam<Loss> {};

TEST_P(LoadingAmountWait, LosingTheCardOrReaderChangesNothing) {
  Server server;
  World world(server);
  world.ListServer();
  const std::uint32_t purse = BalanceOf(world.Card(), kPurseId);
  const std::int64_t account = server.AccountBalance(world.Serial());
  Program program(world);
  program.Drive({.pins = {kAccountPin},
                 .entry = PurseEntry,
                 .menuCode = kOpLoadFromAccount,
                 .interruptAt = kStateLoadAmount,
                 .interrupt = [&program](ScriptedTerminal&) { Lose(program, GetParam()); }});
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed("Операция отменена\nОтказ пользователя"));
  EXPECT_EQ(BalanceOf(world.Card(), kPurseId), purse);
  EXPECT_EQ(server.AccountBalance(world.Serial()), account);
  EXPECT_FALSE(world.HasRecord());
  // Unlike the bank's refusal, this loss ends with exactly one notice for the operation, of kind
  // kNoticeRefusal.
  const auto notices = server.NoticesOf(server.LastOperation().link);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, kNoticeRefusal);
}

INSTANTIATE_TEST_SUITE_P(Losses, LoadingAmountWait,
                         ::testing::Values(Loss::CardRemoved, Loss::ReaderUnplugged,
                                           Loss::ReaderChangedInSettings),
                         [](const ::testing::TestParamInfo<Loss>& param) {
                           return std::string(LossName(param.param));
                         });

struct RefusedCase {
  const char* name;
  // May be nullptr, which leaves the card as it was made.
  std::function<void(vcard::CardState&)> adjust;
  bool (*entry)(const TInstrument&);
  std::uint8_t menuCode;
  const char* screen;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class AccountOperationRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(AccountOperationRefused, BeforeAnyServerContact) {
  const RefusedCase& c = GetParam();
  Server server;
  World world(server, vcard::CardProfileKind::Newer, c.adjust);
  world.ListServer();
  Program program(world);
  program.Drive({.entry = c.entry, .menuCode = c.menuCode});
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed(c.screen)) << program.Log();
  // No exchanges at all shows the refusal came from the program's own checks before it reached the
  // server.
  EXPECT_TRUE(server.Core().Exchanges().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Instruments, AccountOperationRefused,
    ::testing::Values(RefusedCase{"BalanceOfForeignCurrencyCheck", nullptr, UsdCheck,
                                  kOpAccountBalance,
                                  "Операция невозможна\nВалюта не поддерживается"},
                      RefusedCase{"LoadingOfForeignCurrencyCheck", nullptr, UsdCheck,
                                  kOpLoadFromAccount,
                                  "Операция невозможна\nВалюта не поддерживается"},
                      RefusedCase{"LoadingOfAFullPurse",
                                  [](vcard::CardState& card) {
                                    // A balance at its limit leaves no room to load, so the
                                    // loading is refused.
                                    card.instruments[0].balance = card.instruments[0].limitBalance;
                                  },
                                  PurseEntry, kOpLoadFromAccount,
                                  "Операция невозможна\nПредельный остаток инструмента"}),
    [](const ::testing::TestParamInfo<RefusedCase>& param) {
      return std::string(param.param.name);
    });

}  // namespace
}  // namespace rudiv::flowtest
