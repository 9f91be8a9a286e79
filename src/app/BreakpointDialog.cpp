/*
 * Lays out a fixed dialog of three labelled monospace fields, a read-only command followed by the
 * editable response and status word, above OK and Cancel. ShowStop fills the fields through Fill,
 * centres the dialog and runs it modally; only on OK does it write the two edited texts back
 * through Utf8ToCp1251. ShowArmed and ShowInvalid instead go through the terminal's AskBox, with
 * an information or an error icon.
 */
#include "app/BreakpointDialog.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "app/QtTexts.h"
#include "common/Cp1251.h"
#include "terminal/Terminal.h"

namespace rudiv::gui {

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 200;

// Places the label at top and the 24-pixel edit 18 pixels below it, spanning the width less 10
// pixels on each side; the callers space the fields 48 apart, at 8, 56 and 104.
QLineEdit* Field(QWidget* parent, const char* name, const QString& title, int top) {
  auto* label = new QLabel(title, parent);
  label->move(10, top);
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(10, top + 18, kWidth - 20, 24);
  // Hexadecimal bytes line up in a fixed-pitch font.
  QFont font(QStringLiteral("Liberation Mono"));
  font.setStyleHint(QFont::Monospace);
  edit->setFont(font);
  label->setBuddy(edit);
  return edit;
}

}  // namespace

BreakpointDialog::BreakpointDialog(Terminal& terminal, QWidget* parent)
    : QDialog(parent), terminal_(terminal) {
  setObjectName(QStringLiteral("TPoints"));
  setWindowTitle(QStringLiteral("Points"));
  setFixedSize(kWidth, kHeight);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  command_ = Field(this, "edCommand", QStringLiteral("Команда"), 8);
  command_->setReadOnly(true);
  response_ = Field(this, "edResponse", QStringLiteral("Ответ"), 56);
  statusWord_ = Field(this, "edCardCode", QStringLiteral("Код возврата"), 104);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("btOk"));
  // Both buttons sit 36 pixels above the bottom edge; OK ends 100 pixels and Cancel 10 pixels from
  // the right edge.
  ok_->setGeometry(kWidth - 180, kHeight - 36, 80, 26);
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("btCancel"));
  cancel_->setGeometry(kWidth - 90, kHeight - 36, 80, 26);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void BreakpointDialog::ShowArmed(const ShortText& message) {
  terminal_.AskBox(Lang("Информация", "Інформація"), message, kIconInformation, kButtonsOk);
}

void BreakpointDialog::ShowInvalid(const ShortText& message) {
  terminal_.AskBox(Lang("Ошибка", "Помилка"), message, kIconError, kButtonsOk);
}

void BreakpointDialog::Fill(const ShortText& caption, const ShortText& commandText,
                            const ShortText& responseText, const ShortText& statusWordText) {
  // The caption given for the stop replaces the fixed title set in the constructor.
  setWindowTitle(ToQ(caption));
  command_->setText(ToQ(commandText));
  response_->setText(ToQ(responseText));
  statusWord_->setText(ToQ(statusWordText));
}

bool BreakpointDialog::ShowStop(const ShortText& caption, const ShortText& commandText,
                                ShortText& responseText, ShortText& statusWordText) {
  Fill(caption, commandText, responseText, statusWordText);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
  }
  // Focus starts on the response, the first field that can be edited.
  response_->setFocus();
  // Cancel, Escape or closing the window returns false and leaves both texts as they came in.
  if (exec() != QDialog::Accepted) return false;
  // Not cut to a short text: the hexadecimal of a long answer runs to three times its bytes.
  responseText = Utf8ToCp1251(response_->text().toStdString());
  statusWordText = Utf8ToCp1251(statusWord_->text().toStdString());
  return true;
}

}  // namespace rudiv::gui
