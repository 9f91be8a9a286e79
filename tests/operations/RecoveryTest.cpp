// Recovery of an operation cut short after the card or the account began to change: at once
// while the card is still in, or at the next card read when the user agrees.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "FlowKit.h"
#include "common/Files.h"

namespace rudiv::flowtest {
namespace {

using testserver::FaultKind;
using testserver::Step;

constexpr std::int64_t kAmount = 30000;

// The box after a manual recovery that got nowhere: the record stays for the next try.
constexpr const char* kTryAgain =
    "Операция была прервана до ее завершения! \r\rПопробуйте провести операцию "
    "восстановления еще раз.";

// The reply of the first exchange of a step is lost after the server acted on it.
testserver::Fault LostReplyAt(Step step) {
  testserver::Fault fault;
  fault.anyStep = false;
  fault.step = step;
  fault.kind = FaultKind::Drop;
  fault.after = true;
  return fault;
}

bool Entered(const Program& program, std::uint8_t state) {
  const std::vector<std::uint8_t>& trail = program.terminal->StateTrail();
  return std::find(trail.begin(), trail.end(), state) != trail.end();
}

enum class Kind { CardPayment, AccountPayment, Loading };

// Starts an operation of the kind in the program.
void Start(Program& program, Kind kind) {
  switch (kind) {
    case Kind::CardPayment:
      program.PayOrder(program.world.server.Order(kAmount));
      program.Drive({.pins = {kCardPin}, .entry = PurseFromCard});
      break;
    case Kind::AccountPayment:
      program.PayOrder(program.world.server.Order(kAmount));
      program.Drive({.pins = {kAccountPin}, .entry = PurseFromAccount});
      break;
    case Kind::Loading:
      program.Drive({.pins = {kAccountPin},
                     .entry = PurseEntry,
                     .loadAmounts = {static_cast<std::uint32_t>(kAmount)},
                     .menuCode = kOpLoadFromAccount});
      break;
  }
}

struct AutomaticCase {
  const char* name;
  Kind kind;
  Step lostAt;
  const char* result;
  ReceiptMode mode;
};

void PrintTo(const AutomaticCase& c, std::ostream* os) {
  *os << c.name;
}

class AutomaticRecovery : public ::testing::TestWithParam<AutomaticCase> {};

TEST_P(AutomaticRecovery, FinishesWhileTheCardIsInWithoutAdvice) {
  const AutomaticCase& c = GetParam();
  Server server;
  World world(server);
  world.ListServer();
  const vcard::CardState before = world.Card();
  const std::int64_t account = server.AccountBalance(before.serial);
  server.Core().AddFault(LostReplyAt(c.lostAt));
  Program program(world);
  Start(program, c.kind);
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed("Ошибка обмена с сервером\nОшибка передачи данных"));
  EXPECT_TRUE(program.Showed(c.result)) << program.Log();
  EXPECT_TRUE(program.terminal->Boxes().empty());
  EXPECT_FALSE(world.HasRecord());
  const testserver::OperationRow op = server.LastOperation();
  const auto notices = server.NoticesOf(op.link);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, kNoticeExchange);
  ASSERT_FALSE(program.receipts.empty());
  EXPECT_EQ(program.receipts.back().mode, c.mode);
  EXPECT_NE(program.receipts.back().text.find("  (Восстановление)"), std::string::npos);

