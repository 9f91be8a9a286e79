/*
 * Paints one screen of the display. Show keeps the screen model, the shown PIN stars and the
 * amount. Each paint and resize derives a ScreenLayout from them and the widget's size, then draws
 * the fields, texts and the marker from it. The list table and the text box are real child widgets
 * that the model shows, places and focuses; everything else is painted directly.
 */
#include "app/ScreenArea.h"

#include <QPainter>
#include <QPainterPath>

#include "app/DisplayLook.h"
#include "app/ListTableView.h"
#include "app/TextBoxView.h"

namespace rudiv::gui {

namespace {

// The marker: a pointer towards the selected row, drawn in the display's colours.
void DrawMarker(QPainter& painter, const QRect& place) {
  // The arrow is built in a 32×32 design space scaled to the target rect. save and restore keep
  // the transform and antialiasing from leaking into later painting.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(place.topLeft());
  painter.scale(place.width() / 32.0, place.height() / 32.0);
  QPainterPath arrow;
  arrow.moveTo(9, 8);
  arrow.lineTo(25, 16);
  arrow.lineTo(9, 24);
  arrow.lineTo(13, 16);
  arrow.closeSubpath();
  painter.fillPath(arrow, ForegroundColor());
  painter.restore();
}

void DrawField(QPainter& painter, const FieldBox& box) {
  painter.fillRect(box.frame, ForegroundColor());
  painter.fillRect(box.inner, BackgroundColor());
}

}  // namespace

ScreenArea::ScreenArea(QWidget* parent)
    : QWidget(parent), list_(new ListTableView(this)), textBox_(new TextBoxView(this)) {
  setObjectName(QStringLiteral("pnViewScreen"));
  // paintEvent fills the whole rect with the background first, so Qt need not clear the widget
  // before painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
  list_->hide();
  textBox_->hide();
  // Scrolling the list moves the selected row on screen, so the marker beside it must be redrawn.
  connect(list_, &ListTableView::scrolled, this, qOverload<>(&QWidget::update));
}

void ScreenArea::Show(const ScreenModel& screen, const PinField& pin, const AmountField& amount) {
  screen_ = screen;
  // The display draws stars only: the digits are not copied where nothing wipes them.
  pin_.shown = pin.shown;
  amount_ = amount;
  PlaceChildren();
  if (screen_.table) list_->SetTable(*screen_.table);
  if (screen_.textBox) textBox_->SetBox(*screen_.textBox);
  list_->setVisible(screen_.table.has_value());
  textBox_->setVisible(screen_.textBox.has_value());
  if (screen_.focusList) {
    if (screen_.table) {
      list_->setFocus(Qt::OtherFocusReason);
    } else if (screen_.textBox) {
      textBox_->setFocus(Qt::OtherFocusReason);
    }
  }
  // repaint draws at once instead of queuing an update.
  repaint();
}

ScreenLayout ScreenArea::Layout() const {
  return LayoutScreen(screen_, pin_, amount_, size());
}

QRect ScreenArea::MarkerRect() const {
  if (!screen_.table || list_->isHidden()) return {};
  const QRect row = list_->RowRect(screen_.table->selectedRow);
  if (row.isNull()) return {};
  // The marker is centred vertically on the row: half the difference between kMarkerSize and the
  // row's height is taken off the row's top, in area coordinates.
  const int top = list_->y() + row.y() - (kMarkerSize - row.height()) / 2;
  return QRect(kMarkerLeft, top, kMarkerSize, kMarkerSize);
}

void ScreenArea::PlaceChildren() {
  const ScreenLayout layout = Layout();
  // A null rect means the model has no such child, so its old geometry stays while it is hidden.
  if (!layout.list.isNull()) list_->setGeometry(layout.list);
  if (!layout.textBox.isNull()) textBox_->setGeometry(layout.textBox);
}

void ScreenArea::resizeEvent(QResizeEvent*) {
  PlaceChildren();
}

void ScreenArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), BackgroundColor());
  const ScreenLayout layout = Layout();
  if (layout.pinField) DrawField(painter, *layout.pinField);
  if (layout.amountField) DrawField(painter, *layout.amountField);
  painter.setPen(ForegroundColor());
  for (const DrawnText& text : layout.texts) {
    painter.setFont(text.font);
    painter.drawText(text.rect, text.flags, text.text);
  }
  if (const QRect marker = MarkerRect(); !marker.isNull()) DrawMarker(painter, marker);
}

}  // namespace rudiv::gui
