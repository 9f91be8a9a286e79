#pragma once
// The core keeps its texts in cp1251; Qt wants QString.
#include <QString>
#include <string_view>

namespace rudiv::gui {

// A cp1251 text of the core.
QString ToQ(std::string_view cp1251);
// The text of the current language of a UTF-8 pair.
QString LangQ(std::string_view ruUtf8, std::string_view ukUtf8);

}  // namespace rudiv::gui
