// The settings dialog and the About box opened by the window: accepted settings reach the
// transport, a reader taken away by the reader test is looked for again, a hand-over closes them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "DialogKit.h"
#include "GuiRig.h"
#include "ModalAnswers.h"
#include "app/AboutBox.h"
#include "app/MainKeysWidget.h"
#include "app/SettingsDialog.h"

namespace rudiv::guitest {
namespace {

using gui::SettingsDialog;

void Press(QWidget& dialog, const char* button) {
  QTest::mouseClick(Control<QPushButton>(dialog, button), Qt::LeftButton);
}

void TypeInto(QWidget& dialog, const char* name, const char* text) {
  TypeText(Control<QLineEdit>(dialog, name), QString::fromUtf8(text));
}

class SettingsWindowTest : public ::testing::Test {
 protected:
  // The dialog's own reader sees the reader of the simulated card, with the card in it.
  void OwnReaderSeesTheCard(GuiProgram& p) {
    p.window->makeSettingsReader = [] {
      return std::make_unique<ListedReaders>(std::vector<std::string>{SimReader::kName});
    };
  }

  Server server;
};

TEST_F(SettingsWindowTest, AcceptedProxyGoesToTheTransport) {
  World world(server);
  GuiProgram p(world, false);
  OwnReaderSeesTheCard(p);
  p.Start();
  ASSERT_TRUE(WaitFor([&] { return p.ScreenState() == kStateInsertCard; }));
  ModalAnswers answers;
  answers.Then<SettingsDialog>("settings", [](SettingsDialog& d) {
    QAbstractButton* manual = Control<QCheckBox>(d, "cbProxyManual");
    QTest::mouseClick(manual, Qt::LeftButton, {}, QPoint(6, manual->height() / 2));
    TypeInto(d, "edProxyServer", "proxy.local");
    TypeInto(d, "edProxyPort", "8080");
    TypeInto(d, "edProxyUsername", "ivan");
    TypeInto(d, "edProxyPassword", "s3cret");
    Press(d, "btInitOk");
  });
  p.window->OpenSettingsDialog();
  EXPECT_EQ(answers.Left(), "");
  const ProxySettings& proxy = p.program->Transport().Settings().proxy;
  EXPECT_EQ(proxy.host, "proxy.local");
  EXPECT_EQ(proxy.port, 8080);
  EXPECT_EQ(proxy.username, "ivan");
  EXPECT_EQ(proxy.password, "s3cret");
  EXPECT_FALSE(p.window->State().SettingsOpen);
  // The watch looks at the reader again and finds the same one.
  EXPECT_TRUE(WaitFor([&] { return p.ScreenState() == kStateInsertCard; }));
  EXPECT_EQ(p.reader->ReaderName(), SimReader::kName);
}

// Testing the reader of a running card session takes it from the card watch; Cancel still
// makes the window look for it again, and the card is read anew.
TEST_F(SettingsWindowTest, ReaderTestInTheMenuThenCancelReadsTheCardAgain) {
  World world(server);
  GuiProgram p(world);
  OwnReaderSeesTheCard(p);
  gui::MainKeysWidget* keys = p.window->MainKeys();
  ModalAnswers answers;
  answers.Then<SettingsDialog>("settings", [&](SettingsDialog& d) {
    Press(d, "btTestReader");
    EXPECT_EQ(
        Control<QPlainTextEdit>(d, "meTestReader")->toPlainText().count(QStringLiteral(": Ok")), 3);
    EXPECT_EQ(p.reader->ReaderName(), "") << "the card watch let go of the reader";
    Press(d, "btInitCancel");
  });
  int firstChoices = 0;
  p.Start();
  const std::string failure = RunScript(
      p, {
             When(
                 "instrument table", [&] { return p.ScreenState() == kStateFirstChoice; },
                 [&] {
                   ++firstChoices;
                   p.ArrowTo(p.ItemOf(flowtest::PurseFromCard));
                   Click(keys->Select());
                 }),
             When(
                 "menu", [&] { return p.ScreenState() == kStateMenu; },
                 [&] { QTimer::singleShot(0, p.window, [&] { p.window->OpenSettingsDialog(); }); }),
             When(
                 "card read again",
                 [&] { return answers.Left().empty() && p.ScreenState() == kStateFirstChoice; },
                 [&] {
                   ++firstChoices;
                   EXPECT_EQ(p.reader->ReaderName(), SimReader::kName);
                   p.reader->RemoveCard();
                 }),
         });
  EXPECT_EQ(failure, "");
  EXPECT_EQ(answers.Left(), "");
  EXPECT_EQ(firstChoices, 2);
}

TEST_F(SettingsWindowTest, HandOverClosesTheOpenDialogs) {
  World world(server);
  GuiProgram p(world, false);
  OwnReaderSeesTheCard(p);
  p.Start();
  ASSERT_TRUE(WaitFor([&] { return p.ScreenState() == kStateInsertCard; }));
  ModalAnswers answers;
  answers.Then<SettingsDialog>("settings", [&](SettingsDialog&) {
    ASSERT_NE(p.window->OpenSettings(), nullptr);
    p.window->closeDialogs();
  });
  answers.Then<gui::AboutBox>("About", [&](gui::AboutBox&) {
    ASSERT_NE(p.window->About(), nullptr);
    p.window->closeDialogs();
  });
  p.window->OpenSettingsDialog();
  p.window->OpenAboutBox();
  EXPECT_EQ(answers.Left(), "");
  EXPECT_EQ(p.window->OpenSettings(), nullptr);
  EXPECT_EQ(p.window->About(), nullptr);
}

}  // namespace
}  // namespace rudiv::guitest
