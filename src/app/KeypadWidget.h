#pragma once
// The numeric keypad: ten digit keys and the erase key.
#include <QPushButton>
#include <QWidget>
#include <array>

namespace rudiv::gui {

class KeypadWidget : public QWidget {
  Q_OBJECT
 public:
  explicit KeypadWidget(QWidget* parent = nullptr);

  void SetEnabledKeys(bool digits, bool backspace);
  void RefreshTexts();

  QPushButton* Digit(int digit) const { return digits_[static_cast<std::size_t>(digit)]; }
  QPushButton* Backspace() const { return backspace_; }

 signals:
  // The digit of the key's caption.
  void digitClicked(char digit);
  void backspaceClicked();

 private:
  std::array<QPushButton*, 10> digits_{};
  QPushButton* backspace_;
};

}  // namespace rudiv::gui
