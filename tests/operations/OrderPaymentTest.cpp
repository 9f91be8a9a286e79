// Paying a merchant's order: from the card's purse or check, and from the account behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "FlowKit.h"
#include "common/Cp1251.h"
#include "common/Files.h"

namespace rudiv::flowtest {
namespace {

using testserver::RuleAction;
using testserver::Step;

// Decodes a saved receipt from CP1251 into UTF-8, so the file on disk can be compared byte for
// byte with the text the program gave the receipt viewer.
std::string ReadText(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return Cp1251ToUtf8(bytes);
}

// One card payment: the amount in kopecks (10000 is shown as 100,00 грн), the server's PIN
// threshold, the chooser the scripted user picks the instrument with, the instrument whose balance
// must fall, and whether the PIN screen must appear.
struct CardPaymentCase {
  const char* name;
  std::int64_t amount;
  std::uint32_t pinThreshold;
  // Predicate over the offered instruments; PurseFromCard or CheckFromCard in the cases below.
  bool (*entry)(const TInstrument&);
  std::uint32_t instrumentId;
  bool pinAsked;
};

void PrintTo(const CardPaymentCase& c, std::ostream* os) {
  *os << c.name;
}

class CardPayment : public ::testing::TestWithParam<CardPaymentCase> {};

TEST_P(CardPayment, DebitsTheInstrumentAndLeavesAReceipt) {
  const CardPaymentCase& c = GetParam();
  Server server;
  std::string error;
  // Both settings reach the server before the World is built; a failure shows in the return value,
  // with its text in error.
  ASSERT_TRUE(server.Core().SetSettings(
      {{"pin_threshold", std::to_string(c.pinThreshold)}, {"recovery_window", "600"}}, error));
  World world(server);
  const std::uint32_t before = BalanceOf(world.Card(), c.instrumentId);
  Program program(world);
  program.PayOrder(server.Order(c.amount));
  program.Drive({.pins = {kCardPin}, .entry = c.entry});
  // The recovery record exists exactly while the card is being changed.
  std::vector<bool> recordAtExchange;
  // Called once per server exchange, so the vector gets one flag per exchange, in order, telling
  // whether the recovery record existed at that moment.
  program.onExchange = [&](std::size_t) { recordAtExchange.push_back(world.HasRecord()); };
  ASSERT_TRUE(program.Run());

  const vcard::CardState card = world.Card();
  EXPECT_EQ(BalanceOf(card, c.instrumentId), before - c.amount);
  // The journal's front entry must be this payment: a debit, not a load, of the chosen instrument
  // for the whole amount; the cast fits, as the amounts are 10000 and 30000.
  ASSERT_FALSE(card.journal.empty());
  EXPECT_FALSE(card.journal.front().load);
  EXPECT_EQ(card.journal.front().instrumentId, c.instrumentId);
  EXPECT_EQ(card.journal.front().amount, static_cast<std::uint32_t>(c.amount));
  const testserver::OperationRow op = server.LastOperation();
  EXPECT_EQ(op.state, "completed");
  // The server books exactly one purse payment under the operation's link, for the same amount,
  // and holds no failure notice for it.
  const auto entries = server.EntriesOf(op.link);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, testserver::kPursePayment);
  EXPECT_EQ(entries[0].amount, c.amount);
  EXPECT_TRUE(server.NoticesOf(op.link).empty());

  // open, identify, confirm, purchase, debit, completion
  EXPECT_EQ(recordAtExchange, (std::vector<bool>{false, false, false, false, true, true}));
  // The record is written between the purchase and the debit exchanges, kept through the
  // completion exchange, and gone once the run ends.
  EXPECT_FALSE(world.HasRecord());
  const std::vector<std::uint8_t>& trail = program.terminal->StateTrail();
  // kStatePinEntry appears in the terminal's trail of states exactly when the case expects a PIN.
  EXPECT_EQ(std::find(trail.begin(), trail.end(), kStatePinEntry) != trail.end(), c.pinAsked);
  // Only 10000 and 30000 occur as amounts, so anything other than 10000 is expected as 300,00.
  EXPECT_TRUE(program.Showed("Оплачено с карты " +
                             std::string(c.amount == 10000 ? "100,00" : "300,00") + " грн"));

