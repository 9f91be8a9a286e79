#pragma once
// Answers the modal dialogs that a test brings up, in order, the way a person would: a timer
// that runs inside the dialogs' own event loops finds the active modal widget and hands it to
// the next answer. What came up is kept for the checks.
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

namespace rudiv::guitest {

class DialogAnswers {
 public:
  using Answer = std::function<void(QWidget* dialog)>;

  explicit DialogAnswers(std::initializer_list<Answer> answers);
  ~DialogAnswers();
  DialogAnswers(const DialogAnswers&) = delete;
  DialogAnswers& operator=(const DialogAnswers&) = delete;

  // Every dialog answered so far: "class: title | text" (the text of message boxes).
  const QStringList& Seen() const { return seen_; }
  // Answers not used yet.
  std::size_t Left() const { return answers_.size(); }

 private:
  void Poll();

  QTimer timer_;
  std::deque<Answer> answers_;
  QPointer<QWidget> last_;
  QStringList seen_;
};

// A message box: clicks its button.
DialogAnswers::Answer Press(QMessageBox::StandardButton button);
// A file dialog: chooses path and accepts.
DialogAnswers::Answer ChooseFile(const QString& path);
// A file dialog: cancels it.
DialogAnswers::Answer Cancel();
// The print dialog: prints to the PDF file path.
DialogAnswers::Answer PrintToPdf(const QString& path);
// Runs check, then answers.
DialogAnswers::Answer Checking(std::function<void(QWidget*)> check, DialogAnswers::Answer then);

}  // namespace rudiv::guitest
