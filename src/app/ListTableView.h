#pragma once
// The display's list table (grViewList): a grid without border that draws a ScreenTable, its
// header row fixed at the top and a vertical scroll bar when the rows do not fit. The
// selection comes from the model; a click or double click only reports the row. Keys are left
// to the window.
#include <QWidget>

#include "view/ScreenModel.h"

class QScrollBar;

namespace rudiv::gui {

class ListTableView : public QWidget {
  Q_OBJECT

 public:
  explicit ListTableView(QWidget* parent = nullptr);

  // Shows a table; the view scrolls so that the selected row can be seen.
  void SetTable(const ScreenTable& table);
  const ScreenTable& Table() const { return table_; }

  // First data row shown under the header (index into the rows).
  int TopRow() const;
  bool ScrollBarShown() const;
  // The row under a point, -1 for none.
  int RowAt(QPoint point) const;
  // Where a row is drawn; null when it is scrolled out of sight.
  QRect RowRect(int row) const;
  std::vector<int> ColumnWidths() const;

 signals:
  void rowClicked(int item);
  void rowActivated(int item);
  // The view scrolled: the marker beside the selected row moves.
  void scrolled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  int FixedRows() const { return table_.HeaderRows(); }
  int ScrollRows() const;
  // Data rows that fit wholly below the header.
  int FullyVisibleRows() const;
  void UpdateScrollBar();
  void ShowSelected();
  // Item (1-based, header excluded) of a row, 0 for the header or no row.
  int ItemOfRow(int row) const;

  ScreenTable table_;
  QScrollBar* bar_;
};

}  // namespace rudiv::gui
