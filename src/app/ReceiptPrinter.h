#pragma once
// Printing a receipt as the receipt viewer knows it. The printer and its dialog are built in a
// module of its own (rudiv-print.so, with the print support library), opened at the first print:
// the program's start does not load it. The module speaks only this interface.
#include <QString>

class QWidget;

namespace rudiv::gui {

class ReceiptPrinter {
 public:
  enum class Outcome { Printed, Cancelled, Failed };

  virtual ~ReceiptPrinter() = default;
  // Asks for the printer with the print dialog (object name "dlgPrint") over parent, then prints
  // the receipt's lines. The printer chosen is kept for the next receipt.
  virtual Outcome Print(QWidget* parent, const QString& text) = 0;
};

// The module's one entry: a new printer (nullptr for no memory), owned by the caller.
using ReceiptPrinterEntry = ReceiptPrinter* (*)();
inline constexpr const char* kPrintModule = "rudiv-print.so";
inline constexpr const char* kReceiptPrinterEntry = "rudiv_receipt_printer";

}  // namespace rudiv::gui
