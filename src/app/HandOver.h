#pragma once
// What the running copy does with a file that a second start hands over.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rudiv::gui {

// A second start sends at most this many bytes of its argument.
inline constexpr std::size_t kHandOverLimit = 1024;
// Longer paths are of no use to the program (its file names are short texts).
inline constexpr std::size_t kHandOverPathLimit = 255;

enum class HandOverAction {
  Ignore,
  TakeOrder,    // an order file: store it as the handed-over order
  OpenReceipt,  // a receipt file: show it
};

struct HandOverContext {
  bool messageBoxOpen = false;
  bool readyForOrder = false;
  bool receiptOnly = false;
  std::uint8_t screenState = 0;
};

// The receiving rules: nothing while a message box is open; an order only while no order is in
// progress or pending; a receipt while ready for an order or while the order flow waits for
// the user; anything else is ignored, as is a path too long to be a file name of the program.
HandOverAction DecideHandOver(std::string_view argument, const HandOverContext& context);

}  // namespace rudiv::gui
