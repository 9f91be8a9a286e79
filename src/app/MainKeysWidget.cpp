/*
 * Lays out the six keys under the display at fixed pixel positions and forwards each click as a
 * signal of its own. SetKeys takes the terminal's key state: it enables the keys, shows or hides
 * the two small ones and picks the Select and Cancel pictures by role. It also keeps that state,
 * so that RefreshTexts can caption the main keys by role in the current language.
 */
#include "app/MainKeysWidget.h"

#include "app/KeyPictures.h"
#include "app/QtTexts.h"

namespace rudiv::gui {

namespace {

constexpr int kMainKeyWidth = 130;
constexpr int kKeyHeight = 44;
constexpr int kSmallKey = 44;

}  // namespace

void EnableKey(QPushButton* key, bool enabled) {
  key->setEnabled(enabled);
  // Tab skips keys with NoFocus, so focus moves only among keys that can act.
  key->setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
}

MainKeysWidget::MainKeysWidget(QWidget* parent) : QWidget(parent) {
  // The row is 551 px wide, with the small keys from the left and Cancel and Select flush right.
  setFixedSize(551, kKeyHeight);
  up_ = MakeKey("btUp", {0, 0, kSmallKey, kKeyHeight}, &MainKeysWidget::upClicked);
  down_ = MakeKey("btDn", {kSmallKey + 6, 0, kSmallKey, kKeyHeight}, &MainKeysWidget::downClicked);
  // The small keys step 50 px (44 px plus a 6 px gap); the extended-menu key sits 12 px further,
  // at x 112, and next-instrument sits at 162.
  extMenu_ = MakeKey("btExtMenu", {2 * (kSmallKey + 6) + 12, 0, kSmallKey, kKeyHeight},
                     &MainKeysWidget::extMenuClicked);
  nextInstrument_ = MakeKey("btNextInstr", {3 * (kSmallKey + 6) + 12, 0, kSmallKey, kKeyHeight},
                            &MainKeysWidget::nextInstrumentClicked);
  // Cancel ends 8 px before Select: 551 - 260 - 8 = 283, and Select starts at 421.
  cancel_ = MakeKey("btCancel", {551 - 2 * kMainKeyWidth - 8, 0, kMainKeyWidth, kKeyHeight},
                    &MainKeysWidget::cancelClicked);
  select_ = MakeKey("btSelect", {551 - kMainKeyWidth, 0, kMainKeyWidth, kKeyHeight},
                    &MainKeysWidget::selectClicked);
  up_->setIcon(KeyPicture(kPictureUp));
  down_->setIcon(KeyPicture(kPictureDown));
  nextInstrument_->setIcon(KeyPicture(kPictureNextInstrument));
  // All six keys start disabled; SetKeys turns them on.
  for (QPushButton* key : {select_, cancel_, up_, down_, extMenu_, nextInstrument_}) {
    key->setIconSize({24, 24});
    EnableKey(key, false);
  }
  // The small keys stay hidden until SetKeys marks them visible.
  extMenu_->hide();
  nextInstrument_->hide();
  setTabOrder(select_, cancel_);
  setTabOrder(cancel_, up_);
  setTabOrder(up_, down_);
  setTabOrder(down_, extMenu_);
  setTabOrder(extMenu_, nextInstrument_);
  RefreshTexts();
}

QPushButton* MainKeysWidget::MakeKey(const char* objectName, QRect geometry,
                                     void (MainKeysWidget::*signal)()) {
  auto* key = new QPushButton(this);
  key->setObjectName(QString::fromLatin1(objectName));
  key->setGeometry(geometry);
  key->setAutoDefault(false);
  // clicked(bool) connects to the signal that takes no argument, so each key re-emits its own
  // signal.
  connect(key, &QPushButton::clicked, this, signal);
  return key;
}

void MainKeysWidget::SetKeys(const TerminalKeys& keys, bool extendedMenu) {
  // Kept because RefreshTexts, which can also be called on its own, captions the keys from these
  // roles.
  keys_ = keys;
  extendedMenu_ = extendedMenu;
  EnableKey(select_, keys.select.enabled);
  EnableKey(cancel_, keys.cancel.enabled);
  // One flag covers both list keys.
  EnableKey(up_, keys.upDown);
  EnableKey(down_, keys.upDown);
  EnableKey(extMenu_, keys.extMenuVisible);
  EnableKey(nextInstrument_, keys.nextInstrumentVisible);
  extMenu_->setVisible(keys.extMenuVisible);
  nextInstrument_->setVisible(keys.nextInstrumentVisible);
  // The pictures are chosen by role on every call; after the first load, KeyPicture returns them
  // from its cache.
  select_->setIcon(KeyPicture(SelectPicture(keys.select.role)));
  cancel_->setIcon(KeyPicture(CancelPicture(keys.cancel.role)));
  extMenu_->setIcon(KeyPicture(keys.extMenuPicture));
  RefreshTexts();
}

void MainKeysWidget::RefreshTexts() {
  const QString selectCaption = ToQ(SelectCaption(keys_.select.role));
  const QString cancelCaption = ToQ(CancelCaption(keys_.cancel.role));
  select_->setText(selectCaption);
  select_->setAccessibleName(selectCaption);
  select_->setAccessibleDescription(
      LangQ("Подтвердить или выбрать строку (Enter)", "Підтвердити або обрати рядок (Enter)"));
  cancel_->setText(cancelCaption);
  cancel_->setAccessibleName(cancelCaption);
  cancel_->setAccessibleDescription(
      LangQ("Назад, отказ или выход (Esc)", "Назад, відмова або вихід (Esc)"));
  up_->setAccessibleName(LangQ("Вверх", "Вгору"));
  up_->setAccessibleDescription(LangQ("Предыдущая строка списка", "Попередній рядок списку"));
  down_->setAccessibleName(LangQ("Вниз", "Вниз"));
  down_->setAccessibleDescription(LangQ("Следующая строка списка", "Наступний рядок списку"));
  // The hint names what a press will show: while in the extended menu, the main one; otherwise,
  // the extended one.
  const QString extHint = extendedMenu_
                              ? LangQ("Основное меню", "Основне меню")
                              : LangQ("Расширенное меню (Shift)", "Розширене меню (Shift)");
  extMenu_->setToolTip(extHint);
  extMenu_->setAccessibleName(extHint);
  extMenu_->setAccessibleDescription(LangQ("Показать все пункты меню или только основные",
                                           "Показати всі пункти меню або лише основні"));
  const QString nextHint = LangQ("Следующий инструмент", "Наступний інструмент");
  nextInstrument_->setToolTip(nextHint);
  nextInstrument_->setAccessibleName(nextHint);
  nextInstrument_->setAccessibleDescription(LangQ("Сделать текущим следующий инструмент карты",
                                                  "Зробити поточним наступний інструмент картки"));
}

}  // namespace rudiv::gui
