// The receipt window driven through its buttons, keys and dialogs, offscreen, over a folder of
// receipt files; printing goes to a PDF file that pdftotext reads back.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <utility>

#include "GuiRig.h"
#include "ModalAnswers.h"
#include "TempFolder.h"
#include "app/QtTexts.h"
#include "app/ReceiptOnlyMode.h"
#include "app/ReceiptPanel.h"
#include "app/ReceiptViewer.h"
#include "common/Cp1251.h"

namespace rudiv::guitest {
namespace {

using gui::ReceiptViewer;
using rudiv::testing::TempFolder;

// toStdString gives UTF-8, so viewer texts can be compared with the UTF-8 literals of this file
// and printed in gtest messages.
std::string Utf8(const QString& text) {
  return text.toStdString();
}

// A receipt as the terminal writes it: 32 columns, cp1251, CR LF.
std::string Receipt(int number, const std::string& amount) {
  // Each line is converted to cp1251 and ended with CR LF, so the result is the exact byte image
  // the saved-copy test compares with and the text the print test splits back on CR LF.
  const std::vector<std::string> lines = {
      "Интернет-магазин \"Ромашка\"",
      "--------------------------------",
      "Чек-квитанция                 " + std::to_string(number),
      "Терминал            001-00000042",
      "Карта            9804 0000 1234",
      "15.03.2008 14:05",
      "Платеж                  с карты",
      "Инструмент             кошелек",
      "Сумма операции      " + amount + " грн",
      "Операция                успешна",
      "Спасибо за покупку!",
  };
  std::string text;
  for (const std::string& line : lines) text += Utf8ToCp1251(line) + "\r\n";
  return text;
}

// Each test gets a fresh temp folder with three receipts and one empty file in it. Members are
// built in declaration order, and the viewer comes last because it takes settings and a callback
// over dialogOpen.
class ReceiptViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Russian captions are set and applied before anything opens, so every test starts from the
    // same texts whatever a former test left in the global.
    UiRussian = true;
    viewer.RefreshCaptions();
    std::filesystem::create_directory(Dir());
    // The folder is set without a trailing slash while Dir() has one; the tooltip and dialog
    // checks expect the slash, so the viewer is expected to add it.
    settings.SetReceiptPath(folder.Path() + "Receipts");
    ASSERT_TRUE(folder.Write("Receipts/2008-03-15_14-05-09.it$", Receipt(1, "100,00")));
    ASSERT_TRUE(folder.Write("Receipts/2008-03-16_10-00-00.it$", Receipt(2, "200,00")));
    ASSERT_TRUE(folder.Write("Receipts/2008-03-17_09-30-00.it$", Receipt(3, "300,00")));
    // The tests still count three receipts ("Чек 3 из 3", ListReceipts size 3), so this empty file
    // stays out of the listing; the bad-file test opens it by its path.
    ASSERT_TRUE(folder.Write("Receipts/2008-03-18_00-00-00.it$", ""));  // no receipt
  }
  // WindowAsDesigned switches the global to false; restoring it keeps the following tests on
  // Russian texts.
  void TearDown() override { UiRussian = true; }

  std::string Dir() const { return folder.Path() + "Receipts/"; }
  // UTF-8 copy of the shown text, so find() can look for the Cyrillic receipt lines.
  std::string Shown() const { return Utf8(viewer.Text()); }

  TempFolder folder;
  TInit settings{DataFoldersIn(folder.Path(), "rudiv-terminal"), 1};
  bool dialogOpen = false;
  // The callback stores the new dialog state and returns the old one through std::exchange;
  // FlagSet reads dialogOpen while a box is up, and tests check it is false again afterwards.
  ReceiptViewer viewer{settings, [this](bool open) { return std::exchange(dialogOpen, open); }};
};

// Checks inside an answer that the message-box-open flag is set while the dialog is up.
ModalAnswers::Answer FlagSet(bool& flag, ModalAnswers::Answer then) {
  // The flag is captured by reference, so the check sees its value at the moment the dialog
  // appears; the given answer then closes the dialog.
  return Checking([&flag](QWidget*) { EXPECT_TRUE(flag) << "flag clear while a dialog is up"; },
                  std::move(then));
}

