#pragma once
// The pictures of the terminal's keys, by the picture index the key roles name.
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace rudiv::gui {

// Picture indexes beyond those of the key roles.
inline constexpr int kPictureUp = 100;
inline constexpr int kPictureDown = 101;
inline constexpr int kPictureNextInstrument = 102;
inline constexpr int kPictureExpand = 103;
inline constexpr int kPictureCompress = 104;
inline constexpr int kPicturePrevious = 105;
inline constexpr int kPictureNext = 106;

// One of the program's own PNG pictures, by its resource path.
QPixmap ProgramPicture(const QString& resource);

// An empty icon for kNoPicture or an unknown index.
QIcon KeyPicture(int index);

}  // namespace rudiv::gui
