#include "ModalAnswers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <utility>

namespace rudiv::guitest {

namespace {

QString Describe(QWidget* widget) {
  QString text = QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(": ") +
                 widget->windowTitle();
  if (auto* box = qobject_cast<QMessageBox*>(widget)) text += QStringLiteral(" | ") + box->text();
  return text;
}

void CloseModal(QWidget* widget) {
  if (auto* dialog = qobject_cast<QDialog*>(widget)) {
    dialog->reject();
  } else {
    widget->close();
  }
}

}  // namespace

ModalAnswers::ModalAnswers() : waitingSince_(std::chrono::steady_clock::now()) {
  timer_.setInterval(20);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start();
}

ModalAnswers::ModalAnswers(std::initializer_list<Answer> answers) : ModalAnswers() {
  for (const Answer& answer : answers) Then(answer);
}

ModalAnswers::~ModalAnswers() = default;

void ModalAnswers::Then(Answer answer) {
  answers_.push_back(std::move(answer));
}

void ModalAnswers::Poll() {
  if (posted_) return;
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && !modal->isVisible()) modal = nullptr;
  if (modal != nullptr && !answers_.empty() && answers_.front().fits(modal)) {
    // An answer may open another modal loop, whose answer comes next: it runs from an event of
    // its own, as this timer does not fire again while its handler runs.
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    posted_ = true;
    QTimer::singleShot(0, &timer_, [this, answer = std::move(answer), target = QPointer(modal)] {
      posted_ = false;
      waitingSince_ = std::chrono::steady_clock::now();
      if (!target) {
        ADD_FAILURE() << "the " << answer.what << " went away before its answer";
        return;
      }
      seen_ << Describe(target);
      answer.run(target);
      waitingSince_ = std::chrono::steady_clock::now();
    });
    return;
  }
  // Waiting for a dialog, or for one that no answer fits (an answered one that stayed, or one
  // the test did not expect) to go.
  const bool waiting = !answers_.empty() || modal != nullptr;
  if (waiting && std::chrono::steady_clock::now() - waitingSince_ > kPatience) GiveUp(modal);
}

void ModalAnswers::GiveUp(QWidget* modal) {
  const std::string up = modal != nullptr ? Describe(modal).toStdString() : "none";
  if (answers_.empty()) {
    ADD_FAILURE() << "a dialog no answer was left for is up for " << kPatience.count()
                  << " s: " << up;
  } else {
    ADD_FAILURE() << "no " << answers_.front().what << " came up within " << kPatience.count()
                  << " s; modal widget up: " << up;
  }
  answers_.clear();
  // What is up is closed, so that the loop it holds ends and the test goes on to its checks.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->isModal()) CloseModal(widget);
  }
  waitingSince_ = std::chrono::steady_clock::now();
}

std::string ModalAnswers::Left() const {
  std::string left;
  for (const Answer& answer : answers_) left += (left.empty() ? "" : ", ") + answer.what;
  return left;
}

ModalAnswers::Answer Press(QMessageBox::StandardButton button) {
  return {"message box",
          [](QWidget* widget) { return qobject_cast<QMessageBox*>(widget) != nullptr; },
          [button](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box->button(button) == nullptr) {
              ADD_FAILURE() << "no such button on " << Describe(box).toStdString();
              box->close();
              return;
            }
            box->button(button)->click();
          }};
}

ModalAnswers::Answer ChooseFile(const QString& path) {
  return {"file dialog",
          [](QWidget* widget) { return qobject_cast<QFileDialog*>(widget) != nullptr; },
          [path](QWidget* widget) {
            auto* files = qobject_cast<QFileDialog*>(widget);
            // selectFile() leaves the name field alone while the field has the focus, which
            // depends on when the window was activated: the field is filled directly.
            if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
              name->setText(path);
            } else {
              files->selectFile(path);
            }
            static_cast<QDialog*>(files)->accept();  // QFileDialog keeps its override protected
            if (files->isVisible()) {
              ADD_FAILURE() << "the file dialog did not take " << path.toStdString();
              files->reject();
            }
          }};
}

ModalAnswers::Answer Cancel() {
  return {"dialog to cancel", [](QWidget*) { return true; }, CloseModal};
}

ModalAnswers::Answer PrintToPdf(const QString& path) {
  return {"print dialog",
          [](QWidget* widget) { return qobject_cast<QPrintDialog*>(widget) != nullptr; },
          [path](QWidget* widget) {
            auto* print = qobject_cast<QPrintDialog*>(widget);
            // Qt's own print dialog: the printer list ends with the PDF file printer, whose file
            // name field takes the path.
            if (auto* printers = print->findChild<QComboBox*>(QStringLiteral("printers"))) {
              printers->setCurrentIndex(printers->count() - 1);
            }
            if (auto* file = print->findChild<QLineEdit*>(QStringLiteral("filename"))) {
              file->setText(path);
            }
            print->accept();
          }};
}

ModalAnswers::Answer Checking(std::function<void(QWidget*)> check, ModalAnswers::Answer then) {
  return {then.what, then.fits,
          [check = std::move(check), run = std::move(then.run)](QWidget* widget) {
            check(widget);
            run(widget);
          }};
}

}  // namespace rudiv::guitest
