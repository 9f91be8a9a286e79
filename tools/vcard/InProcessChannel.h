#pragma once
// A card in a reader without PC/SC: the channel that card-application tests run on. It judges
// answers as the PC/SC reader does and keeps the same tear plan as the vpcd bridge.
#include <cstdint>

#include "common/ShortText.h"
#include "reader/CardChannel.h"
#include "vcard/CardSlot.h"

namespace rudiv::vcard {

class InProcessChannel {
 public:
  // The card starts inserted and powered on.
  explicit InProcessChannel(CardEngine& engine, TearPlan plan = {});

  // TransmitFunction contract: while the card is out, and at the command where it is torn out,
  // false with statusWord 0x1111 and an empty response.
  bool Transmit(const ShortText& command, ShortText& response, std::uint16_t& statusWord);

  // Transmit of this channel; the channel must outlive the function.
  TransmitFunction AsTransmitFunction();

  bool Present() { return PresentNow(); }
  void Remove() { slot_.Remove(); }
  // Puts the card back and powers it on.
  void Insert();

  std::size_t CommandCount() const { return slot_.CommandCount(); }

 private:
  bool PresentNow();

  CardSlot slot_;
};

}  // namespace rudiv::vcard
