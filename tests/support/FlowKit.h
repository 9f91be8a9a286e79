#pragma once
// The online flows end to end in one process: the simulated server on a loopback port, the
// simulated card behind a reader that can lose it or its answers, and runs of the program with
// the scripted terminal that share a folder with the card file, settings, receipts and recovery
// records.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card/Client.h"
#include "operations/OfflineFunctions.h"
#include "operations/OnlineOperations.h"
#include "server/Transport.h"
#include "settings/SettingsStore.h"
#include "terminal/CardWatch.h"
#include "terminal/ReaderPort.h"
#include "terminal/ScreenAnswers.h"
#include "terminal/ScriptedTerminal.h"
#include "terminal/TerminalProgram.h"
#include "testserver/HttpServer.h"
#include "testserver/Ledger.h"
#include "testserver/PaymentServer.h"
#include "vcard/InProcessChannel.h"
#include "vcard/engine/DemoCards.h"
#include "vcard/engine/RudivCard.h"

namespace rudiv::flowtest {

// Thrown where a test ends the program as if it had been killed: nothing after that point runs.
struct Killed {};

inline constexpr const char* kCardPin = "1234";
inline constexpr const char* kAccountPin = "5678";
// The issuer number of the demo cards' group, under which the test server is listed.
inline constexpr std::int32_t kIssuerNumber = 0x00012301;

// ---- the server ---------------------------------------------------------------------------------

class Server {
 public:
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  testserver::PaymentServer& Core() { return *core_; }
  // The one clock of the test (milliseconds of local time): the terminal moves it, the server
  // reads it from its own threads.
  std::atomic<std::int64_t> nowMs;
  const std::string& BaseUrl() const { return baseUrl_; }
  std::string OperationUrl() const { return baseUrl_ + "/operation"; }

  // The document of a new merchant's order (texts in UTF-8), naming url (default: the server's
  // own operation URL).
  std::string Order(std::int64_t amount, std::uint32_t number = 7, const std::string& url = {});

  // The newest operation of the books.
  testserver::OperationRow LastOperation();
  std::vector<testserver::EntryRow> EntriesOf(const std::string& link);
  std::vector<testserver::NoticeRow> NoticesOf(const std::string& link);
  std::vector<std::string> StepsOf(const std::string& link);  // "step: outcome"
  std::int64_t AccountBalance(const std::string& serial);
  bool AccountBlocked(const std::string& serial);

 private:
  std::unique_ptr<testserver::PaymentServer> core_;
  std::unique_ptr<testserver::HttpServer> http_;
  std::string baseUrl_;
};

// An operation URL in front of the server that can change the items of its enciphered replies.
// It keys itself from the link opening that passes through, as the card and the server do.
class TamperingFront {
 public:
  using Edit = std::function<void(TTxdPacket& items)>;

  explicit TamperingFront(Server& server);
  ~TamperingFront();
  TamperingFront(const TamperingFront&) = delete;
  TamperingFront& operator=(const TamperingFront&) = delete;

  std::string Url() const;
  // Edits the reply to the request that carries this tag.
  void Change(PacketTag requestTag, Edit edit);
  // Makes the reply to the next request that carries this tag name another link, sealed body
  // untouched and header check made right: what anyone on a plain link can do.
  void RenameLink(PacketTag requestTag, std::string linkId);

 private:
  std::string Pass(const std::string& request);
  std::string Changed(const std::string& request);

  struct Http;
  Server& server_;
  std::unique_ptr<Http> http_;
  std::string key_;
  PacketTag tag_ = PacketTag::DF01;
  Edit edit_;
  PacketTag renameAt_ = PacketTag::DF01;
  std::string renameTo_;  // empty: no renaming
};

// ---- the reader ---------------------------------------------------------------------------------

enum class CardFault {
  None,
  RemoveBefore,  // the card is pulled out before the command reaches it
  LoseAnswer,    // the card runs the command, then it is pulled out and the answer is lost
  KillBefore,    // the program dies before it sends the command
};

// A reader with the simulated card behind it. It counts the commands it carries and can fail
// one of them.
class SimReader final : public ReaderPort {
 public:
  static constexpr const char* kName = "Simulated Reader 0";

  explicit SimReader(vcard::CardEngine& engine) : engine_(engine), channel_(engine) {}

  // Fails the at-th command from now (1: the next one).
  void ArmFault(CardFault fault, std::size_t at);
  // Fails the first command that starts with these bytes.
  void ArmFaultAt(CardFault fault, std::string commandStart) {
    prefixFault_ = fault;
    faultPrefix_ = std::move(commandStart);
  }
  void KillBefore(std::string commandStart) {
    ArmFaultAt(CardFault::KillBefore, std::move(commandStart));
  }
  // Keeps a copy of every command carried from now on (null: none kept).
  void RecordCommands(std::vector<std::string>* commands) { recorded_ = commands; }
  // Commands carried since the last ArmFault or ResetCount.
  std::size_t Commands() const { return commands_; }
  void ResetCount() { commands_ = 0; }