  ASSERT_EQ(program.receipts.size(), 1u);
  EXPECT_EQ(program.receipts[0].mode, ReceiptMode::CardPayment);
  const std::string& receipt = program.receipts[0].text;
  // The receipt must name order N7 and carry the status line with its exact column spacing.
  EXPECT_NE(receipt.find("Заказ N7"), std::string::npos);
  EXPECT_NE(receipt.find("Операция                 успешна"), std::string::npos);
  EXPECT_NE(receipt.find("Спасибо за покупку"), std::string::npos);
  const std::vector<std::string> files = world.ReceiptFiles();
  ASSERT_EQ(files.size(), 1u);
  // Exactly one receipt file is saved, and once decoded it equals the shown text.
  EXPECT_EQ(ReadText(files[0]), receipt);
  // The viewer is told where the receipt was saved.
  EXPECT_EQ(program.receipts[0].file, files[0]);
  // The link key does not outlive its operation.
  EXPECT_EQ(program.terminal->State().Server.link.key, (std::array<char, 16>{}));
}

// Worked cases: 10000 under a threshold of 50000 asks no PIN, while 10000 over 5000 does; 30000
// under 50000 still asks, being over the purse's own payment limit; the check asks even with the
// threshold at 50000.
INSTANTIATE_TEST_SUITE_P(
    Instruments, CardPayment,
    ::testing::Values(
        CardPaymentCase{"PurseBelowThreshold", 10000, 50000, PurseFromCard, kPurseId, false},
        CardPaymentCase{"PurseAboveThreshold", 10000, 5000, PurseFromCard, kPurseId, true},
        CardPaymentCase{"PurseAboveItsPaymentLimit", 30000, 50000, PurseFromCard, kPurseId, true},
        CardPaymentCase{"Check", 10000, 50000, CheckFromCard, kCheckId, true}),
    [](const ::testing::TestParamInfo<CardPaymentCase>& param) {
      // Each test is named after its case.
      return std::string(param.param.name);
    });

// Pays from the account behind the card: the account PIN is asked, the server's account falls by
// 10000 and the purse stays as it was.
TEST(AccountPayment, ApprovedDebitsTheAccountNotTheCard) {
  Server server;
  World world(server);
  const std::int64_t account = server.AccountBalance(world.Serial());
  const std::uint32_t purse = BalanceOf(world.Card(), kPurseId);
  Program program(world);
  program.PayOrder(server.Order(10000));
  program.Drive({.pins = {kAccountPin}, .entry = PurseFromAccount});
  std::vector<bool> recordAtExchange;
  program.onExchange = [&](std::size_t) { recordAtExchange.push_back(world.HasRecord()); };
  ASSERT_TRUE(program.Run());

  EXPECT_EQ(server.AccountBalance(world.Serial()), account - 10000);
  EXPECT_EQ(BalanceOf(world.Card(), kPurseId), purse);
  const testserver::OperationRow op = server.LastOperation();
  EXPECT_EQ(op.state, "completed");
  // A client status of 0 goes with the completed operation.
  EXPECT_EQ(op.clientStatus, 0);
  // open, identify, confirm, bank, payment log, status
  EXPECT_EQ(recordAtExchange, (std::vector<bool>{false, false, false, true, true, false}));
  // The record exists only for the bank and payment-log exchanges; it is gone by the status
  // exchange and after the run.
  EXPECT_FALSE(world.HasRecord());
  EXPECT_TRUE(program.Showed("Введите ПИН-код счета"));
  EXPECT_TRUE(program.Showed("Оплачено со счета 100,00 грн"));
  ASSERT_EQ(program.receipts.size(), 1u);
  EXPECT_EQ(program.receipts[0].mode, ReceiptMode::AccountPayment);
  EXPECT_NE(program.receipts[0].text.find("со счета"), std::string::npos);
  EXPECT_EQ(world.ReceiptFiles().size(), 1u);
}

// A server rule that makes one step decline or answer with a status code, together with what the
// screen, the card, the account, the operation row and the receipt must show afterwards.
struct BankSaysNoCase {
  const char* name;
  Step step;
  RuleAction action;
  // Status code the rule answers with; only the Status case sets it (0x9711), and the others leave
  // 0.
  std::uint16_t status;
  bool fromAccount;
  const char* screen;
  bool blocked;  // the card locked itself and the server has its lock response
  // Expected state of the operation row on the server, such as "blocked" or "failed".
  const char* state;
  std::int64_t clientStatus;
  const char* receiptNotice;  // nullptr: no receipt
};

void PrintTo(const BankSaysNoCase& c, std::ostream* os) {
  *os << c.name;
}

class BankSaysNo : public ::testing::TestWithParam<BankSaysNoCase> {};

TEST_P(BankSaysNo, NoMoneyMovesAndTheUserIsTold) {
  const BankSaysNoCase& c = GetParam();
  Server server;
  testserver::Rule rule;
  rule.step = c.step;
  rule.action = c.action;
  rule.status = c.status;
  // The rule is added before the World and the Program exist, so it governs the operation they
  // start.
  server.Core().AddRule(rule);
  World world(server);
  const std::int64_t account = server.AccountBalance(world.Serial());
  const std::uint32_t purse = BalanceOf(world.Card(), kPurseId);
  Program program(world);
  program.PayOrder(server.Order(10000));
  // An account payment needs the account PIN and the account chooser; a card payment needs the
  // card PIN and the purse.
  program.Drive({.pins = {c.fromAccount ? kAccountPin : kCardPin},
                 .entry = c.fromAccount ? PurseFromAccount : PurseFromCard});
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed(c.screen)) << program.Log();
  EXPECT_EQ(world.Card().blocked, c.blocked);
  EXPECT_EQ(server.AccountBlocked(world.Serial()), c.blocked);
  // In every case neither the account nor the purse moves.
  EXPECT_EQ(server.AccountBalance(world.Serial()), account);
  EXPECT_EQ(BalanceOf(world.Card(), kPurseId), purse);
  const testserver::OperationRow op = server.LastOperation();
  EXPECT_EQ(op.state, c.state);
  EXPECT_EQ(op.clientStatus, c.clientStatus);
  EXPECT_TRUE(server.NoticesOf(op.link).empty());
  EXPECT_FALSE(world.HasRecord());
  // The server's final status came: no failure report, no advice.
  EXPECT_TRUE(program.terminal->Boxes().empty());
  // A receipt is expected only when the case gives receipt text, and that text must appear in it.
  if (c.receiptNotice == nullptr) {
    EXPECT_TRUE(program.receipts.empty());
  } else {
    ASSERT_EQ(program.receipts.size(), 1u);
    EXPECT_NE(program.receipts[0].text.find(c.receiptNotice), std::string::npos);
  }
}

