#pragma once
// Answers the modal dialogs of a test as a person would, the way KeePassXC's GUI tests do it: a
// timer looks at the active modal widget and, when it is of the awaited kind, runs the next
// answer on it (fill fields, click a button). Answers run in the order they were given, from
// inside whatever modal loop is running.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>

namespace rudiv::guitest {

class ModalAnswers {
 public:
  ModalAnswers();
  ~ModalAnswers();
  ModalAnswers(const ModalAnswers&) = delete;
  ModalAnswers& operator=(const ModalAnswers&) = delete;

  // The next modal widget that is a Dialog gets answer.
  template <class Dialog>
  void Then(std::string what, std::function<void(Dialog&)> answer) {
    answers_.push_back({std::move(what),
                        [](QWidget* widget) { return qobject_cast<Dialog*>(widget) != nullptr; },
                        [answer = std::move(answer)](QWidget* widget) {
                          answer(*qobject_cast<Dialog*>(widget));
                        }});
  }

  // Answers not given yet, named; empty once every answer ran.
  std::string Left() const;

 private:
  struct Answer {
    std::string what;
    std::function<bool(QWidget*)> fits;
    std::function<void(QWidget*)> run;
  };
  std::deque<Answer> answers_;
  QTimer timer_;
  bool posted_ = false;  // an answer waits for its turn
};

}  // namespace rudiv::guitest
