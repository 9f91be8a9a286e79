#pragma once
// Stand-in for the display until the real one lands: draws a screen model as plain text.
#include <QWidget>

#include "view/Display.h"
#include "view/ScreenModel.h"

namespace rudiv::gui {

class DisplayWidget : public QWidget {
  Q_OBJECT
 public:
  explicit DisplayWidget(QWidget* parent = nullptr);
  void ShowScreen(const ScreenModel& screen, const PinField& pin, const AmountField& amount);
  void ShowStatus(const StatusLineModel& status);
  const ScreenModel& Screen() const { return screen_; }
  QRect ScreenRect() const;
  QRect StatusRect() const;

 signals:
  void rowClicked(int item);
  void rowActivated(int item);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int ItemAt(int y) const;
  ScreenModel screen_;
  PinField pin_;
  AmountField amount_;
  StatusLineModel status_;
};

}  // namespace rudiv::gui
