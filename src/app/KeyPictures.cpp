#include "app/KeyPictures.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The pictures live in a static library: their resources are registered by hand.
static void InitPictures() {
  Q_INIT_RESOURCE(pictures);
}

namespace rudiv::gui {

namespace {

const char* ResourceOf(int index) {
  switch (index) {
    case 2:
      return ":/keys/erase.svg";
    case 5:
      return ":/keys/accept.svg";
    case 6:
      return ":/keys/back.svg";
    case 7:
      return ":/keys/refuse.svg";
    case 8:
      return ":/keys/menu-short.svg";
    case 9:
      return ":/keys/menu-full.svg";
    case kPictureUp:
      return ":/keys/up.svg";
    case kPictureDown:
      return ":/keys/down.svg";
    case kPictureNextInstrument:
      return ":/keys/next-instrument.svg";
    case kPictureExpand:
      return ":/keys/expand.svg";
    case kPictureCompress:
      return ":/keys/compress.svg";
    case kPicturePrevious:
      return ":/keys/previous.svg";
    case kPictureNext:
      return ":/keys/next.svg";
    default:
      return nullptr;
  }
}

QPixmap Render(const char* resource, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(QString::fromLatin1(resource));
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

}  // namespace

QIcon KeyPicture(int index) {
  // Rendered once: the keys change pictures on every state change.
  static QHash<int, QIcon> cache;
  static const bool registered = (InitPictures(), true);
  (void)registered;
  const auto found = cache.constFind(index);
  if (found != cache.constEnd()) return *found;
  QIcon icon;
  if (const char* resource = ResourceOf(index)) {
    icon.addPixmap(Render(resource, 24));
    icon.addPixmap(Render(resource, 48));
  }
  cache.insert(index, icon);
  return icon;
}

}  // namespace rudiv::gui
