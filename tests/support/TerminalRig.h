#pragma once
// A whole terminal in one process for tests: a simulated card from a demo card file in a
// temporary folder, a reader in front of it, and the program with the scripted terminal and its
// settings in the same folder.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "TempFolder.h"
#include "card/Client.h"
#include "settings/SettingsStore.h"
#include "terminal/CardWatch.h"
#include "terminal/ReaderPort.h"
#include "terminal/ScriptedTerminal.h"
#include "terminal/TerminalProgram.h"
#include "vcard/InProcessChannel.h"
#include "vcard/engine/DemoCards.h"
#include "vcard/engine/RudivCard.h"

namespace rudiv::testing {

// A reader with the in-process card behind it. It can be unplugged, and the card can be taken
// out, put back or made to ignore the first connections.
class InProcessReader final : public ReaderPort {
 public:
  static constexpr const char* kName = "In-Process Reader 0";

  explicit InProcessReader(vcard::CardEngine& engine) : engine_(engine), channel_(engine) {}

  void SetAttached(bool attached) { attached_ = attached; }
  void InsertCard() { channel_.Insert(); }
  void RemoveCard() { channel_.Remove(); }
  void FailConnects(int count) { failConnects_ = count; }
  int ConnectCalls() const { return connectCalls_; }

  ShortText ReaderAt(int index, bool) override {
    return attached_ && index == 1 ? ShortText(kName) : ShortText();
  }
  void SetReader(const std::string& name) override { name_ = name; }
  const std::string& ReaderName() const override { return name_; }
  bool CardPresent() override { return attached_ && channel_.Present(); }
  bool Connect(std::string& atr) override;
  void Disconnect() override {}
  TransmitFunction Transmit() override { return channel_.AsTransmitFunction(); }

 private:
  vcard::CardEngine& engine_;
  vcard::InProcessChannel channel_;
  bool attached_ = true;
  int failConnects_ = 0;
  int connectCalls_ = 0;
  std::string name_;
};

// An instrument record as the card gives it: kind, currency (3 bytes), identifier.
TInstrument MakeInstrument(bool purse, std::string_view currency, std::uint32_t id);

struct RigOptions {
  vcard::CardProfileKind kind = vcard::CardProfileKind::Newer;
  // Changes to the demo card before it is written.
  std::function<void(vcard::CardState&)> adjust;
  bool cardInserted = true;
  bool russian = true;
  // The card session as the program has it, with the online operations; without them the
  // session has the offline functions alone and says so for the others.
  bool onlineOperations = false;
  // The simulated clock starts here; the demo card's dates are set around this day.
  LocalDateTime today{2024, 6, 1, 0, 0, 0, 0};
};

class TerminalRig {
 public:
  explicit TerminalRig(RigOptions options = {});
  ~TerminalRig();
  TerminalRig(const TerminalRig&) = delete;
  TerminalRig& operator=(const TerminalRig&) = delete;

  // The first show: the reader choice, then state 2 or 1.
  void Start() { watch->Start(); }
  // Start, then the script until the program ends or the script is used up.
  void Run() {
    Start();
    terminal->Run();
  }
  const vcard::CardState& Card() const { return card->State(); }

  TempFolder folder{"rudiv-terminal"};
  std::string dir;  // folder.Path()
  std::string cardFile;
  std::unique_ptr<vcard::RudivCard> card;
  std::unique_ptr<InProcessReader> reader;
  std::unique_ptr<TerminalProgram> program;
  // Parts of the program.
  TInit* settings = nullptr;
  ScriptedTerminal* terminal = nullptr;
  CardWatch* watch = nullptr;
};

// Script steps that act on the rig's reader.
inline ScriptStep InsertCard(TerminalRig& rig) {
  return script::Do([&rig](ScriptedTerminal&) { rig.reader->InsertCard(); });
}
inline ScriptStep RemoveCard(TerminalRig& rig) {
  return script::Do([&rig](ScriptedTerminal&) { rig.reader->RemoveCard(); });
}
inline ScriptStep Unplug(TerminalRig& rig) {
  return script::Do([&rig](ScriptedTerminal&) { rig.reader->SetAttached(false); });
}

// The card date of day + days.
std::string CardDateAfter(const LocalDateTime& day, int days);

}  // namespace rudiv::testing
