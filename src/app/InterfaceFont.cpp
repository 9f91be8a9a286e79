#include "app/InterfaceFont.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace rudiv::gui {

namespace {

// The family fontconfig matches for a family name; empty when it matches none.
QString MatchedFamily(const QString& family) {
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return {};
  const QByteArray name = family.toUtf8();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return {};
  QString matched;
  FcChar8* value = nullptr;
  if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch && value != nullptr) {
    matched = QString::fromUtf8(reinterpret_cast<const char*>(value));
  }
  FcPatternDestroy(match);
  return matched;
}

}  // namespace

void NameInterfaceFontFace() {
  QFont font = QApplication::font();
  // The generic names Qt's font database keeps for fontconfig's aliases: they list like
  // families but have no face of their own.
  static const QStringList kGeneric = {QStringLiteral("Sans Serif"), QStringLiteral("Serif"),
                                       QStringLiteral("Monospace")};
  if (!kGeneric.contains(font.family(), Qt::CaseInsensitive)) return;
  const QString face = MatchedFamily(font.family());
  if (face.isEmpty() || kGeneric.contains(face, Qt::CaseInsensitive) ||
      !QFontDatabase::families().contains(face, Qt::CaseInsensitive)) {
    return;
  }
  font.setFamilies({face});
  QApplication::setFont(font);
}

}  // namespace rudiv::gui
