// The user's side of an order: the PIN, refusing, running out of time, and the card or the
// reader going away while the flow waits. None of these may change the card.
#include <gtest/gtest.h>

#include "FlowKit.h"

namespace rudiv::flowtest {
namespace {

// The notice codes the server received for the newest operation.
std::vector<std::uint32_t> NoticeCodes(Server& server) {
  std::vector<std::uint32_t> codes;
  // The codes keep the server's order, so comparing with a one-element vector fails on any extra
  // or duplicate notice.
  for (const testserver::NoticeRow& row : server.NoticesOf(server.LastOperation().link)) {
    codes.push_back(row.code);
  }
  return codes;
}

// Pays from the check: the first PIN "1111" is wrong and the second is accepted; no notice is sent
// because the payment completes.
TEST(OrderPin, AWrongPinIsAskedAgainAndTheRightOnePays) {
  Server server;
  World world(server);
  const std::uint32_t before = BalanceOf(world.Card(), kCheckId);
  Program program(world);
  program.PayOrder(server.Order(10000));
  program.Drive({.pins = {"1111", kCardPin}, .entry = CheckFromCard});
  ASSERT_TRUE(program.Run());

  // The card's text of 63C2.
  EXPECT_TRUE(program.Showed("Ошибка карты\n0x63c2: Неверный ПИН. Осталось попыток - 2"));
  EXPECT_TRUE(program.Showed("ПИН-код принят!"));
  EXPECT_EQ(BalanceOf(world.Card(), kCheckId), before - 10000);
  EXPECT_TRUE(NoticeCodes(server).empty());
}

// A check whose own card PIN has either one try left or none.
struct BlockedPinCase {
  const char* name;
  int triesLeft;  // of the check's own card PIN
};

void PrintTo(const BlockedPinCase& c, std::ostream* os) {
  *os << c.name;
}

class OrderBlockedPin : public ::testing::TestWithParam<BlockedPinCase> {};

TEST_P(OrderBlockedPin, EndsTheOrderBeforeTheCardChanges) {
  Server server;
  // The instrument at index 1 of the Newer profile gets the case's PIN tries before the card is
  // used.
  World world(server, vcard::CardProfileKind::Newer, [](vcard::CardState& card) {
    card.instruments[1].cardPin.triesLeft = GetParam().triesLeft;
  });
  const std::uint32_t before = BalanceOf(world.Card(), kCheckId);
  Program program(world);
  program.PayOrder(server.Order(10000));
  // Only the wrong PIN is scripted, so with one try left or none the flow reaches a blocked PIN.
  program.Drive({.pins = {"1111"}, .entry = CheckFromCard});
  ASSERT_TRUE(program.Run());

  // The screen is matched in two parts, because the text between them is not fixed here.
  EXPECT_TRUE(program.Showed("Операция прервана\n"));
  EXPECT_TRUE(program.Showed(": ПИН-код блокирован"));
  EXPECT_EQ(BalanceOf(world.Card(), kCheckId), before);
  // The order ends with exactly one card notice, no recovery record and no message box.
  EXPECT_EQ(NoticeCodes(server), std::vector<std::uint32_t>{kNoticeCard});
  EXPECT_FALSE(world.HasRecord());
  EXPECT_TRUE(program.terminal->Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Pins, OrderBlockedPin,
                         ::testing::Values(BlockedPinCase{"LastTryWrong", 1},
                                           BlockedPinCase{"AlreadyBlocked", 0}),
                         [](const ::testing::TestParamInfo<BlockedPinCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(OrderRefusal, CancelThenNoKeepsTheConfirmation) {
  Server server;
  World world(server);
  const std::uint32_t before = BalanceOf(world.Card(), kPurseId);
  Program program(world);
  program.PayOrder(server.Order(10000));
  // The confirmation is the first wait of the order.
  program.terminal->Then(
      {script::WaitFor(kStateConfirmPayment), script::Cancel(), script::Select()});
  program.Drive({.entry = PurseFromCard});
  ASSERT_TRUE(program.Run());

  // Cancel raises the refusal question and Select leaves it answered No, so the confirmation goes
  // on and the purse is debited.
  ASSERT_FALSE(program.terminal->Boxes().empty());
  const ScriptedTerminal::ShownBox& box = program.terminal->Boxes()[0];
  EXPECT_EQ(box.caption, "Отказ пользователя");
  EXPECT_EQ(box.text, "Вы действительно хотите отказаться от выполнения операции?");
  EXPECT_EQ(box.answer, kAnswerNo);
  EXPECT_EQ(BalanceOf(world.Card(), kPurseId), before - 10000);
}

TEST(OrderRefusal, CancelThenYesEndsTheOrderAsTheUsersRefusal) {
  Server server;
  World world(server);
  const std::uint32_t before = BalanceOf(world.Card(), kPurseId);
  Program program(world);
  program.PayOrder(server.Order(10000));
  // The refusal question that Cancel raises will be answered Yes.
  program.terminal->AnswerBoxes({kAnswerYes});
  program.Drive({.entry = PurseFromCard,
                 .interruptAt = kStateOrderInstrument,
                 .interrupt = [](ScriptedTerminal& t) { t.PressCancel(); }});
  ASSERT_TRUE(program.Run());

  // Cancel pressed during the instrument choice, answered Yes, ends the order as the user's
  // refusal: nothing is debited and one refusal notice is sent.
  EXPECT_TRUE(program.Showed("Операция отменена\nОтказ пользователя"));
  EXPECT_EQ(BalanceOf(world.Card(), kPurseId), before);
  EXPECT_EQ(NoticeCodes(server), std::vector<std::uint32_t>{kNoticeRefusal});
}

TEST(OrderCountdown, RunningOutEndsTheOrderAsTimeOver) {
  Server server;
  std::string error;
  // A three-second limit: the log shows the countdown reaching 00:01 and then the expiry.
  ASSERT_TRUE(server.Core().SetSettings({{"operation_timeout", "3"}}, error));
  World world(server);
  Program program(world);
  program.PayOrder(server.Order(10000));
  // Nobody confirms.
  program.Drive({.entry = PurseFromCard,
                 .interruptAt = kStateConfirmPayment,
                 .interrupt = [](ScriptedTerminal&) {}});
  ASSERT_TRUE(program.Run());

  EXPECT_NE(program.Log().find("countdown Осталось времени 00:01"), std::string::npos);
  EXPECT_NE(program.Log().find("countdown Время истекло"), std::string::npos);
  EXPECT_TRUE(program.Showed("Операция отменена\nВремя выполнения операции истекло"));
  EXPECT_EQ(NoticeCodes(server), std::vector<std::uint32_t>{kNoticeRefusal});
  // The expiry is reported with the same refusal notice, and the countdown is hidden afterwards.
  EXPECT_FALSE(program.terminal->CountdownVisible());
}

// Where the flow waits, and what goes away at that wait.
struct WaitCase {
  const char* name;
  std::uint8_t state;
  Loss loss;
};

void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << c.name;
}

class OrderWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(OrderWait, LosingTheCardOrReaderEndsTheOrderUnchanged) {
  const WaitCase& c = GetParam();
  Server server;
  World world(server);
  const std::uint32_t before = BalanceOf(world.Card(), kPurseId);
  Program program(world);
  // Above the purse's payment limit, so that the PIN is asked.
  program.PayOrder(server.Order(30000));
  // At the wait named by the case, Lose takes away the card or the reader or changes the reader in
  // settings; the lambda holds program and the case by reference, and both stay alive for the
  // whole Run.
  program.Drive({.pins = {kCardPin},
                 .entry = PurseFromCard,
                 .interruptAt = c.state,
                 .interrupt = [&program, &c](ScriptedTerminal&) { Lose(program, c.loss); }});
  ASSERT_TRUE(program.Run());

  // Every loss ends as the user's refusal, with the card unchanged, one refusal notice and no
  // recovery record.
  EXPECT_TRUE(program.Showed("Операция отменена\nОтказ пользователя")) << program.Log();
  EXPECT_EQ(BalanceOf(world.Card(), kPurseId), before);
  EXPECT_EQ(NoticeCodes(server), std::vector<std::uint32_t>{kNoticeRefusal});
  EXPECT_FALSE(world.HasRecord());
}

// Three waits times three kinds of loss make nine cases.
INSTANTIATE_TEST_SUITE_P(
    Waits, OrderWait,
    ::testing::Values(
        WaitCase{"ConfirmationCardRemoved", kStateConfirmPayment, Loss::CardRemoved},
        WaitCase{"ConfirmationReaderUnplugged", kStateConfirmPayment, Loss::ReaderUnplugged},
        WaitCase{"ConfirmationReaderChanged", kStateConfirmPayment, Loss::ReaderChangedInSettings},
        WaitCase{"InstrumentCardRemoved", kStateOrderInstrument, Loss::CardRemoved},
        WaitCase{"InstrumentReaderUnplugged", kStateOrderInstrument, Loss::ReaderUnplugged},
        WaitCase{"InstrumentReaderChanged", kStateOrderInstrument, Loss::ReaderChangedInSettings},
        WaitCase{"PinCardRemoved", kStatePinEntry, Loss::CardRemoved},
        WaitCase{"PinReaderUnplugged", kStatePinEntry, Loss::ReaderUnplugged},
        WaitCase{"PinReaderChanged", kStatePinEntry, Loss::ReaderChangedInSettings}),
    [](const ::testing::TestParamInfo<WaitCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace rudiv::flowtest
