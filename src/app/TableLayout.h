#pragma once
// How one row of the list table is drawn: cell backgrounds, the pieces of each cell with their
// font, colour and place, and the lines of headers and tall (journal) rows.
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

#include "view/ScreenModel.h"

namespace rudiv::gui {

struct DrawnPiece {
  QString text;
  QPoint topLeft;  // the text is drawn from its top
  QFont font;
  QColor color;
};

struct DrawnCell {
  QRect rect;
  QColor background;
  std::vector<DrawnPiece> pieces;
  bool dottedTop = false;     // tall rows: a dotted line along the top edge
  bool doubleBottom = false;  // the header: two lines along the bottom
  bool dottedBottom = false;  // the last tall row: a dotted line along the bottom
};

// The cells of table row `row` whose top is at y = rowTop, columns `widths` wide from x = 0.
std::vector<DrawnCell> LayoutTableRow(const ScreenTable& table, int row, int rowTop,
                                      const std::vector<int>& widths);

}  // namespace rudiv::gui
