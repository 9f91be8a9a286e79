#pragma once
// The keys under the display: the two main keys (Select, Cancel) whose caption and picture
// follow their role, the list keys and the small extended-menu and next-instrument keys.
#include <QPushButton>
#include <QWidget>

#include "terminal/KeyRoles.h"

namespace rudiv::gui {

class MainKeysWidget : public QWidget {
  Q_OBJECT
 public:
  explicit MainKeysWidget(QWidget* parent = nullptr);

  // Enabled states, roles, pictures and which small keys show.
  void SetKeys(const TerminalKeys& keys, bool extendedMenu);
  // Captions, hints and accessible texts in the current language.
  void RefreshTexts();

  QPushButton* Select() const { return select_; }
  QPushButton* Cancel() const { return cancel_; }
  QPushButton* Up() const { return up_; }
  QPushButton* Down() const { return down_; }
  QPushButton* ExtMenu() const { return extMenu_; }
  QPushButton* NextInstrument() const { return nextInstrument_; }

 signals:
  void selectClicked();
  void cancelClicked();
  void upClicked();
  void downClicked();
  void extMenuClicked();
  void nextInstrumentClicked();

 private:
  QPushButton* MakeKey(const char* objectName, QRect geometry, void (MainKeysWidget::*signal)());

  TerminalKeys keys_;
  bool extendedMenu_ = false;
  QPushButton* select_;
  QPushButton* cancel_;
  QPushButton* up_;
  QPushButton* down_;
  QPushButton* extMenu_;
  QPushButton* nextInstrument_;
};

// Turns a key on or off: enabled keys are in the tab order, disabled ones are not.
void EnableKey(QPushButton* key, bool enabled);

}  // namespace rudiv::gui
