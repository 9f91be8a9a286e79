#pragma once
// The receipt window: a receipt just made, or the receipts of an archive folder to step
// through, save elsewhere, print and delete. It draws the core's archive state and shows the
// messages the archive returns; every dialog of its own holds the message-box-open flag.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/ReceiptPrinter.h"
#include "receipts/ReceiptArchive.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace rudiv {
class TInit;
}

namespace rudiv::gui {

class ReceiptPanel;

class ReceiptViewer : public QWidget {
  Q_OBJECT
 public:
  // The client area as designed, and its limits.
  static constexpr int kWidth = 352;
  static constexpr int kHeight = 636;
  static constexpr int kMaxWidth = 500;

  // setDialogOpen sets the message-box-open flag and returns its value before.
  ReceiptViewer(TInit& settings, std::function<bool(bool)> setDialogOpen,
                QWidget* parent = nullptr);
  ~ReceiptViewer() override;

  // A receipt of an operation just finished; shown at once when force is set or the window
  // is up already.
  void ShowText(std::string text, ReceiptMode mode, bool force);
  // A receipt file and the archive of its folder.
  void OpenFile(const std::string& path);
  // The newest receipt of the receipt folder.
  void OpenLast();
  // The open dialog, in the receipt folder; the chosen file is opened.
  void ChooseAndOpen();
  // Previous (-1) or Next (+1).
  void Step(int delta);
  void AskAndDelete();
  void SaveAs();
  void Print();
  // Captions and tooltips in the current language, then the labels.
  void RefreshCaptions();

  // Closing the window ends the program (the program was started for one receipt).
  void SetReceiptOnly(bool receiptOnly) { receiptOnly_ = receiptOnly; }

  // ---- what tests and the screenshots look at
  const ReceiptArchive& Archive() const { return archive_; }
  QString Text() const;
  QLabel* PathLabel() const { return pathLabel_; }
  QLabel* NumberLabel() const { return numberLabel_; }
  QPlainTextEdit* TextBox() const { return textBox_; }
  QPushButton* PreviousButton() const { return previous_; }
  QPushButton* NextButton() const { return next_; }
  QPushButton* PrintButton() const { return print_; }
  QPushButton* SaveAsButton() const { return saveAs_; }
  QPushButton* DeleteButton() const { return delete_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Keeps the message-box-open flag set while a dialog of the window is up.
  class DialogUp {
   public:
    explicit DialogUp(ReceiptViewer& viewer);
    ~DialogUp();
    DialogUp(const DialogUp&) = delete;
    DialogUp& operator=(const DialogUp&) = delete;

   private:
    ReceiptViewer& viewer_;
    bool was_;
  };

  void Apply(const ReceiptAction& action);
  void ShowCurrent();
  void ShowWindow();
  void RefreshLabels();
  void Message(const ReceiptMessage& message);
  QPushButton* MakeButton(const char* name, const QRect& place);

  TInit& settings_;
  std::function<bool(bool)> setDialogOpen_;
  ReceiptArchive archive_;
  // Made on the first print: the print plugin and its libraries cost the window's start.
  std::unique_ptr<ReceiptPrinter> printer_;
  ReceiptPanel* panel_;
  QPlainTextEdit* textBox_;
  QLabel* pathLabel_;
  QLabel* numberLabel_;
  QPushButton* previous_;
  QPushButton* next_;
  QPushButton* print_;
  QPushButton* saveAs_;
  QPushButton* delete_;
  bool receiptOnly_ = false;
  bool everShown_ = false;
  bool closing_ = false;
};

}  // namespace rudiv::gui
