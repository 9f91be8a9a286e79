#pragma once
// The display's colours and fonts. Sizes are the design's points at 96 dots per inch, set as
// pixel sizes so that the layout holds whatever the screen reports; the families are found
// by name (where a design face is missing, its metric-compatible Liberation twin).
#include <QColor>
#include <QFont>
#include <cstdint>

namespace rudiv::gui {

QColor DisplayColor(std::uint32_t rgb);
QColor BackgroundColor();
QColor ForegroundColor();
QColor SelectionColor();
QColor AlertColor();

// Pixels of a point size at 96 dots per inch, rounded as the design's toolkit does.
int PointsToPixels(int points);

QFont ArialFont(int points, bool bold = false, bool italic = false);
QFont CourierFont(int points);
QFont TimesFont(int points, bool bold);

// The labels of the screen area.
QFont MessageFont();  // label 1
QFont TitleFont();    // label 2: title and note
QFont InfoFont();     // labels 3 and 4
QFont PromptFont();   // label 5
QFont TableFont();
QFont TextBoxFont();
QFont PinFont();
QFont AmountFont();
QFont StatusFont();
QFont PanelFont();

}  // namespace rudiv::gui
