// The baseline of the window benchmark: a bare Qt window of the terminal's size, built like
// rudiv-terminal, that ends once its first frame is painted.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(831, 412);
  FirstFrame first;
  window.installEventFilter(&first);
  window.show();
  return QApplication::exec();
}
