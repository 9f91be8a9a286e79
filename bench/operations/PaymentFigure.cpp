// A whole order payment from the purse with the PIN asked (card read, order, PIN, debit,
// confirmation, receipt saved), the simulated card in process and the simulated server over
// loopback, against the same card commands and server exchanges replayed bare: the commands
// straight to a copy of the card as it was, the requests as bare libcurl GETs that get the
// recorded answers, plus the time the server itself spent on each exchange in the run, and one
// raw 3DES-CBC pass over each sealed request and reply (all but the plain link opening). The two
// files the payment cannot do without are written bare too, each made durable as the payment
// makes it: the recovery record before the card moves money, and the receipt; the record is
// deleted durably at the end, as the payment does.
#include <curl/curl.h>
#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FlowKit.h"
#include "common/Files.h"
#include "common/Numbers.h"
#include "support/BareCipher.h"
#include "support/Figure.h"

namespace {

using namespace rudiv;
using namespace rudiv::flowtest;

// The operation URL that the order names: every request goes to the server's own core, and
// what it asked, what it got and how long the server took is kept.
class RecordingFront {
 public:
  explicit RecordingFront(Server& server) : server_(server) {
    http_.Get("/operation", [this](const httplib::Request& request, httplib::Response& response) {
      // The query is the packet itself.
      const std::size_t mark = request.target.find('?');
      const std::string query =
          mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
      const auto start = std::chrono::steady_clock::now();
      const testserver::HttpOutcome outcome = server_.Core().Operation(query);
      const double us =
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
              .count();
      {
        std::lock_guard lock(mutex_);
        exchanges_.push_back({query, outcome.body, us});
      }
      response.status = outcome.status;
      response.set_content(outcome.body, "text/html");
    });
    // The bare replay: /replay/N?request gets the N-th recorded answer.
    http_.Get(
        R"(/replay/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
          const std::size_t n = std::stoul(request.matches[1].str());
          std::lock_guard lock(mutex_);
          response.set_content(n < replay_.size() ? replay_[n].reply : std::string(), "text/html");
        });
    port_ = http_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~RecordingFront() {
    http_.stop();
    thread_.join();
  }

  struct Exchange {
    std::string request;
    std::string reply;
    double serverUs = 0;
  };

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // What was recorded since the last call; it becomes what /replay answers.
  std::vector<Exchange> Take() {
    std::lock_guard lock(mutex_);
    replay_ = std::move(exchanges_);
    exchanges_.clear();
    return replay_;
  }

 private:
  Server& server_;
  httplib::Server http_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<Exchange> exchanges_;
  std::vector<Exchange> replay_;
};

std::size_t Append(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Write, flush, rename into place, flush the folder: the least a file that must survive a crash
// costs.
void DurableWrite(const std::string& dir, const std::string& name, const std::string& bytes) {
  const std::string temporary = dir + name + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0 ||
      ::rename(temporary.c_str(), (dir + name).c_str()) != 0) {
    std::exit(2);
  }
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || ::fsync(folder) != 0) std::exit(2);
  ::close(folder);
}

// The operation's end: its record gone for good, so that a power loss does not bring back an
// operation that finished.
void DurableDelete(const std::string& dir, const std::string& name) {
  if (::unlink((dir + name).c_str()) != 0) std::exit(2);
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || ::fsync(folder) != 0) std::exit(2);
  ::close(folder);
}

// Any two-key 3DES key costs the same.
const std::string kLinkKeyForBench = "0123456789ABCDEF";

std::string FixedChallenge(std::size_t n) {
  return std::string(n, '\x5A');
}

struct Round {
  double oursUs = 0;
  double bareUs = 0;
  std::size_t commands = 0;
  std::size_t exchanges = 0;
};

