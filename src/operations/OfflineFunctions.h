#pragma once
// What the card holder can do without a server: look at the card, the current instrument's
// parameters, limits and journals, and change a PIN.
#include "common/ShortText.h"
#include "terminal/CardWatch.h"
#include "terminal/Terminal.h"

namespace rudiv {

void ShowCardInfo(Terminal& terminal);  // menu code 8
void ShowParams(Terminal& terminal);    // menu code 1
void ShowLimits(Terminal& terminal);    // menu code 4
// Menu codes 2 (payments) and 3 (loadings).
void ShowJournal(Terminal& terminal, bool loadings);
// Menu code 5: choose the card PIN or the account PIN, then change it; again until Back.
void ChoosePinToChange(Terminal& terminal);
// The three entries (old, new, confirmation) and the card's change of the PIN.
void ChangePinFlow(Terminal& terminal);

// The card's PIN change data: the old PIN padded with "f" to 16 hexadecimal digits, the new
// PIN after it, all padded with "f" to 32 and read as 16 bytes. False (data empty) when a
// digit is not hexadecimal or a PIN is longer than 16 digits.
bool PinChangeData(const ShortText& oldPin, const ShortText& newPin, ShortText& data);

// Puts the offline functions into the session's menu (codes 1, 2, 3, 4, 5, 8).
void InstallOfflineFunctions(SessionOperations& operations, Terminal& terminal);

}  // namespace rudiv
