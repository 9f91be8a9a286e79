#include "terminal/TextRender.h"

#include <cstddef>
#include <string_view>

#include "common/Cp1251.h"

namespace rudiv {

namespace {

void AddLine(std::string& out, std::string_view cp1251) {
  if (cp1251.empty()) return;
  out += Cp1251ToUtf8(cp1251);
  out += '\n';
}

std::string CellText(const TableCell& cell) {
  std::string text;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (i > 0) text += " / ";
    if (cell[i].alert) text += '!';
    text += Cp1251ToUtf8(cell[i].text);
  }
  return text;
}

void AddTable(std::string& out, const ScreenTable& table) {
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const bool header = table.hasHeader && r == 0;
    const bool selected = !header && static_cast<int>(r) == table.selectedRow;
    out += header ? "  # " : (selected ? "  > " : "    ");
    const std::vector<TableCell>& cells = table.rows[r].cells;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c > 0) out += " | ";
      out += CellText(cells[c]);
    }
    out += '\n';
  }
}

}  // namespace

std::string ScreenText(const ScreenModel& screen, const PinField& pin, const AmountField& amount) {
  std::string out;
  AddLine(out, screen.title);
  AddLine(out, screen.message);
  for (const CaptionedText& line : screen.infoLines) AddLine(out, line.Text());
  AddLine(out, screen.prompt);
  if (screen.pinField.shown) out += "  [" + Cp1251ToUtf8(pin.shown) + "]\n";
  if (screen.amountField.shown) out += "  [" + Cp1251ToUtf8(amount.shown) + "]\n";
  if (screen.table) AddTable(out, *screen.table);
  if (screen.textBox) {
    for (const ShortText& line : screen.textBox->lines) out += "  " + Cp1251ToUtf8(line) + '\n';
  }
  AddLine(out, screen.note);
  return out;
}

std::string KeysText(const TerminalKeys& keys) {
  std::string out;
  const auto add = [&out](bool shown, const std::string& text) {
    if (!shown) return;
    if (!out.empty()) out += ' ';
    out += '[' + text + ']';
  };
  add(keys.select.enabled, "Select: " + Cp1251ToUtf8(SelectCaption(keys.select.role)));
  add(keys.cancel.enabled, "Cancel: " + Cp1251ToUtf8(CancelCaption(keys.cancel.role)));
  add(keys.upDown, "Up/Down");
  add(keys.digits, "0-9");
  add(keys.backspace, "Back-space: " + Cp1251ToUtf8(BackspaceCaption()));
  add(keys.extMenuVisible, "Ext menu");
  add(keys.nextInstrumentVisible, "Next instrument");
  return out;
}

std::string InstrumentPanelText(const InstrumentPanelModel& panel) {
  if (!panel.centred.empty()) return Cp1251ToUtf8(panel.centred);
  std::string out;
  for (const CaptionedText& line : panel.lines) {
    if (!out.empty()) out += "; ";
    out += Cp1251ToUtf8(line.Text());
  }
  return out;
}

std::string StatusText(const StatusLineModel& status) {
  if (!status.shown) return std::string();
  std::string out = Cp1251ToUtf8(status.left);
  if (!status.right.empty()) out += "   " + Cp1251ToUtf8(status.right);
  return out;
}

}  // namespace rudiv
