/*
 * Turns cp1251 core text into a QString through UTF-8, and picks the Russian or Ukrainian text of
 * a UTF-8 pair by UiRussian.
 */
#include "app/QtTexts.h"

#include "common/Cp1251.h"
#include "common/Texts.h"

namespace rudiv::gui {

QString ToQ(std::string_view cp1251) {
  return QString::fromStdString(Cp1251ToUtf8(cp1251));
}

QString LangQ(std::string_view ruUtf8, std::string_view ukUtf8) {
  return QString::fromUtf8(UiRussian ? ruUtf8.data() : ukUtf8.data(),
                           static_cast<qsizetype>(UiRussian ? ruUtf8.size() : ukUtf8.size()));
}

}  // namespace rudiv::gui
