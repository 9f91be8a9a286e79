#pragma once
// What a virtual card answers. The vpcd bridge (rudiv-vcard) and in-process tests drive it.
#include <string>

namespace rudiv::vcard {

class CardEngine {
 public:
  virtual ~CardEngine() = default;
  // Answer to reset, as raw bytes.
  virtual std::string Atr() = 0;
  virtual void PowerOn() {}
  virtual void PowerOff() {}
  virtual void Reset() {}
  // One command APDU in, response data followed by SW1 SW2 out. An empty answer means the card
  // answered nothing: the card is torn out there (the vpcd bridge drops its connection, the
  // in-process channel gives status word 0x1111 and the card counts as removed).
  virtual std::string Process(const std::string& apdu) = 0;
};

}  // namespace rudiv::vcard
