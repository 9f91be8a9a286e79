/*
 * Turns the core's cp1251 text into a QString by way of UTF-8; the label form also turns CR LF and
 * lone CR into LF.
 */
#include "app/QtText.h"

#include "common/Cp1251.h"

namespace rudiv::gui {

QString QtText(std::string_view cp1251) {
  const std::string utf8 = Cp1251ToUtf8(cp1251);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString QtLabelText(std::string_view cp1251) {
  QString text = QtText(cp1251);
  // CR LF goes first; otherwise the next step would turn each CR LF into two breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar(u'\r'), QChar(u'\n'));
  return text;
}

}  // namespace rudiv::gui