  const vcard::CardState after = world.Card();
  const std::int64_t accountAfter = server.AccountBalance(after.serial);
  switch (c.kind) {
    case Kind::CardPayment:
      EXPECT_EQ(BalanceOf(after, kPurseId), BalanceOf(before, kPurseId) - kAmount);
      EXPECT_EQ(accountAfter, account);
      break;
    case Kind::AccountPayment:
      EXPECT_EQ(BalanceOf(after, kPurseId), BalanceOf(before, kPurseId));
      EXPECT_EQ(accountAfter, account - kAmount);
      break;
    case Kind::Loading:
      EXPECT_EQ(BalanceOf(after, kPurseId), BalanceOf(before, kPurseId) + kAmount);
      EXPECT_EQ(accountAfter, account - kAmount);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, AutomaticRecovery,
    ::testing::Values(AutomaticCase{"CardPaymentDebit", Kind::CardPayment, Step::Debit,
                                    "Оплачено с карты 300,00 грн", ReceiptMode::CardPayment},
                      AutomaticCase{"AccountPaymentLog", Kind::AccountPayment, Step::PaymentLog,
                                    "Оплачено со счета 300,00 грн", ReceiptMode::AccountPayment},
                      AutomaticCase{"LoadingLog", Kind::Loading, Step::LoadLog,
                                    "Загружено со счета 300,00 грн", ReceiptMode::Loading}),
    [](const ::testing::TestParamInfo<AutomaticCase>& param) {
      return std::string(param.param.name);
    });

// The receipt of a card payment is written ahead while the server hears of the completion: when
// that answer is lost, what was written ahead never becomes a receipt. The recovery's receipt is
// the only file left in the folder.
TEST(AutomaticRecovery, ALostCompletionLeavesOnlyTheRecoveryReceipt) {
  Server server;
  World world(server);
  world.ListServer();
  server.Core().AddFault(LostReplyAt(Step::Complete));
  Program program(world);
  Start(program, Kind::CardPayment);
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed("Ошибка обмена с сервером\nОшибка передачи данных"));
  EXPECT_FALSE(world.HasRecord());
  std::vector<std::string> inFolder;
  for (const auto& entry : std::filesystem::directory_iterator(world.dir + "Receipts")) {
    inFolder.push_back(entry.path().string());
  }
  const std::vector<std::string> receipts = world.ReceiptFiles();
  EXPECT_EQ(inFolder, receipts) << "nothing but receipts is left in the folder";
  ASSERT_EQ(receipts.size(), 1u) << program.Log();
  ASSERT_FALSE(program.receipts.empty());
  EXPECT_EQ(program.receipts.back().file, receipts[0]);
  EXPECT_NE(program.receipts.back().text.find("  (Восстановление)"), std::string::npos);
}

// A payment from the card killed after the debit, before the card completed it.
void KilledAfterDebit(World& world) {
  Program program(world);
  program.reader->KillBefore(std::string("\xE0\x5C", 2));
  Start(program, Kind::CardPayment);
  ASSERT_FALSE(program.Run());
  ASSERT_TRUE(world.HasRecord());
}

TEST(ManualRecovery, YesAtTheNextCardReadFinishesThePayment) {
  Server server;
  World world(server);
  const std::uint32_t purse = BalanceOf(world.Card(), kPurseId);
  KilledAfterDebit(world);

  Program program(world);
  program.terminal->AnswerBoxes({kAnswerYes});
  program.Drive({});
  ASSERT_TRUE(program.Run());

  ASSERT_FALSE(program.terminal->Boxes().empty());
  const ScriptedTerminal::ShownBox& offer = program.terminal->Boxes()[0];
  EXPECT_EQ(offer.caption, "Обнаружена незаконченная операция");
  EXPECT_EQ(offer.text.rfind("Обнаружены данные незавершенной операции карты N", 0), 0u);
  EXPECT_NE(offer.text.find("Необходимо СРОЧНО провести процедуру восстановления!"),
            std::string::npos);
  EXPECT_EQ(offer.buttons, ButtonSet::YesNo);
  EXPECT_TRUE(program.Showed("Оплачено с карты 300,00 грн"));
  EXPECT_FALSE(world.HasRecord());
  EXPECT_EQ(BalanceOf(world.Card(), kPurseId), purse - kAmount);
  const auto entries = server.EntriesOf(server.LastOperation().link);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].state, "done");
  EXPECT_EQ(server.LastOperation().state, "recovered");
  // The card session goes on with the first instrument choice.
  EXPECT_TRUE(Entered(program, kStateFirstChoice));
}

// A card whose number was misread while its record was written: the record went under another
// number, and the card read right must still find and finish it.
TEST(ManualRecovery, RecordUnderAMisreadNumberIsFoundByTheCardSerial) {
  Server server;
  World world(server);
  const std::uint32_t purse = BalanceOf(world.Card(), kPurseId);
  KilledAfterDebit(world);
  const std::string misnamed = world.dir + "9804029100010485788.rec";
  std::filesystem::rename(world.RecordFile(), misnamed);

  Program program(world);
  program.terminal->AnswerBoxes({kAnswerYes});
  program.Drive({});
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed("Оплачено с карты 300,00 грн"));
  EXPECT_FALSE(world.HasRecord());
  EXPECT_FALSE(FileExistsName(misnamed));
  EXPECT_EQ(BalanceOf(world.Card(), kPurseId), purse - kAmount);
  EXPECT_EQ(server.LastOperation().state, "recovered");
}