Round OneRound(Server& server, RecordingFront& front) {
  Round round;
  World world(server);
  world.ListServer();
  // The card as it was before the payment, for the bare replay.
  const std::string before = world.dir + "card-before.ini";
  std::filesystem::copy_file(world.cardFile, before);

  std::vector<std::string> commands;
  {
    Program program(world);
    program.card->SetRandomSource(FixedChallenge);
    program.PayOrder(server.Order(10000, 7, front.Url("/operation")));
    program.Drive({.pins = {kCardPin}, .entry = PurseFromCard});
    program.reader->RecordCommands(&commands);
    const auto start = std::chrono::steady_clock::now();
    const bool ran = program.Run();
    // The clock stops with the payment: checking its outcome is the benchmark's own work.
    round.oursUs =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    if (!ran || program.receipts.empty() || world.ReceiptFiles().empty()) {
      std::fprintf(stderr, "the payment did not end with a receipt:\n%s\n", program.Log().c_str());
      std::exit(2);
    }
  }
  const std::vector<RecordingFront::Exchange> exchanges = front.Take();
  std::string receipt;
  if (!ReadWholeFile(world.ReceiptFiles().front(), receipt)) std::exit(2);
  const std::string bareDir = world.dir + "bare/";
  std::filesystem::create_directory(bareDir);
  round.commands = commands.size();
  round.exchanges = exchanges.size();

  std::string error;
  std::unique_ptr<vcard::RudivCard> card = vcard::RudivCard::Open(before, error);
  if (!card) std::exit(2);
  card->SetRandomSource(FixedChallenge);
  card->PowerOn();
  // The sealed parts of the keyed exchanges: after the 8-byte header and the 8-byte link
  // identifier.
  std::vector<std::string> sealed;
  for (std::size_t i = 1; i < exchanges.size(); ++i) {
    for (const std::string* hex : {&exchanges[i].request, &exchanges[i].reply}) {
      std::string bytes;
      if (!ParseHex(*hex, bytes) || bytes.size() < 24) std::exit(2);
      bytes.erase(0, 16);
      bytes.resize(bytes.size() / 8 * 8);
      sealed.push_back(std::move(bytes));
    }
  }
  bench::BareCipher cipher(kLinkKeyForBench);
  std::string cipherOut;
  std::string body;
  double serverUs = 0;
  for (const auto& exchange : exchanges) serverUs += exchange.serverUs;
  // The card's part and the network's part are each replayed whole: their order does not
  // change the time.
  const auto start = std::chrono::steady_clock::now();
  DurableWrite(bareDir, "record", std::string(512, 'r'));
  for (const std::string& command : commands) card->Process(command);
  for (std::size_t i = 0; i < exchanges.size(); ++i) {
    body.clear();
    CURL* easy = curl_easy_init();
    const std::string url = front.Url("/replay/") + std::to_string(i) + "?" + exchanges[i].request;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(easy) != CURLE_OK || body != exchanges[i].reply) std::exit(2);
    curl_easy_cleanup(easy);
  }
  for (std::size_t i = 0; i < sealed.size(); ++i) cipher.Pass(sealed[i], cipherOut, i % 2 == 0);
  DurableWrite(bareDir, "receipt", receipt);
  DurableDelete(bareDir, "record");
  round.bareUs =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() +
      serverUs;
  return round;
}

}  // namespace

int main() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  Server server;
  RecordingFront front(server);
  OneRound(server, front);  // unmeasured
  std::vector<double> ours;
  std::vector<double> bare;
  Round last;
  for (int i = 0; i < 41; ++i) {
    last = OneRound(server, front);
    ours.push_back(last.oursUs);
    bare.push_back(last.bareUs);
  }
  bench::PrintFigure("order payment from the purse with PIN, card read -> receipt saved (" +
                         std::to_string(last.commands) + " APDUs, " +
                         std::to_string(last.exchanges) + " exchanges)",
                     {bench::Median(ours), bench::Median(bare)}, 1.15);
  curl_global_cleanup();
}
