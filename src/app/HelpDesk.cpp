#include "app/HelpDesk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace rudiv::gui {

HelpDesk::~HelpDesk() {
  delete window_.data();
}

bool HelpDesk::ShowTopic(const std::string& file, const std::string& topic) {
  if (window_ && window_->File() != file) CloseWindow();
  if (!window_) {
    auto* window = new HelpWindow(file);
    if (!window->Ready()) {
      delete window;
      return false;
    }
    window_ = window;
  }
  // A topic the file lacks is shown as a notice in the window: the window did come up.
  window_->ShowTopic(topic);
  window_->show();
  window_->raise();
  window_->activateWindow();
  return true;
}

void HelpDesk::CloseWindow() {
  if (!window_) return;
  window_->close();  // deletes itself
  delete window_.data();
}

void HelpDesk::Sleep(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(1);
  }
}

}  // namespace rudiv::gui
