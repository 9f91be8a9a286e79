#pragma once
// The display's screen area (pnViewScreen): the labels, the PIN and amount fields and the
// marker of one screen model, with the list table and the text box as children.
#include <QWidget>

#include "app/ScreenLayout.h"
#include "view/Display.h"
#include "view/ScreenModel.h"

namespace rudiv::gui {

class ListTableView;
class TextBoxView;

class ScreenArea : public QWidget {
  Q_OBJECT

 public:
  explicit ScreenArea(QWidget* parent = nullptr);

  void Show(const ScreenModel& screen, const PinField& pin, const AmountField& amount);
  const ScreenModel& Screen() const { return screen_; }
  const PinField& Pin() const { return pin_; }
  const AmountField& Amount() const { return amount_; }
  ScreenLayout Layout() const;
  // Where the marker beside the selected row is; null when no row is shown selected.
  QRect MarkerRect() const;

  ListTableView* List() const { return list_; }
  TextBoxView* TextBox() const { return textBox_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceChildren();

  ScreenModel screen_;
  PinField pin_;
  AmountField amount_;
  ListTableView* list_;
  TextBoxView* textBox_;
};

}  // namespace rudiv::gui
