#pragma once
// A script step for the scripted terminal that answers every screen of an operation as its user
// would: it picks an instrument, types the PIN and the amount, confirms, takes one operation
// from the menu and ends the program once the card session is over. It acts once each time a
// screen is entered.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "card/CardRecords.h"
#include "terminal/ScriptedTerminal.h"

namespace rudiv {

struct ScreenAnswers {
  // Entries typed at the PIN screens, in turn; the last one repeats.
  std::vector<std::string> pins = {};
  // The entry chosen in an order's instrument table and in the first instrument choice; none
  // chosen: the first choice is cancelled and the table's first row taken.
  std::function<bool(const TInstrument&)> entry = nullptr;
  // Amounts typed at the loading amount entry, in turn; the last one repeats.
  std::vector<std::uint32_t> loadAmounts = {5000};
  // Run once from the menu (6 balance, 7 loading), then leave.
  std::uint8_t menuCode = 0;
  bool leaveAtMenu = true;
  // The first time this state shows, interrupt acts instead of the answer.
  std::uint8_t interruptAt = 0xFF;
  std::function<void(ScriptedTerminal&)> interrupt = nullptr;
};

namespace script {
ScriptStep AnswerScreens(ScreenAnswers answers);
}  // namespace script

}  // namespace rudiv
