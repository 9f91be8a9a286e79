// A whole operation end to end: an order paid from the card's purse or check or from the
// account, a balance request or a loading, with the simulated card behind a reader whose answers
// the input may replace, change or lose (FuzzedReader) and the simulated server answering
// in-process through a transport whose replies the input may lose, change, replace, replay or
// cut short by a kill. Then the card goes back in and clean runs of the program recover what is
// left. After that the card, the account and the server's books must agree: nothing moved, or
// the whole amount once, and no recovery record is left.
//
// Input: the flow, the length of the card part, the card part, then the server part. A seed of
// the first two bytes alone is a clean run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "FuzzedReader.h"
#include "FuzzedServer.h"
#include "ScratchFolder.h"
#include "card/Client.h"
#include "common/Clock.h"
#include "common/Cp1251.h"
#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Texts.h"
#include "operations/OfflineFunctions.h"
#include "operations/OnlineOperations.h"
#include "receipts/ReceiptFiles.h"
#include "settings/DataFolders.h"
#include "settings/SettingsStore.h"
#include "terminal/CardWatch.h"
#include "terminal/ScreenAnswers.h"
#include "terminal/ScriptedTerminal.h"
#include "vcard/engine/DemoCards.h"
#include "vcard/engine/RudivCard.h"

namespace rudiv::fuzz {
namespace {

constexpr LocalDateTime kStart{2024, 6, 1, 12, 0, 0, 0};
constexpr std::int64_t kAmount = 30000;
constexpr const char* kCardPin = "1234";
constexpr const char* kAccountPin = "5678";
constexpr std::uint32_t kPurseId = 0x01000001;

enum class Flow : std::uint8_t { PurseFromCard, CheckFromCard, FromAccount, Loading, Balance };
constexpr int kFlows = 5;

// What runs share, each put back for the next run: the demo card made once (each run pays from
// a fresh copy in memory), the program's data folder (emptied) and the server (started afresh).
struct Shared {
  ScratchFolder scratch{"rudiv-fuzz-flow"};
  const std::string& dir = scratch.Path();
  vcard::CardState card;
  FuzzedServer server{kStart};

  Shared() {
    vcard::CardProfile profile;
    profile.today = kStart;
    if (!vcard::DemoCardState(profile, card)) std::abort();
  }
  std::string Data() const { return dir + "data/"; }
};

Shared& TheShared() {
  static Shared shared;
  return shared;
}

bool EntryOf(Flow flow, const TInstrument& entry) {
  switch (flow) {
    case Flow::PurseFromCard:
      return entry.IsPurse != 0 && entry.FromAccount == 0;
    case Flow::CheckFromCard:
      return entry.IsPurse == 0 && entry.FromAccount == 0 && entry.IsHryvnia();
    case Flow::FromAccount:
      return entry.IsPurse != 0 && entry.FromAccount != 0;
    case Flow::Loading:
    case Flow::Balance:
      return entry.IsPurse != 0;
  }
  return false;
}

// One run of the program on the folder: the card read, then the order, the menu operation or
// (recovery) only the offer to finish what is left, answered Yes.
class Program {
 public:
  Program(vcard::RudivCard& card, FuzzedServer& server, Flow flow, bool recovery,
          FuzzInput* cardPart)
      : flow_(flow), recovery_(recovery) {
    card.SetRandomSource([n = 0](std::size_t count) mutable {
      std::string bytes(count, '\0');
      for (char& b : bytes) b = static_cast<char>(++n * 37);
      return bytes;
    });
    reader_ = std::make_unique<FuzzedReader>(card);
    reader_->Fuzz(cardPart);
    reader_->KillWith([] { throw Killed{}; });
    // A fixed seed: a run must replay from its input alone.
    settings_ = std::make_unique<TInit>(DataFoldersIn(TheShared().Data(), "rudiv-terminal"), 1);
    client_ = std::make_unique<TClient>(reader_->Transmit());
    client_->Points = &points_;
    auto terminal = std::make_unique<ScriptedTerminal>(*client_, *settings_, kStart);
    terminal_ = terminal.get();
    frontEnd_ = std::move(terminal);
    transport_ = std::make_unique<FuzzedTransport>(server, [this] { return terminal_->NowMs(); });
    flows_ = std::make_unique<OnlineOperations>(*frontEnd_, *reader_, *transport_);
    watch_ = std::make_unique<CardWatch>(*frontEnd_, *reader_);
    InstallOfflineFunctions(watch_->Operations(), *frontEnd_);
    flows_->Install(watch_->Operations());
    settings_->LoadSettings();
    settings_->LoadServerList();
    ReceiptCheckDirectory(*settings_);
    UiRussian = settings_->LanguageRussian();
    terminal_->SetMessageLimit(5000);
    flows_->SetReceiptViewer([](const std::string&, ReceiptMode, const std::string&) {});
    terminal_->SetTimer([this] {
      watch_->Tick();
      terminal_->CountdownTick(100);
    });
  }

