#pragma once
// The desktop's interface font by the name of its face.

namespace rudiv::gui {

// When the application font names a generic family ("Sans Serif", as a desktop without a theme
// gives it), asks the font system once which face that stands for and names it: Qt would
// otherwise sort every font for the generic name for each script the window shows, at the
// start. The face drawn is the same. Call after the application is made, before any widget.
void NameInterfaceFontFace();

}  // namespace rudiv::gui
