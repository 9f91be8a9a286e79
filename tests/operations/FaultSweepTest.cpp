// The fault sweep: every card command and every server exchange of each money-moving flow, and
// of the recovery of each, fails in turn in every way it can (card pulled out before the
// command, the card's answer lost after it acted, the request lost, the server's reply lost
// after it acted, the program killed there). Then one recovery runs, and the card, the account
// and the server's books must agree: nothing moved, or the whole amount once.
//
// The points come from a clean run of the flow itself, so a new command or exchange is swept
// without touching this test.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "FlowKit.h"
#include "common/Numbers.h"

namespace rudiv::flowtest {
namespace {

enum class Flow { CardPayment, AccountPayment, Loading };

enum class Fault {
  RemoveCard,      // the card is pulled out before the command
  LoseAnswer,      // the card acts, its answer is lost with the card
  KillAtCommand,   // the program dies before the command
  LoseRequest,     // the request never reaches the server
  LoseReply,       // the server acts, its reply is lost
  KillAtExchange,  // the program dies once the server's reply is in
};

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::RemoveCard:
      return "card removed before command";
    case Fault::LoseAnswer:
      return "card answer lost after command";
    case Fault::KillAtCommand:
      return "killed before command";
    case Fault::LoseRequest:
      return "request lost before exchange";
    case Fault::LoseReply:
      return "reply lost after exchange";
    case Fault::KillAtExchange:
      return "killed after exchange";
  }
  return "";
}

struct Point {
  Fault fault;
  std::size_t at;  // command or exchange, from 1
};

struct SweepCase {
  const char* name;
  Flow flow;
  bool recovery;  // sweep the recovery of an interrupted operation instead of the operation
};

