#pragma once
// The window's style: the desktop's own, except the menu bar's overflow arrow, which is drawn
// here. The style's stock picture for it is a file whose reading loads every image-format
// plugin of the system at the window's start.
#include <QProxyStyle>

namespace rudiv::gui {

class StartStyle : public QProxyStyle {
 public:
  QIcon standardIcon(StandardPixmap picture, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace rudiv::gui
