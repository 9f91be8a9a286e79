/*
 * Keeps a copy of the status model, hands its spoken form to the accessible texts, and paints both
 * halves of the line over one filled rectangle.
 */
#include "app/StatusLineWidget.h"

#include <QPainter>

#include "app/AccessibleTexts.h"
#include "app/DisplayLook.h"
#include "app/QtTexts.h"

namespace rudiv::gui {

StatusLineWidget::StatusLineWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pnViewStatus"));
  // The paint event fills the whole rectangle, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void StatusLineWidget::Show(const StatusLineModel& status) {
  status_ = status;
  SetAccessibleTexts(this, LangQ("Строка состояния", "Рядок стану"), SpokenStatus(status_));
  // Paints at once rather than queuing a later update.
  repaint();
}

QRect StatusLineWidget::LabelRect() const {
  return QRect(16, 2, width() - 32, height() - 2);
}

void StatusLineWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ForegroundColor());
  painter.setFont(StatusFont());
  painter.setPen(Qt::white);
  const int flags = Qt::AlignTop | Qt::TextSingleLine;
  // Both texts share one rectangle and differ only in alignment, so long texts run into each
  // other.
  painter.drawText(LabelRect(), flags | Qt::AlignLeft, ToQ(status_.left));
  painter.drawText(LabelRect(), flags | Qt::AlignRight, ToQ(status_.right));
}

}  // namespace rudiv::gui
