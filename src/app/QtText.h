#pragma once
// The screen's side of the code page line: cp1251 texts of the core become QStrings here.
#include <QString>
#include <string_view>

namespace rudiv::gui {

// A cp1251 text as a QString.
QString QtText(std::string_view cp1251);
// The same, with the line breaks of a label (CR LF, CR) turned into Qt's LF.
QString QtLabelText(std::string_view cp1251);

}  // namespace rudiv::gui
