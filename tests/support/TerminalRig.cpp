/*
 * Builds a whole terminal for tests in a fixed order. A demo card state is written to card.ini in
 * the rig's temporary folder and opened back as the card engine, and then the reader is placed in
 * front of it. Last, the program is created with a factory that makes the scripted terminal and
 * keeps a raw pointer to it. Helpers make card dates and instrument records for test tables.
 */
#include "TerminalRig.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "common/CardDates.h"
#include "common/Texts.h"
#include "operations/OfflineFunctions.h"

namespace rudiv::testing {

// Every call is counted, failing ones included. With FailConnects(2), calls one and two fail and
// call three resets the engine and returns its ATR.
bool InProcessReader::Connect(std::string& atr) {
  ++connectCalls_;
  atr.clear();
  if (!CardPresent()) return false;
  if (failConnects_ > 0) {
    --failConnects_;
    return false;
  }
  engine_.Reset();
  atr = engine_.Atr();
  return true;
}

std::string CardDateAfter(const LocalDateTime& day, int days) {
  LocalDateTime midnight = day;
  // Counting from midnight drops the time of day: 2024-06-01 10:30 plus 31 days gives the card
  // date of 2024-07-02.
  midnight.hour = midnight.minute = midnight.second = midnight.millisecond = 0;
  ShortText date;
  // The product is computed in 64 bits because 86,400,000 ms a day would overflow a 32-bit int
  // after 24 days.
  ToCardDate(LocalDateTimeFromMilliseconds(LocalMilliseconds(midnight) +
                                           std::int64_t{days} * 24 * 3600 * 1000),
             date);
  return date;
}

TInstrument MakeInstrument(bool purse, std::string_view currency, std::uint32_t id) {
  TInstrument instrument{};
  instrument.IsPurse = purse ? 1 : 0;
  SetFieldText(instrument.Currency, currency);
  SetFieldValue(instrument.InstrumentId, id);
  return instrument;
}

// folder is declared before dir, so it already exists when dir is taken from its path.
TerminalRig::TerminalRig(RigOptions options) : dir(folder.Path()) {
  if (dir.empty()) throw std::runtime_error("no temporary folder");
  cardFile = dir + "card.ini";

  vcard::CardProfile profile;
  profile.kind = options.kind;
  profile.today = options.today;
  vcard::CardState state;
  if (!vcard::DemoCardState(profile, state)) throw std::runtime_error("no demo card");
  if (options.adjust) options.adjust(state);
  if (!vcard::SaveCardState(cardFile, state)) throw std::runtime_error("card file not written");
  std::string error;
  card = vcard::RudivCard::Open(cardFile, error);
  if (!card) throw std::runtime_error("card file not read: " + error);

  reader = std::make_unique<InProcessReader>(*card);
  if (!options.cardInserted) reader->RemoveCard();
  // This is set before the program is made, so the first screens already use the chosen language.
  UiRussian = options.russian;
  program = std::make_unique<TerminalProgram>(
      [this, today = options.today](TClient& client, TInit& store) {
        auto made = std::make_unique<ScriptedTerminal>(client, store, today);
        // terminal is set only inside this factory, so it is null until the program constructor
        // returns. That is why the offline functions and the timer are installed after it.
        terminal = made.get();
        return made;
      },
      *reader, DataFoldersIn(dir, "rudiv-terminal"));
  settings = &program->Settings();
  watch = &program->Watch();
  if (!options.onlineOperations) {
    SessionOperations offline;
    InstallOfflineFunctions(offline, *terminal);
    watch->SetOperations(std::move(offline));
  }
  terminal->SetTimer([this] { watch->Tick(); });
}

TerminalRig::~TerminalRig() {
  // The terminal puts the real clock back before the folder goes.
  program.reset();
}

}  // namespace rudiv::testing
