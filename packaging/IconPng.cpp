// Renders the program's SVG icon as the PNG sizes of the hicolor theme:
// rudiv-icon-png ICON.svg OUTPUT-FOLDER SIZE... writes OUTPUT-FOLDER/SIZExSIZE/apps/NAME.png.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

// Exits with 2 on a usage or size error and 1 when the icon cannot be read or a file cannot be
// written; sizes are handled in order, so an error stops the sizes after it while the earlier ones
// stay written.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: rudiv-icon-png ICON.svg OUTPUT-FOLDER SIZE...\n", stderr);
    return 2;
  }
  const QString svg = QString::fromLocal8Bit(argv[1]);
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) {
    std::fprintf(stderr, "rudiv-icon-png: cannot read %s\n", argv[1]);
    return 1;
  }
  // completeBaseName keeps everything before the last dot, so icon.app.svg names its files
  // icon.app.png.
  const QString name = QFileInfo(svg).completeBaseName();
  const QString output = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    bool number = false;
    const int size = QByteArray(argv[i]).toInt(&number);
    if (!number || size <= 0) {
      std::fprintf(stderr, "rudiv-icon-png: not a size: %s\n", argv[i]);
      return 2;
    }
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(output).arg(size);
    // Each size gets its own transparent canvas, and render draws the whole document over that
    // square.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    if (!QDir().mkpath(folder) || !image.save(folder + QLatin1Char('/') + name + ".png")) {
      std::fprintf(stderr, "rudiv-icon-png: cannot write %s\n", qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
