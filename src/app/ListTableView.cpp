/*
 * Draws a ScreenTable row by row. Its header rows stay fixed at the top, and the rest scroll with
 * a vertical bar that shows only when needed; the bar's value is the number of data rows scrolled
 * past. SetTable stores the table, resets the scroll when the rows change, sizes the bar and
 * scrolls the selected row into view. RowRect and RowAt map between rows and pixels from the bar's
 * value, paintEvent lays each visible row out with LayoutTableRow, and mouse presses are reported
 * as 1-based item numbers.
 */
#include "app/ListTableView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>

#include "app/AccessibleTexts.h"
#include "app/DisplayLook.h"
#include "app/QtTexts.h"
#include "app/TableLayout.h"

namespace rudiv::gui {

namespace {

// The selection is not compared, so a table that differs only in its selected row keeps its scroll
// position.
bool SameRows(const ScreenTable& a, const ScreenTable& b) {
  if (a.rows.size() != b.rows.size() || a.rowHeight != b.rowHeight) return false;
  for (std::size_t i = 0; i < a.rows.size(); ++i) {
    if (a.rows[i].cells != b.rows[i].cells) return false;
  }
  return true;
}

void DrawCell(QPainter& painter, const DrawnCell& cell) {
  painter.fillRect(cell.rect, cell.background);
  painter.save();
  painter.setClipRect(cell.rect);
  for (const DrawnPiece& piece : cell.pieces) {
    painter.setFont(piece.font);
    painter.setPen(piece.color);
    // The wide rectangle leaves any cutting of the text to the cell's clip rectangle, not to
    // drawText's own bounds.
    painter.drawText(QRect(piece.topLeft, QSize(10000, cell.rect.height())),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, piece.text);
  }
  painter.restore();
  const int left = cell.rect.x();
  const int right = cell.rect.x() + cell.rect.width() - 1;
  const int bottom = cell.rect.y() + cell.rect.height();
  if (cell.dottedTop || cell.dottedBottom) {
    painter.setPen(QPen(ForegroundColor(), 1, Qt::DotLine));
    if (cell.dottedTop) painter.drawLine(left, cell.rect.y(), right, cell.rect.y());
    // A dotted bottom and a double bottom both use the row's last pixel line.
    if (cell.dottedBottom) painter.drawLine(left, bottom - 1, right, bottom - 1);
  }
  if (cell.doubleBottom) {
    painter.setPen(QPen(ForegroundColor(), 1));
    painter.drawLine(left, bottom - 1, right, bottom - 1);
    painter.drawLine(left, bottom - 2, right, bottom - 2);
  }
}

}  // namespace

ListTableView::ListTableView(QWidget* parent) : QWidget(parent), bar_(new QScrollBar(this)) {
  setObjectName(QStringLiteral("grViewList"));
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent fills the whole rectangle first, so Qt need not clear it beforehand.
  setAttribute(Qt::WA_OpaquePaintEvent);
  bar_->setObjectName(QStringLiteral("sbViewList"));
  bar_->setOrientation(Qt::Vertical);
  // The bar never takes focus, so keys keep going to the list.
  bar_->setFocusPolicy(Qt::NoFocus);
  bar_->hide();
  connect(bar_, &QScrollBar::valueChanged, this, [this] {
    update();
    emit scrolled();
  });
}

void ListTableView::SetTable(const ScreenTable& table) {
  const bool sameRows = SameRows(table_, table);
  table_ = table;
  if (!sameRows) bar_->setValue(0);
  // The range is set before ShowSelected runs, because QScrollBar::setValue clamps to the current
  // range.
  UpdateScrollBar();
  ShowSelected();
  QString selected;
  if (table_.selectedRow >= 0 && table_.selectedRow < static_cast<int>(table_.rows.size())) {
    selected = SpokenRow(table_.rows[static_cast<std::size_t>(table_.selectedRow)]);
  }
  SetAccessibleTexts(this, LangQ("Список", "Список"), selected);
  update();
}

int ListTableView::ScrollRows() const {
  return std::max(0, static_cast<int>(table_.rows.size()) - FixedRows());
}

int ListTableView::FullyVisibleRows() const {
  if (table_.rowHeight <= 0) return 0;
  // With a height of 200, one header row and a row height of 20, (200 - 20) / 20 gives 9 rows; at
  // least 1 is reported even when no row fits.
  return std::max(1, (height() - FixedRows() * table_.rowHeight) / table_.rowHeight);
}

int ListTableView::TopRow() const {
  return FixedRows() + bar_->value();
}

bool ListTableView::ScrollBarShown() const {
  return !bar_->isHidden();
}

void ListTableView::UpdateScrollBar() {
  // With 20 rows, one of them a header, and 9 fully visible, 10 rows are hidden: the range is 0 to
  // 10 and the bar shows.
  const int hidden = ScrollRows() - FullyVisibleRows();
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar_);
  bar_->setGeometry(width() - extent, 0, extent, height());
  bar_->setRange(0, std::max(0, hidden));
  bar_->setPageStep(FullyVisibleRows());
  bar_->setSingleStep(1);
  bar_->setVisible(hidden > 0);
}

