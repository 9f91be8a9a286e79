/*
 * Replaces the stock picture of the toolbar extension button, horizontal and vertical, with two
 * chevrons drawn at run time, and passes every other standard icon to the proxied style. Chevrons
 * paints one square pixmap, and standardIcon puts a 16 and a 32 pixel one into an icon so that
 * either size can be shown.
 */
#include "app/StartStyle.h"

#include <QPainter>
#include <QPixmap>

namespace rudiv::gui {

namespace {

// Two chevrons pointing along the bar, as the stock arrow has them.
QPixmap Chevrons(bool horizontal, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The pen grows with the picture: 2 pixels wide at 16, 4 at 32.
  painter.setPen(QPen(QColor(0x40, 0x40, 0x40), size / 8.0));
  if (!horizontal) {
    // Shifting right by the size and then turning 90 degrees maps the horizontal drawing onto the
    // same square with the chevrons pointing down.
    painter.translate(size, 0);
    painter.rotate(90);
  }
  const qreal third = size / 3.0;
  // At size 16 a third is about 5.3, so the chevrons start at x 3.2 and 8 and their tips lie 3.2
  // further right, at the middle height.
  for (const qreal x : {third * 0.6, third * 1.5}) {
    const QPointF tip(x + third * 0.6, size / 2.0);
    painter.drawLine(QPointF(x, size * 0.25), tip);
    painter.drawLine(QPointF(x, size * 0.75), tip);
  }
  return pixmap;
}

}  // namespace

QIcon StartStyle::standardIcon(StandardPixmap picture, const QStyleOption* option,
                               const QWidget* widget) const {
  if (picture == SP_ToolBarHorizontalExtensionButton ||
      picture == SP_ToolBarVerticalExtensionButton) {
    const bool horizontal = picture == SP_ToolBarHorizontalExtensionButton;
    QIcon icon;
    icon.addPixmap(Chevrons(horizontal, 16));
    icon.addPixmap(Chevrons(horizontal, 32));
    return icon;
  }
  return QProxyStyle::standardIcon(picture, option, widget);
}

}  // namespace rudiv::gui