// The offer is longer than a short text; the question at its end must reach the user.
TEST(ManualRecovery, TheOfferEndsWithItsQuestion) {
  Server server;
  World world(server);
  KilledAfterDebit(world);
  const vcard::CardState card = world.Card();

  Program program(world);
  program.Drive({});
  ASSERT_TRUE(program.Run());

  ASSERT_FALSE(program.terminal->Boxes().empty());
  EXPECT_EQ(program.terminal->Boxes()[0].text,
            "Обнаружены данные незавершенной операции карты N" +
                CardNumberText(card.numberFormat, card.serial, card.group) +
                ". \r\rНеобходимо СРОЧНО провести процедуру восстановления! \rВыполнение "
                "других финансовых операций с картой до успешного завершения процедуры "
                "восстановления \rможет сделать процедуру восстановления невозможной! "
                "\r\rПровести операцию восстановления? ");
}

TEST(ManualRecovery, NoKeepsTheRecordAndTheSessionGoesOn) {
  Server server;
  World world(server);
  KilledAfterDebit(world);
  const std::size_t exchanges = server.Core().Exchanges().size();

  Program program(world);
  program.Drive({});
  ASSERT_TRUE(program.Run());

  ASSERT_EQ(program.terminal->Boxes().size(), 1u);
  EXPECT_EQ(program.terminal->Boxes()[0].answer, kAnswerNo);
  EXPECT_TRUE(world.HasRecord());
  EXPECT_EQ(server.Core().Exchanges().size(), exchanges);
  EXPECT_TRUE(Entered(program, kStateFirstChoice));
}

struct RefusedRecoveryCase {
  const char* name;
  std::function<void(Server&)> arrange;
  const char* screen;
  const char* box;  // the box after the offer; empty: none
  const char* receiptNotice;
};

void PrintTo(const RefusedRecoveryCase& c, std::ostream* os) {
  *os << c.name;
}

class RecoveryRefused : public ::testing::TestWithParam<RefusedRecoveryCase> {};

TEST_P(RecoveryRefused, DeletesTheRecordAndEndsTheSession) {
  const RefusedRecoveryCase& c = GetParam();
  Server server;
  World world(server);
  KilledAfterDebit(world);
  c.arrange(server);

  Program program(world);
  program.terminal->AnswerBoxes({kAnswerYes});
  program.Drive({});
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed(c.screen)) << program.Log();
  EXPECT_FALSE(world.HasRecord());
  const auto& boxes = program.terminal->Boxes();
  ASSERT_EQ(boxes.size(), std::string(c.box).empty() ? 1u : 2u);
  if (boxes.size() == 2) {
    EXPECT_EQ(boxes[1].text, c.box);
  }
  // The recovery failed: the session ends, the card is to be taken out.
  EXPECT_FALSE(Entered(program, kStateFirstChoice));
  EXPECT_EQ(program.terminal->StateTrail().back(), kStateRemoveCard);
  ASSERT_EQ(program.receipts.size(), 1u);
  EXPECT_NE(program.receipts[0].text.find(c.receiptNotice), std::string::npos)
      << program.receipts[0].text;
  EXPECT_EQ(world.ReceiptFiles().size(), 1u);
}

testserver::Fault RefusedCorrection(std::uint32_t code) {
  testserver::Fault fault;
  fault.anyStep = false;
  fault.step = Step::Correction;
  fault.kind = FaultKind::Refuse;
  fault.code = code;
  return fault;
}

