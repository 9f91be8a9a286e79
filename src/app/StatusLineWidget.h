#pragma once
// The status line under the screen (pnViewStatus): the status text on the left and the amount
// on the right, white on the display's foreground colour.
#include <QWidget>

#include "view/ScreenModel.h"

namespace rudiv::gui {

class StatusLineWidget : public QWidget {
  Q_OBJECT

 public:
  explicit StatusLineWidget(QWidget* parent = nullptr);

  void Show(const StatusLineModel& status);
  const StatusLineModel& Status() const { return status_; }
  // The two labels' place: (16, 2), the line's size less 32 by 2.
  QRect LabelRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  StatusLineModel status_;
};

}  // namespace rudiv::gui
