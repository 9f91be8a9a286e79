// Renders an SVG picture of the program at a given size at build time, so that the running
// program needs no SVG renderer: rudiv-svg-png IN.svg OUT WIDTH HEIGHT. OUT is a PNG, or with the
// extension .rgba the pixels themselves (premultiplied RGBA, 8 bits each, rows top down, no
// header), which the program shows without decoding anything.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <cstdio>

namespace {

int Dimension(const char* text) {
  bool number = false;
  const int value = QByteArray(text).toInt(&number);
  return number && value > 0 && value <= 4096 ? value : 0;
}

bool Save(const QImage& image, const QString& output) {
  if (!output.endsWith(QLatin1String(".rgba"))) return image.save(output, "PNG");
  const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  QSaveFile file(output);
  if (!file.open(QIODevice::WriteOnly)) return false;
  for (int row = 0; row < pixels.height(); ++row) {
    const auto* line = reinterpret_cast<const char*>(pixels.constScanLine(row));
    if (file.write(line, qint64(pixels.width()) * 4) != qint64(pixels.width()) * 4) return false;
  }
  return file.commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: rudiv-svg-png IN.svg OUT.png|OUT.rgba WIDTH HEIGHT\n", stderr);
    return 2;
  }
  QGuiApplication app(argc, argv);  // text in a picture needs the fonts
  const int width = Dimension(argv[3]);
  const int height = Dimension(argv[4]);
  if (width == 0 || height == 0) {
    std::fprintf(stderr, "rudiv-svg-png: not a size: %s %s\n", argv[3], argv[4]);
    return 2;
  }
  QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
  if (!renderer.isValid()) {
    std::fprintf(stderr, "rudiv-svg-png: cannot read %s\n", argv[1]);
    return 1;
  }
  const QString output = QString::fromLocal8Bit(argv[2]);
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  painter.end();
  if (!QDir().mkpath(QFileInfo(output).absolutePath()) || !Save(image, output)) {
    std::fprintf(stderr, "rudiv-svg-png: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
