#pragma once
// Pictures of the receipt window over the receipt folder of a run: a receipt of the archive,
// the delete question, and a file that is no receipt with its error box.
#include <functional>

class QWidget;

namespace rudiv::gui {
class MainWindow;
}

namespace rudiv::guitest {

using TakeShot = std::function<void(QWidget* widget, const char* name)>;

// Opens the newest receipt of the window's receipt folder, as the receipt menu does.
void TakeReceiptShots(gui::MainWindow& window, const TakeShot& take);

}  // namespace rudiv::guitest
