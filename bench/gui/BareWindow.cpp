// The baseline of the window benchmark: a bare Qt window of the terminal's size, built like
// rudiv-terminal, that ends once its first frame is painted. It shows the texts of the
// terminal's first screen in the faces and sizes the design prescribes for them (the
// interface font for the window's own line, the display's face at 20 points for its message and
// at 10 points for the instrument panel), since no window can show that screen with less; asked
// for by the installed face's name and unhinted, as the least the font system can be asked.
// With --one-line it shows one line in the interface font only.
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstring>

namespace {

class FirstFrame : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return false;
  }

 private:
  bool seen_ = false;
};

QFont DisplayFace(int pixels) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(pixels);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

}  // namespace

int main(int argc, char** argv) {
  const bool oneLine = argc > 1 && std::strcmp(argv[1], "--one-line") == 0;
  QApplication app(argc, argv);
  QWidget window;
  window.resize(831, 412);
  QLabel line("Считыватель карт", &window);
  line.move(20, 380);
  QLabel message("Вставьте карту...", &window);
  message.setFont(DisplayFace(27));
  message.move(180, 150);
  QLabel panel("Инструмент не выбран", &window);
  panel.setFont(DisplayFace(13));
  panel.move(620, 60);
  if (oneLine) {
    message.hide();
    panel.hide();
    line.setText(QStringLiteral("Вставьте карту"));
    line.move(20, 20);
  }
  FirstFrame first;
  window.installEventFilter(&first);
  window.show();
  return QApplication::exec();
}