  ~Program() {
    watch_.reset();
    flows_.reset();
    frontEnd_.reset();
  }

  FuzzedTransport& Transport() { return *transport_; }

  void PayOrder(const std::string& document) {
    const std::string file = TheShared().dir + "order.rudiv";
    if (!WriteFileBytes(file, document)) std::abort();
    terminal_->State().PendingOrderFile = file;
    terminal_->State().ReadyForOrder = false;
  }

  // False when a fault killed the program.
  bool Run() {
    Drive();
    bool alive = true;
    try {
      watch_->Start();
      terminal_->Run();
    } catch (const Killed&) {
      alive = false;
    }
    // RUDIV_FUZZ_TRACE shows what each run of the program showed, for a finding's reading.
    if (std::getenv("RUDIV_FUZZ_TRACE") != nullptr) {
      std::fprintf(stderr, "---- %s run%s\n%s\n", recovery_ ? "recovery" : "fuzzed",
                   alive ? "" : " (killed)", terminal_->LogText().c_str());
    }
    return alive;
  }

 private:
  void Drive() {
    if (recovery_) terminal_->AnswerBoxes({kAnswerYes, kAnswerYes, kAnswerYes});
    ScreenAnswers answers;
    const bool account = flow_ != Flow::PurseFromCard && flow_ != Flow::CheckFromCard;
    answers.pins = {account ? kAccountPin : kCardPin};
    answers.loadAmounts = {static_cast<std::uint32_t>(kAmount)};
    // The recovery run only finishes what is left: no entry chosen, no operation from the menu.
    if (!recovery_) {
      answers.entry = [flow = flow_](const TInstrument& entry) { return EntryOf(flow, entry); };
      answers.menuCode = flow_ == Flow::Loading   ? kOpLoadFromAccount
                         : flow_ == Flow::Balance ? kOpAccountBalance
                                                  : 0;
    }
    terminal_->Then(script::AnswerScreens(std::move(answers)));
  }

  Flow flow_;
  bool recovery_;
  std::unique_ptr<FuzzedReader> reader_;
  std::unique_ptr<TInit> settings_;
  std::unique_ptr<TClient> client_;
  TPoints points_;
  ScriptedTerminal* terminal_ = nullptr;
  std::unique_ptr<Terminal> frontEnd_;
  std::unique_ptr<FuzzedTransport> transport_;
  std::unique_ptr<OnlineOperations> flows_;
  std::unique_ptr<CardWatch> watch_;
};

std::int64_t CardTotal(const vcard::CardState& card) {
  std::int64_t total = 0;
  for (const vcard::Instrument& instrument : card.instruments) total += instrument.balance;
  return total;
}

// RUDIV_FUZZ_SAVE=<folder>: the files and replies of a run become seeds of the harnesses that
// read them (<folder>/<harness>/), so their corpora come from the simulators themselves.
void SaveSeed(const std::string& harness, const std::string& bytes) {
  const char* folder = std::getenv("RUDIV_FUZZ_SAVE");
  if (folder == nullptr || bytes.empty()) return;
  const std::filesystem::path dir = std::filesystem::path(folder) / harness;
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  const std::string name = HexText(std::to_string(std::hash<std::string>{}(bytes)));
  WriteFileBytes((dir / name).string(), bytes);
}

void SaveFiles(const std::string& dir) {
  if (std::getenv("RUDIV_FUZZ_SAVE") == nullptr) return;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ignored)) {
    if (!entry.is_regular_file()) continue;
    const std::string extension = entry.path().extension().string();
    const char* harness = extension == ".rec"                          ? "fuzz_recovery_record"
                          : extension == ".ini" || extension == ".srv" ? "fuzz_settings_file"
                          : extension == ".it$" || extension == ".txt" ? "fuzz_receipt_reading"
                                                                       : nullptr;
    std::string bytes;
    if (harness != nullptr &&
        ReadWholeFile(entry.path().string(), bytes, FileOpenMode::ReadOnlyShared)) {
      SaveSeed(harness, bytes);
    }
  }
}

// The recovery records in the folder.
std::vector<std::string> RecordsIn(const std::string& dir) {
  std::vector<std::string> records;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    if (entry.path().extension() == ".rec") records.push_back(entry.path().string());
  }
  return records;
}

