#include "terminal/TerminalState.h"

namespace rudiv {

void SetKeyEvent(std::uint8_t& eventCode, std::uint8_t keyEvent) {
  if (eventCode == kEventReaderChanged || eventCode == kEventCardRemoved) return;
  eventCode = keyEvent;
}

void WipePins(TerminalState& state) {
  WipeText(state.OldPin);
  WipeText(state.NewPin);
  WipeText(state.ConfirmPin);
}

}  // namespace rudiv
