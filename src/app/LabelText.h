#pragma once
// A cp1251 label text with its line breaks (CR LF, CR) as Qt's LF.
#include <QString>
#include <string_view>

namespace rudiv::gui {

QString LabelText(std::string_view cp1251);

}  // namespace rudiv::gui
