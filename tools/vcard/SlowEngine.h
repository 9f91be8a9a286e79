#pragma once
// A card that answers every command after a fixed delay, as a slow card or reader would: the
// benchmarks check that the program adds nothing that grows with the card's latency.
#include <chrono>

#include "vcard/CardEngine.h"

namespace rudiv::vcard {

class SlowEngine : public CardEngine {
 public:
  SlowEngine(CardEngine& inner, std::chrono::milliseconds perCommand)
      : inner_(inner), perCommand_(perCommand) {}

  std::string Atr() override { return inner_.Atr(); }
  void PowerOn() override { inner_.PowerOn(); }
  void PowerOff() override { inner_.PowerOff(); }
  void Reset() override { inner_.Reset(); }
  std::string Process(const std::string& apdu) override;

 private:
  CardEngine& inner_;
  std::chrono::milliseconds perCommand_;
};

}  // namespace rudiv::vcard
