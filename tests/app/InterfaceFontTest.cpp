// The interface font named by its face draws the face the generic name gave; a font that names
// a face already is left alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include "app/InterfaceFont.h"

namespace rudiv::gui {
namespace {

class InterfaceFontTest : public ::testing::Test {
 protected:
  void TearDown() override { QApplication::setFont(saved_); }
  const QFont saved_ = QApplication::font();
};

TEST_F(InterfaceFontTest, GenericNameBecomesTheFaceItStandsFor) {
  QFont generic = QApplication::font();
  generic.setFamilies({QStringLiteral("Sans Serif")});
  QApplication::setFont(generic);
  const QString drawn = QFontInfo(generic).family();
  NameInterfaceFontFace();
  const QFont named = QApplication::font();
  EXPECT_NE(named.family(), QStringLiteral("Sans Serif"));
  EXPECT_TRUE(QFontDatabase::families().contains(named.family()));
  EXPECT_EQ(QFontInfo(named).family(), drawn);
  EXPECT_EQ(named.pointSizeF(), generic.pointSizeF());
}

TEST_F(InterfaceFontTest, AFaceNameIsLeftAsItIs) {
  QFont face = QApplication::font();
  face.setFamilies({QStringLiteral("Liberation Serif")});
  QApplication::setFont(face);
  NameInterfaceFontFace();
  EXPECT_EQ(QApplication::font().family(), QStringLiteral("Liberation Serif"));
}

}  // namespace
}  // namespace rudiv::gui
