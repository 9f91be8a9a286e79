/*
 * Drives the main window's receipt viewer through the states the pictures need, and hands each
 * widget with a name to the take callback. The shots are the newest receipt, the delete question
 * (answered No, so nothing is deleted) and the error box for a non-receipt file written into the
 * receipt folder. The viewer itself is taken last, after which the file is removed and the viewer
 * hidden.
 */
#include "ReceiptShots.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <string>

#include "ModalAnswers.h"
#include "app/MainWindow.h"
#include "app/ReceiptViewer.h"
#include "common/Files.h"

namespace rudiv::guitest {

void TakeReceiptShots(gui::MainWindow& window, const TakeShot& take) {
  gui::ReceiptViewer* viewer = window.Receipt();
  window.OpenLastReceipt();
  take(viewer, "receipt-archive");
  {
    ModalAnswers answers({Checking([&](QWidget* box) { take(box, "receipt-delete-question"); },
                                   Press(QMessageBox::No))});
    QTest::keyClick(viewer->TextBox(), Qt::Key_Delete);
  }
  const std::string bad = window.Settings().ReceiptPath() + "/0000-binary.it$";
  // Ten bytes of non-text under a receipt name; the explicit length keeps the embedded zero bytes
  // that a plain literal would cut off.
  WriteFileBytes(bad, std::string("\x7f"
                                  "ELF\x02\x01\x01\0\0\0",
                                  10));
  {
    ModalAnswers answers(
        {Checking([&](QWidget* box) { take(box, "receipt-error-box"); }, Press(QMessageBox::Ok))});
    window.ShowReceipt(bad);
  }
  take(viewer, "receipt-error");
  DeleteFileIfExists(bad);
  viewer->hide();
}

}  // namespace rudiv::guitest
