// Reading a card whose journals hold 1 to 99 records (the most the card allows): identification,
// instruments and both journals of the purse, in process, against the same commands sent bare
// to the same simulated card. Prints the growth and its fitted complexity.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "card/Client.h"
#include "reader/CardChannel.h"
#include "support/Figure.h"
#include "vcard/InProcessChannel.h"
#include "vcard/engine/CardState.h"
#include "vcard/engine/DemoCards.h"
#include "vcard/engine/RudivCard.h"

namespace {

using namespace rudiv;

// Keeps the commands that pass to the card.
class RecordingEngine : public vcard::CardEngine {
 public:
  explicit RecordingEngine(vcard::CardEngine& inner) : inner_(inner) {}
  std::string Atr() override { return inner_.Atr(); }
  void PowerOn() override { inner_.PowerOn(); }
  void PowerOff() override { inner_.PowerOff(); }
  void Reset() override { inner_.Reset(); }
  std::string Process(const std::string& apdu) override {
    if (recording) commands.push_back(apdu);
    return inner_.Process(apdu);
  }
  bool recording = true;
  std::vector<std::string> commands;

 private:
  vcard::CardEngine& inner_;
};

// The demo card with its journal size set and both journals of the purse full.
std::string CardWithJournals(const std::string& dir, int size) {
  const std::string path = dir + "card" + std::to_string(size) + ".ini";
  vcard::CardState state;
  std::string error;
  if (!vcard::WriteDemoCard(path, vcard::CardProfile{}) ||
      !vcard::LoadCardState(path, state, error)) {
    std::abort();
  }
  const vcard::JournalEntry pattern = state.journal.front();
  state.journalSize = size;
  state.journal.clear();
  for (int i = 0; i < 2 * size; ++i) {
    vcard::JournalEntry entry = pattern;
    entry.load = i % 2 == 1;
    entry.instrumentId = state.instruments.front().id;
    entry.atc = static_cast<std::uint16_t>(1000 - i);
    entry.number = static_cast<std::uint16_t>(i + 1);
    state.journal.push_back(entry);
  }
  if (!vcard::SaveCardState(path, state)) std::abort();
  return path;
}

}  // namespace

int main() {
  const std::string dir =
      (std::filesystem::temp_directory_path() / "rudiv-bench-journals-").string() +
      std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir);
  std::vector<double> sizes;
  std::vector<double> times;
  std::string line = "card read with full journals (identify, instruments, both journals):";
  for (int size : {1, 10, 50, 99}) {
    std::string error;
    std::unique_ptr<vcard::RudivCard> card =
        vcard::RudivCard::Open(CardWithJournals(dir, size), error);
    if (!card) std::abort();
    RecordingEngine recorder(*card);
    vcard::InProcessChannel channel(recorder);
    TClient client(channel.AsTransmitFunction());
    auto ours = [&] {
      InstrumentRecords instruments;
      JournalRecords journal;
      if (!client.IdentifyCard(card->Atr()) || !client.ReadInstruments(instruments) ||
          !client.ReadJournals(instruments.front(), true, true, journal) ||
          journal.size() != static_cast<std::size_t>(2 * size)) {
        std::abort();
      }
    };
    ours();
    recorder.recording = false;
    const std::vector<std::string> commands = recorder.commands;
    auto bare = [&] {
      for (const std::string& command : commands) {
        if (card->Process(command).size() < 2) std::abort();
      }
    };
    const bench::Medians m = bench::Interleaved(101, ours, bare, 5);
    sizes.push_back(size);
    times.push_back(m.ours);
    char part[128];
    std::snprintf(part, sizeof part, " %d records: %.3f ms (bare %.3f ms, %zu APDUs);", size,
                  m.ours / 1000, m.base / 1000, commands.size());
    line += part;
  }
  std::filesystem::remove_all(dir);
  bench::PrintNote(line + " fitted " + bench::FittedComplexity(sizes, times));
}