INSTANTIATE_TEST_SUITE_P(
    ServerAnswers, RecoveryRefused,
    ::testing::Values(
        RefusedRecoveryCase{
            "Refused", [](Server& server) { server.Core().AddFault(RefusedCorrection(0xFE0B)); },
            "Отказ сервера\nВ восстановлении назавершенного платежа отказано", "",
            "В восстановлении\r\nназавершенного платежа отказано!"},
        RefusedRecoveryCase{
            "NotNeeded", [](Server& server) { server.Core().AddFault(RefusedCorrection(0xFE0C)); },
            "Отказ сервера\nВосстановление не требуется", "", "Восстановление не требуется!"},
        // Over by the server's clock and by ours: the refusal of the plain link opening is
        // believed.
        RefusedRecoveryCase{
            "WindowOver", [](Server& server) { server.nowMs += std::int64_t{1801} * 1000; },
            "Отказ сервера\nСоединение с клиентом не распознано",
            "Время для восстановления данной операции на сервере истекло! \r\rВосстановление "
            "операции в автоматическом режиме невозможно!",
            "Время восстановления\r\nоперации истекло!"}),
    [](const ::testing::TestParamInfo<RefusedRecoveryCase>& param) {
      return std::string(param.param.name);
    });

// A record that is there but cannot be read is told to the user, kept, and the session goes on
// as after a refused offer; it was once taken for no record at all.
TEST(ManualRecovery, AnUnreadableRecordIsToldAndKept) {
  Server server;
  World world(server);
  KilledAfterDebit(world);
  std::string record;
  ASSERT_TRUE(ReadWholeFile(world.RecordFile(), record));
  ASSERT_TRUE(WriteFileBytes(world.RecordFile(), record.substr(0, 40)));  // cut short
  const std::size_t exchanges = server.Core().Exchanges().size();

  Program program(world);
  program.Drive({});
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.terminal->Boxes().empty()) << "nothing to offer";
  EXPECT_TRUE(
      program.Showed("Обнаружены данные незавершенной операции карты, но прочитать их не "
                     "удалось."))
      << program.Log();
  EXPECT_TRUE(world.HasRecord());
  EXPECT_EQ(server.Core().Exchanges().size(), exchanges);
  EXPECT_TRUE(Entered(program, kStateFirstChoice));
}

TEST(ManualRecovery, ARecordOfAnotherCardIsRefusedByTheCard) {
  Server server;
  World first(server);
  KilledAfterDebit(first);
  std::string record;
  ASSERT_TRUE(ReadWholeFile(first.RecordFile(), record));

  World second(server, vcard::CardProfileKind::Older);
  ASSERT_NE(second.Serial(), first.Serial());
  ASSERT_TRUE(WriteFileBytes(second.RecordFile(), record));
  const std::uint32_t purse = BalanceOf(second.Card(), kPurseId);
  const std::size_t exchanges = server.Core().Exchanges().size();

  Program program(second);
  program.terminal->AnswerBoxes({kAnswerYes});
  program.Drive({});
  ASSERT_TRUE(program.Run());

  const auto& boxes = program.terminal->Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, kTryAgain);
  EXPECT_TRUE(program.Showed("Операция прервана\nКарта не распознана")) << program.Log();
  EXPECT_EQ(server.Core().Exchanges().size(), exchanges);
  EXPECT_TRUE(second.HasRecord());
  EXPECT_EQ(BalanceOf(second.Card(), kPurseId), purse);
  EXPECT_EQ(program.terminal->StateTrail().back(), kStateRemoveCard);
}

// After a manual recovery the instruments are read again; a card that fails that read ends the
// session with the card's error, as any failed read does.
TEST(ManualRecovery, AFailedReadAfterItShowsTheCardError) {
  Server server;
  World world(server);
  KilledAfterDebit(world);

  Program program(world);
  program.terminal->AnswerBoxes({kAnswerYes});
  // The receipt is the recovery's last step; the card goes right after it.
  program.flows->SetReceiptViewer([&program](const std::string&, ReceiptMode, const std::string&) {
    program.reader->ArmFault(CardFault::RemoveBefore, 1);
  });
  program.Drive({});
  ASSERT_TRUE(program.Run());

  EXPECT_FALSE(world.HasRecord());
  EXPECT_TRUE(program.Showed("Ошибка карты")) << program.Log();
  EXPECT_FALSE(Entered(program, kStateFirstChoice));
  EXPECT_EQ(program.terminal->StateTrail().back(), kStateRemoveCard);
}

struct NothingLeftCase {
  const char* name;
  testserver::Fault fault;
};

void PrintTo(const NothingLeftCase& c, std::ostream* os) {
  *os << c.name;
}

testserver::Fault RefusedRecoveryOpening() {
  testserver::Fault fault;
  fault.anyStep = false;
  fault.step = Step::Open;
  fault.exchange = 2;  // the first is the payment's own opening
  fault.kind = FaultKind::Refuse;
  fault.code = kServerLinkUnknown;
  return fault;
}

