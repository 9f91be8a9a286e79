#pragma once
// What a screen reader hears of the display: the texts of a screen, a list row, the status line
// and the instrument panel, in the current language. The PIN is told as a count of digits.
#include <QString>

#include "view/Display.h"
#include "view/ScreenModel.h"

class QWidget;

namespace rudiv::gui {

QString SpokenScreen(const ScreenModel& screen, const PinField& pin, const AmountField& amount);
QString SpokenRow(const TableRow& row);
QString SpokenStatus(const StatusLineModel& status);
QString SpokenPanel(const InstrumentPanelModel& panel);

// Sets a widget's accessible name and description and tells assistive technology about each
// one that changed.
void SetAccessibleTexts(QWidget* widget, const QString& name, const QString& description);

}  // namespace rudiv::gui
