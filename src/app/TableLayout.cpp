#include "app/TableLayout.h"

#include <QFontMetrics>
#include <algorithm>

#include "app/DisplayLook.h"
#include "app/QtTexts.h"

namespace rudiv::gui {

namespace {

// Text starts this far into a cell: column 0 leaves room after the marker.
constexpr int kFirstColumnIndent = 16;
constexpr int kColumnIndent = 2;
// Right-aligned pieces of a tall table end this far before the cell's right edge.
constexpr int kRightGap = 32;

}  // namespace

std::vector<DrawnCell> LayoutTableRow(const ScreenTable& table, int row, int rowTop,
                                      const std::vector<int>& widths) {
  std::vector<DrawnCell> cells;
  if (row < 0 || row >= static_cast<int>(table.rows.size())) return cells;
  const bool header = table.hasHeader && row == 0;
  const bool tall = table.Tall();
  const bool last = row + 1 == static_cast<int>(table.rows.size());
  const TableRow& source = table.rows[static_cast<std::size_t>(row)];

  int left = 0;
  for (std::size_t column = 0; column < widths.size(); ++column) {
    DrawnCell cell;
    cell.rect = QRect(left, rowTop, widths[column], table.rowHeight);
    left += widths[column];
    cell.background = row == table.selectedRow ? SelectionColor() : BackgroundColor();
    cell.dottedTop = tall;
    cell.doubleBottom = header;
    cell.dottedBottom = tall && last;

    const int bottom = cell.rect.y() + cell.rect.height();
    const int right = cell.rect.x() + cell.rect.width();
    int textTop = cell.rect.y() + (tall ? 1 : 0);
    if (column < source.cells.size()) {
      for (const CellPiece& piece : source.cells[column]) {
        QFont font = TableFont();
        font.setItalic(header);
        font.setBold(piece.bold);
        const QFontMetrics metrics(font);
        const QString text = ToQ(piece.text);
        int x = cell.rect.x() + (column == 0 ? kFirstColumnIndent : kColumnIndent);
        if (piece.rightAligned) {
          // A text wider than its cell starts at the indent rather than before the cell.
          x = std::max(x, right - metrics.horizontalAdvance(text) - kRightGap);
        }
        const int y = tall ? textTop + 4 : textTop + (table.rowHeight - metrics.height()) / 2;
        cell.pieces.push_back(
            {text, QPoint(x, y), font, piece.alert ? AlertColor() : ForegroundColor()});
        textTop = bottom - metrics.height() - 8;
      }
    }
    cells.push_back(std::move(cell));
  }
  return cells;
}

}  // namespace rudiv::gui
