#include "app/DisplayWidget.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/QtTexts.h"

namespace rudiv::gui {

DisplayWidget::DisplayWidget(QWidget* parent) : QWidget(parent) {
  setFixedSize(kScreenWidth, kScreenHeight + 23);
  setFocusPolicy(Qt::StrongFocus);
}

QRect DisplayWidget::ScreenRect() const {
  return {0, 0, kScreenWidth, kScreenHeight};
}

QRect DisplayWidget::StatusRect() const {
  return {0, kScreenHeight, kScreenWidth, 23};
}

void DisplayWidget::ShowScreen(const ScreenModel& screen, const PinField& pin,
                               const AmountField& amount) {
  screen_ = screen;
  pin_ = pin;
  amount_ = amount;
  update();
}

void DisplayWidget::ShowStatus(const StatusLineModel& status) {
  status_ = status;
  update();
}

int DisplayWidget::ItemAt(int y) const {
  if (!screen_.table) return 0;
  const int row = (y - 36) / screen_.table->rowHeight - screen_.table->HeaderRows();
  return row >= 0 && row < ViewListRows(screen_) ? row + 1 : 0;
}

void DisplayWidget::mousePressEvent(QMouseEvent* event) {
  if (const int item = ItemAt(event->position().toPoint().y())) emit rowClicked(item);
}

void DisplayWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (const int item = ItemAt(event->position().toPoint().y())) emit rowActivated(item);
}

void DisplayWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(ScreenRect(), QColor(0xD8D0F8));
  p.setPen(QColor(0x403880));
  p.drawText(QRect(16, 4, 500, 24), ToQ(screen_.title));
  p.drawText(ScreenRect(), Qt::AlignCenter | Qt::TextWordWrap, ToQ(screen_.message));
  int y = 40;
  for (const CaptionedText& line : screen_.infoLines) {
    p.drawText(16, y += 20, ToQ(line.Text()));
  }
  if (screen_.table) {
    for (std::size_t r = 0; r < screen_.table->rows.size(); ++r) {
      QString text;
      for (const TableCell& cell : screen_.table->rows[r].cells) {
        for (const CellPiece& piece : cell) text += ToQ(piece.text) + " ";
      }
      if (static_cast<int>(r) == screen_.table->selectedRow) {
        p.fillRect(48, 36 + static_cast<int>(r) * 24, 480, 24, QColor(0xB0A0E0));
      }
      p.drawText(52, 54 + static_cast<int>(r) * 24, text);
    }
  }
  if (screen_.textBox) {
    for (const ShortText& line : screen_.textBox->lines) p.drawText(16, y += 16, ToQ(line));
  }
  if (!screen_.prompt.empty()) p.drawText(16, 150, ToQ(screen_.prompt));
  if (screen_.pinField.shown) p.drawText(200, 190, ToQ(pin_.shown));
  if (screen_.amountField.shown) p.drawText(200, 190, ToQ(amount_.shown));
  if (!screen_.note.empty()) p.drawText(16, 220, ToQ(screen_.note));
  if (status_.shown) {
    p.fillRect(StatusRect(), QColor(0x403880));
    p.setPen(Qt::white);
    p.drawText(StatusRect().adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter,
               ToQ(status_.left));
    p.drawText(StatusRect().adjusted(16, 0, -16, 0), Qt::AlignRight | Qt::AlignVCenter,
               ToQ(status_.right));
  }
}

}  // namespace rudiv::gui
