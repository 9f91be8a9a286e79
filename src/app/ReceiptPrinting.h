#pragma once
// A receipt on paper: its lines as they are, in Courier New 8 pt, one receipt per print job.
// Built into the print module only; the program reaches it through ReceiptPrinter.
#include <QString>

class QPrinter;

namespace rudiv::gui {

// Prints the lines of text (line ends \r\n, \n or \r) from the top of a page; a receipt longer
// than a page goes on over the next. False when the printer could not be started.
bool PrintReceiptText(QPrinter& printer, const QString& text);

}  // namespace rudiv::gui