void ListTableView::ShowSelected() {
  const int selected = table_.selectedRow - FixedRows();
  // A selection in the header, or no selection (-1), leaves the scroll unchanged.
  if (selected < 0) return;
  const int visible = FullyVisibleRows();
  if (selected < bar_->value()) {
    bar_->setValue(selected);
  } else if (selected >= bar_->value() + visible) {
    // With data row 11 selected, 9 rows visible and a value of 0, the value becomes 3, so rows 3
    // to 11 show with row 11 at the bottom.
    bar_->setValue(selected - visible + 1);
  }
}

std::vector<int> ListTableView::ColumnWidths() const {
  // Columns are fractions of the table's width; when they would run under the scroll bar they
  // share what the bar leaves instead, so that the last column is not cut. Tall rows keep the
  // whole width: their right-aligned texts already end well before the bar.
  std::vector<int> widths = table_.ColumnWidths(width());
  if (ScrollBarShown() && !table_.Tall()) {
    const int room = width() - bar_->width();
    int total = 0;
    for (int w : widths) total += w;
    if (total > room) {
      widths = table_.ColumnWidths(room);
      // Rounding each fraction may still give a pixel too many.
      total = 0;
      for (int w : widths) total += w;
      if (!widths.empty() && total > room) widths.back() -= total - room;
    }
  }
  return widths;
}

QRect ListTableView::RowRect(int row) const {
  if (row < 0 || row >= static_cast<int>(table_.rows.size())) return {};
  const int rowHeight = table_.rowHeight;
  if (row < FixedRows()) return QRect(0, row * rowHeight, width(), rowHeight);
  if (row < TopRow()) return {};
  // With one header row and a value of 3, TopRow is 4, and row 4 is drawn one row height down,
  // right under the header.
  const int top = (FixedRows() + row - TopRow()) * rowHeight;
  if (top >= height()) return {};
  return QRect(0, top, width(), rowHeight);
}

int ListTableView::RowAt(QPoint point) const {
  if (table_.rowHeight <= 0 || point.y() < 0 || point.x() < 0 || point.x() >= width()) return -1;
  const int slot = point.y() / table_.rowHeight;
  // With one header row and a value of 3, slot 2 maps to row 4 + 2 - 1 = 5.
  const int row = slot < FixedRows() ? slot : TopRow() + slot - FixedRows();
  return row < static_cast<int>(table_.rows.size()) ? row : -1;
}

int ListTableView::ItemOfRow(int row) const {
  // Under one header row, row 5 is item 5; a -1 from RowAt gives 0, as does any header row.
  return row >= FixedRows() ? row - FixedRows() + 1 : 0;
}

void ListTableView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), BackgroundColor());
  const std::vector<int> widths = ColumnWidths();
  for (int row = 0; row < static_cast<int>(table_.rows.size()); ++row) {
    const QRect place = RowRect(row);
    // Rows scrolled out of sight get a null rectangle and are skipped.
    if (place.isNull()) continue;
    for (const DrawnCell& cell : LayoutTableRow(table_, row, place.y(), widths)) {
      DrawCell(painter, cell);
    }
  }
}

void ListTableView::resizeEvent(QResizeEvent*) {
  UpdateScrollBar();
  ShowSelected();
}

void ListTableView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (const int item = ItemOfRow(RowAt(event->position().toPoint())); item > 0) {
      emit rowClicked(item);
    }
  }
  QWidget::mousePressEvent(event);
}

void ListTableView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (const int item = ItemOfRow(RowAt(event->position().toPoint())); item > 0) {
      emit rowActivated(item);
    }
  }
}

void ListTableView::wheelEvent(QWheelEvent* event) {
  if (!bar_->isHidden()) {
    // Each 120 units of angleDelta, one standard notch, scroll one row; turning the wheel away
    // from the user scrolls toward the top.
    bar_->setValue(bar_->value() - event->angleDelta().y() / 120);
    event->accept();
  } else {
    // Without a bar, the wheel event goes on to the parent.
    event->ignore();
  }
}

}  // namespace rudiv::gui
