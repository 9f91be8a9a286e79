#pragma once
// Pictures of the window's menus and of the help window for the screenshots program.
#include <functional>

class QWidget;

namespace rudiv::gui {
class MainWindow;
}

namespace rudiv::guitest {

using TakeShot = std::function<void(QWidget* widget, const char* name)>;

// The menus of the window as they drop down in the state it shows.
void TakeMenuShots(gui::MainWindow& window, const TakeShot& take);
// The help window of the interface language: a page, the index and a search.
void TakeHelpShots(gui::MainWindow& window, const TakeShot& take);

}  // namespace rudiv::guitest
