#include "app/KeyPictures.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QResource>
#include <QString>

// The pictures live in a static library: their resources are registered by hand.
static void InitPictures() {
  Q_INIT_RESOURCE(pictures);
}

namespace rudiv::gui {

namespace {

const char* NameOf(int index) {
  switch (index) {
    case 2:
      return "erase";
    case 5:
      return "accept";
    case 6:
      return "back";
    case 7:
      return "refuse";
    case 8:
      return "menu-short";
    case 9:
      return "menu-full";
    case kPictureUp:
      return "up";
    case kPictureDown:
      return "down";
    case kPictureNextInstrument:
      return "next-instrument";
    case kPictureExpand:
      return "expand";
    case kPictureCompress:
      return "compress";
    case kPicturePrevious:
      return "previous";
    case kPictureNext:
      return "next";
    default:
      return nullptr;
  }
}

// A key picture is kept as its pixels (premultiplied RGBA), uncompressed: shown as it is.
QPixmap Load(const char* name, int size) {
  const QResource resource(QStringLiteral(":/keys/%1-%2.rgba").arg(QLatin1String(name)).arg(size));
  if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression ||
      resource.size() != qint64(size) * size * 4) {
    return {};
  }
  return QPixmap::fromImage(
      QImage(resource.data(), size, size, size * 4, QImage::Format_RGBA8888_Premultiplied));
}

}  // namespace

QPixmap ProgramPicture(const QString& resource) {
  // Qt's own PNG reader, named: guessing the format would load every image-format plugin.
  QImageReader reader(resource, "PNG");
  reader.setAutoDetectImageFormat(false);
  return QPixmap::fromImage(reader.read());
}

QIcon KeyPicture(int index) {
  // Loaded once: the keys change pictures on every state change.
  static QHash<int, QIcon> cache;
  static const bool registered = (InitPictures(), true);
  (void)registered;
  const auto found = cache.constFind(index);
  if (found != cache.constEnd()) return *found;
  QIcon icon;
  if (const char* name = NameOf(index)) {
    icon.addPixmap(Load(name, 24));
    // The double size only where a screen would show it: decoding costs the window's start.
    if (qApp->devicePixelRatio() > 1.0) icon.addPixmap(Load(name, 48));
  }
  cache.insert(index, icon);
  return icon;
}

}  // namespace rudiv::gui
