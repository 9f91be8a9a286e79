/*
 * Paints the receipt panel as paper with torn top and bottom edges and lined sides. The tiles are
 * drawn once with QPainter paths, kept in a static array indexed by Piece, and laid around a
 * filled centre on each paint.
 */
#include "app/ReceiptPanel.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>

namespace rudiv::gui {

namespace {

constexpr int kB = ReceiptPanel::kBorder;
const QColor kPaper(0xD8, 0xD0, 0xF8);
const QColor kEdge(0xB0, 0xA0, 0xE0);

// Pictures() lists its tiles in this order, and kPieces is their count.
enum Piece { TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, kPieces };

// A torn edge tile: one tooth of paper pointing up, kB wide and high.
QPixmap Tooth(bool up) {
  // With up, the base lies on the bottom row and the tip at y = 1; otherwise it is mirrored. Tiles
  // laid side by side make a zigzag edge.
  QPixmap tile(kB, kB);
  tile.fill(Qt::transparent);
  QPainter painter(&tile);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  if (up) {
    path.moveTo(0, kB);
    path.lineTo(kB / 2.0, 1);
    path.lineTo(kB, kB);
  } else {
    path.moveTo(0, 0);
    path.lineTo(kB / 2.0, kB - 1);
    path.lineTo(kB, 0);
  }
  path.closeSubpath();
  painter.fillPath(path, kPaper);
  painter.setPen(QPen(kEdge, 1));
  painter.drawLine(QPointF(0, up ? kB : 0), QPointF(kB / 2.0, up ? 1 : kB - 1));
  painter.drawLine(QPointF(kB / 2.0, up ? 1 : kB - 1), QPointF(kB, up ? kB : 0));
  return tile;
}

// A side edge tile: paper with a line on its outer side.
QPixmap Side(bool left) {
  // The tile is one pixel high and is tiled down the side; the edge dot sits at x = 0 for left and
  // at kB - 1 for right.
  QPixmap tile(kB, 1);
  tile.fill(kPaper);
  QPainter painter(&tile);
  painter.setPen(kEdge);
  painter.drawPoint(left ? 0 : kB - 1, 0);
  return tile;
}

// A corner where a torn edge meets a side: half a tooth and the side's line.
QPixmap Corner(bool left, bool top) {
  QPixmap tile(kB, kB);
  tile.fill(Qt::transparent);
  QPainter painter(&tile);
  painter.setRenderHint(QPainter::Antialiasing);
  // The triangle has a vertical side at the outer edge, from tip to base, and a slant to the inner
  // end of the base: half a tooth.
  const qreal x = left ? 0 : kB - 1;
  const qreal tip = top ? 1 : kB - 1;
  const qreal base = top ? kB : 0;
  QPainterPath path;
  path.moveTo(x, tip);
  path.lineTo(left ? kB : 0, base);
  path.lineTo(x, base);
  path.closeSubpath();
  painter.fillPath(path, kPaper);
  painter.setPen(QPen(kEdge, 1));
  painter.drawLine(QPointF(x, tip), QPointF(left ? kB : 0, base));
  painter.drawLine(QPointF(x, tip), QPointF(x, base));
  return tile;
}

const std::array<QPixmap, kPieces>& Pictures() {
  // This is built once, on first paint. Right uses Side(false) and Left uses Side(true), so each
  // line is on the outer side.
  static const std::array<QPixmap, kPieces> pictures = {
      Corner(true, true),   Tooth(true),  Corner(false, true), Side(false),
      Corner(false, false), Tooth(false), Corner(true, false), Side(true),
  };
  return pictures;
}

}  // namespace

ReceiptPanel::ReceiptPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pnReceipt"));
}

void ReceiptPanel::paintEvent(QPaintEvent*) {
  const auto& pictures = Pictures();
  QPainter painter(this);
  const int w = width();
  const int h = height();
  // The centre is inset by kB on each side. For w = 100 and kB = 8, it spans x 8 to 92, and the
  // bands fill the 8-pixel strips around it.
  painter.fillRect(kB, kB, w - 2 * kB, h - 2 * kB, kPaper);
  painter.drawTiledPixmap(kB, 0, w - 2 * kB, kB, pictures[Top]);
  painter.drawTiledPixmap(kB, h - kB, w - 2 * kB, kB, pictures[Bottom]);
  painter.drawTiledPixmap(0, kB, kB, h - 2 * kB, pictures[Left]);
  painter.drawTiledPixmap(w - kB, kB, kB, h - 2 * kB, pictures[Right]);
  // The corners fill the four kB squares that the bands leave empty.
  painter.drawPixmap(0, 0, pictures[TopLeft]);
  painter.drawPixmap(w - kB, 0, pictures[TopRight]);
  painter.drawPixmap(0, h - kB, pictures[BottomLeft]);
  painter.drawPixmap(w - kB, h - kB, pictures[BottomRight]);
}

}  // namespace rudiv::gui
