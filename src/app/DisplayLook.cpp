#include "app/DisplayLook.h"

#include <QFontDatabase>
#include <QHash>
#include <QStringList>

#include "view/ScreenModel.h"

namespace rudiv::gui {

namespace {

// The design's faces and their metric-compatible free twins, the ones fontconfig's aliases give.
struct Twins {
  const char* family;
  const char* twins[2];
};
constexpr Twins kTwins[] = {{"Arial", {"Liberation Sans", "Arimo"}},
                            {"Courier New", {"Liberation Mono", "Cousine"}},
                            {"Times New Roman", {"Liberation Serif", "Tinos"}}};

// The installed family to ask for: the design's face when it is there, else its twin by its own
// name. Asking by the alias would make the font system sort every font for each of them at
// start-up; the face drawn is the same.
QString InstalledFamily(const char* family) {
  static QHash<QString, QString> chosen;  // the window's thread only
  const QString name = QString::fromLatin1(family);
  const auto known = chosen.constFind(name);
  if (known != chosen.constEnd()) return *known;
  const QStringList installed = QFontDatabase::families();
  const auto has = [&installed](const QString& candidate) {
    return installed.contains(candidate, Qt::CaseInsensitive);
  };
  QString pick = name;
  for (const Twins& entry : kTwins) {
    if (name != QLatin1String(entry.family) || has(name)) continue;
    for (const char* twin : entry.twins) {
      if (has(QString::fromLatin1(twin))) {
        pick = QString::fromLatin1(twin);
        break;
      }
    }
  }
  chosen.insert(name, pick);
  return pick;
}

QFont FamilyFont(const char* family, int points, bool bold, bool italic) {
  QFont font;
  font.setFamilies(QStringList{InstalledFamily(family)});
  font.setPixelSize(PointsToPixels(points));
  font.setBold(bold);
  font.setItalic(italic);
  font.setKerning(false);
  return font;
}

}  // namespace

QColor DisplayColor(std::uint32_t rgb) {
  return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>(rgb & 0xFF));
}

QColor BackgroundColor() {
  return DisplayColor(kDisplayBackground);
}
QColor ForegroundColor() {
  return DisplayColor(kDisplayForeground);
}
QColor SelectionColor() {
  return DisplayColor(kDisplaySelection);
}
QColor AlertColor() {
  return DisplayColor(kDisplayAlert);
}

int PointsToPixels(int points) {
  return (points * 96 + 36) / 72;
}

QFont ArialFont(int points, bool bold, bool italic) {
  return FamilyFont("Arial", points, bold, italic);
}
QFont CourierFont(int points) {
  return FamilyFont("Courier New", points, false, false);
}
QFont TimesFont(int points, bool bold) {
  return FamilyFont("Times New Roman", points, bold, false);
}

QFont MessageFont() {
  return ArialFont(20);
}
QFont TitleFont() {
  return ArialFont(16);
}
QFont InfoFont() {
  return ArialFont(12);
}
QFont PromptFont() {
  return ArialFont(14);
}
QFont TableFont() {
  return ArialFont(11);
}
QFont TextBoxFont() {
  return CourierFont(10);
}
QFont PinFont() {
  return TimesFont(24, true);
}
QFont AmountFont() {
  return ArialFont(16, true);
}
QFont StatusFont() {
  return ArialFont(12, true);
}
QFont PanelFont() {
  return ArialFont(10);
}

}  // namespace rudiv::gui
