#pragma once
// A card in a reader slot, and the plan by which a test pulls it out in the middle of a command.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "vcard/CardEngine.h"

namespace rudiv::vcard {

struct TearPlan {
  // The command (counting APDUs from 1 over the whole run) at which the card is pulled out;
  // 0 never. The card gives no answer to it.
  std::size_t atCommand = 0;
  // False: the card is gone before the command reaches it. True: the card runs the command and
  // only its answer is lost.
  bool commandRuns = false;
  // How long the card stays out before it is put back; none: it stays out.
  std::optional<std::chrono::milliseconds> reinsertAfter;
};

// Feeds commands to an engine and tears the card out as the plan says, or when the engine itself
// answers nothing. Not thread-safe: one owner drives it.
class CardSlot {
 public:
  using Clock = std::chrono::steady_clock;

  CardSlot(CardEngine& engine, TearPlan plan);

  // The engine's answer, or none when the card was torn out at this command (it is then out and
  // powered off).
  std::optional<std::string> Process(const std::string& apdu);

  // True while the card is in; a torn card comes back once its time out has passed, and the call
  // that sees it come back sets *justReinserted.
  bool Present(bool* justReinserted = nullptr);

  // Takes the card out (powered off) or puts it back at once.
  void Remove();
  void Insert();

  std::size_t CommandCount() const { return commands_; }
  CardEngine& Engine() { return engine_; }

 private:
  void TearOut();

  CardEngine& engine_;
  TearPlan plan_;
  std::size_t commands_ = 0;
  bool present_ = true;
  std::optional<Clock::time_point> backAt_;
};

}  // namespace rudiv::vcard
