#pragma once
// Receipt-only mode: a start with one receipt file shows that receipt and nothing else.
#include <QStringList>
#include <string>

namespace rudiv::gui {

class MainWindow;

// One file argument whose extension is ".it$" in any letter case.
bool IsReceiptOnlyStart(const QStringList& files);

// The main window stays hidden; the receipt viewer shows the receipt with the archive of its
// folder, and closing it ends the program. Runs the event loop and gives the exit code.
int RunReceiptOnly(MainWindow& window, const std::string& path);

}  // namespace rudiv::gui