// A decline at the bank step blocks both card and account and prints a receipt about it; status
// 0x9711 fails the operation with client status 0xFE03 and a receipt saying it did not take place;
// a decline at the confirmation of a card payment blocks both with no receipt.
INSTANTIATE_TEST_SUITE_P(
    Answers, BankSaysNo,
    ::testing::Values(
        BankSaysNoCase{"AccountPaymentDeclined", Step::Bank, RuleAction::Decline, 0, true,
                       "Карта блокирована!\nКарта блокирована по требованию банка", true, "blocked",
                       0, "Карта была блокирована\r\nпо требованию банка!"},
        BankSaysNoCase{"AccountPaymentRefused", Step::Bank, RuleAction::Status, 0x9711, true,
                       "В платеже отказано\nНа счете мало средств", false, "failed", 0xFE03,
                       "не состоялась"},
        BankSaysNoCase{"CardPaymentBlockingDemand", Step::Confirm, RuleAction::Decline, 0, false,
                       "Карта блокирована!\nКарта блокирована по требованию банка", true, "blocked",
                       0, nullptr}),
    [](const ::testing::TestParamInfo<BankSaysNoCase>& param) {
      return std::string(param.param.name);
    });

TEST(CardPaymentLanguage, TheUkrainianInterfaceSpeaksUkrainian) {
  Server server;
  World world(server);
  Program program(world);
  // false selects the Ukrainian texts, which are then checked on the screens and in the receipt.
  program.terminal->SetLanguage(false);
  program.PayOrder(server.Order(10000));
  program.Drive({.pins = {kCardPin}, .entry = PurseFromCard});
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed("Сплачено з картки 100,00 грн")) << program.Log();
  EXPECT_TRUE(program.Showed("Підтвердження замовлення..."));
  ASSERT_EQ(program.receipts.size(), 1u);
  EXPECT_NE(program.receipts[0].text.find("Замовлення N7"), std::string::npos);
  EXPECT_NE(program.receipts[0].text.find("Операцiя                 успiшна"), std::string::npos);
}

