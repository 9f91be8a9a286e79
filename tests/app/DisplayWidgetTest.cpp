// The display widget as the window uses it: its rectangles, the list and text box with their
// scroll bars, clicks on rows, keys left to the window, and the text screen readers get.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <string>

#include "SampleScreens.h"
#include "app/DisplayWidget.h"
#include "app/InstrumentPanelWidget.h"
#include "app/ListTableView.h"
#include "app/QtTexts.h"
#include "app/ScreenArea.h"
#include "app/StatusLineWidget.h"
#include "app/TextBoxView.h"
#include "common/Cp1251.h"
#include "common/Texts.h"
#include "view/Screens.h"

namespace rudiv::gui {
namespace {

// Stands for the main window: records the keys that reach it.
class KeyWindow : public QWidget {
 public:
  // Key codes in the order they reached the window, compared whole in the key test.
  std::vector<int> keys;

 protected:
  // The event is recorded and not passed on, so the window is the last stop for keys the display
  // leaves.
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

class DisplayTest : public ::testing::Test {
 protected:
  // The texts are checked in Russian, so the language is set before each test and reset to false
  // in TearDown for the tests that follow.
  void SetUp() override {
    UiRussian = true;
    window_.resize(600, 300);
    display_ = new DisplayWidget(&window_);
    window_.show();
    // Geometry and focus mean nothing before the window is exposed, so the test stops here
    // otherwise.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  void TearDown() override { UiRussian = false; }

  void Show(const ScreenModel& screen, const PinField& pin = {}, const AmountField& amount = {}) {
    display_->ShowScreen(screen, pin, amount);
  }
  // The display's parts are found by type or by object name; each gives null when no such child
  // exists.
  ListTableView* List() const { return display_->findChild<ListTableView*>(); }
  TextBoxView* TextBox() const { return display_->findChild<TextBoxView*>(); }
  QScrollBar* Bar(const char* name) const { return display_->findChild<QScrollBar*>(name); }
  ScreenArea* Area() const { return display_->findChild<ScreenArea*>(); }

  KeyWindow window_;
  DisplayWidget* display_ = nullptr;
};

// A confirmation whose order text has exactly `lines` lines.
ScreenModel ConfirmationOfLines(int lines) {
  // Lines are joined by CRLF with no break after the last, so the box counts exactly lines lines;
  // 2 gives "Строка заказа 1\r\nСтрока заказа 2" in CP1251.
  std::string text;
  for (int i = 1; i <= lines; ++i) {
    if (i > 1) text += "\r\n";
    text += Utf8ToCp1251("Строка заказа ") + std::to_string(i);
  }
  return ViewShowPaymentConfirmation(1000, text);
}

// The display keeps a fixed 551 by 257 size; a status line takes 23 pixels off the bottom of the
// screen rect (257 - 23 = 234), and an empty status model gives them back.
TEST_F(DisplayTest, RectanglesOfTheDisplayWithAndWithoutTheStatusLine) {
  EXPECT_EQ(display_->size(), QSize(551, 257));
  EXPECT_EQ(display_->objectName(), QStringLiteral("pnViewDisplay"));
  // The status line starts hidden: the screen fills the display.
  EXPECT_EQ(display_->ScreenRect(), QRect(0, 0, 551, 257));
  EXPECT_TRUE(display_->StatusRect().isNull());

  display_->ShowStatus(samples::Status());
  EXPECT_EQ(display_->ScreenRect(), QRect(0, 0, 551, 234));
  EXPECT_EQ(display_->StatusRect(), QRect(0, 234, 551, 23));
  auto* status = display_->findChild<QWidget*>(QStringLiteral("pnViewStatus"));
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->isVisible());
  EXPECT_TRUE(status->accessibleDescription().contains(QString::fromUtf8("Оплата заказа")));
  // The label is inset 16 pixels on each side and 2 from the top, so it is 551 - 32 = 519 wide.
  EXPECT_EQ(display_->findChild<StatusLineWidget*>()->LabelRect(), QRect(16, 2, 551 - 32, 21));