void PrintTo(const SweepCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr std::int64_t kAmount = 30000;

struct Balances {
  std::int64_t card = 0;  // all instruments of the card
  std::int64_t account = 0;
};

class Sweep {
 public:
  explicit Sweep(const SweepCase& c) : case_(c) {}

  // A clean run: how many commands and exchanges the swept part has.
  void Count(std::size_t& commands, std::size_t& exchanges) {
    Outcome outcome = Execute(std::nullopt);
    commands = outcome.commands;
    exchanges = outcome.exchanges;
    EXPECT_EQ(outcome.problem, "") << "the clean run does not reconcile";
  }

  // The run with the fault, then one recovery: empty when the books agree, else why not.
  std::string Run(const Point& point) { return Execute(point).problem; }

 private:
  struct Outcome {
    std::size_t commands = 0;
    std::size_t exchanges = 0;
    std::string problem;
  };

  Answers AnswersOf() const {
    Answers answers;
    switch (case_.flow) {
      case Flow::CardPayment:
        answers.pins = {kCardPin};
        answers.entry = PurseFromCard;
        break;
      case Flow::AccountPayment:
        answers.pins = {kAccountPin};
        answers.entry = PurseFromAccount;
        break;
      case Flow::Loading:
        answers.pins = {kAccountPin};
        answers.entry = PurseEntry;
        answers.menuCode = kOpLoadFromAccount;
        answers.loadAmounts = {kAmount};
        break;
    }
    return answers;
  }

  // The card command before which the setup of a recovery sweep kills the program: by then the
  // card or the bank has acted and the card's part is not finished.
  std::string SetupKill() const {
    switch (case_.flow) {
      case Flow::CardPayment:
        return std::string("\xE0\x5C", 2);  // completion, after the debit
      case Flow::AccountPayment:
        return std::string("\xE0\x32\x00\x01", 4);  // payment log, after the bank's answer
      case Flow::Loading:
        return std::string("\xE0\x32\x01\x01", 4);  // load log, after the credit
    }
    return {};
  }

  Balances Read(World& world) {
    Balances b;
    const vcard::CardState card = world.Card();
    for (const vcard::Instrument& instrument : card.instruments) b.card += instrument.balance;
    b.account = server_.AccountBalance(card.serial);
    return b;
  }

  // Arms the fault when the swept part starts: the order, the loading from the menu or the
  // recovery offer.
  void ArmAtStart(Program& program, const std::optional<Point>& point) {
    auto begin = [this, &program, point] {
      program.reader->ResetCount();
      program.ResetExchanges();
      server_.Core().ClearRulesAndFaults();
      program.onExchange = nullptr;
      if (!point) return;
      switch (point->fault) {
        case Fault::RemoveCard:
          program.reader->ArmFault(CardFault::RemoveBefore, point->at);
          break;
        case Fault::LoseAnswer:
          program.reader->ArmFault(CardFault::LoseAnswer, point->at);
          break;
        case Fault::KillAtCommand:
          program.reader->ArmFault(CardFault::KillBefore, point->at);
          break;
        case Fault::LoseRequest:
        case Fault::LoseReply: {
          testserver::Fault fault;
          fault.anyStep = true;
          fault.exchange = static_cast<int>(point->at);
          fault.kind = testserver::FaultKind::Drop;
          fault.after = point->fault == Fault::LoseReply;
          server_.Core().AddFault(fault);
          break;
        }
        case Fault::KillAtExchange:
          program.onExchange = [at = point->at](std::size_t exchange) {
            if (exchange == at) throw Killed{};
          };
          break;
      }
    };
    SessionOperations& operations = program.watch->Operations();
    if (case_.recovery) {
      auto offer = operations.recoverUnfinished;
      operations.recoverUnfinished = [offer, begin] {
        begin();
        return offer();
      };
    } else {
      auto order = operations.runOrder;
      operations.runOrder = [order, begin](const std::string& document) {
        begin();
        order(document);
      };
      auto& loading = operations.menu[kOpLoadFromAccount - 1];
      loading = [original = loading, begin] {
        begin();
        original();
      };
    }
  }

  enum class Role {
    Operation,  // the operation itself, from the order or the menu
    Recovery,   // the next card read, answering Yes to the recovery offer
  };

  // One run of the program. The swept run arms the point when its part starts and counts.
  void RunProgram(World& world, Role role, bool swept, const std::optional<Point>& point,
                  bool setupKill, Outcome& outcome) {
    Program program(world);
    if (role == Role::Recovery) {
      program.terminal->AnswerBoxes({kAnswerYes});
      program.Drive(Answers{});
    } else {
      if (case_.flow != Flow::Loading) program.PayOrder(server_.Order(kAmount));
      program.Drive(AnswersOf());
    }
    if (setupKill) program.reader->KillBefore(SetupKill());
    if (swept) ArmAtStart(program, point);
    program.Run();
    if (swept) {
      outcome.commands = program.reader->Commands();
      outcome.exchanges = program.Exchanges();
    }
  }

  Outcome Execute(const std::optional<Point>& point) {
    World world(server_);
    world.ListServer();
    const std::size_t operationsBefore = server_.Core().Operations().size();
    const Balances before = Read(world);
    Outcome outcome;

    if (case_.recovery) {
      // An operation cut short where the card's part is unfinished, then the swept recovery.
      RunProgram(world, Role::Operation, false, std::nullopt, true, outcome);
      if (!world.HasRecord()) {
        outcome.problem = "the setup left no recovery record";
        return outcome;
      }
      RunProgram(world, Role::Recovery, true, point, false, outcome);
    } else {
      RunProgram(world, Role::Operation, true, point, false, outcome);
      // A server fault leaves the card in the reader: the automatic recovery must finish it.
      const bool serverFault =
          point && (point->fault == Fault::LoseRequest || point->fault == Fault::LoseReply);
      if (serverFault && world.HasRecord()) {
        outcome.problem = "the automatic recovery left the record";
        return outcome;
      }
    }
    // The next card read: one recovery, when a record is left.
    RunProgram(world, Role::Recovery, false, std::nullopt, false, outcome);

    const std::vector<testserver::OperationRow> operations = server_.Core().Operations();
    std::string link;
    if (operations.size() > operationsBefore) link = operations.back().link;
    outcome.problem = Reconcile(world, before, link);
    return outcome;
  }

  std::string Reconcile(World& world, const Balances& before, const std::string& link) {
    const Balances after = Read(world);
    const char* kind = case_.flow == Flow::CardPayment      ? testserver::kPursePayment
                       : case_.flow == Flow::AccountPayment ? testserver::kAccountPayment
                                                            : testserver::kLoad;
    std::int64_t ledger = 0;
    int entries = 0;
    if (!link.empty()) {
      for (const testserver::EntryRow& entry : server_.EntriesOf(link)) {
        if (entry.kind != kind || entry.state != "done") continue;
        ledger += entry.amount;
        ++entries;
      }
    }
    const std::int64_t cardDown = before.card - after.card;
    const std::int64_t accountDown = before.account - after.account;
    std::string problem;
    const auto require = [&problem](bool ok, const std::string& what) {
      if (!ok && problem.empty()) problem = what;
    };
    const std::string figures = " (card " + std::to_string(-cardDown) + ", account " +
                                std::to_string(-accountDown) + ", books " + std::to_string(ledger) +
                                ")";
    require(entries <= 1, "money moved twice in the books" + figures);
    require(ledger == 0 || ledger == kAmount, "the books moved a part of the amount" + figures);
    switch (case_.flow) {
      case Flow::CardPayment:
        require(cardDown == ledger, "the card and the books disagree" + figures);
        require(accountDown == 0, "the account moved" + figures);
        break;
      case Flow::AccountPayment: {
        require(cardDown == 0, "the card's balance moved" + figures);
        require(accountDown == ledger, "the account and the books disagree" + figures);
        bool paid = false;
        for (const vcard::Instrument& instrument : world.Card().instruments) {
          if (instrument.id == kPurseId && instrument.lastAccountPayment) {
            paid = instrument.lastAccountPayment->statusWord == 0x9000 &&
                   instrument.lastAccountPayment->status == 0x0F;
          }
        }
        require(paid == (ledger == kAmount), "the card's log and the books disagree" + figures);
        break;
      }
      case Flow::Loading:
        require(-cardDown == ledger, "the card and the books disagree" + figures);
        require(accountDown == ledger, "the account and the books disagree" + figures);
        break;
    }
    require(!world.HasRecord(), "a recovery record is left" + figures);
    return problem;
  }

  SweepCase case_;
  Server server_;
};

class FaultSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, EveryPointReconciles) {
  Sweep sweep(GetParam());
  std::size_t commands = 0;
  std::size_t exchanges = 0;
  sweep.Count(commands, exchanges);
  ASSERT_GT(commands, 0u);
  ASSERT_GT(exchanges, 0u);

