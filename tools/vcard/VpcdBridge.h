#pragma once
// The card side of the vpcd virtual reader: a TCP client of the reader driver. Being connected is
// being in the reader; dropping the connection pulls the card out.
//
// Every message either way is a 2-byte big-endian length and that many bytes. A 1-byte message
// from the driver is a control: 0 power off, 1 power on, 2 reset, 4 "send the answer to reset"
// (answered with the ATR). Every other message, an empty one too, is a command APDU, answered
// with response data and SW1 SW2.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "vcard/CardSlot.h"

namespace rudiv::vcard {

struct BridgeOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 35963;
  // Pause before connecting again after the driver could not be reached or hung up.
  std::chrono::milliseconds retryEvery{200};
  // A card that is in but does not answer (broken, or inserted upside down): in place of the
  // answer to reset the driver gets noise longer than any answer to reset, so it sees a card
  // that it cannot power up.
  bool mute = false;
};

class VpcdBridge {
 public:
  VpcdBridge(CardSlot& slot, BridgeOptions options);

  // Serves the driver until stop is set, connecting again after the driver hangs up and, after
  // a tear, once the card is back. Returns within about 100 ms of stop.
  void Run(const std::atomic<bool>& stop);

 private:
  enum class End { Stopped, Lost, Torn };

  int ConnectOnce(const std::atomic<bool>& stop) const;
  End Serve(int fd, const std::atomic<bool>& stop);
  void Pause(std::chrono::milliseconds duration, const std::atomic<bool>& stop) const;

  CardSlot& slot_;
  BridgeOptions options_;
};

}  // namespace rudiv::vcard
