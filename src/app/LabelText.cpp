/*
 * Converts with ToQ and then replaces CR LF before lone CR, so that each CR LF gives one LF, not
 * two.
 */
#include "app/LabelText.h"

#include "app/QtTexts.h"

namespace rudiv::gui {

QString LabelText(std::string_view cp1251) {
  QString text = ToQ(cp1251);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar(u'\r'), QChar(u'\n'));
  return text;
}

}  // namespace rudiv::gui