  std::vector<Point> points;
  for (std::size_t at = 1; at <= commands; ++at) {
    for (Fault fault : {Fault::RemoveCard, Fault::LoseAnswer, Fault::KillAtCommand}) {
      points.push_back({fault, at});
    }
  }
  for (std::size_t at = 1; at <= exchanges; ++at) {
    for (Fault fault : {Fault::LoseRequest, Fault::LoseReply, Fault::KillAtExchange}) {
      points.push_back({fault, at});
    }
  }

  int passed = 0;
  int failed = 0;
  for (const Point& point : points) {
    const std::string problem = sweep.Run(point);
    if (problem.empty()) {
      ++passed;
    } else {
      ++failed;
      ADD_FAILURE() << FaultName(point.fault) << " " << point.at << ": " << problem;
    }
  }
  std::cout << GetParam().name << ": " << commands << " card commands, " << exchanges
            << " exchanges; " << passed << " passed, " << failed << " failed\n";
}

INSTANTIATE_TEST_SUITE_P(
    Flows, FaultSweep,
    ::testing::Values(SweepCase{"CardPayment", Flow::CardPayment, false},
                      SweepCase{"AccountPayment", Flow::AccountPayment, false},
                      SweepCase{"Loading", Flow::Loading, false},
                      SweepCase{"CardPaymentRecovery", Flow::CardPayment, true},
                      SweepCase{"AccountPaymentRecovery", Flow::AccountPayment, true},
                      SweepCase{"LoadingRecovery", Flow::Loading, true}),
    [](const ::testing::TestParamInfo<SweepCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace rudiv::flowtest
