#pragma once
// The receipt's paper: a panel in the display's colour framed by eight small border pictures
// (four corners, four edges), its top and bottom edges torn like a till roll.
#include <QWidget>

namespace rudiv::gui {

class ReceiptPanel : public QWidget {
 public:
  // Width of the frame on every side; the content goes inside it.
  static constexpr int kBorder = 6;

  explicit ReceiptPanel(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace rudiv::gui