// Pins the fixed pixel layout, the look of the text box and the captions in both languages, with
// the newest receipt open.
TEST_F(ReceiptViewerTest, WindowAsDesigned) {
  viewer.OpenLast();
  ASSERT_TRUE(viewer.isVisible());
  EXPECT_EQ(viewer.size(), QSize(352, 636));
  EXPECT_EQ(viewer.findChild<gui::ReceiptPanel*>()->geometry(), QRect(16, 29, 316, 462));
  struct Place {
    QWidget* widget;
    QPoint at;
  };
  const Place places[] = {
      {viewer.PathLabel(), {24, 12}},       {viewer.NumberLabel(), {24, 491}},
      {viewer.PreviousButton(), {16, 518}}, {viewer.NextButton(), {80, 518}},
      {viewer.PrintButton(), {210, 518}},   {viewer.SaveAsButton(), {40, 574}},
      {viewer.DeleteButton(), {186, 574}},
  };
  for (const Place& place : places) {
    // The object name in the failure message tells which widget is out of place.
    EXPECT_EQ(place.widget->pos(), place.at) << Utf8(place.widget->objectName());
  }
  const QPlainTextEdit* box = viewer.TextBox();
  EXPECT_TRUE(box->isReadOnly());
  EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(box->font().pixelSize(), 13);
  EXPECT_EQ(box->font().family(), "Courier New");
  EXPECT_EQ(box->palette().color(QPalette::Base), QColor(0xD8, 0xD0, 0xF8));
  EXPECT_EQ(box->palette().color(QPalette::Text), QColor(0x40, 0x38, 0x80));
  EXPECT_TRUE(viewer.PathLabel()->font().bold());
  EXPECT_TRUE(viewer.PreviousButton()->text().isEmpty());
  EXPECT_EQ(Utf8(viewer.PreviousButton()->toolTip()), "Предыдущий");
  EXPECT_EQ(Utf8(viewer.NextButton()->toolTip()), "Следующий");
  EXPECT_EQ(Utf8(viewer.PrintButton()->text()), "Печать");
  EXPECT_EQ(Utf8(viewer.SaveAsButton()->text()), "Сохранить как");
  EXPECT_EQ(Utf8(viewer.DeleteButton()->text()), "Удалить");
  // The view starts at the top, the caret at the end.
  EXPECT_EQ(box->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(box->textCursor().atEnd());

  // Switching the global and calling RefreshCaptions changes the buttons, the title and the number
  // label in place, without reopening the receipt.
  UiRussian = false;
  viewer.RefreshCaptions();
  EXPECT_EQ(Utf8(viewer.PreviousButton()->toolTip()), "Попередній");
  EXPECT_EQ(Utf8(viewer.PrintButton()->text()), "Друк");
  EXPECT_EQ(Utf8(viewer.SaveAsButton()->text()), "Зберегти як");
  EXPECT_EQ(Utf8(viewer.DeleteButton()->text()), "Видалити");
  EXPECT_EQ(Utf8(viewer.windowTitle()), "Чек з архiву: 2008-03-17_09-30-00.it$");
  EXPECT_EQ(Utf8(viewer.NumberLabel()->text()), "Чек 3 з 3");
}

TEST_F(ReceiptViewerTest, StepsThroughTheFolderNewestFirst) {
  viewer.OpenLast();
  ASSERT_TRUE(viewer.isVisible());
  EXPECT_NE(Shown().find("Чек-квитанция                 3"), std::string::npos) << Shown();
  EXPECT_EQ(Utf8(viewer.windowTitle()), "Чек из архива: 2008-03-17_09-30-00.it$");
  EXPECT_EQ(Utf8(viewer.NumberLabel()->text()), "Чек 3 из 3");
  EXPECT_EQ(Utf8(viewer.PathLabel()->toolTip()), Dir());
  // The newest receipt is shown first, so there is nothing to step forward to.
  EXPECT_FALSE(viewer.NextButton()->isEnabled());

  // Space on the last receipt does nothing; Back-space and the buttons step.
  struct Move {
    std::function<void()> act;
    int number;
    bool previous;
    bool next;
  };
  // Each row is an action, the receipt number it must leave shown and whether Previous and Next
  // are then enabled. Trace: Space at 3 stays 3, Backspace goes to 2, Previous to 1, Backspace at
  // the first receipt keeps 1, Space goes to 2 and Next to 3.
  const Move moves[] = {
      {[&] { QTest::keyClick(viewer.TextBox(), Qt::Key_Space); }, 3, true, false},
      {[&] { QTest::keyClick(viewer.TextBox(), Qt::Key_Backspace); }, 2, true, true},
      {[&] { QTest::mouseClick(viewer.PreviousButton(), Qt::LeftButton); }, 1, false, true},
      {[&] { QTest::keyClick(viewer.PreviousButton(), Qt::Key_Backspace); }, 1, false, true},
      {[&] { QTest::keyClick(viewer.TextBox(), Qt::Key_Space); }, 2, true, true},
      {[&] { QTest::mouseClick(viewer.NextButton(), Qt::LeftButton); }, 3, true, false},
  };
  for (const Move& move : moves) {
    move.act();
    const std::string number = std::to_string(move.number);
    EXPECT_NE(Shown().find("Чек-квитанция                 " + number), std::string::npos)
        << Shown();
    EXPECT_EQ(Utf8(viewer.NumberLabel()->text()), "Чек " + number + " из 3");
    EXPECT_EQ(viewer.PreviousButton()->isEnabled(), move.previous) << number;
    EXPECT_EQ(viewer.NextButton()->isEnabled(), move.next) << number;
  }
  // Escape from the text box hides the window.
  QTest::keyClick(viewer.TextBox(), Qt::Key_Escape);
  EXPECT_FALSE(viewer.isVisible());
}

TEST_F(ReceiptViewerTest, LongFolderIsShortenedWithTheWholeAsTooltip) {
  const std::string deep = folder.Path() + "a-rather-long-folder/another-long-one/and-a-third/";
  std::filesystem::create_directories(deep);
  ASSERT_TRUE(WriteFileBytes(deep + "r.it$", Receipt(9, "9,00")));
  // OpenFile takes a receipt outside the configured folder. Its deep folder is wider than the
  // label, so the label must show a shortened form with /../ that fits the label width, while the
  // tooltip keeps the whole folder.
  viewer.OpenFile(deep + "r.it$");
  const QString label = viewer.PathLabel()->text();
  EXPECT_TRUE(label.startsWith(QStringLiteral("Архив: /")) &&
              label.contains(QStringLiteral("/../")))
      << Utf8(label);
  EXPECT_LE(viewer.PathLabel()->fontMetrics().horizontalAdvance(label),
            viewer.PathLabel()->width());
  EXPECT_EQ(Utf8(viewer.PathLabel()->toolTip()), deep);
}

TEST_F(ReceiptViewerTest, DeletesAfterYesAndKeepsAfterNo) {
  struct Case {
    QMessageBox::StandardButton answer;
    bool byKey;
    bool deleted;
    const char* numberAfter;
  };
  // The loop reopens the newest receipt for each case. Trace: both No answers leave 3 of 3; the
  // first Yes deletes the shown newest file and leaves 2 of 2; the second Yes leaves 1 of 1. Key
  // and button are each tried with both answers.
  const Case cases[] = {
      {QMessageBox::No, false, false, "Чек 3 из 3"},
      {QMessageBox::No, true, false, "Чек 3 из 3"},
      {QMessageBox::Yes, true, true, "Чек 2 из 2"},
      {QMessageBox::Yes, false, true, "Чек 1 из 1"},
  };
  for (const Case& c : cases) {
    viewer.OpenLast();
    // The path is taken before the delete, so the file's presence can be checked after it.
    const std::string shown = viewer.Archive().ShownPath();
    ModalAnswers answers({FlagSet(dialogOpen, Press(c.answer))});
    if (c.byKey) {
      QTest::keyClick(viewer.TextBox(), Qt::Key_Delete);
    } else {
      QTest::mouseClick(viewer.DeleteButton(), Qt::LeftButton);
    }
    // Exactly one box per delete: the question, with its title and text joined by the answer
    // helper.
    ASSERT_EQ(answers.Seen().size(), 1);
    EXPECT_EQ(Utf8(answers.Seen().front()),
              "QMessageBox: Просмотр чеков | Вы действительно хотите удалить этот чек?");
    EXPECT_FALSE(dialogOpen);
    EXPECT_EQ(FileExistsName(shown), !c.deleted) << shown;
    EXPECT_EQ(Utf8(viewer.NumberLabel()->text()), c.numberAfter);
    EXPECT_TRUE(viewer.isVisible());
  }
  // The only receipt left: deleted, the window says so and closes.
  viewer.OpenLast();
  // Two answers are queued: Yes to the question, then Ok to the box saying no receipt remains.
  ModalAnswers answers({Press(QMessageBox::Yes), Press(QMessageBox::Ok)});
  QTest::mouseClick(viewer.DeleteButton(), Qt::LeftButton);
  ASSERT_EQ(answers.Seen().size(), 2);
  EXPECT_EQ(Utf8(answers.Seen()[1]),
            "QMessageBox: Просмотр чеков | Чек не найден, воспользуйтесь функцией \"Открыть...\"");
  EXPECT_FALSE(viewer.isVisible());
  // The window closes and the folder listing is empty after the last delete.
  EXPECT_TRUE(ListReceipts(Dir()).empty());
}

TEST_F(ReceiptViewerTest, SavesACopyWhereTheUserChooses) {
  viewer.OpenLast();
  // Step(-1) moves one receipt older, to receipt 2, which is what the copy must hold.
  viewer.Step(-1);
  TempFolder elsewhere;
  QString filter;
  ModalAnswers answers(
      {FlagSet(dialogOpen, Checking(
                               [&](QWidget* dialog) {
                                 auto* files = qobject_cast<QFileDialog*>(dialog);
                                 ASSERT_NE(files, nullptr);
                                 filter = files->selectedNameFilter();
                                 // absolutePath has no trailing slash, hence the added "/" before
                                 // comparing with Dir().
                                 EXPECT_EQ(files->directory().absolutePath() + "/",
                                           QString::fromStdString(Dir()));
                               },
                               ChooseFile(QString::fromStdString(elsewhere.File("copy")))))});
  QTest::mouseClick(viewer.SaveAsButton(), Qt::LeftButton);
  EXPECT_EQ(answers.Left(), "");
  EXPECT_EQ(Utf8(filter), "Файл чека (*.it$)");
  // The default extension is added; the copy holds the receipt's bytes as they were.
  EXPECT_EQ(elsewhere.Read("copy.it$"), Receipt(2, "200,00"));
  EXPECT_FALSE(dialogOpen);

  // A place that can't be written: said, and the receipt stays shown.
  ModalAnswers failing(
      {ChooseFile(QStringLiteral("/nonexistent-rudiv/copy.it$")), Press(QMessageBox::Ok)});
  QTest::mouseClick(viewer.SaveAsButton(), Qt::LeftButton);
  // Seen holds the file dialog and then the error box, so the error text is the second entry.
  ASSERT_EQ(failing.Seen().size(), 2);
  EXPECT_EQ(Utf8(failing.Seen()[1]), "QMessageBox: Ошибка | Ошибка при сохранениии чека");
  EXPECT_NE(Shown().find("Чек-квитанция                 2"), std::string::npos) << Shown();
}

// Every line of the receipt on the page, in order and in Cyrillic, read back from the PDF.
TEST_F(ReceiptViewerTest, PrintsTheReceiptLineByLine) {
  viewer.OpenLast();
  const QString pdf = QString::fromStdString(folder.File("receipt.pdf"));
  // PrintToPdf answers the print dialog so that the page goes to this file instead of a printer.
  ModalAnswers answers({FlagSet(dialogOpen, PrintToPdf(pdf))});
  QTest::mouseClick(viewer.PrintButton(), Qt::LeftButton);
  ASSERT_EQ(answers.Left(), "");
  EXPECT_FALSE(dialogOpen);
  ASSERT_TRUE(QFileInfo::exists(pdf));

  QProcess text;
  // -layout keeps the columns and "-" sends the text to standard output; the test needs pdftotext
  // installed.
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(30000)) << "pdftotext (poppler-utils) did not run";
  ASSERT_EQ(text.exitCode(), 0) << text.readAllStandardError().toStdString();
  const QString printed = QString::fromUtf8(text.readAllStandardOutput());
  // pdftotext ends each page with a form feed, so exactly one feed means exactly one page.
  EXPECT_EQ(printed.count(QLatin1Char('\f')), 1) << "one receipt, one page";
  qsizetype from = 0;
  for (const QString& line :
       gui::ToQ(Receipt(3, "300,00")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    // pdftotext may put its own spacing between words: each line is looked for as its words.
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Each line is found by its first word from the end of the previous match, which enforces
    // order. For example, "Сумма операции      300,00 грн" becomes the words Сумма, операции,
    // 300,00, грн, and the printed line from that first word to its newline must split into the
    // same four words.
    const qsizetype at = printed.indexOf(words.front(), from);
    ASSERT_GE(at, 0) << "missing or out of order: " << Utf8(line) << "\n" << Utf8(printed);
    const qsizetype end = printed.indexOf(QLatin1Char('\n'), at);
    const QString printedLine = printed.mid(at, end - at);
    EXPECT_EQ(printedLine.split(QLatin1Char(' '), Qt::SkipEmptyParts), words) << Utf8(line);
    // When no newline follows, end - at is negative and mid takes the rest; from then jumps to the
    // end, so any later line fails to be found.
    from = end < 0 ? printed.size() : end;
  }
}

TEST_F(ReceiptViewerTest, CancelledDialogsChangeNothing) {
  viewer.OpenLast();
  const QString pdf = QString::fromStdString(folder.File("never.pdf"));
  // One Cancel for the print dialog and one for the save dialog, used in the order of the clicks.
  ModalAnswers answers({Cancel(), Cancel()});
  QTest::mouseClick(viewer.PrintButton(), Qt::LeftButton);
  QTest::mouseClick(viewer.SaveAsButton(), Qt::LeftButton);
  EXPECT_EQ(answers.Left(), "");
  // No dialog was given this name; it only shows that no PDF appears in the folder.
  EXPECT_FALSE(QFileInfo::exists(pdf));
  // Still three receipts, so cancelling the save dialog wrote no copy into the folder.
  EXPECT_EQ(ListReceipts(Dir()).size(), 3u);
  EXPECT_FALSE(dialogOpen);
}

// What is no receipt under a receipt's name: the window says so, shows nothing to print or
// save, and still steps to the receipts around it.
TEST_F(ReceiptViewerTest, BadFilesAreReportedAndTheWindowStaysUsable) {
  struct Case {
    const char* what;
    const char* name;
    std::function<bool(const std::string& path)> make;
  };
  // The empty case writes nothing, since SetUp already made that file. The huge case is four times
  // kMaxReceiptFileBytes of one letter, so only its size is wrong. The unreadable case is a link
  // to a path that does not exist.
  const Case cases[] = {
      {"empty", "2008-03-18_00-00-00.it$", [](const std::string&) { return true; }},
      {"binary", "2008-03-15_20-00-00.it$",
       [](const std::string& path) {
         return WriteFileBytes(path, std::string("\x7f"
                                                 "ELF\x02\x01\x01\0\0\0",
                                                 10));
       }},
      {"huge", "2008-03-15_21-00-00.it$",
       [](const std::string& path) {
         return WriteFileBytes(path, std::string(kMaxReceiptFileBytes * 4, 'x'));
       }},
      {"unreadable", "2008-03-15_22-00-00.it$",
       [](const std::string& path) {
         // A link to nothing: no user, root included, can read it.
         return ::symlink("/nonexistent-rudiv/receipt", path.c_str()) == 0;
       }},
  };
  for (const Case& c : cases) {
    const std::string path = Dir() + c.name;
    ASSERT_TRUE(c.make(path)) << c.what;
    ModalAnswers answers({FlagSet(dialogOpen, Press(QMessageBox::Ok))});
    viewer.OpenFile(path);
    ASSERT_EQ(answers.Seen().size(), 1) << c.what;
    // The error box names the full path of the file that failed.
    EXPECT_EQ(Utf8(answers.Seen().front()), "QMessageBox: Ошибка | Ошибка чтения файла " + path)
        << c.what;
    EXPECT_TRUE(viewer.isVisible()) << c.what;
    // Nothing is shown, so Print and Save as are off, while Delete stays on so the bad file can
    // still be removed.
    EXPECT_EQ(Shown(), "") << c.what;
    EXPECT_FALSE(viewer.PrintButton()->isEnabled()) << c.what;
    EXPECT_FALSE(viewer.SaveAsButton()->isEnabled()) << c.what;
    EXPECT_TRUE(viewer.DeleteButton()->isEnabled()) << c.what;
    // Space steps on to a readable receipt, which must bring back the text and turn Print on
    // again.
    QTest::keyClick(viewer.TextBox(), Qt::Key_Space);
    EXPECT_NE(Shown().find("Чек-квитанция"), std::string::npos) << c.what;
    EXPECT_TRUE(viewer.PrintButton()->isEnabled()) << c.what;
    // Removing the file keeps it out of the next cases; for the empty case this also removes the
    // file SetUp made.
    std::filesystem::remove(path);
  }
}

TEST_F(ReceiptViewerTest, MissingFolderSaysSoAndOpensNothing) {
  // Changed after SetUp, so OpenLast looks in a folder that was never created.
  settings.SetReceiptPath(folder.Path() + "gone");
  ModalAnswers answers({FlagSet(dialogOpen, Press(QMessageBox::Ok))});
  viewer.OpenLast();
  ASSERT_EQ(answers.Seen().size(), 1);
  EXPECT_EQ(Utf8(answers.Seen().front()),
            "QMessageBox: Ошибка | Чек не найден, воспользуйтесь функцией \"Открыть...\"");
  // Only the error box appears; the window is not shown.
  EXPECT_FALSE(viewer.isVisible());
}

TEST_F(ReceiptViewerTest, OpenDialogStartsInTheReceiptFolder) {
  QString filter;
  ModalAnswers answers({FlagSet(
      dialogOpen, Checking(
                      [&](QWidget* dialog) {
                        auto* files = qobject_cast<QFileDialog*>(dialog);
                        ASSERT_NE(files, nullptr);
                        filter = files->selectedNameFilter();
                        EXPECT_EQ(files->directory().absolutePath() + "/",
                                  QString::fromStdString(Dir()));
                      },
                      ChooseFile(QString::fromStdString(Dir() + "2008-03-16_10-00-00.it$"))))});
  viewer.ChooseAndOpen();
  // The open dialog's filter text differs from the save dialog's "Файл чека (*.it$)".
  EXPECT_EQ(Utf8(filter), "Файлы Чеков (*.it$)");
  EXPECT_TRUE(viewer.isVisible());
  // The chosen file is placed within the folder listing, second of three, not treated as a lone
  // receipt.
  EXPECT_EQ(Utf8(viewer.NumberLabel()->text()), "Чек 2 из 3");
}

TEST_F(ReceiptViewerTest, ReceiptOfAnOperationJustFinished) {
  struct Case {
    ReceiptMode mode;
    const char* label;
  };
  const Case cases[] = {
      {ReceiptMode::AccountBalance, "Операция: запрос остатков счета"},
      {ReceiptMode::Loading, "Операция: загрузка со счета"},
      {ReceiptMode::CardPayment, "Операция: платеж с карты"},
      {ReceiptMode::AccountPayment, "Операция: платеж со счета"},
  };
  // Not forced and not up: nothing shows.
  viewer.ShowText(Receipt(7, "70,00"), ReceiptMode::CardPayment, false);
  EXPECT_FALSE(viewer.isVisible());
  for (const Case& c : cases) {
    // The text comes from an operation and not from the folder, so the label names the operation
    // by mode. There is no number or tooltip, stepping and Delete are off, and Print and Save as
    // stay on.
    viewer.ShowText(Receipt(7, "70,00"), c.mode, true);
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(Utf8(viewer.windowTitle()), "Чек операции");
    EXPECT_EQ(Utf8(viewer.PathLabel()->text()), c.label);
    EXPECT_TRUE(viewer.PathLabel()->toolTip().isEmpty());
    EXPECT_TRUE(viewer.NumberLabel()->text().isEmpty());
    EXPECT_FALSE(viewer.PreviousButton()->isEnabled());
    EXPECT_FALSE(viewer.NextButton()->isEnabled());
    EXPECT_FALSE(viewer.DeleteButton()->isEnabled());
    EXPECT_TRUE(viewer.PrintButton()->isEnabled());
    EXPECT_TRUE(viewer.SaveAsButton()->isEnabled());
    EXPECT_NE(Shown().find("Сумма операции      70,00 грн"), std::string::npos) << Shown();
  }
  // Delete by key does nothing for such a receipt.
  ModalAnswers none({});
  // Delete is disabled for such a receipt, so the key must not bring up the question either.
  QTest::keyClick(viewer.TextBox(), Qt::Key_Delete);
  EXPECT_TRUE(none.Seen().isEmpty());
}

TEST_F(ReceiptViewerTest, PlaceIsKeptForTheNextStart) {
  {
    // A second viewer over the same settings with no dialog callback; its place is written by the
    // time it is destroyed at the end of this scope.
    ReceiptViewer first(settings, nullptr);
    first.OpenLast();
    first.move(40, 50);
  }
  // A fresh TInit over the same folders must read back what the first viewer stored.
  TInit next(DataFoldersIn(folder.Path(), "rudiv-terminal"), 1);
  next.LoadAllSettings();
  // With the window well inside a 1920 by 1080 screen, the stored place comes back unchanged.
  EXPECT_EQ(next.WindowLeft("Receipt", ReceiptViewer::kWidth, 1920), 40);
  EXPECT_EQ(next.WindowTop("Receipt", ReceiptViewer::kHeight, 1080), 50);
}

// A receipt folder that is gone is replaced at the window's first show, and the box names the
// folder that takes the receipts from now on.
TEST(ReceiptFolderAtStart, MissingFolderIsReplacedAndNamed) {
  Server server;
  World world(server);
  GuiProgram program(world, false);
  // The path is set before Start, so the replacement happens at the window's first show.
  program.program->Settings().SetReceiptPath("/nonexistent-rudiv/receipts");
  ModalAnswers answers({Press(QMessageBox::Ok)});
  program.Start();
  ASSERT_EQ(answers.Seen().size(), 1);
  EXPECT_TRUE(
      answers.Seen().front().endsWith(QStringLiteral("Выполнена перенастройка в каталог\n") +
                                      QString::fromStdString(world.dir + "Receipts")))
      << Utf8(answers.Seen().front());
  EXPECT_EQ(program.program->Settings().ReceiptPath(), world.dir + "Receipts");
}

TEST(ReceiptOnlyStart, OneReceiptFileInAnyCase) {
  struct Case {
    QStringList files;
    bool receiptOnly;
  };
  // Only a single argument whose name ends in ".it$" in any letter case counts; a relative name is
  // enough. A second suffix, no dot before it$, two arguments or none all fall back to a normal
  // start.
  const Case cases[] = {
      {{"/tmp/a.it$"}, true},        {{"/tmp/a.IT$"}, true},       {{"a.It$"}, true},
      {{"/tmp/a.rudiv"}, false},     {{"/tmp/a.it$", "b"}, false}, {{}, false},
      {{"/tmp/a.it$.rudiv"}, false}, {{"/tmp/it$"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gui::IsReceiptOnlyStart(c.files), c.receiptOnly) << Utf8(c.files.join(' '));
  }
}

// The entry point's receipt-only run: the main window stays hidden, the viewer shows the
// receipt, and the event loop ends with the viewer.
TEST(ReceiptOnlyMode, ClosingTheViewerEndsTheProgram) {
  Server server;
  World world(server);
  GuiProgram program(world, false);
  // Mixed-case extension, as accepted by IsReceiptOnlyStart.
  const std::string receipt = world.dir + "r.It$";
  ASSERT_TRUE(WriteFileBytes(receipt, Receipt(5, "50,00")));
  bool shown = false;
  // Fires once the event loop of RunReceiptOnly runs: it records what is visible, then closes the
  // viewer with Escape.
  QTimer::singleShot(100, [&] {
    gui::ReceiptViewer* viewer = program.window->Receipt();
    shown = viewer->isVisible() && !program.window->isVisible() &&
            Utf8(viewer->Text()).find("Чек-квитанция                 5") != std::string::npos;
    QTest::keyClick(viewer->TextBox(), Qt::Key_Escape);
  });
  // A watchdog: a loop that does not end fails the test instead of hanging it.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  // exit(99) ends a loop that the viewer never ended, so RunReceiptOnly returns 99 and the check
  // for 0 fails.
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  watchdog.start(20000);
  EXPECT_EQ(gui::RunReceiptOnly(*program.window, receipt), 0);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(program.window->Receipt()->isVisible());
}

TEST(ReceiptOnlyMode, NoReceiptThereEndsAfterSayingSo) {
  // Outside the fixture, so the language global is set here for the Russian text below.
  UiRussian = true;
  Server server;
  World world(server);
  GuiProgram program(world, false);
  ModalAnswers answers({Press(QMessageBox::Ok)});
  // No receipt at the path: one box, then a return of 1 without waiting in an event loop.
  EXPECT_EQ(gui::RunReceiptOnly(*program.window, world.dir + "missing.it$"), 1);
  ASSERT_EQ(answers.Seen().size(), 1);
  EXPECT_TRUE(answers.Seen().front().contains(QStringLiteral("Чек не найден")));
}

}  // namespace
}  // namespace rudiv::guitest
