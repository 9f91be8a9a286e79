#pragma once
// The pictures of the terminal's keys, by the picture index the key roles name, drawn from the
// program's own SVG resources.
#include <QIcon>

namespace rudiv::gui {

// Picture indexes beyond those of the key roles.
inline constexpr int kPictureUp = 100;
inline constexpr int kPictureDown = 101;
inline constexpr int kPictureNextInstrument = 102;
inline constexpr int kPictureExpand = 103;
inline constexpr int kPictureCompress = 104;
inline constexpr int kPicturePrevious = 105;
inline constexpr int kPictureNext = 106;

// An empty icon for kNoPicture or an unknown index.
QIcon KeyPicture(int index);

}  // namespace rudiv::gui