  display_->ShowStatus(StatusLineModel{});
  EXPECT_EQ(display_->ScreenRect(), QRect(0, 0, 551, 257));
  EXPECT_TRUE(display_->StatusRect().isNull());
}

TEST_F(DisplayTest, ListAndTextBoxArePlacedInTheScreenAndOnlyOneIsShown) {
  display_->ShowStatus(samples::Status());
  Show(samples::Menu(4));
  EXPECT_TRUE(List()->isVisible());
  EXPECT_FALSE(TextBox()->isVisible());
  // The list is inset 48 on the left and 16 on the right; both parts start 36 below the top and
  // end 4 above the 234-high screen (height 234 - 40 = 194).
  EXPECT_EQ(List()->geometry(), QRect(48, 36, 551 - 64, 234 - 40));
  EXPECT_EQ(window_.focusWidget(), List());

  Show(samples::Confirmation(5));
  EXPECT_FALSE(List()->isVisible());
  EXPECT_TRUE(TextBox()->isVisible());
  // The text box is inset 16 on both sides, so it is wider than the list by 32.
  EXPECT_EQ(TextBox()->geometry(), QRect(16, 36, 551 - 32, 234 - 40));
  EXPECT_EQ(window_.focusWidget(), TextBox());

  // Focus given to the display reaches the shown list.
  Show(samples::Menu(4));
  List()->clearFocus();
  display_->setFocus();
  EXPECT_EQ(window_.focusWidget(), List());

  Show(ViewShowMessage(Utf8ToCp1251("Вставьте карту...")));
  // A message screen shows neither part, so the display hands its focus to nothing.
  EXPECT_EQ(display_->focusProxy(), nullptr);
  EXPECT_FALSE(List()->isVisible());
  EXPECT_FALSE(TextBox()->isVisible());
  EXPECT_EQ(display_->Screen().kind, ScreenKind::Message);
}

TEST_F(DisplayTest, TextBoxGetsItsScrollBarFromFourteenLines) {
  display_->ShowStatus(samples::Status());
  // Thirteen lines still fit the box; from fourteen on the vertical bar appears.
  const std::pair<int, bool> cases[] = {{5, false}, {13, false}, {14, true}, {30, true}};
  for (const auto& [lines, bar] : cases) {
    SCOPED_TRACE(lines);
    const ScreenModel screen = ConfirmationOfLines(lines);
    // The model must hold exactly the lines asked for, or the bar check would test the wrong
    // count.
    ASSERT_EQ(screen.textBox->lines.size(), static_cast<std::size_t>(lines));
    Show(screen);
    EXPECT_EQ(TextBox()->ScrollBarShown(), bar);
    EXPECT_EQ(Bar("sbViewText")->isVisible(), bar);
  }
  // Scrolling the model scrolls the box.
  ScreenModel screen = ConfirmationOfLines(30);
  // Two Down steps move the model's top line from 0 to 2, which the box takes on when shown again.
  ViewScrollLine(screen, kKeyDown);
  ViewScrollLine(screen, kKeyDown);
  Show(screen);
  EXPECT_EQ(TextBox()->TopLine(), 2);
}

TEST_F(DisplayTest, ListGetsItsScrollBarWhenTheRowsDoNotFit) {
  display_->ShowStatus(samples::Status());
  struct Case {
    const char* name;
    ScreenModel screen;
    bool bar;
  };
  const Case cases[] = {
      {"menu of 4", samples::Menu(4), false},
      {"limits", ViewShowLimits(samples::Purse(0)), false},
      {"menu of 9", samples::Menu(9), true},
      {"instruments of 20", samples::InstrumentTable(20, true), true},
      {"journal of 5", samples::JournalScreen(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show(c.screen);
    EXPECT_EQ(List()->ScrollBarShown(), c.bar);
    EXPECT_EQ(Bar("sbViewList")->isVisible(), c.bar);
    if (c.bar && !c.screen.table->Tall()) {
      // The columns stay clear of the bar; tall rows keep the whole width and their gap.
      int total = 0;
      for (int w : List()->ColumnWidths()) total += w;
      // The sum of the column widths must leave room for the bar's width.
      EXPECT_LE(total, List()->width() - Bar("sbViewList")->width());
    }
  }
  // Without the status line the screen is taller and the whole menu fits.
  display_->ShowStatus(StatusLineModel{});
  // Nine rows that needed a bar above fit once the 23 pixels of the status line are back.
  Show(samples::Menu(9));
  EXPECT_FALSE(List()->ScrollBarShown());
}

TEST_F(DisplayTest, SelectedRowIsKeptInSightWithTheMarkerBesideIt) {
  display_->ShowStatus(samples::Status());
  ScreenModel screen = samples::InstrumentTable(20, false);
  Show(screen);
  // Row 0 is the table's header, so row 1 is the first data row.
  const QRect first = List()->RowRect(1);
  ASSERT_FALSE(first.isNull());
  const QRect marker = Area()->MarkerRect();
  EXPECT_EQ(marker.left(), 8);
  EXPECT_EQ(marker.size(), QSize(32, 32));
  // The marker is a 32 by 32 square 8 pixels from the left edge, centred on the selected row;
  // RowRect is in list coordinates, so the list's y is added.
  EXPECT_EQ(marker.center().y(), List()->y() + first.center().y());

  // Up on the first data row wraps to the last row: the table scrolls to it, header kept.
  ViewScrollLine(screen, kKeyUp);
  ASSERT_EQ(screen.table->selectedRow, 20);
  Show(screen);
  const QRect last = List()->RowRect(20);
  ASSERT_FALSE(last.isNull());
  // Row 20's bottom lies inside the list's last pixel, so the list scrolled it into view.
  EXPECT_LE(last.bottom(), List()->height() - 1);
  EXPECT_EQ(List()->RowRect(0).top(), 0);  // the header stays on top
  // Row 1 has scrolled out of sight, so its rect is null while the header keeps row 0's place.
  EXPECT_TRUE(List()->RowRect(1).isNull());
  EXPECT_EQ(Area()->MarkerRect().center().y(), List()->y() + last.center().y());
}

TEST_F(DisplayTest, ClicksOnRowsReportTheItemNotCountingTheHeader) {
  QSignalSpy clicked(display_, &DisplayWidget::rowClicked);
  QSignalSpy activated(display_, &DisplayWidget::rowActivated);

  Show(samples::InstrumentTable(3, false));
  // With a header, the header is row 0 and data start at row 1, so clicking row 2 reports item 2.
  QTest::mouseClick(List(), Qt::LeftButton, {}, List()->RowRect(2).center());
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked.takeFirst().at(0).toInt(), 2);

  QTest::mouseClick(List(), Qt::LeftButton, {}, List()->RowRect(0).center());       // header
  // A point just above the list's bottom edge, where no row is drawn, reports nothing.
  QTest::mouseClick(List(), Qt::LeftButton, {}, QPoint(10, List()->height() - 2));  // no row
  EXPECT_EQ(clicked.count(), 0);

  // A double click reports rowActivated with the same item numbering as single clicks.
  QTest::mouseDClick(List(), Qt::LeftButton, {}, List()->RowRect(3).center());
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated.takeFirst().at(0).toInt(), 3);

  // Without a header the first row is item 1.
  Show(samples::Menu(4));
  // Without a header row 0 is already data, so it reports item 1.
  QTest::mouseClick(List(), Qt::LeftButton, {}, List()->RowRect(0).center());
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked.takeFirst().at(0).toInt(), 1);
}

TEST_F(DisplayTest, KeysOnTheListAndTextBoxGoOnToTheWindow) {
  Show(samples::Menu(4));
  const int before = display_->Screen().table->selectedRow;
  QTest::keyClick(List(), Qt::Key_Down);
  QTest::keyClick(List(), Qt::Key_Return);
  Show(ConfirmationOfLines(20));
  QTest::keyClick(TextBox(), Qt::Key_Up);
  // The list and the text box pass every key on, in order, instead of acting on it.
  EXPECT_EQ(window_.keys, (std::vector<int>{Qt::Key_Down, Qt::Key_Return, Qt::Key_Up}));
  EXPECT_EQ(before, 0);
  // The text box did not scroll on Up, since the window, not the box, handles keys.
  EXPECT_EQ(TextBox()->TopLine(), 0);
}

TEST_F(DisplayTest, ScreenReadersGetTheTextsAndOnlyTheCountOfPinDigits) {
  PinField pin;
  const ScreenModel entry = ViewShowPinEntry(samples::Check(0), true, pin);
  // Four digits typed into the field before it is shown, to check which of them reach the
  // description.
  for (const char* digit : {"4", "7", "1", "9"}) PinFieldDigit(pin, digit);
  Show(entry, pin);
  const QString spoken = display_->accessibleDescription();
  EXPECT_TRUE(spoken.contains(QString::fromUtf8("Ввод ПИН-кода")));
  EXPECT_TRUE(spoken.contains(QString::fromUtf8("Введите ПИН-код карты")));
  EXPECT_TRUE(spoken.contains(QString::fromUtf8("Введено цифр: 4")));
  // Neither the digits nor the stars drawn for them are spoken, only their count.
  EXPECT_FALSE(spoken.contains(QStringLiteral("4719")));
  EXPECT_FALSE(spoken.contains(QStringLiteral("*")));

  ScreenModel menu = samples::Menu(4);
  Show(menu);
  EXPECT_TRUE(List()->accessibleDescription().contains(QString::fromUtf8("Запрос остатка")));
  // Down moves the selection to the second item; both the list and the whole display then describe
  // it.
  ViewScrollLine(menu, kKeyDown);
  Show(menu);
  EXPECT_TRUE(List()->accessibleDescription().contains(QString::fromUtf8("Загрузка кошелька")));
  EXPECT_TRUE(display_->accessibleDescription().contains(QString::fromUtf8("Загрузка кошелька")));
  // The names follow the language.
  UiRussian = false;
  Show(menu);
  EXPECT_EQ(display_->accessibleName(), QString::fromUtf8("Дисплей термінала"));
}

// The display draws stars; a copy of the digits there would outlive every wipe of the field.
TEST_F(DisplayTest, TheDisplayKeepsNoCopyOfThePinDigits) {
  PinField pin;
  const ScreenModel entry = ViewShowPinEntry(samples::Check(0), true, pin);
  for (const char* digit : {"4", "7", "1", "9"}) PinFieldDigit(pin, digit);
  Show(entry, pin);
  // shown holds one star per digit, while digits stays empty though four digits were typed.
  EXPECT_EQ(Area()->Pin().shown, "****");
  EXPECT_EQ(Area()->Pin().digits, "");
}

TEST_F(DisplayTest, InstrumentPanelHasItsSizeAndTellsItsText) {
  InstrumentPanelWidget panel;
  // The panel has a fixed size of its own, like the display.
  EXPECT_EQ(panel.size(), QSize(212, 67));
  EXPECT_EQ(panel.objectName(), QStringLiteral("pnViewCurrentInstrument"));
  panel.ShowPanel(ViewShowInstrument(samples::Purse(150000)));
  EXPECT_TRUE(panel.accessibleDescription().contains(QString::fromUtf8("кошелек")));
  // A purse of 150000 is told as 1500,00, the amount in hundredths.
  EXPECT_TRUE(panel.accessibleDescription().contains(QStringLiteral("1500,00")));
  // With no instrument the description is only the not-selected text.
  panel.ShowPanel(ViewShowInstrument(samples::Purse(0, false)));
  EXPECT_EQ(panel.accessibleDescription(), QString::fromUtf8("Инструмент не выбран"));
}

}  // namespace
}  // namespace rudiv::gui
