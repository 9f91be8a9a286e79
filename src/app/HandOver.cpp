/*
 * Chooses the action for a handed-over path from its extension and the terminal's state. An empty
 * or over-long argument and an open message box are rejected first.
 */
#include "app/HandOver.h"

#include "common/Paths.h"
#include "common/Texts.h"
#include "terminal/TerminalState.h"

namespace rudiv::gui {

HandOverAction DecideHandOver(std::string_view argument, const HandOverContext& context) {
  if (argument.empty() || context.messageBoxOpen) return HandOverAction::Ignore;
  if (argument.size() > kHandOverPathLimit) return HandOverAction::Ignore;
  // The extension is upper-cased, so ".it$" and ".Rudiv" match just as ".IT$" and ".RUDIV" do.
  const std::string extension = UpperText(ExtOf(argument));
  if (extension == ".IT$") {
    const bool orderWaitsForUser =
        context.screenState >= kStateConfirmPayment && context.screenState <= kStatePinEntry;
    return context.readyForOrder || context.receiptOnly || orderWaitsForUser
               ? HandOverAction::OpenReceipt
               : HandOverAction::Ignore;
  }
  if (extension == ".RUDIV" && context.readyForOrder) return HandOverAction::TakeOrder;
  return HandOverAction::Ignore;
}

}  // namespace rudiv::gui
