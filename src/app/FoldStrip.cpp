/*
 * Builds a fixed-width strip whose two flat buttons split its height and both emit toggled.
 * ShowFolded gives both buttons the same picture, tooltip and accessible texts for the folded or
 * unfolded state, in the current language.
 */
#include "app/FoldStrip.h"

#include "app/KeyPictures.h"
#include "app/QtTexts.h"

namespace rudiv::gui {

FoldStrip::FoldStrip(int height, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pnExpand"));
  setFixedSize(kWidth, height);
  top_ = new QPushButton(this);
  top_->setObjectName(QStringLiteral("btExpand1"));
  bottom_ = new QPushButton(this);
  bottom_->setObjectName(QStringLiteral("btExpand2"));
  top_->setGeometry(0, 0, kWidth, height / 2);
  // The bottom button takes any odd pixel: a height of 257 gives 128 above and 129 below.
  bottom_->setGeometry(0, height / 2, kWidth, height - height / 2);
  for (QPushButton* button : {top_, bottom_}) {
    button->setFlat(true);
    // Not auto-default, so a focused strip button never becomes the button that Enter presses.
    button->setAutoDefault(false);
    button->setIconSize({16, 16});
    connect(button, &QPushButton::clicked, this, &FoldStrip::toggled);
  }
  // One strip key in the tab order is enough.
  bottom_->setFocusPolicy(Qt::NoFocus);
  // Starts in the unfolded state, with the compress picture and the fold hint.
  ShowFolded(false);
}

void FoldStrip::ShowFolded(bool compact) {
  compact_ = compact;
  const QString hint = compact ? LangQ("Развернуть", "Розгорнути") : LangQ("Свернуть", "Згорнути");
  for (QPushButton* button : {top_, bottom_}) {
    // A folded window shows the expand picture; an unfolded one shows the compress picture.
    button->setIcon(KeyPicture(compact ? kPictureExpand : kPictureCompress));
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setAccessibleDescription(LangQ("Спрятать или показать цифровую клавиатуру",
                                           "Сховати або показати цифрову клавіатуру"));
  }
}

}  // namespace rudiv::gui