void Fail(const std::string& why) {
  std::fprintf(stderr, "ledger and card disagree: %s\n", why.c_str());
  __builtin_trap();
}

}  // namespace
}  // namespace rudiv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rudiv;
  using namespace rudiv::fuzz;
  Shared& shared = TheShared();
  FuzzInput whole(data, size);
  const auto flow = static_cast<Flow>(whole.Byte() % kFlows);
  FuzzInput cardPart = whole.Part(whole.Byte());
  FuzzInput& serverPart = whole;

  // A fresh card, server, settings folder and books each run, so a finding replays.
  std::error_code ignored;
  std::filesystem::remove_all(shared.Data(), ignored);
  std::filesystem::create_directories(shared.Data(), ignored);
  const std::unique_ptr<vcard::RudivCard> card = vcard::RudivCard::InMemory(shared.card);
  FuzzedServer& server = shared.server;  // started afresh at the end of the run before
  const std::string serverList = "[Servers]\r\nServer1=" + FuzzedServer::kBaseUrl + ",Test," +
                                 IntToText(FuzzedServer::kIssuerNumber) + "\r\n";
  if (!WriteFileBytes(shared.Data() + "rudiv-terminal.srv", serverList)) std::abort();

  const vcard::CardState& before = shared.card;
  const std::int64_t accountBefore = server.AccountBalance(before.serial);
  {
    Program program(*card, server, flow, false, &cardPart);
    program.Transport().Fuzz(&serverPart);
    if (flow != Flow::Loading && flow != Flow::Balance) {
      const std::string document = server.Order(kAmount, serverPart);
      SaveSeed("fuzz_order_document", document);
      program.PayOrder(document);
    }
    program.Run();
    for (const std::string& reply : program.Transport().Replies()) {
      SaveSeed("fuzz_parse_reply", '\0' + reply);
    }
    SaveFiles(shared.Data());
  }
  // The next card read: the card is back in and nothing fails any more. One recovery must do.
  // Without a record (under any card number: a misread one too) that read offers nothing and
  // moves no money, so it is left out.
  if (!RecordsIn(shared.Data()).empty()) {
    Program program(*card, server, flow, true, nullptr);
    program.Run();
    const std::vector<std::string> left = RecordsIn(shared.Data());
    if (!left.empty()) Fail("a recovery record is left after the recovery: " + left.front());
  }

  if (std::getenv("RUDIV_FUZZ_TRACE") != nullptr) {
    for (const testserver::ExchangeRow& row : server.Core().Exchanges()) {
      std::fprintf(stderr, "server %s %s: %s\n", HexText(row.link).c_str(), row.step.c_str(),
                   row.outcome.c_str());
    }
  }
  const vcard::CardState& after = card->State();
  const std::int64_t cardDown = CardTotal(before) - CardTotal(after);
  const std::int64_t accountDown = accountBefore - server.AccountBalance(after.serial);
  const char* kind = flow == Flow::FromAccount ? testserver::kAccountPayment
                     : flow == Flow::Loading   ? testserver::kLoad
                                               : testserver::kPursePayment;
  std::int64_t books = 0;
  int entries = 0;
  for (const testserver::EntryRow& entry : server.Entries()) {
    if (entry.state != "done") continue;
    if (entry.kind != kind) Fail("an entry of another kind: " + entry.kind);
    books += entry.amount;
    ++entries;
  }
  const std::string figures = " (card " + std::to_string(-cardDown) + ", account " +
                              std::to_string(-accountDown) + ", books " + std::to_string(books) +
                              ")";
  if (entries > 1) Fail("money moved twice in the books" + figures);
  if (books != 0 && books != kAmount) Fail("the books moved a part of the amount" + figures);
  switch (flow) {
    case Flow::PurseFromCard:
    case Flow::CheckFromCard:
      if (cardDown != books) Fail("the card and the books" + figures);
      if (accountDown != 0) Fail("the account moved" + figures);
      break;
    case Flow::FromAccount: {
      if (cardDown != 0) Fail("the card's balance moved" + figures);
      if (accountDown != books) Fail("the account and the books" + figures);
      bool paid = false;
      for (const vcard::Instrument& instrument : after.instruments) {
        if (instrument.id == kPurseId && instrument.lastAccountPayment) {
          paid = instrument.lastAccountPayment->statusWord == 0x9000 &&
                 instrument.lastAccountPayment->status == 0x0F;
        }
      }
      if (paid != (books == kAmount)) Fail("the card's log and the books" + figures);
      break;
    }
    case Flow::Loading:
      if (-cardDown != books) Fail("the card and the books" + figures);
      if (accountDown != books) Fail("the account and the books" + figures);
      break;
    case Flow::Balance:
      if (cardDown != 0 || accountDown != 0 || books != 0) Fail("a balance request moved money");
      break;
  }
  // What the run left in the server goes now, not at the next run's start: memory that a run
  // keeps looks like a leak to the fuzzer.
  server.StartAfresh();
  return 0;
}
