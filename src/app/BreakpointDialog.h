#pragma once
// The breakpoint stop as the window shows it: the labelled card command, the card's answer and
// its status word, the last two editable before the card application goes on with them.
#include <QDialog>

#include "card/Breakpoints.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace rudiv {
class Terminal;
}

namespace rudiv::gui {

class BreakpointDialog final : public QDialog, public BreakpointView {
  Q_OBJECT
 public:
  // Boxes go through the terminal, which marks them as open.
  explicit BreakpointDialog(Terminal& terminal, QWidget* parent = nullptr);

  void ShowArmed(const ShortText& message) override;
  bool ShowStop(const ShortText& caption, const ShortText& commandText, ShortText& responseText,
                ShortText& statusWordText) override;
  void ShowInvalid(const ShortText& message) override;

  // Puts one stop's texts in place (ShowStop does so before it shows the dialog).
  void Fill(const ShortText& caption, const ShortText& commandText, const ShortText& responseText,
            const ShortText& statusWordText);

  QLineEdit* Command() const { return command_; }
  QLineEdit* Response() const { return response_; }
  QLineEdit* StatusWord() const { return statusWord_; }
  QPushButton* Ok() const { return ok_; }
  QPushButton* Cancel() const { return cancel_; }

 private:
  Terminal& terminal_;
  QLineEdit* command_;
  QLineEdit* response_;
  QLineEdit* statusWord_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace rudiv::gui
