#include "app/DisplayLook.h"

#include <QStringList>

#include "view/ScreenModel.h"

namespace rudiv::gui {

namespace {

QFont FamilyFont(const char* family, int points, bool bold, bool italic) {
  QFont font;
  font.setFamilies(QStringList{QString::fromLatin1(family)});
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
