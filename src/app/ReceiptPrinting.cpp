/*
 * Draws a receipt's text onto a QPrinter and exports the print module's factory function.
 * DialogPrinter keeps one high-resolution QPrinter for its whole life, so the printer picked in
 * one dialog is offered again next time. Once the dialog is accepted, it passes that printer to
 * PrintReceiptText. The extern "C" function is looked up by name and returns a new DialogPrinter,
 * or null when memory runs out.
 */
#include "app/ReceiptPrinting.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>
#include <new>

#include "app/ReceiptPrinter.h"

namespace rudiv::gui {

bool PrintReceiptText(QPrinter& printer, const QString& text) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(8);
  painter.setFont(font);
  const QFontMetrics metrics(painter.font(), painter.device());
  const int pageHeight = painter.viewport().height();
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // The first baseline sits one ascent below the top, so the glyphs of the first line start at the
  // page's top edge.
  int y = metrics.ascent();
  for (const QString& line : lines.split(QLatin1Char('\n'))) {
    // This check runs before each line is drawn, so a line whose descent would cross the
    // viewport's bottom goes whole onto a new page, with the baseline reset.
    if (y + metrics.descent() > pageHeight) {
      printer.newPage();
      y = metrics.ascent();
    }
    painter.drawText(0, y, line);
    y += metrics.lineSpacing();
  }
  return painter.end();
}

namespace {

class DialogPrinter final : public ReceiptPrinter {
 public:
  Outcome Print(QWidget* parent, const QString& text) override {
    QPrintDialog dialog(&printer_, parent);
    dialog.setObjectName(QStringLiteral("dlgPrint"));
    if (dialog.exec() != QDialog::Accepted) return Outcome::Cancelled;
    return PrintReceiptText(printer_, text) ? Outcome::Printed : Outcome::Failed;
  }

 private:
  QPrinter printer_{QPrinter::HighResolution};
};

}  // namespace

}  // namespace rudiv::gui

extern "C" __attribute__((visibility("default"))) rudiv::gui::ReceiptPrinter*
rudiv_receipt_printer() {
  return new (std::nothrow) rudiv::gui::DialogPrinter();
}
