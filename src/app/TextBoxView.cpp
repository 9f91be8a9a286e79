#include "app/TextBoxView.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>

#include "app/AccessibleTexts.h"
#include "app/DisplayLook.h"
#include "app/QtTexts.h"

namespace rudiv::gui {

namespace {

// The text keeps this distance from the box's sides, as an edit box's margin does; lines
// start at the top so that the thirteen lines of a box without scroll bar fit.
constexpr int kMargin = 2;

}  // namespace

TextBoxView::TextBoxView(QWidget* parent) : QWidget(parent), bar_(new QScrollBar(this)) {
  setObjectName(QStringLiteral("mmViewText"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFont(TextBoxFont());
  bar_->setObjectName(QStringLiteral("sbViewText"));
  bar_->setOrientation(Qt::Vertical);
  bar_->setFocusPolicy(Qt::NoFocus);
  bar_->hide();
  // qOverload picks the argument-less update among QWidget's overloads, so each change of the
  // bar's value schedules a repaint.
  connect(bar_, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

void TextBoxView::SetBox(const ScreenTextBox& box) {
  box_ = box;
  // The range is set before the value because the scroll bar clamps a value to its current range;
  // the other order could cut the model's top line short.
  UpdateScrollBar();
  bar_->setValue(box_.topLine);
  QStringList lines;
  for (const ShortText& line : box_.lines) lines << ToQ(line);
  SetAccessibleTexts(this, LangQ("Текст заказа", "Текст замовлення"), lines.join(u'\n'));
  update();
}

bool TextBoxView::ScrollBarShown() const {
  return !bar_->isHidden();
}

int TextBoxView::TopLine() const {
  return bar_->isHidden() ? 0 : bar_->value();
}

int TextBoxView::VisibleLines() const {
  const int spacing = QFontMetrics(font()).lineSpacing();
  // With a line spacing of 13 and a height of 170, 13 lines fit; the guard keeps at least one and
  // avoids dividing by zero.
  return spacing > 0 ? std::max(1, height() / spacing) : 1;
}

void TextBoxView::UpdateScrollBar() {
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar_);
  bar_->setGeometry(width() - extent, 0, extent, height());
  const int lines = static_cast<int>(box_.lines.size());
  // With 30 lines and 13 visible the range is 0 to 17, so the last position ends on the last line;
  // fewer lines than fit give 0 to 0.
  bar_->setRange(0, std::max(0, lines - VisibleLines()));
  bar_->setPageStep(VisibleLines());
  bar_->setVisible(box_.scrollBar);
}

void TextBoxView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), BackgroundColor());
  painter.setFont(font());
  painter.setPen(ForegroundColor());
  const QFontMetrics metrics(font());
  // Text stops at the bar's left edge when the bar shows.
  const int right = ScrollBarShown() ? bar_->x() : width();
  painter.setClipRect(QRect(0, 0, right, height()));
  int y = 0;
  // A last line that fits only in part is still drawn and cut off at the widget's bottom.
  for (int i = TopLine(); i < static_cast<int>(box_.lines.size()) && y < height(); ++i) {
    painter.drawText(QRect(kMargin, y, right - 2 * kMargin, metrics.lineSpacing()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     ToQ(box_.lines[static_cast<std::size_t>(i)]));
    y += metrics.lineSpacing();
  }
}

void TextBoxView::resizeEvent(QResizeEvent*) {
  UpdateScrollBar();
}

void TextBoxView::wheelEvent(QWheelEvent* event) {
  if (ScrollBarShown()) {
    // A step of 120 angle units is one wheel notch and moves one line, backwards for a positive
    // delta; smaller deltas divide to no movement, and the bar keeps the value within its range.
    bar_->setValue(bar_->value() - event->angleDelta().y() / 120);
    event->accept();
  } else {
    // Ignored so that the event goes on to the parent.
    event->ignore();
  }
}

}  // namespace rudiv::gui