  void SetAttached(bool attached) { attached_ = attached; }
  void InsertCard() { channel_.Insert(); }
  void RemoveCard() { channel_.Remove(); }

  ShortText ReaderAt(int index, bool) override {
    return attached_ && index == 1 ? ShortText(kName) : ShortText();
  }
  void SetReader(const std::string& name) override { name_ = name; }
  const std::string& ReaderName() const override { return name_; }
  bool CardPresent() override { return attached_ && channel_.Present(); }
  bool Connect(std::string& atr) override;
  void Disconnect() override {}
  TransmitFunction Transmit() override;

 private:
  bool Send(const ShortText& command, ShortText& response, std::uint16_t& statusWord);

  vcard::CardEngine& engine_;
  vcard::InProcessChannel channel_;
  bool attached_ = true;
  std::string name_;
  std::size_t commands_ = 0;
  std::vector<std::string>* recorded_ = nullptr;
  CardFault fault_ = CardFault::None;
  std::size_t faultAt_ = 0;
  CardFault prefixFault_ = CardFault::None;
  std::string faultPrefix_;
};

// ---- what survives a run of the program -------------------------------------------------------

class World {
 public:
  // A demo card of the kind, changed by adjust before it is written.
  explicit World(Server& server, vcard::CardProfileKind kind = vcard::CardProfileKind::Newer,
                 const std::function<void(vcard::CardState&)>& adjust = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Server& server;
  std::string dir;  // with its trailing separator
  std::string cardFile;
  // The server's clock, set to the start of the test.
  std::atomic<std::int64_t>& nowMs;

  vcard::CardState Card() const;  // as the card file holds it now
  std::string Serial() const { return Card().serial; }
  std::string RecordFile() const;
  bool HasRecord() const;
  std::vector<std::string> ReceiptFiles() const;
  // Writes the server list with the test server under the demo cards' issuer number.
  void ListServer();
};

// ---- one run of the program ---------------------------------------------------------------------

// What the program answers at each screen (no PINs given: the demo card's PIN).
using Answers = ScreenAnswers;

class Program {
 public:
  explicit Program(World& world, bool cardInserted = true);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Pays this order file once the card is read.
  void PayOrder(const std::string& document);
  // The default script: answers every screen, ends once the card session is over.
  void Drive(Answers answers);
  // Starts the card watch and handles messages until the program ends; false when a fault
  // killed it.
  bool Run();

  // Faults at the exchange-th server exchange from now (counted as the flows count them).
  std::function<void(std::size_t exchange)> onExchange;
  std::size_t Exchanges() const { return exchanges_; }
  void ResetExchanges() { exchanges_ = 0; }

  // Screens, boxes and receipts the run showed, one line each (UTF-8).
  bool Showed(const std::string& utf8) const { return terminal->Showed(utf8); }
  bool BoxSaid(const std::string& utf8) const;
  std::vector<std::string> BoxCaptions() const;
  std::string Log() const { return terminal->LogText(); }

  struct ShownReceipt {
    std::string text;  // UTF-8
    ReceiptMode mode = ReceiptMode::Archive;
    std::string file;  // where it was saved; empty when it was not
  };

  World& world;
  std::unique_ptr<vcard::RudivCard> card;
  std::unique_ptr<SimReader> reader;
  std::unique_ptr<TerminalProgram> program;
  // Parts of the program.
  TInit* settings = nullptr;
  ScriptedTerminal* terminal = nullptr;
  OnlineOperations* flows = nullptr;
  CardWatch* watch = nullptr;
  std::vector<ShownReceipt> receipts;
  std::string orderFile;

 private:
  std::size_t exchanges_ = 0;
};

// How a waiting flow loses its card.
enum class Loss { CardRemoved, ReaderUnplugged, ReaderChangedInSettings };
void Lose(Program& program, Loss loss);
const char* LossName(Loss loss);

// The entries of an order's instrument table.
bool PurseFromCard(const TInstrument& entry);
bool CheckFromCard(const TInstrument& entry);
bool PurseFromAccount(const TInstrument& entry);
bool PurseEntry(const TInstrument& entry);

// A purse's balance on the card, by its instrument identifier.
std::uint32_t BalanceOf(const vcard::CardState& card, std::uint32_t instrumentId);
inline constexpr std::uint32_t kPurseId = 0x01000001;
inline constexpr std::uint32_t kCheckId = 0x01000002;

}  // namespace rudiv::flowtest
