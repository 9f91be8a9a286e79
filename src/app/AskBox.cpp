/*
 * Shows a modal QMessageBox with the request's caption, icon and one of three button sets labelled
 * in the current language. It maps the clicked button back to its answer code, and a close by any
 * other route gives kAnswerOther.
 */
#include "app/AskBox.h"

#include <QMessageBox>
#include <QPushButton>

#include "app/QtTexts.h"

namespace rudiv::gui {

namespace {

// An icon code outside the four known ones shows no icon.
QMessageBox::Icon IconOf(int icon) {
  switch (icon) {
    case kIconWarning:
      return QMessageBox::Warning;
    case kIconError:
      return QMessageBox::Critical;
    case kIconInformation:
      return QMessageBox::Information;
    case kIconQuestion:
      return QMessageBox::Question;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

int RunAskBox(QWidget* owner, const AskBoxRequest& request) {
  QMessageBox box(IconOf(request.icon), request.caption, request.text, QMessageBox::NoButton,
                  owner);
  box.setObjectName(QStringLiteral("AskBox"));
  // The texts come with \r as the line break.
  box.setText(QString(request.text)
                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                  .replace(QLatin1Char('\r'), QLatin1Char('\n')));
  box.setAccessibleName(request.caption);
  box.setAccessibleDescription(box.text());
  struct Choice {
    QMessageBox::StandardButton button;
    int result;
    const char* ru;
    const char* uk;
  };
  std::vector<Choice> choices;
  switch (request.buttons) {
    case ButtonSet::OkCancel:
      choices = {{QMessageBox::Ok, kAnswerOk, "OK", "OK"},
                 {QMessageBox::Cancel, kAnswerCancel, "Отмена", "Скасувати"}};
      break;
    case ButtonSet::YesNo:
      choices = {{QMessageBox::Yes, kAnswerYes, "Да", "Так"},
                 {QMessageBox::No, kAnswerNo, "Нет", "Ні"}};
      break;
    case ButtonSet::Ok:
      choices = {{QMessageBox::Ok, kAnswerOk, "OK", "OK"}};
      break;
  }
  for (const Choice& choice : choices) {
    QPushButton* button = box.addButton(choice.button);
    button->setText(LangQ(choice.ru, choice.uk));
    button->setAccessibleName(button->text());
  }
  // The first choice is the default; with two buttons the last one is what Escape presses, so
  // Escape answers Cancel or No.
  box.setDefaultButton(choices.front().button);
  if (choices.size() > 1) box.setEscapeButton(box.button(choices.back().button));
  box.exec();
  const QAbstractButton* clicked = box.clickedButton();
  for (const Choice& choice : choices) {
    if (clicked != nullptr && clicked == box.button(choice.button)) return choice.result;
  }
  // Reached when the box closed without one of the listed buttons being clicked.
  return kAnswerOther;
}

}  // namespace rudiv::gui