TEST(CardPaymentNote, TheServersNoteIsShownAndAddedToTheReceipt) {
  Server server;
  std::string error;
  // The note is a server setting; the program both shows it and appends it to the receipt.
  ASSERT_TRUE(
      server.Core().SetSettings({{"note", "Бонус на следующую покупку в магазине"}}, error));
  World world(server);
  Program program(world);
  program.PayOrder(server.Order(10000));
  program.Drive({.pins = {kCardPin}, .entry = PurseFromCard});
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed("Бонус на следующую покупку в магазине"));
  ASSERT_EQ(program.receipts.size(), 1u);
  // Wrapped at 32 characters after the receipt.
  const std::string tail = "\r\n\r\nБонус на следующую покупку в\r\nмагазине";
  // Wrap example: "Бонус на следующую покупку в" is 28 characters, and adding " магазине" would
  // make 37, over 32, so the line breaks before "магазине".
  const std::string& shown = program.receipts[0].text;
  // The size check keeps substr from starting before the beginning of the text.
  ASSERT_GE(shown.size(), tail.size());
  EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail);
  ASSERT_EQ(world.ReceiptFiles().size(), 1u);
  // The saved file holds the note as well.
  EXPECT_EQ(ReadText(world.ReceiptFiles()[0]), shown);
}

TEST(CardPaymentRecord, ThatCannotBeWrittenStopsTheOrderBeforeTheDebit) {
  Server server;
  World world(server);
  // A folder where the record's file would go: the record cannot be written.
  std::filesystem::create_directory(world.RecordFile());
  const std::uint32_t purse = BalanceOf(world.Card(), kPurseId);
  Program program(world);
  program.PayOrder(server.Order(10000));
  program.Drive({.pins = {kCardPin}, .entry = PurseFromCard});
  ASSERT_TRUE(program.Run());

  // The file error stops the order before the debit: the screen names it, the box tells the user
  // the card was not touched, one file notice reaches the server and no entry is booked.
  EXPECT_TRUE(program.Showed("Операция прервана\nОшибка файловой операции"));
  EXPECT_TRUE(program.BoxSaid("Ошибка произошла до начала выполнения операции картой."));
  EXPECT_EQ(BalanceOf(world.Card(), kPurseId), purse);
  const auto notices = server.NoticesOf(server.LastOperation().link);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, kNoticeFile);
  EXPECT_TRUE(server.EntriesOf(server.LastOperation().link).empty());
}

struct PulledCase {
  const char* name;
  const char* window;   // the server's recovery window, seconds
  const char* minutes;  // what the advice says
};

void PrintTo(const PulledCase& c, std::ostream* os) {
  *os << c.name;
}

class CardPulledAfterDebit : public ::testing::TestWithParam<PulledCase> {};

