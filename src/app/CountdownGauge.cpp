/*
 * Stacks a bold 20-pixel label over an 18-pixel sunken panel that holds a borderless progress bar
 * inset by 2 pixels, and hides both at first. Show updates the text and value on every call and
 * shows or hides both parts together.
 */
#include "app/CountdownGauge.h"

#include <QFrame>

namespace rudiv::gui {

CountdownGauge::CountdownGauge(int width, QWidget* parent) : QWidget(parent) {
  setFixedSize(width, 44);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("lbTimeout"));
  label_->setGeometry(0, 0, width, 20);
  QFont bold = label_->font();
  bold.setBold(true);
  label_->setFont(bold);
  label_->setStyleSheet(QStringLiteral("color: rgb(64,56,128);"));
  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("pnTimeout"));
  frame->setFrameShape(QFrame::Panel);
  frame->setFrameShadow(QFrame::Sunken);
  frame->setGeometry(0, 22, width, 18);
  panel_ = frame;
  gauge_ = new QProgressBar(frame);
  gauge_->setObjectName(QStringLiteral("bxTimeout"));
  gauge_->setGeometry(2, 2, width - 4, 14);
  gauge_->setRange(0, 100);
  gauge_->setTextVisible(false);
  gauge_->setStyleSheet(
      QStringLiteral("QProgressBar { background: rgb(216,208,248); border: none; }"
                     "QProgressBar::chunk { background: rgb(64,56,128); }"));
  label_->hide();
  panel_->hide();
}

void CountdownGauge::Show(bool visible, const QString& text, int percent) {
  label_->setText(text);
  // Out-of-range percentages are clamped, so -5 shows an empty gauge and 130 a full one.
  gauge_->setValue(std::clamp(percent, 0, 100));
  label_->setVisible(visible);
  panel_->setVisible(visible);
  // The accessible name follows the text even while the gauge is hidden.
  label_->setAccessibleName(text);
}

}  // namespace rudiv::gui
