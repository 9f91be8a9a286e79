/*
 * Builds the end-to-end flow harness. A Server runs the payment core on an in-memory ledger behind
 * an HTTP server and reads the shared nowMs clock. A TamperingFront sits in front of it to edit or
 * relabel replies. A SimReader passes card commands to the simulated card and injects one-shot
 * faults. A World creates a temporary folder holding the demo card file, and each Program opens
 * that card and runs TerminalProgram with a ScriptedTerminal over it. Time flows one way: the
 * terminal's timer writes its time into nowMs, which the server's clock lambda and later Worlds
 * read.
 */
#include "FlowKit.h"

#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "TempFolder.h"
#include "common/Bytes.h"
#include "common/CardDates.h"
#include "common/Clock.h"
#include "common/Cp1251.h"
#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Texts.h"
#include "crypto/Cryptos.h"
#include "operations/RecoveryRecord.h"
#include "receipts/ReceiptFiles.h"
#include "settings/DataFolders.h"
#include "testserver/ServerPackets.h"
#include "vcard/engine/CardCrypto.h"

namespace rudiv::flowtest {

namespace {

// Where the test clock starts; the demo cards are issued around this day.
constexpr LocalDateTime kStart{2024, 6, 1, 12, 0, 0, 0};

}  // namespace

// ---- server -------------------------------------------------------------------------------------

Server::Server() : nowMs(LocalMilliseconds(kStart)) {
  // The ledger lives only in memory, so each Server starts with empty books.
  std::string error;
  std::unique_ptr<testserver::Ledger> ledger = testserver::Ledger::Open(":memory:", error);
  if (!ledger) throw std::runtime_error("ledger: " + error);
  std::string master;
  ParseHex(vcard::kDemoMasterKeyHex, master);
  // The clock lambda loads the atomic because the core calls it from the HTTP server's threads.
  core_ = std::make_unique<testserver::PaymentServer>(
      std::move(ledger), master, [this] { return LocalDateTimeFromMilliseconds(nowMs.load()); });
  http_ = std::make_unique<testserver::HttpServer>(*core_);
  // Port 0 lets the HTTP server pick a free port, so the real address is only known from BaseUrl
  // afterwards; any failure throws, so a Server never exists half started.
  if (!http_->Start(0, error)) throw std::runtime_error("server: " + error);
  baseUrl_ = http_->BaseUrl();
}

Server::~Server() {
  // Stops the listener explicitly, so no request thread is still inside core_ while the members
  // are torn down.
  http_->Stop();
}

std::string Server::Order(std::int64_t amount, std::uint32_t number, const std::string& url) {
  testserver::OrderRequest order;
  order.number = number;
  order.amount = amount;
  // Order texts are converted from UTF-8 to CP1251 before the core sees them.
  order.description = Utf8ToCp1251("Книга");
  order.text1 = Utf8ToCp1251("Магазин \"Тест\"");
  order.text2 = Utf8ToCp1251("Спасибо за покупку");
  // An empty url falls back to the server's own operation URL. Tests pass the TamperingFront's Url
  // here to route the flow through it.
  order.url = url.empty() ? OperationUrl() : url;
  std::string document;
  std::string error;
  if (!core_->CreateOrder(order, document, error)) throw std::runtime_error("order: " + error);
  return document;
}

testserver::OperationRow Server::LastOperation() {
  const std::vector<testserver::OperationRow> rows = core_->Operations();
  // With no operations yet, returns a default-constructed row instead of failing.
  return rows.empty() ? testserver::OperationRow{} : rows.back();
}

std::vector<testserver::EntryRow> Server::EntriesOf(const std::string& link) {
  std::vector<testserver::EntryRow> rows;
  // Each call fetches the whole table and filters by link, so results are in the core's order.
  for (const testserver::EntryRow& row : core_->Entries()) {
    if (row.link == link) rows.push_back(row);
  }
  return rows;
}

std::vector<testserver::NoticeRow> Server::NoticesOf(const std::string& link) {
  std::vector<testserver::NoticeRow> rows;
  for (const testserver::NoticeRow& row : core_->Notices()) {
    if (row.link == link) rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> Server::StepsOf(const std::string& link) {
  std::vector<std::string> steps;
  for (const testserver::ExchangeRow& row : core_->Exchanges()) {
    // Joins each exchange as "step: outcome", so tests can compare a flow's steps as a list of
    // strings.
    if (row.link == link) steps.push_back(row.step + ": " + row.outcome);
  }
  return steps;
}

std::int64_t Server::AccountBalance(const std::string& serial) {
  return core_->Account(serial).balance;
}

bool Server::AccountBlocked(const std::string& serial) {
  return core_->Account(serial).blocked;
}

// ---- tampering front ---------------------------------------------------------------------------

struct TamperingFront::Http {
  httplib::Server server;
  std::thread thread;
  int port = 0;
};

TamperingFront::TamperingFront(Server& server) : server_(server), http_(std::make_unique<Http>()) {
  http_->server.Get(
      "/operation", [this](const httplib::Request& request, httplib::Response& response) {
        const std::size_t mark = request.target.find('?');
        const std::string query = mark == std::string::npos ? "" : request.target.substr(mark + 1);
        // Only the query string is forwarded to Pass; any path or fragment is dropped, and an
        // empty string is used when there is no '?'.
        response.set_content(Pass(query), "text/html");
      });
  // Binds to loopback only; a non-positive port means binding failed.
  http_->port = http_->server.bind_to_any_port("127.0.0.1");
  if (http_->port <= 0) throw std::runtime_error("no port for the tampering front");
  // listen_after_bind blocks, so it runs on its own thread until stop() in the destructor.
  http_->thread = std::thread([this] { http_->server.listen_after_bind(); });
}

TamperingFront::~TamperingFront() {
  http_->server.stop();
  // stop() must come first, or join would wait forever on the blocking listen.
  if (http_->thread.joinable()) http_->thread.join();
}

std::string TamperingFront::Url() const {
  return "http://127.0.0.1:" + std::to_string(http_->port) + "/operation";
}

void TamperingFront::Change(PacketTag requestTag, Edit edit) {
  tag_ = requestTag;
  // The edit stays armed and applies to every later matching request until Change is called again.
  edit_ = std::move(edit);
}

void TamperingFront::RenameLink(PacketTag requestTag, std::string linkId) {
  renameAt_ = requestTag;
  // Renaming is one-shot: Pass clears renameTo_ after the first reply it rewrites.
  renameTo_ = std::move(linkId);
}

std::string TamperingFront::Pass(const std::string& request) {
  const std::string reply = Changed(request);
  testserver::ServerRequest seen;
  std::string bytes;
  // The request is parsed with the link key once Changed has learned one, so enciphered requests
  // can be matched by tag too. The reply must decode as hex with at least 16 bytes.
  if (renameTo_.empty() ||
      !testserver::ParseRequest(request, key_.empty() ? nullptr : &key_, seen) ||
      !IsPresent(seen.packet, renameAt_) || !ParseHex(reply, bytes) || bytes.size() < 16) {
    return reply;
  }
  // Overwrites the eight bytes starting at offset 8 with the new link id, leaving the rest
  // untouched.
  bytes.replace(8, 8, renameTo_);
  std::string check;
  // Recomputes the CRC-16 over everything from offset 8 on and stores it little-endian at offsets
  // 6 and 7. Without this, the changed link id would fail the header check instead of being judged
  // on its own.
  PutLittleEndian16(check, Crc16(std::string_view(bytes).substr(8)));
  bytes.replace(6, 2, check);
  renameTo_.clear();
  return UpperText(HexText(bytes));
}

std::string TamperingFront::Changed(const std::string& request) {
  // Calls the core directly rather than over HTTP. The real reply is computed once, then possibly
  // edited.
  const std::string reply = server_.Core().Operation(request).body;
  testserver::ServerRequest plain;
  if (testserver::ParseRequest(request, nullptr, plain) && !plain.enciphered) {
    // The link opening: the link key from the card's data and the server's.
    std::string cardData;
    std::string serverData;
    ServerLink link;
    TRxdPacket answer;
    if (GetBlock(plain.packet, PacketTag::DF03, cardData) &&
        ParseReply(answer, reply, false, link) && GetBlock(answer, PacketTag::DF03, serverData)) {
      std::string master;
      ParseHex(vcard::kDemoMasterKeyHex, master);
      // Derives the card keys from the demo master key and the six bytes at offset 8 of the card's
      // DF03 data. The link key is then combined from the auth key and both sides' DF03 blocks, as
      // the endpoints do.
      const vcard::CardKeys keys = vcard::DeriveCardKeys(master, cardData.substr(8, 6));
      key_ = vcard::LinkKey(keys.auth, cardData, serverData);
    }
    return reply;
  }
  testserver::ServerRequest sealed;
  if (key_.empty() || !edit_ || !testserver::ParseRequest(request, &key_, sealed) ||
      !IsPresent(sealed.packet, tag_)) {
    return reply;
  }
  ServerLink link;
  SetLinkKey(link, key_);
  // The reply is sealed under the counter one above the request's, so decryption needs
  // sealed.counter + 1.
  link.counter = sealed.counter + 1;
  link.counterSet = true;
  TRxdPacket answer;
  if (!ParseReply(answer, reply, true, link)) return reply;
  TTxdPacket items;
  items.items = answer.items;
  edit_(items);
  // Re-seals the edited items under the same link id, key and request counter, so the card accepts
  // the reply as genuine.
  return testserver::BuildReply(items, sealed.linkId, &key_, sealed.counter);
}

// ---- reader -------------------------------------------------------------------------------------

void SimReader::ArmFault(CardFault fault, std::size_t at) {
  fault_ = fault;
  faultAt_ = at;
  // Resets the count, so at = 1 fails the very next command.
  commands_ = 0;
}

bool SimReader::Connect(std::string& atr) {
  atr.clear();
  if (!CardPresent()) return false;
  engine_.Reset();
  atr = engine_.Atr();
  return true;
}

TransmitFunction SimReader::Transmit() {
  return [this](const ShortText& command, ShortText& response, std::uint16_t& statusWord) {
    return Send(command, response, statusWord);
  };
}

bool SimReader::Send(const ShortText& command, ShortText& response, std::uint16_t& statusWord) {
  // The count includes the current command, which is why faultAt_ is compared after incrementing.
  ++commands_;
  if (recorded_ != nullptr) recorded_->push_back(command);
  CardFault fault = CardFault::None;
  // A prefix fault is checked first and wins over a counted fault due at the same command. Each
  // fires once and then disarms itself.
  if (prefixFault_ != CardFault::None && command.rfind(faultPrefix_, 0) == 0) {
    fault = prefixFault_;
    prefixFault_ = CardFault::None;
  } else if (fault_ != CardFault::None && commands_ == faultAt_) {
    fault = fault_;
    fault_ = CardFault::None;
  }
  switch (fault) {
    case CardFault::RemoveBefore:
      channel_.Remove();
      // With the card already removed, the outcome is whatever the channel reports for a missing
      // card.
      return channel_.Transmit(command, response, statusWord);
    case CardFault::LoseAnswer:
      // The card does run the command and changes its state; only the answer is thrown away, as
      // with a card pulled out mid-reply.
      channel_.Transmit(command, response, statusWord);
      channel_.Remove();
      response.clear();
      statusWord = kNoAnswerStatusWord;
      return false;
    case CardFault::KillBefore:
      // Unwinds out of the program; Run catches it and returns false.
      throw Killed{};
    case CardFault::None:
      break;
  }
  return channel_.Transmit(command, response, statusWord);
}

// ---- world --------------------------------------------------------------------------------------

World::World(Server& server_, vcard::CardProfileKind kind,
             const std::function<void(vcard::CardState&)>& adjust)
    : server(server_), nowMs(server_.nowMs) {
  // Each World restarts the shared clock at kStart, even if an earlier World moved it forward.
  nowMs = LocalMilliseconds(kStart);
  const std::filesystem::path folder = testing::MakeTempFolder("rudiv-flows");
  if (folder.empty()) throw std::runtime_error("no temporary folder");
  dir = folder.string() + "/";
  cardFile = dir + "card.ini";
  vcard::CardProfile profile;
  profile.kind = kind;
  profile.today = kStart;
  vcard::CardState state;
  if (!vcard::DemoCardState(profile, state)) throw std::runtime_error("no demo card");
  // Adjustments are applied before the state is written, so the program only ever sees the
  // adjusted card.
  if (adjust) adjust(state);
  if (!vcard::SaveCardState(cardFile, state)) throw std::runtime_error("card file not written");
}

World::~World() {
  std::error_code ignored;
  // Errors are ignored, so a busy or already deleted folder never throws from the destructor.
  std::filesystem::remove_all(dir, ignored);
}

vcard::CardState World::Card() const {
  vcard::CardState state;
  std::string error;
  // Reloads the file on every call, so it reflects what the last run of the program wrote; a
  // failed load throws.
  if (!vcard::LoadCardState(cardFile, state, error)) throw std::runtime_error("card: " + error);
  return state;
}

std::string World::RecordFile() const {
  const vcard::CardState card = Card();
  // The record's name depends on the card's number, so the card file is read to find it.
  return RecoveryRecordPath(dir, CardNumberText(card.numberFormat, card.serial, card.group));
}

bool World::HasRecord() const {
  return FileExistsName(RecordFile());
}

std::vector<std::string> World::ReceiptFiles() const {
  return ListReceipts(dir + "Receipts");
}

void World::ListServer() {
  const std::string text =
      "[Servers]\r\nServer1=" + server.BaseUrl() + "/,Test," + IntToText(kIssuerNumber) + "\r\n";
  if (!WriteFileBytes(dir + "rudiv-terminal.srv", text)) {
    throw std::runtime_error("server list not written");
  }
}

// ---- program ------------------------------------------------------------------------------------

Program::Program(World& world_, bool cardInserted) : world(world_) {
  std::string error;
  card = vcard::RudivCard::Open(world.cardFile, error);
  if (!card) throw std::runtime_error("card: " + error);
  reader = std::make_unique<SimReader>(*card);
  // Starting without a card lets tests insert it later, through reader->InsertCard.
  if (!cardInserted) reader->RemoveCard();

  TransportTimeouts timeouts;
  timeouts.shortTimeout = std::chrono::seconds(10);
  timeouts.longTimeout = std::chrono::seconds(10);
  program = std::make_unique<TerminalProgram>(
      [this](TClient& client, TInit& store) {
        auto made = std::make_unique<ScriptedTerminal>(client, store,
                                                       LocalDateTimeFromMilliseconds(world.nowMs));
        // terminal is set only when TerminalProgram calls this factory. The code below
        // dereferences it, so it relies on the factory having run while program was constructed.
        terminal = made.get();
        return made;
      },
      *reader, DataFoldersIn(world.dir, "rudiv-terminal"),
      // The server reads the clock from its own threads: it gets the test's atomic copy.
      [&w = world] { return LocalDateTimeFromMilliseconds(w.nowMs.load()); }, timeouts);
  settings = &program->Settings();
  flows = &program->Flows();
  watch = &program->Watch();
  settings->LoadSettings();
  settings->LoadServerList();
  ReceiptCheckDirectory(*settings);
  UiRussian = settings->LanguageRussian();

  terminal->SetMessageLimit(20000);
  flows->SetReceiptViewer(
      [this](const std::string& text, ReceiptMode mode, const std::string& file) {
        receipts.push_back({Cp1251ToUtf8(text), mode, file});
      });
  flows->SetExchangeObserver([this] {
    ++exchanges_;
    if (onExchange) onExchange(exchanges_);
  });
  terminal->SetTimer([this] {
    // Copies the terminal's time into the shared clock on every tick, which keeps the server's
    // time in step with the program's.
    world.nowMs = terminal->NowMs();
    watch->Tick();
    terminal->CountdownTick(100);
  });
}

Program::~Program() {
  // Resets the program first, because its callbacks capture this and write to receipts and
  // exchanges_, which would otherwise already be destroyed.
  program.reset();
}

void Program::PayOrder(const std::string& document) {
  orderFile = world.dir + "order.rudiv";
  if (!WriteFileBytes(orderFile, document)) throw std::runtime_error("order file not written");
  terminal->State().PendingOrderFile = orderFile;
  // Clearing ReadyForOrder together with setting the pending file hands the order to the program
  // to pay once the card is read.
  terminal->State().ReadyForOrder = false;
}

void Program::Drive(Answers answers) {
  // With no PINs given, the demo card's PIN answers every PIN screen.
  if (answers.pins.empty()) answers.pins = {kCardPin};
  terminal->Then(script::AnswerScreens(std::move(answers)));
}

bool Program::Run() {
  try {
    watch->Start();
    terminal->Run();
  } catch (const Killed&) {
    return false;
  }
  return true;
}

bool Program::BoxSaid(const std::string& utf8) const {
  for (const ScriptedTerminal::ShownBox& box : terminal->Boxes()) {
    // Matches substrings, so a test can check a fragment of a longer message.
    if (box.text.find(utf8) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> Program::BoxCaptions() const {
  std::vector<std::string> captions;
  for (const ScriptedTerminal::ShownBox& box : terminal->Boxes()) captions.push_back(box.caption);
  return captions;
}

void Lose(Program& program, Loss loss) {
  switch (loss) {
    case Loss::CardRemoved:
      program.reader->RemoveCard();
      break;
    case Loss::ReaderUnplugged:
      program.reader->SetAttached(false);
      break;
    case Loss::ReaderChangedInSettings:
      program.terminal->SettingsOpened();
      // Opening and closing the settings is passed true, true, which the terminal treats as a
      // reader change.
      program.terminal->SettingsClosed(true, true);
      break;
  }
}

const char* LossName(Loss loss) {
  switch (loss) {
    case Loss::CardRemoved:
      return "CardRemoved";
    case Loss::ReaderUnplugged:
      return "ReaderUnplugged";
    case Loss::ReaderChangedInSettings:
      // The name differs from the enumerator, reading "ReaderChanged".
      return "ReaderChanged";
  }
  // Reached only for a value outside the enum.
  return "";
}

// ---- entries ------------------------------------------------------------------------------------

bool PurseFromCard(const TInstrument& entry) {
  return entry.IsPurse != 0 && entry.FromAccount == 0;
}

bool CheckFromCard(const TInstrument& entry) {
  // A check entry must also be in hryvnia, unlike the purse predicates.
  return entry.IsPurse == 0 && entry.FromAccount == 0 && entry.IsHryvnia();
}

bool PurseFromAccount(const TInstrument& entry) {
  return entry.IsPurse != 0 && entry.FromAccount != 0;
}

bool PurseEntry(const TInstrument& entry) {
  return entry.IsPurse != 0;
}

std::uint32_t BalanceOf(const vcard::CardState& card, std::uint32_t instrumentId) {
  for (const vcard::Instrument& instrument : card.instruments) {
    // Returns the first instrument with a matching id.
    if (instrument.id == instrumentId) return instrument.balance;
  }
  // An unknown id gives 0, which looks the same as an empty purse.
  return 0;
}

}  // namespace rudiv::flowtest
