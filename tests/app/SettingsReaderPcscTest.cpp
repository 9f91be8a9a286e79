// The settings dialog's reader test through pcscd and the vpcd virtual readers, with rudiv-vcard
// as the card: the dialog's own PC/SC reader against the one the card watch holds.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "DialogKit.h"
#include "ModalAnswers.h"
#include "TempFolder.h"
#include "VirtualCardProcess.h"
#include "app/SettingsDialog.h"
#include "common/Texts.h"
#include "settings/SettingsStore.h"

namespace rudiv::guitest {
namespace {

using gui::SettingsDialog;
using rudiv::testing::kFirstVirtualReader;
using rudiv::testing::kFirstVirtualReaderPort;
using rudiv::testing::kSecondVirtualReader;
using rudiv::testing::WaitUntil;

struct ReaderCase {
  const char* name;
  bool card;
  const char* tested;  // a reader that is listed, or one that went away after the listing
  bool watched;        // the card watch holds the tested reader (else the first one)
  std::vector<std::string> lines;
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsReaderPcsc : public ::testing::TestWithParam<ReaderCase> {
 protected:
  void SetUp() override {
    ASSERT_NE(watchReader_.Context(), 0) << "no PC/SC service: run scripts/start-pcscd";
    UiRussian = true;
    watchReader_.SetReader(kFirstVirtualReader);
    ASSERT_TRUE(WaitUntil([&] { return !watchReader_.CardPresent(); }))
        << "a card is still in " << kFirstVirtualReader;
  }

  void TearDown() override {
    watchReader_.Disconnect();
    card_.Stop();
    TScReader watcher;
    watcher.SetReader(kFirstVirtualReader);
    EXPECT_TRUE(WaitUntil([&] { return !watcher.CardPresent(); }));
  }

  void InsertCard() {
    const std::string script = folder_.File("card.txt");
    std::ofstream(script) << "";
    ASSERT_TRUE(card_.Start({"--port", kFirstVirtualReaderPort, "--script", script}));
    ASSERT_TRUE(WaitUntil([&] { return watchReader_.CardPresent(); }))
        << "PC/SC did not see the card";
    // The card watch has the card, exclusively, as in a card session.
    std::string atr;
    ASSERT_TRUE(watchReader_.Connect(atr));
  }

  testing::TempFolder folder_;
  TScReader watchReader_;
  PcscReaderPort watch_{watchReader_};
  rudiv::testing::ChildProcess card_{RUDIV_VCARD_PATH};
};

TEST_P(SettingsReaderPcsc, ResultLines) {
  const ReaderCase& c = GetParam();
  if (c.card) {
    ASSERT_NO_FATAL_FAILURE(InsertCard());
  }
  TInit settings(DataFoldersIn(folder_.Path(), "rudiv-terminal"));
  settings.SetReaderName(kFirstVirtualReader);
  ASSERT_TRUE(settings.SaveSettings());

  std::vector<std::string> shown;
  ModalAnswers answers;
  answers.Then<SettingsDialog>("settings", [&](SettingsDialog& d) {
    auto* list = Control<QComboBox>(d, "bxReaders");
    EXPECT_GE(list->findText(QString::fromLatin1(kFirstVirtualReader)), 0);
    EXPECT_GE(list->findText(QString::fromLatin1(kSecondVirtualReader)), 0);
    EXPECT_EQ(list->currentText().toStdString(), kFirstVirtualReader);
    if (list->findText(QString::fromLatin1(c.tested)) < 0) {
      // Listed when the list was made, unplugged since.
      list->addItem(QString::fromLatin1(c.tested), QByteArray(c.tested));
    }
    list->setCurrentIndex(list->findText(QString::fromLatin1(c.tested)));
    QTest::mouseClick(Control<QPushButton>(d, "btTestReader"), Qt::LeftButton);
    const QString text = Control<QPlainTextEdit>(d, "meTestReader")->toPlainText();
    for (const QString& line : text.split(QLatin1Char('\n'))) shown.push_back(line.toStdString());
    QTest::mouseClick(Control<QPushButton>(d, "btInitCancel"), Qt::LeftButton);
  });
  bool result = false;
  {
    SettingsDialog dialog(settings, watch_, {});  // its own PC/SC reader
    result = dialog.Run();
  }
  EXPECT_EQ(answers.Left(), "");
  EXPECT_EQ(shown, c.lines);
  // Cancel reports the reader that the card watch gave up, and nothing else.
  EXPECT_EQ(result, c.watched);
  EXPECT_EQ(watch_.ReaderName(), c.watched ? "" : kFirstVirtualReader);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, SettingsReaderPcsc,
    ::testing::Values(
        ReaderCase{
            "WithCard",
            true,
            kFirstVirtualReader,
            true,
            {"Обмен со считывателем: Ok", "Наличие карты в считывателе: Ok", "Обмен с картой: Ok"}},
        ReaderCase{"WithoutCard",
                   false,
                   kFirstVirtualReader,
                   true,
                   {"Обмен со считывателем: Ok", "Наличие карты в считывателе: не найдена"}},
        ReaderCase{"CardInAnotherReader",
                   true,
                   kSecondVirtualReader,
                   false,
                   {"Обмен со считывателем: Ok", "Наличие карты в считывателе: не найдена"}},
        ReaderCase{"ReaderVanished",
                   false,
                   "Virtual PCD 00 07",
                   false,
                   {"Обмен со считывателем: ошибка"}}),
    [](const ::testing::TestParamInfo<ReaderCase>& param) {
      return std::string(param.param.name);
    });

}  // namespace
}  // namespace rudiv::guitest
