#pragma once
// The fade of a window as it appears and goes, in the terminal's steps.
class QWidget;

namespace rudiv {
class TInit;
}

namespace rudiv::gui {

// Up from transparent by 17 of 255 a step, or down from opaque dividing by 1.09 a step until
// 10 or less (then transparent); one animation delay of the settings between steps.
void FadeWindow(QWidget& window, bool in, const TInit& settings);

}  // namespace rudiv::gui
