#pragma once
// The strip on the window's right edge whose two buttons fold the keypad away and back.
#include <QPushButton>
#include <QWidget>

namespace rudiv::gui {

class FoldStrip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 20;

  explicit FoldStrip(int height, QWidget* parent = nullptr);
  // Pictures and hints for the folded or unfolded window, in the current language.
  void ShowFolded(bool compact);

  QPushButton* Top() const { return top_; }
  QPushButton* Bottom() const { return bottom_; }

 signals:
  void toggled();

 private:
  QPushButton* top_;
  QPushButton* bottom_;
  bool compact_ = false;
};

}  // namespace rudiv::gui
