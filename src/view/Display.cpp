#include "view/Display.h"

#include <algorithm>
#include <cstring>

#include "card/Client.h"
#include "common/CardDates.h"
#include "common/Numbers.h"
#include "common/Wipe.h"

namespace rudiv {

// ---- instrument texts -----------------------------------------------------------------------

ShortText InstrumentName(const TInstrument& record, bool capitalise, bool instrumental) {
  const bool account = record.FromAccount != 0;
  ShortText name;
  if (record.IsPurse != 0) {
    if (!instrumental) {
      name = account ? Lang("счет кошелька", "рахунок гаманця") : Lang("кошелек", "гаманець");
    } else {
      name = account ? Lang("кошельком со счета", "гаманцем з рахунку")
                     : Lang("кошельком с карты", "гаманцем з картки");
    }
  } else {
    if (!instrumental) {
      name = account ? Lang("счет чека", "рахунок чеку") : Lang("чек", "чек");
    } else {
      name = account ? Lang("чеком со счета", "чеком з рахунку")
                     : Lang("чеком с карты", "чеком з картки");
    }
  }
  if (capitalise && !name.empty()) name = UpperText(name.substr(0, 1)) + name.substr(1);
  return name;
}

ShortText CurrencyName(const TInstrument& record) {
  if (record.IsHryvnia()) return Lang("гривна", "гривня");
  // The descriptor's bytes as they stand, whatever its length byte says.
  return Hex3Text(std::string_view(reinterpret_cast<const char*>(record.Currency + 1), 3));
}

ShortText BalanceText(const TInstrument& record) {
  if (record.FromAccount != 0) return Lang("неизвестен", "невідомий");
  return AmountTextBE(FieldBytes(record.Balance), record.CurrencyText(), false);
}

// ---- instrument list ------------------------------------------------------------------------

int InstrumentCount(const InstrumentRecords& list) {
  return static_cast<int>(list.size());
}

bool InstrumentAt(const InstrumentRecords& list, int n, TInstrument& record) {
  if (n < 1 || n > InstrumentCount(list)) return false;
  record = list[static_cast<std::size_t>(n - 1)];
  record.Chosen = 1;
  return true;
}

bool InstrumentByRow(const InstrumentRecords& list, int row, TInstrument& record) {
  // DisplayRow 0 marks a record that no table has shown, so row 0 must not find it.
  if (row >= 1) {
    for (const TInstrument& candidate : list) {
      if (candidate.DisplayRow == row) {
        record = candidate;
        record.Chosen = 1;
        return true;
      }
    }
  }
  std::memset(&record, 0, sizeof record);
  return false;
}

// ---- PIN field ------------------------------------------------------------------------------

void PinFieldClear(PinField& field) {
  WipeText(field.digits);
  field.shown.clear();
}

void PinFieldDigit(PinField& field, std::string_view digit) {
  if (field.digits.size() >= kPinFieldMaxDigits) return;
  if (digit.size() != 1 || digit[0] < '0' || digit[0] > '9') return;
  field.digits += digit[0];
  field.shown += '*';
}

void PinFieldBack(PinField& field) {
  if (!field.digits.empty()) {
    // The digit taken away is overwritten, not only left beyond the end.
    field.digits.back() = '\0';
    field.digits.pop_back();
  }
  if (!field.shown.empty()) field.shown.pop_back();
}

ShortText PinFieldText(const PinField& field) {
  return field.digits;
}

ShortText PinFieldBlock(const PinField& field) {
  ShortText block;
  if (!PinBlock(field.digits, block)) block.assign(8, '\xFF');
  return block;
}

// ---- amount field ---------------------------------------------------------------------------

namespace {

void ShowAmount(AmountField& field, const TInstrument& record) {
  field.shown = AmountText(field.value, record.CurrencyText(), true);
}

}  // namespace

void AmountFieldClear(AmountField& field, const TInstrument& record) {
  field.value = 0;
  ShowAmount(field, record);
}

void AmountFieldDigit(AmountField& field, std::string_view digit, const TInstrument& record) {
  std::uint8_t value = 0;
  if (!TextToByte(digit, value) || value > 9) return;
  if (field.value >= kAmountFieldDigitLimit) return;
  field.value = field.value * 10 + value;
  ShowAmount(field, record);
}

void AmountFieldBack(AmountField& field, const TInstrument& record) {
  field.value /= 10;
  ShowAmount(field, record);
}

std::int32_t AmountFieldValue(const AmountField& field) {
  return field.value;
}

// ---- status line ----------------------------------------------------------------------------

void ViewSetStatus(StatusLine& status, std::string_view ru, std::string_view uk,
                   std::int32_t amount) {
  status.text = {CutShortText(ru), CutShortText(uk)};
  status.amount = amount;
}

StatusLineModel ViewRefreshStatus(const StatusLine& status) {
  StatusLineModel line;
  if (status.text.ru.empty()) return line;
  line.shown = true;
  line.left = PickLang(status.text);
  if (status.amount >= 0) {
    line.right = Lang("Сумма ", "Сума ") + AmountText(status.amount, kHryvniaCurrency, true);
  }
  return line;
}

// ---- table cells ----------------------------------------------------------------------------

TableCell CellPieces(std::string_view text, bool tall, int column) {
  TableCell cell;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\r', start);
    CellPiece piece;
    piece.text = ShortText(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (tall) {
      piece.bold = column == 0 && cell.empty();
      piece.rightAligned = column != 0;
      if (!piece.text.empty() && piece.text[0] == '\0') {
        piece.text.erase(0, 1);
        piece.alert = true;
      }
    }
    cell.push_back(std::move(piece));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return cell;
}

// ---- lists and scrolling --------------------------------------------------------------------

namespace {

// Rows the selection moves over: [first, last]; false when the table has no data row.
bool DataRows(const ScreenTable& table, int& first, int& last) {
  first = table.HeaderRows();
  last = static_cast<int>(table.rows.size()) - 1;
  return last >= first;
}

void MoveSelection(ScreenTable& table, bool up) {
  int first = 0;
  int last = 0;
  if (!DataRows(table, first, last)) return;
  int& row = table.selectedRow;
  if (up) {
    row = (row <= first || row > last) ? last : row - 1;
  } else {
    row = (row >= last || row < first) ? first : row + 1;
  }
}

}  // namespace

void ViewScrollLine(ScreenModel& screen, int key) {
  if (key != kKeyUp && key != kKeyDown) return;
  const bool up = key == kKeyUp;
  if (screen.table) {
    MoveSelection(*screen.table, up);
  } else if (screen.textBox) {
    ScreenTextBox& box = *screen.textBox;
    const int lastTop = std::max(0, static_cast<int>(box.lines.size()) - kTextBoxVisibleLines);
    box.topLine = std::clamp(box.topLine + (up ? -1 : 1), 0, lastTop);
  }
}

void ViewListKey(ScreenModel& screen, int& key) {
  if (!screen.table) return;
  ScreenTable& table = *screen.table;
  int first = 0;
  int last = 0;
  if (!DataRows(table, first, last)) return;
  if ((key == kKeyUp || key == kKeyLeft) && table.selectedRow == first) {
    table.selectedRow = last;
    key = 0;
  } else if ((key == kKeyDown || key == kKeyRight) && table.selectedRow == last) {
    table.selectedRow = first;
    key = 0;
  }
}

int ViewListRows(const ScreenModel& screen) {
  if (!screen.table) return 0;
  return static_cast<int>(screen.table->rows.size()) - screen.table->HeaderRows();
}

bool ViewHasList(const ScreenModel& screen) {
  return screen.table.has_value() || screen.textBox.has_value();
}

bool ViewTextScrollable(const ScreenModel& screen) {
  return screen.textBox.has_value() && screen.textBox->scrollBar;
}

int ViewSelectedItem(const ScreenModel& screen) {
  if (!screen.table) return 0;
  const ScreenTable& table = *screen.table;
  return table.hasHeader ? table.selectedRow : table.selectedRow + 1;
}

}  // namespace rudiv
