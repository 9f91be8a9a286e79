#pragma once
// The display as plain UTF-8 text: for the console front end and for reading a screen in tests.
#include <string>

#include "terminal/KeyRoles.h"
#include "view/Display.h"
#include "view/ScreenModel.h"

namespace rudiv {

// Title, message, info lines, prompt, the PIN or amount field, the table (header, rows with the
// selected one marked ">", alert pieces marked "!"), the text box and the note; one line each.
std::string ScreenText(const ScreenModel& screen, const PinField& pin, const AmountField& amount);
// The enabled keys, the two main ones with their captions.
std::string KeysText(const TerminalKeys& keys);
std::string InstrumentPanelText(const InstrumentPanelModel& panel);
// Empty while the status line is hidden.
std::string StatusText(const StatusLineModel& status);

}  // namespace rudiv
