#pragma once
// The terminal's message box: caption, text, one of four icons and one of three button sets,
// answered with the results of AskBox.
#include <QString>
#include <functional>

#include "terminal/Terminal.h"

class QWidget;

namespace rudiv::gui {

struct AskBoxRequest {
  QString caption;
  QString text;
  int icon = 0;
  ButtonSet buttons = ButtonSet::Ok;
};

// Shows the box modally over owner; returns an AskBoxResult (255 when it was closed otherwise).
int RunAskBox(QWidget* owner, const AskBoxRequest& request);

}  // namespace rudiv::gui