class AutomaticRecoveryEnds : public ::testing::TestWithParam<NothingLeftCase> {};

// Refused, not needed or too late: the record is deleted, and advice to try again would send
// the user after a recovery that cannot happen.
TEST_P(AutomaticRecoveryEnds, WithNothingToRecoverWithoutAdvice) {
  Server server;
  World world(server);
  server.Core().AddFault(LostReplyAt(Step::Debit));
  server.Core().AddFault(GetParam().fault);
  Program program(world);
  Start(program, Kind::CardPayment);
  ASSERT_TRUE(program.Run());

  EXPECT_FALSE(world.HasRecord());
  for (const ScriptedTerminal::ShownBox& box : program.terminal->Boxes()) {
    EXPECT_EQ(box.text.find("автоматическое восстановление провести не удалось"), std::string::npos)
        << box.text;
  }
  EXPECT_TRUE(program.Showed("Отказ сервера")) << program.Log();
}

INSTANTIATE_TEST_SUITE_P(ServerAnswers, AutomaticRecoveryEnds,
                         ::testing::Values(NothingLeftCase{"Refused", RefusedCorrection(0xFE0B)},
                                           NothingLeftCase{"NotNeeded", RefusedCorrection(0xFE0C)}),
                         [](const ::testing::TestParamInfo<NothingLeftCase>& param) {
                           return std::string(param.param.name);
                         });

// The same failure with a recovery that merely did not get through keeps its advice.
TEST(AutomaticRecoveryEnds, UnfinishedKeepsTheAdvice) {
  Server server;
  World world(server);
  server.Core().AddFault(LostReplyAt(Step::Debit));
  server.Core().AddFault(LostReplyAt(Step::Correction));
  Program program(world);
  Start(program, Kind::CardPayment);
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(world.HasRecord());
  EXPECT_TRUE(program.BoxSaid("автоматическое восстановление провести не удалось"))
      << program.Log();
}

// "Link not recognised" answers the plain link opening, where anyone on the way can write it.
// Within the recovery window by our own clock it costs nothing: the record stays, the advice
// names the window, and a later recovery finishes the payment.
TEST(AutomaticRecoveryEnds, AnUnsealedLinkUnknownWithinTheWindowKeepsTheRecord) {
  Server server;
  World world(server);
  const std::uint32_t purse = BalanceOf(world.Card(), kPurseId);
  server.Core().AddFault(LostReplyAt(Step::Debit));
  server.Core().AddFault(RefusedRecoveryOpening());
  {
    Program program(world);
    Start(program, Kind::CardPayment);
    ASSERT_TRUE(program.Run());
    EXPECT_TRUE(program.Showed("Отказ сервера\nСоединение с клиентом не распознано"))
        << program.Log();
    EXPECT_TRUE(program.BoxSaid("автоматическое восстановление провести не удалось"))
        << program.Log();
  }
  ASSERT_TRUE(world.HasRecord());

  Program later(world);
  later.terminal->AnswerBoxes({kAnswerYes});
  later.Drive({});
  ASSERT_TRUE(later.Run());
  EXPECT_TRUE(later.Showed("Оплачено с карты 300,00 грн")) << later.Log();
  EXPECT_FALSE(world.HasRecord());
  EXPECT_EQ(BalanceOf(world.Card(), kPurseId), purse - kAmount);
}

TEST(ManualRecovery, AnUnsealedLinkUnknownWithinTheWindowKeepsTheRecord) {
  Server server;
  World world(server);
  KilledAfterDebit(world);
  // Past the server's window by its clock only; ours says the window is still open.
  server.Core().AdvanceClock(std::chrono::seconds(1801));

  Program program(world);
  program.terminal->AnswerBoxes({kAnswerYes});
  program.Drive({});
  ASSERT_TRUE(program.Run());

  EXPECT_TRUE(program.Showed("Отказ сервера\nСоединение с клиентом не распознано"))
      << program.Log();
  EXPECT_TRUE(world.HasRecord());
  const auto& boxes = program.terminal->Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, kTryAgain);
  EXPECT_EQ(program.terminal->StateTrail().back(), kStateRemoveCard);
}

}  // namespace
}  // namespace rudiv::flowtest
