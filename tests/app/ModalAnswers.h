#pragma once
// Answers the modal dialogs of a test as a person would: a timer looks at the modal widgets and,
// when the awaited kind is up, runs the next answer on it (fill fields, click a button). Answers
// run in the order they were given, from inside whatever modal loop is running. A dialog that
// does not come, or one that no answer takes, fails the test within kPatience and is closed, so
// that the test goes on to its checks instead of hanging in the dialog's loop.
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>

namespace rudiv::guitest {

class ModalAnswers {
 public:
  struct Answer {
    std::string what;                    // named in failures and by Left()
    std::function<bool(QWidget*)> fits;  // the modal widget it waits for
    std::function<void(QWidget*)> run;
  };

  // How long an answer waits for its dialog, and a dialog for its answer to close it.
  static constexpr std::chrono::seconds kPatience{30};

  ModalAnswers();
  explicit ModalAnswers(std::initializer_list<Answer> answers);
  ~ModalAnswers();
  ModalAnswers(const ModalAnswers&) = delete;
  ModalAnswers& operator=(const ModalAnswers&) = delete;

  void Then(Answer answer);
  // The next modal widget that is a Dialog gets answer.
  template <class Dialog>
  void Then(std::string what, std::function<void(Dialog&)> answer) {
    Then(Answer{
        std::move(what), [](QWidget* widget) { return qobject_cast<Dialog*>(widget) != nullptr; },
        [answer = std::move(answer)](QWidget* widget) { answer(*qobject_cast<Dialog*>(widget)); }});
  }

  // Every modal widget answered so far: "class: title | text" (the text of message boxes).
  const QStringList& Seen() const { return seen_; }
  // Answers not given yet, named; empty once every answer ran.
  std::string Left() const;

 private:
  void Poll();
  void GiveUp(QWidget* modal);

  std::deque<Answer> answers_;
  QStringList seen_;
  QTimer timer_;
  bool posted_ = false;  // an answer waits for its turn
  std::chrono::steady_clock::time_point waitingSince_;
};

// A message box: clicks its button.
ModalAnswers::Answer Press(QMessageBox::StandardButton button);
// A file dialog: chooses path and accepts.
ModalAnswers::Answer ChooseFile(const QString& path);
// Any dialog: cancels it.
ModalAnswers::Answer Cancel();
// The print dialog: prints to the PDF file path.
ModalAnswers::Answer PrintToPdf(const QString& path);
// Runs check on the dialog that then waits for, then answers.
ModalAnswers::Answer Checking(std::function<void(QWidget*)> check, ModalAnswers::Answer then);

}  // namespace rudiv::guitest
