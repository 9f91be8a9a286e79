#pragma once
// What the terminal's display shows, as plain data: a screen (title, message, info lines,
// prompt, a table or a text box, the PIN and amount fields), the status line and the
// instrument panel. The Qt view draws these with the display's geometry, fonts and colours;
// the console prints them. Every text is cp1251, already in the current language.
#include <cstdint>
#include <optional>
#include <vector>

#include "common/ShortText.h"

namespace rudiv {

// The display's palette (0xRRGGBB).
inline constexpr std::uint32_t kDisplayBackground = 0xD8D0F8;
inline constexpr std::uint32_t kDisplayForeground = 0x403880;
inline constexpr std::uint32_t kDisplaySelection = 0xB0A0E0;
inline constexpr std::uint32_t kDisplayAlert = 0xFF0000;

// Size of the screen area in pixels; the screens place their labels relative to it.
inline constexpr int kScreenWidth = 551;
inline constexpr int kScreenHeight = 234;

// Lines the confirmation's text box shows without a scroll bar.
inline constexpr int kTextBoxVisibleLines = 13;

// Row heights of the list table; a table taller than kTallRowLimit is drawn as a journal.
inline constexpr int kDefaultRowHeight = 24;
inline constexpr int kJournalRowHeight = 54;
inline constexpr int kTallRowLimit = 40;

// Which screen a model is; Blank is the cleared display.
enum class ScreenKind {
  Blank,
  Message,
  MessageWithNote,
  PaymentConfirmation,
  OperationMenu,
  InstrumentTable,
  PinChoice,
  CardInfo,
  InstrumentParams,
  Journal,
  Limits,
  PinChange,
  PinEntry,
  LoadAmount,
};

// A vertical position: height * percent / 100 (integer division) + offset, in pixels from the
// top of the screen area.
struct ScreenTop {
  int percentOfHeight = 0;
  int offset = 0;

  int At(int height) const { return height * percentOfHeight / 100 + offset; }
  bool operator==(const ScreenTop&) const = default;
};

// A label whose caption ends at a fixed x and whose value follows it (info lines, instrument
// panel): the caption ends at the centre of its area.
struct CaptionedText {
  ShortText caption;  // ends with its two blanks
  ShortText value;

  ShortText Text() const { return caption + value; }
  bool operator==(const CaptionedText&) const = default;
};

// One piece of a table cell. A cell's text is cut at each CR into pieces drawn one after
// another, the second one at the bottom of the cell.
struct CellPiece {
  ShortText text;             // without the alert marker
  bool alert = false;         // drawn in kDisplayAlert
  bool bold = false;          // the first piece of column 0 of a tall table
  bool rightAligned = false;  // columns after the first of a tall table

  bool operator==(const CellPiece&) const = default;
};

using TableCell = std::vector<CellPiece>;

struct TableRow {
  std::vector<TableCell> cells;
};

// A column's width: fraction of the table width, rounded to whole pixels, less some pixels.
struct TableColumn {
  double fraction = 1.0;
  int lessPixels = 0;
};

// The list table. With a header, rows[0] is the header row (drawn italic, underlined twice).
struct ScreenTable {
  std::vector<TableColumn> columns;
  bool hasHeader = false;
  int rowHeight = kDefaultRowHeight;
  std::vector<TableRow> rows;  // header first when hasHeader
  int selectedRow = 0;         // index into rows; starts at the first data row

  int HeaderRows() const { return hasHeader ? 1 : 0; }
  bool Tall() const { return rowHeight > kTallRowLimit; }
  // Column widths in pixels for a table of the given width.
  std::vector<int> ColumnWidths(int tableWidth) const;
};

// The read-only text box of the payment confirmation.
struct ScreenTextBox {
  std::vector<ShortText> lines;
  bool scrollBar = false;
  int topLine = 0;  // first line shown
};

// Where the PIN or amount field sits; its content is the PinField or AmountField state.
struct FieldPlace {
  bool shown = false;
  ScreenTop top;
};

struct ScreenModel {
  ScreenKind kind = ScreenKind::Blank;
  ShortText message;                     // big label, wrapped, centred in the screen
  ShortText title;                       // top left
  ShortText note;                        // bottom left, under a message
  std::vector<CaptionedText> infoLines;  // at infoTops[i], captions ending at the centre
  std::vector<ScreenTop> infoTops;
  ShortText prompt;  // centred horizontally at promptTop
  ScreenTop promptTop;
  std::optional<ScreenTable> table;
  std::optional<ScreenTextBox> textBox;
  FieldPlace pinField;
  FieldPlace amountField;
  bool focusList = false;  // the list or text box takes the keyboard focus
};

// The status line under the screen.
struct StatusLineModel {
  bool shown = false;
  ShortText left;   // the status text
  ShortText right;  // the amount, or empty
};

// The panel that describes the current instrument: either the one centred text saying that
// none is chosen, or three captioned lines (instrument, balance, currency).
struct InstrumentPanelModel {
  ShortText centred;
  std::vector<CaptionedText> lines;
};

}  // namespace rudiv