TEST_P(CardPulledAfterDebit, AdvisesRecoveryWithinTheServersWindow) {
  Server server;
  std::string error;
  ASSERT_TRUE(server.Core().SetSettings({{"recovery_window", GetParam().window}}, error));
  World world(server);
  Program program(world);
  // The reader loses the card's answer to the command beginning with these two bytes; the run then
  // ends with the recovery record left in place, one card notice and a single error box of advice.
  program.reader->ArmFaultAt(CardFault::LoseAnswer, std::string("\xE0\x54", 2));
  program.PayOrder(server.Order(10000));
  program.Drive({.pins = {kCardPin}, .entry = PurseFromCard});
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(world.HasRecord());
  ASSERT_EQ(program.terminal->Boxes().size(), 1u);
  const ScriptedTerminal::ShownBox& advice = program.terminal->Boxes()[0];
  EXPECT_EQ(advice.icon, kIconError);
  // rfind from position 0 returns 0 only when the text begins with the advice.
  EXPECT_EQ(advice.text.rfind("Операция была прервана до ее завершения, автоматическое "
                              "восстановление провести не удалось!",
                              0),
            0u);
  const auto notices = server.NoticesOf(server.LastOperation().link);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, kNoticeCard);
}

// The advice ends with the server's recovery window in minutes, at least 20. The whole text is
// longer than a short text: a message box must show all of it.
TEST_P(CardPulledAfterDebit, TheAdviceNamesTheWindow) {
  Server server;
  std::string error;
  ASSERT_TRUE(server.Core().SetSettings({{"recovery_window", GetParam().window}}, error));
  World world(server);
  Program program(world);
  program.reader->ArmFaultAt(CardFault::LoseAnswer, std::string("\xE0\x54", 2));
  program.PayOrder(server.Order(10000));
  program.Drive({.pins = {kCardPin}, .entry = PurseFromCard});
  ASSERT_TRUE(program.Run());

  ASSERT_EQ(program.terminal->Boxes().size(), 1u);
  // Expected end of the advice: the server's window in minutes, followed by a trailing space.
  const std::string tail =
      "Попробуйте провести операцию восстановления немного позже. \r"
      "Сервер обеспечивает поддержку процедуры восстановления в течение " +
      std::string(GetParam().minutes) + " минут. ";
  const std::string& text = program.terminal->Boxes()[0].text;
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// 1800 seconds give 30 minutes; 60 seconds give 1 minute, which is raised to the floor of 20.
INSTANTIATE_TEST_SUITE_P(Windows, CardPulledAfterDebit,
                         ::testing::Values(PulledCase{"HalfAnHour", "1800", "30"},
                                           PulledCase{"AtLeastTwentyMinutes", "60", "20"}),
                         [](const ::testing::TestParamInfo<PulledCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(CardPaymentRefusal, AtTheCompletionIsShownOnceAndRecovered) {
  Server server;
  // With anyStep false the fault applies only at the completion step, where the server refuses
  // with code 107, shown as the failure to confirm the order with the merchant.
  testserver::Fault refuse;
  refuse.anyStep = false;
  refuse.step = Step::Complete;
  refuse.kind = testserver::FaultKind::Refuse;
  refuse.code = 107;
  server.Core().AddFault(refuse);
  World world(server);
  const std::uint32_t purse = BalanceOf(world.Card(), kPurseId);
  Program program(world);
  program.PayOrder(server.Order(10000));
  program.Drive({.pins = {kCardPin}, .entry = PurseFromCard});
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed("Отказ сервера\nНе удалось подтвердить заказ у торговца"));
  // The refusal is shown as the server's own, and never also as an exchange error.
  EXPECT_FALSE(program.Showed("Ошибка обмена с сервером"));
  // The server knows: no notice after its own refusal.
  const testserver::OperationRow op = server.LastOperation();
  EXPECT_TRUE(server.NoticesOf(op.link).empty());
  // The card had completed the payment: its recovery is not needed, and the money agrees.
  EXPECT_FALSE(world.HasRecord());
  EXPECT_EQ(BalanceOf(world.Card(), kPurseId), purse - 10000);
  const auto entries = server.EntriesOf(op.link);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].state, "done");
}

}  // namespace
}  // namespace rudiv::flowtest
