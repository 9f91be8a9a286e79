/*
 * Builds a fixed three-by-four grid of buttons: digits 1 to 9 in three rows, erase under 1 and 2,
 * and 0 under 9. Each key emits a signal of the widget. The window decides which keys are enabled
 * through SetEnabledKeys and calls RefreshTexts when captions must change.
 */
#include "app/KeypadWidget.h"

#include "app/DisplayLook.h"
#include "app/KeyPictures.h"
#include "app/MainKeysWidget.h"
#include "app/QtTexts.h"
#include "terminal/KeyRoles.h"

namespace rudiv::gui {

namespace {

constexpr int kKeyWidth = 64;
constexpr int kKeyHeight = 44;
constexpr int kGap = 10;

// Pixel rectangle of a grid cell that spans columns cells and the gaps between them; Cell(3, 0, 2)
// gives x 0, y 162, width 138, height 44.
QRect Cell(int row, int column, int columns = 1) {
  return {column * (kKeyWidth + kGap), row * (kKeyHeight + kGap),
          columns * kKeyWidth + (columns - 1) * kGap, kKeyHeight};
}

}  // namespace

KeypadWidget::KeypadWidget(QWidget* parent) : QWidget(parent) {
  // Three key widths and two gaps across, 212 px; four key heights and three gaps down, 206 px.
  setFixedSize(3 * kKeyWidth + 2 * kGap, 4 * kKeyHeight + 3 * kGap);
  for (int digit = 0; digit <= 9; ++digit) {
    auto* key = new QPushButton(QString::number(digit), this);
    key->setObjectName(QStringLiteral("btNum%1").arg(digit));
    // Digit 5 goes to row 1, column 1, and 0 goes to row 3, column 2.
    key->setGeometry(digit == 0 ? Cell(3, 2) : Cell((digit - 1) / 3, (digit - 1) % 3));
    key->setAutoDefault(false);
    // The display's own face and size, as on a terminal's keypad: no font of their own to load.
    key->setFont(MessageFont());
    // The key acts as the digit its caption shows.
    connect(key, &QPushButton::clicked, this, [this, key] {
      const QString caption = key->text();
      // A caption that is anything other than one digit makes the click emit nothing.
      if (caption.size() == 1 && caption[0].isDigit()) emit digitClicked(caption[0].toLatin1());
    });
    digits_[static_cast<std::size_t>(digit)] = key;
  }
  backspace_ = new QPushButton(this);
  backspace_->setObjectName(QStringLiteral("btBkSpace"));
  backspace_->setGeometry(Cell(3, 0, 2));
  backspace_->setAutoDefault(false);
  backspace_->setIcon(KeyPicture(kBackspacePicture));
  backspace_->setIconSize({24, 24});
  connect(backspace_, &QPushButton::clicked, this, &KeypadWidget::backspaceClicked);
  for (int i = 1; i <= 9; ++i) setTabOrder(Digit(i - 1 == 0 ? 1 : i - 1), Digit(i));
  setTabOrder(Digit(9), backspace_);
  setTabOrder(backspace_, Digit(0));
  // Every key starts disabled and out of the tab order.
  SetEnabledKeys(false, false);
  RefreshTexts();
}

void KeypadWidget::SetEnabledKeys(bool digits, bool backspace) {
  for (QPushButton* key : digits_) EnableKey(key, digits);
  EnableKey(backspace_, backspace);
}

void KeypadWidget::RefreshTexts() {
  const QString erase = ToQ(BackspaceCaption());
  backspace_->setText(erase);
  backspace_->setAccessibleName(erase);
  backspace_->setAccessibleDescription(
      LangQ("Стереть последнюю цифру (Backspace)", "Стерти останню цифру (Backspace)"));
  for (int digit = 0; digit <= 9; ++digit) {
    QPushButton* key = Digit(digit);
    key->setAccessibleName(QString::number(digit));
    key->setAccessibleDescription(LangQ("Цифра ", "Цифра ") + QString::number(digit));
  }
}

}  // namespace rudiv::gui
