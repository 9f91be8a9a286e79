#pragma once
// The terminal's display (pnViewDisplay): the screen area above and the status line below.
// It draws the models the terminal gives it and reports clicks on list rows; keys are the
// window's business.
#include <QRect>
#include <QWidget>

#include "view/Display.h"
#include "view/ScreenModel.h"

namespace rudiv::gui {

class ScreenArea;
class StatusLineWidget;

class DisplayWidget : public QWidget {
  Q_OBJECT

 public:
  explicit DisplayWidget(QWidget* parent = nullptr);

  void ShowScreen(const ScreenModel& screen, const PinField& pin, const AmountField& amount);
  void ShowStatus(const StatusLineModel& status);
  const ScreenModel& Screen() const;

  QRect ScreenRect() const;
  // Null while the status line is hidden.
  QRect StatusRect() const;

 signals:
  // A click or double click on a list row: the 1-based item, the header not counted.
  void rowClicked(int item);
  void rowActivated(int item);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Arrange();
  void UpdateAccessibleText();

  ScreenArea* screen_;
  StatusLineWidget* status_;
};

}  // namespace rudiv::gui
