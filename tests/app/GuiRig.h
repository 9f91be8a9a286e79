#pragma once
// The real terminal window in a test: the simulated card behind a reader in-process, the
// simulated server on loopback, the online and offline flows and the card watch, as the
// program assembles them. A script of steps runs from a timer inside whatever nested loop the
// flows are in, so a test drives the window exactly as a person does: by keys and clicks.
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FlowKit.h"
#include "app/DisplayWidget.h"
#include "app/MainWindow.h"
#include "common/Files.h"
#include "terminal/TerminalProgram.h"

namespace rudiv::guitest {

using flowtest::Server;
using flowtest::SimReader;
using flowtest::World;

class GuiProgram {
 public:
  explicit GuiProgram(World& world, bool cardInserted = true, bool russian = true);
  ~GuiProgram();

  // Pays this order once the card is read.
  void PayOrder(const std::string& document);
  // The first show and the card watch's start.
  void Start();

  // The display's whole text, UTF-8.
  std::string ScreenText() const;
  bool Shows(const std::string& utf8) const { return ScreenText().find(utf8) != std::string::npos; }
  std::uint8_t ScreenState() const { return window->State().ScreenState; }
  // The 1-based item of the shown table whose instrument passes test; 0 without one.
  int ItemOf(const std::function<bool(const TInstrument&)>& test) const;
  // The item of the shown menu with this operation code; 0 without one.
  int MenuItemOf(std::uint8_t code) const;
  // Moves the list selection to item with the arrow keys, as the keyboard does.
  void ArrowTo(int item);

  World& world;
  bool russian;
  std::unique_ptr<vcard::RudivCard> card;
  std::unique_ptr<SimReader> reader;
  std::unique_ptr<TerminalProgram> program;
  gui::MainWindow* window = nullptr;  // the program's front end
  int ticks = 0;
};

struct Step {
  std::string what;
  std::function<bool()> ready;
  std::function<void()> act;
};

inline Step When(std::string what, std::function<bool()> ready, std::function<void()> act) {
  return {std::move(what), std::move(ready), std::move(act)};
}

// Ready once pred holds; until then messages on the display (Select) and message boxes (their
// first button: OK or Yes) are dismissed on the way.
std::function<bool()> Dismissing(GuiProgram& program, std::function<bool()> pred);

// Runs the steps in turn, each once its condition holds, and handles events until every step
// ran and the flows returned to the card watch, or until timeoutMs. On time-out the program is
// ended so that the nested loops unwind; the result names the step that never became ready.
std::string RunScript(GuiProgram& program, std::vector<Step> steps, int timeoutMs = 30000);

// Handles events until pred holds (false after timeoutMs). Only while no card session runs.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 3000);

// Clicks a key of the window.
void Click(QWidget* key);
// Types digits on the keyboard into the window.
void TypeDigits(gui::MainWindow& window, const std::string& digits);

}  // namespace rudiv::guitest
