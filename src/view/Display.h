#pragma once
// The display's logic that does not draw: instrument texts, instrument list access, the PIN
// and amount fields, the status line, and the list table's selection and scrolling.
#include <cstdint>
#include <string_view>

#include "card/CardRecords.h"
#include "common/ShortText.h"
#include "common/Texts.h"
#include "view/ScreenModel.h"

namespace rudiv {

// ---- instrument texts (current language) ------------------------------------------------------

// "кошелек", "счет чека", "кошельком с карты", ...; capitalise upper-cases the first letter,
// instrumental gives the form "paid with ...".
ShortText InstrumentName(const TInstrument& record, bool capitalise, bool instrumental);
// "гривна" for the hryvnia, else the three currency bytes as six hexadecimal digits.
ShortText CurrencyName(const TInstrument& record);
// The balance without the currency word; "неизвестен" for an account entry.
ShortText BalanceText(const TInstrument& record);

// ---- instrument list --------------------------------------------------------------------------

int InstrumentCount(const InstrumentRecords& list);
// Record n (1-based) with Chosen set; false (record untouched) outside 1..count.
bool InstrumentAt(const InstrumentRecords& list, int n, TInstrument& record);
// The first record shown in table row `row` (1-based), with Chosen set; false and a zero
// record when no record carries that row (row 0 is no row).
bool InstrumentByRow(const InstrumentRecords& list, int row, TInstrument& record);

// ---- PIN field ----------------------------------------------------------------------------------

inline constexpr std::size_t kPinFieldMaxDigits = 8;

struct PinField {
  ShortText digits;  // never shown
  ShortText shown;   // one "*" per digit
};

// Empties the field, overwriting the digits it held.
void PinFieldClear(PinField& field);
// Appends one decimal digit; ignored with 8 digits held or for anything but one digit.
void PinFieldDigit(PinField& field, std::string_view digit);
// Takes the last digit away, overwriting it.
void PinFieldBack(PinField& field);
ShortText PinFieldText(const PinField& field);
// 8 bytes: the digits as nibbles, padded with 0xF (an empty field gives eight 0xFF).
ShortText PinFieldBlock(const PinField& field);

// ---- amount field -------------------------------------------------------------------------------

// Digits are taken while the value is below this.
inline constexpr std::int32_t kAmountFieldDigitLimit = 100000;

struct AmountField {
  std::int32_t value = 0;  // minor units of the instrument's currency
  ShortText shown;         // amount text with " грн" for the hryvnia
};

void AmountFieldClear(AmountField& field, const TInstrument& record);
// The text is read with TextToByte; 0..9 is appended while the value is below 100000.
void AmountFieldDigit(AmountField& field, std::string_view digit, const TInstrument& record);
void AmountFieldBack(AmountField& field, const TInstrument& record);
std::int32_t AmountFieldValue(const AmountField& field);

// ---- status line --------------------------------------------------------------------------------

struct StatusLine {
  BilingualText text;
  std::int32_t amount = -1;  // minor units of the hryvnia; negative = no amount
};

void ViewSetStatus(StatusLine& status, std::string_view ru, std::string_view uk,
                   std::int32_t amount);
// Hidden while the Russian text is empty; the amount as "Сумма 12,34 грн".
StatusLineModel ViewRefreshStatus(const StatusLine& status);

// ---- lists and scrolling ------------------------------------------------------------------------

// Key codes of the arrow keys.
inline constexpr int kKeyLeft = 37;
inline constexpr int kKeyUp = 38;
inline constexpr int kKeyRight = 39;
inline constexpr int kKeyDown = 40;

// The pieces of a cell text: cut at each CR; in a tall table a piece that starts with NUL loses
// it and is an alert, the first piece of column 0 is bold and other columns are right-aligned.
TableCell CellPieces(std::string_view text, bool tall, int column);

// Up and Down keys: moves the table selection one row, wrapping from the first data row to the
// last and back; or scrolls the text box one line.
void ViewScrollLine(ScreenModel& screen, int key);
// Arrow keys in the focused table: up or left on the first data row selects the last row, down
// or right on the last row the first data row, and the key is consumed (set to 0). Any other
// key or position is left to the table.
void ViewListKey(ScreenModel& screen, int& key);
// Rows of the table below its header; 0 without a table.
int ViewListRows(const ScreenModel& screen);
bool ViewHasList(const ScreenModel& screen);
bool ViewTextScrollable(const ScreenModel& screen);
// The selected item, 1-based (the header is not an item); 0 without a table.
int ViewSelectedItem(const ScreenModel& screen);

}  // namespace rudiv
