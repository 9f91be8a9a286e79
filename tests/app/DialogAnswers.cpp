/*
 * Answers modal dialogs that come up while a test is blocked in exec or inside a flow, by polling
 * the active modal widget every 20 ms and passing each new one to the next queued answer. Answers
 * are used in queue order, one per distinct dialog. A dialog already answered on an earlier poll
 * is skipped, and once the queue is empty later dialogs are left alone. Every answered dialog is
 * logged as its class name and title, plus its text for a message box. Press, ChooseFile and
 * PrintToPdf close a dialog of another kind, so an unexpected dialog does not block the test.
 */
#include "DialogAnswers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <utility>

namespace rudiv::guitest {

// The timer starts here, so answers are live from construction on; the lambda captures this, so
// the object must outlive the timer's running.
DialogAnswers::DialogAnswers(std::initializer_list<Answer> answers) : answers_(answers) {
  timer_.setInterval(20);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start();
}

// Stops polling before the queue and log go away, so a late timeout cannot call Poll on a
// destroyed object.
DialogAnswers::~DialogAnswers() {
  timer_.stop();
}

void DialogAnswers::Poll() {
  QWidget* dialog = QApplication::activeModalWidget();
  // Only the widget pointer is compared, so the same dialog is answered once however many polls
  // see it open.
  if (dialog == nullptr || dialog == last_ || !dialog->isVisible() || answers_.empty()) return;
  // Recorded before the answer runs, because the answer may close or replace the dialog.
  last_ = dialog;
  QString seen = QString::fromLatin1(dialog->metaObject()->className()) + QStringLiteral(": ") +
                 dialog->windowTitle();
  if (auto* box = qobject_cast<QMessageBox*>(dialog)) seen += QStringLiteral(" | ") + box->text();
  seen_ << seen;
  // Taken off the queue before it runs: a click can open a nested modal whose event loop fires the
  // timer again, and that Poll must get the next answer.
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  answer(dialog);
}

// Clicks the given standard button; a widget that is not a message box, or a box without that
// button, is closed instead.
DialogAnswers::Answer Press(QMessageBox::StandardButton button) {
  return [button](QWidget* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    if (box == nullptr || box->button(button) == nullptr) {
      dialog->close();
      return;
    }
    box->button(button)->click();
  };
}

DialogAnswers::Answer ChooseFile(const QString& path) {
  return [path](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    if (files == nullptr) {
      dialog->close();
      return;
    }
    // The path is selected before accepting so that the dialog's result is this file.
    files->selectFile(path);
    static_cast<QDialog*>(files)->accept();  // QFileDialog keeps its override protected
  };
}

// Works on any modal: a QDialog is rejected, so exec returns Rejected; other widgets are just
// closed.
DialogAnswers::Answer Cancel() {
  return [](QWidget* dialog) {
    if (auto* modal = qobject_cast<QDialog*>(dialog)) {
      modal->reject();
    } else {
      dialog->close();
    }
  };
}

DialogAnswers::Answer PrintToPdf(const QString& path) {
  return [path](QWidget* dialog) {
    auto* print = qobject_cast<QPrintDialog*>(dialog);
    if (print == nullptr) {
      dialog->close();
      return;
    }
    // Qt's own print dialog: the printer list ends with the PDF file printer, whose file name
    // field takes the path.
    if (auto* printers = print->findChild<QComboBox*>(QStringLiteral("printers"))) {
      printers->setCurrentIndex(printers->count() - 1);
    }
    // If either named child is missing, that step is skipped and the dialog is still accepted.
    if (auto* file = print->findChild<QLineEdit*>(QStringLiteral("filename"))) {
      file->setText(path);
    }
    print->accept();
  };
}

// Runs the check, meant for expectations on the dialog, and then hands the same dialog to the
// wrapped answer.
DialogAnswers::Answer Checking(std::function<void(QWidget*)> check, DialogAnswers::Answer then) {
  return [check = std::move(check), then = std::move(then)](QWidget* dialog) {
    check(dialog);
    then(dialog);
  };
}

}  // namespace rudiv::guitest
