#include "app/InstrumentPanelWidget.h"

#include <QPainter>

#include "app/QtTexts.h"

namespace rudiv::gui {

InstrumentPanelWidget::InstrumentPanelWidget(QWidget* parent) : QWidget(parent) {
  setFixedSize(212, 67);
}

void InstrumentPanelWidget::ShowPanel(const InstrumentPanelModel& panel) {
  panel_ = panel;
  update();
}

void InstrumentPanelWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0xD8D0F8));
  p.setPen(QColor(0x403880));
  if (!panel_.centred.empty()) p.drawText(rect(), Qt::AlignCenter, ToQ(panel_.centred));
  int y = 4;
  for (const CaptionedText& line : panel_.lines) {
    p.drawText(QRect(8, y, 200, 18), Qt::AlignLeft, ToQ(line.Text()));
    y += 20;
  }
}

}  // namespace rudiv::gui
