#include "ModalAnswers.h"

#include <QPointer>

namespace rudiv::guitest {

ModalAnswers::ModalAnswers() {
  timer_.setInterval(20);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (posted_ || answers_.empty()) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || !answers_.front().fits(modal)) return;
    // An answer may open another modal loop, whose answer comes next: it runs from an event of
    // its own, as this timer does not fire again while its handler runs.
    Answer answer = answers_.front();
    answers_.pop_front();
    posted_ = true;
    QTimer::singleShot(0, &timer_, [this, answer, target = QPointer<QWidget>(modal)] {
      posted_ = false;
      if (target) answer.run(target);
    });
  });
  timer_.start();
}

ModalAnswers::~ModalAnswers() = default;

std::string ModalAnswers::Left() const {
  std::string left;
  for (const Answer& answer : answers_) left += (left.empty() ? "" : ", ") + answer.what;
  return left;
}

}  // namespace rudiv::guitest
