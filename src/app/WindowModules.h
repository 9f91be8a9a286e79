#pragma once
// The window's parts that bring libraries its first frame does not need: the help window (the
// help and SQL libraries) and printing (the print support library). Each is a module beside the
// program's libraries, found through the program's run path and opened on first use.
#include <memory>
#include <string>

#include "app/HelpPane.h"
#include "app/ReceiptPrinter.h"

namespace rudiv::gui {

// A new help window for the file, owned by the caller; nullptr when the module is missing.
HelpPane* NewHelpWindow(const std::string& file, const HelpTexts& texts);

// A new printer; nullptr when the module is missing.
std::unique_ptr<ReceiptPrinter> NewReceiptPrinter();

}  // namespace rudiv::gui
