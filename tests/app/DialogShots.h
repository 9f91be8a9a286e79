#pragma once
// Pictures of the window's dialogs: each settings page (the reader page after a reader test),
// the About box and a breakpoint stop, in the current language.
#include <QWidget>
#include <functional>

#include "app/MainWindow.h"

namespace rudiv::guitest {

using TakeShot = std::function<void(QWidget* widget, const char* name)>;

void TakeDialogShots(gui::MainWindow& window, ReaderPort& mainReader, const TakeShot& take);

}  // namespace rudiv::guitest
