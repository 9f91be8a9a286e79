#pragma once
// The terminal's screens. Each returns the model of one screen with its texts in the current
// language; after a change of language the caller builds the screen again. Texts passed in are
// cp1251.
#include <cstdint>
#include <string_view>

#include "card/CardRecords.h"
#include "common/ShortText.h"
#include "view/Display.h"
#include "view/ScreenModel.h"

namespace rudiv {

// The cleared display.
ScreenModel ViewClear();

// The message label alone (reader and card prompts, progress and results of the flows).
ScreenModel ViewShowMessage(std::string_view text);
// The message and a note at the bottom.
ScreenModel ViewShowMessageWithNote(std::string_view text, std::string_view note);

// Title with the amount in hryvnia; the order text wrapped at 60 characters into the text box,
// empty lines at its end dropped; a scroll bar from 14 lines on.
ScreenModel ViewShowPaymentConfirmation(std::int32_t amount, std::string_view orderText);

// items: the menu texts of the current language, each ending in a comma (the last one may
// not); one row per item. The title names the current instrument's kind, and its currency
// when the card holds an instrument in a currency other than the hryvnia.
ScreenModel ViewShowOperationMenu(const InstrumentRecords& list, std::string_view items,
                                  const TInstrument& current);

// Purses first, then checks, each in list order; writes every record's DisplayRow (1-based)
// so that InstrumentByRow finds the chosen one. instrumental: names as "paid with ...".
ScreenModel ViewShowInstrumentTable(InstrumentRecords& list, bool instrumental);

// Card PIN (item 1) and account PIN (item 2), each global or local.
ScreenModel ViewShowPinChoice(const TInstrument& instrument);
ScreenModel ViewShowCardInfo(const TCardInfo& info);
ScreenModel ViewShowInstrumentParams(const TInstrument& instrument);
ScreenModel ViewShowLimits(const TInstrument& instrument);

// The journal of a purse or check, its loadings or payments. False with the screen cleared
// when the journal has no entry.
bool ViewShowJournal(const JournalRecords& journal, bool purse, bool loadings, ScreenModel& screen);

// A step (1..3) of the PIN change with the caller's prompt; the PIN field is emptied.
ScreenModel ViewShowPinChange(int step, std::string_view prompt, const TInstrument& instrument,
                              bool cardPin, PinField& field);
// The PIN entry for the card PIN or the account PIN; the PIN field is emptied.
ScreenModel ViewShowPinEntry(const TInstrument& instrument, bool cardPin, PinField& field);
// The loading amount up to maximum (minor units); the amount field is set to 0.
ScreenModel ViewShowLoadAmount(const TInstrument& instrument, std::int32_t maximum,
                               AmountField& field);

// The instrument panel for the current instrument (Chosen 0: none chosen).
InstrumentPanelModel ViewShowInstrument(const TInstrument& record);

// The prompts of the PIN change steps 1 (old PIN), 2 (new PIN) and 3 (confirmation).
ShortText PinChangePrompt(int step);

}  // namespace rudiv
