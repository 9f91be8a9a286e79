#include "terminal/TerminalState.h"

#include <openssl/crypto.h>

namespace rudiv {

void SetKeyEvent(std::uint8_t& eventCode, std::uint8_t keyEvent) {
  if (eventCode == kEventReaderChanged || eventCode == kEventCardRemoved) return;
  eventCode = keyEvent;
}

void WipeText(ShortText& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

void WipePins(TerminalState& state) {
  WipeText(state.OldPin);
  WipeText(state.NewPin);
  WipeText(state.ConfirmPin);
}

}  // namespace rudiv
