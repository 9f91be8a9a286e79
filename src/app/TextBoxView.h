#pragma once
// The display's read-only text box (mmViewText): the lines of a ScreenTextBox in Courier New,
// from the model's first line on, with a vertical scroll bar when the model has one. Keys are
// left to the window.
#include <QWidget>

#include "view/ScreenModel.h"

class QScrollBar;

namespace rudiv::gui {

class TextBoxView : public QWidget {
  Q_OBJECT

 public:
  explicit TextBoxView(QWidget* parent = nullptr);

  void SetBox(const ScreenTextBox& box);
  const ScreenTextBox& Box() const { return box_; }
  bool ScrollBarShown() const;
  // First line shown.
  int TopLine() const;
  // Lines that fit wholly.
  int VisibleLines() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void UpdateScrollBar();

  ScreenTextBox box_;
  QScrollBar* bar_;
};

}  // namespace rudiv::gui
