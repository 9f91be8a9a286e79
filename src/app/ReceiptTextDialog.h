#pragma once
// The receipt of an operation in a plain read-only window, until the receipt viewer with its
// archive comes.
#include <QDialog>
#include <QPlainTextEdit>
#include <string>

namespace rudiv::gui {

class ReceiptTextDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ReceiptTextDialog(QWidget* parent = nullptr);
  // Shows the receipt file (cp1251); false with a message in the window when it can't be read.
  bool OpenFile(const std::string& path);
  QString Text() const { return text_->toPlainText(); }

 private:
  QPlainTextEdit* text_;
};

}  // namespace rudiv::gui
