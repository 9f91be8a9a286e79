#include "app/ReceiptOnlyMode.h"

#include <QApplication>
#include <QFile>

#include "app/MainWindow.h"
#include "app/ReceiptViewer.h"
#include "common/Paths.h"
#include "common/Texts.h"

namespace rudiv::gui {

bool IsReceiptOnlyStart(const QStringList& files) {
  return files.size() == 1 &&
         UpperText(ExtOf(QFile::encodeName(files.front()).toStdString())) == ".IT$";
}

int RunReceiptOnly(MainWindow& window, const std::string& path) {
  window.SetReceiptOnly(true);
  window.ShowReceipt(path);
  // No receipt to show: the viewer has said so, and a program without a window would only
  // linger unseen.
  if (!window.Receipt()->isVisible()) return 1;
  return QApplication::exec();
}

}  // namespace rudiv::gui
