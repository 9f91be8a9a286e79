/*
 * LayoutPanel turns an InstrumentPanelModel into text rectangles in the panel font, and paintEvent
 * fills the background and draws each one. ShowPanel stores a copy of the model, updates the
 * spoken text and repaints at once, so painting always works from the latest model.
 */
#include "app/InstrumentPanelWidget.h"

#include <QFontMetrics>
#include <QPainter>

#include "app/AccessibleTexts.h"
#include "app/DisplayLook.h"
#include "app/QtTexts.h"

namespace rudiv::gui {

namespace {

constexpr int kPanelWidth = 212;
constexpr int kPanelHeight = 67;
// Captions end this far left of the centre; the first and last lines keep this from the edges.
constexpr int kCaptionGap = 5;
constexpr int kEdgeGap = 6;

}  // namespace

std::vector<PanelLine> LayoutPanel(const InstrumentPanelModel& panel, QSize size) {
  const QFontMetrics metrics(PanelFont());
  std::vector<PanelLine> lines;
  // With no lines, the centred text is placed in the middle: a 100-pixel-wide, 16-pixel-high text
  // in the 212×67 panel gets x = 56 and y = (67 − 16) / 2 = 25.
  if (panel.lines.empty()) {
    const QString text = ToQ(panel.centred);
    const int width = metrics.horizontalAdvance(text);
    lines.push_back({text, QRect((size.width() - width) / 2, (size.height() - metrics.height()) / 2,
                                 width, metrics.height())});
    return lines;
  }
  // Instrument at the top, balance at the bottom, currency halfway between.
  const int first = kEdgeGap;
  // With a 16-pixel line height, the tops are 6, 45 and (6 + 45) / 2 = 25.
  const int second = size.height() - metrics.height() - kEdgeGap;
  const int tops[] = {first, second, (first + second) / 2};
  // At most three lines are laid out; any further lines are ignored.
  for (std::size_t i = 0; i < panel.lines.size() && i < 3; ++i) {
    const QString caption = ToQ(panel.lines[i].caption);
    const QString text = ToQ(panel.lines[i].Text());
    // The left edge is set so that a run as wide as the caption ends kCaptionGap pixels left of
    // centre: a caption 40 pixels wide gives 106 − 40 − 5 = 61.
    const int left = size.width() / 2 - metrics.horizontalAdvance(caption) - kCaptionGap;
    lines.push_back(
        {text, QRect(left, tops[i], metrics.horizontalAdvance(text), metrics.height())});
  }
  return lines;
}

InstrumentPanelWidget::InstrumentPanelWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pnViewCurrentInstrument"));
  setFixedSize(kPanelWidth, kPanelHeight);
  // paintEvent fills the whole rectangle, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  SetAccessibleTexts(this, LangQ("Текущий инструмент", "Поточний інструмент"), {});
}

void InstrumentPanelWidget::ShowPanel(const InstrumentPanelModel& panel) {
  panel_ = panel;
  SetAccessibleTexts(this, LangQ("Текущий инструмент", "Поточний інструмент"), SpokenPanel(panel_));
  repaint();
}

void InstrumentPanelWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), BackgroundColor());
  painter.setFont(PanelFont());
  painter.setPen(ForegroundColor());
  for (const PanelLine& line : LayoutPanel(panel_, size())) {
    // Each rectangle is exactly as wide as its text, so single-line, left and top alignment draws
    // the text at the rectangle's corner.
    painter.drawText(line.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line.text);
  }
}

}  // namespace rudiv::gui
