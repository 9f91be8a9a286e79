/*
 * Turns display models into sentences for assistive technology. Pieces of a row are joined with
 * commas and its cells with semicolons; the parts of a screen, status line or panel are joined
 * with a full stop and a space, and every empty text is skipped. SetAccessibleTexts writes the
 * results to a widget and raises a change event only for a name or description that differs.
 */
#include "app/AccessibleTexts.h"

#include <QAccessible>
#include <QStringList>
#include <QWidget>

#include "app/LabelText.h"
#include "app/QtTexts.h"

namespace rudiv::gui {

namespace {

void AddText(QStringList& parts, const ShortText& text) {
  // Line breaks become spaces, so one label reads as one sentence.
  if (!text.empty()) parts << LabelText(text).replace(u'\n', u' ');
}

QString CellText(const TableCell& cell) {
  QStringList pieces;
  for (const CellPiece& piece : cell) {
    if (!piece.text.empty()) pieces << ToQ(piece.text);
  }
  return pieces.join(QStringLiteral(", "));
}

}  // namespace

QString SpokenRow(const TableRow& row) {
  QStringList cells;
  for (const TableCell& cell : row.cells) {
    const QString text = CellText(cell);
    if (!text.isEmpty()) cells << text;
  }
  return cells.join(QStringLiteral("; "));
}

QString SpokenScreen(const ScreenModel& screen, const PinField& pin, const AmountField& amount) {
  QStringList parts;
  AddText(parts, screen.title);
  AddText(parts, screen.message);
  AddText(parts, screen.note);
  for (const CaptionedText& line : screen.infoLines) AddText(parts, line.Text());
  AddText(parts, screen.prompt);
  if (screen.pinField.shown) {
    // Never the digits themselves: how many are typed is all a listener needs.
    parts << LangQ("Введено цифр: ", "Введено цифр: ") + QString::number(pin.shown.size());
  }
  if (screen.amountField.shown) AddText(parts, amount.shown);
  // The selected row is spoken only when the table exists and its index lies inside the rows; an
  // index of -1 or past the end adds nothing.
  if (screen.table && screen.table->selectedRow >= 0 &&
      screen.table->selectedRow < static_cast<int>(screen.table->rows.size())) {
    parts << SpokenRow(screen.table->rows[static_cast<std::size_t>(screen.table->selectedRow)]);
  }
  if (screen.textBox) {
    for (const ShortText& line : screen.textBox->lines) AddText(parts, line);
  }
  return parts.join(QStringLiteral(". "));
}

QString SpokenStatus(const StatusLineModel& status) {
  // A hidden status line gives an empty text, not its left and right texts.
  if (!status.shown) return {};
  QStringList parts;
  AddText(parts, status.left);
  AddText(parts, status.right);
  return parts.join(QStringLiteral(". "));
}

QString SpokenPanel(const InstrumentPanelModel& panel) {
  QStringList parts;
  AddText(parts, panel.centred);
  for (const CaptionedText& line : panel.lines) AddText(parts, line.Text());
  return parts.join(QStringLiteral(". "));
}

void SetAccessibleTexts(QWidget* widget, const QString& name, const QString& description) {
  // Comparing first keeps a repeated update from sending change events for an unchanged text.
  if (widget->accessibleName() != name) {
    widget->setAccessibleName(name);
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
  if (widget->accessibleDescription() != description) {
    widget->setAccessibleDescription(description);
    QAccessibleEvent event(widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace rudiv::gui
