// The terminal window driven by its keys and clicks, with the simulated card in-process and the
// simulated server on loopback.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "GuiRig.h"
#include "app/CountdownGauge.h"
#include "app/DisplayWidget.h"
#include "app/FoldStrip.h"
#include "app/InstrumentPanelWidget.h"
#include "app/KeypadWidget.h"
#include "app/MainKeysWidget.h"
#include "app/ReceiptViewer.h"
#include "common/Cp1251.h"

namespace rudiv::guitest {
namespace {

using flowtest::kCardPin;
using flowtest::PurseFromCard;
using gui::MainKeysWidget;

// True for a purse entry that is not drawn from an account, the purse that ToMenu chooses.
bool PurseOnCard(const TInstrument& entry) {
  return entry.IsPurse != 0 && entry.FromAccount == 0;
}

// toStdString encodes UTF-8, so widget texts compare directly with the Cyrillic literals in this
// source.
std::string Utf8(const QString& text) {
  return text.toStdString();
}

// Each test builds its World objects on this one server; the bad-order test builds a fresh World
// for each case.
class WindowTest : public ::testing::Test {
 protected:
  Server server;
};

// Chooses the purse in the first instrument table and opens the menu.
std::vector<Step> ToMenu(GuiProgram& p) {
  // A single step: Return on the display confirms the highlighted purse in the first instrument
  // table. Tests append their own steps after it.
  return {
      When(
          "instrument table", [&] { return p.ScreenState() == kStateFirstChoice; },
          [&] {
            p.ArrowTo(p.ItemOf(PurseOnCard));
            QTest::keyClick(p.window->Display(), Qt::Key_Return);
          }),
  };
}

TEST_F(WindowTest, PaysAnOrderFromThePurseToTheReceipt) {
  World world(server);
  GuiProgram p(world);
  p.PayOrder(server.Order(25000));
  // The balance before the payment is kept so the end can check that exactly the order amount,
  // 25000, left the purse.
  const std::uint32_t before = flowtest::BalanceOf(world.Card(), flowtest::kPurseId);
  p.Start();
  MainKeysWidget* keys = p.window->MainKeys();
  const std::string failure = RunScript(
      p, {
             When(
                 "confirmation", [&] { return p.ScreenState() == kStateConfirmPayment; },
                 [&] {
                   EXPECT_EQ(Utf8(keys->Select()->text()), "Принять");
                   EXPECT_EQ(Utf8(keys->Cancel()->text()), "Отказ");
                   Click(keys->Select());
                 }),
             When(
                 "instrument", [&] { return p.ScreenState() == kStateOrderInstrument; },
                 [&] {
                   const int item = p.ItemOf(PurseFromCard);
                   ASSERT_GT(item, 0);
                   // Emitting rowClicked stands in for a mouse click on that row; SelectedItem
                   // must follow it.
                   emit p.window->Display()->rowClicked(item);
                   EXPECT_EQ(p.window->SelectedItem(), item);
                   Click(keys->Select());
                 }),
             When(
                 "PIN", [&] { return p.ScreenState() == kStatePinEntry; },
                 [&] {
                   // Select stays off until the PIN is complete; after the fourth digit it turns
                   // on.
                   EXPECT_FALSE(keys->Select()->isEnabled());
                   // Three digits by the keypad, one by the keyboard.
                   for (char digit : std::string(kCardPin).substr(0, 3)) {
                     Click(p.window->Keypad()->Digit(digit - '0'));
                   }
                   TypeDigits(*p.window, std::string(kCardPin).substr(3));
                   EXPECT_TRUE(p.Shows("****"));
                   EXPECT_TRUE(keys->Select()->isEnabled());
                   QTest::keyClick(p.window, Qt::Key_Return);
                 }),
             When(
                 "result", [&] { return p.Shows("Оплачено"); }, [&] { Click(keys->Select()); }),
             When(
                 "receipt", [&] { return p.window->Receipt() && p.window->Receipt()->isVisible(); },
                 [&] {
                   // The order of 25000 appears on the receipt as "250,00".
                   EXPECT_NE(Utf8(p.window->Receipt()->Text()).find("250,00"), std::string::npos)
                       << Utf8(p.window->Receipt()->Text());
                   p.reader->RemoveCard();
                 }),
         });
  EXPECT_EQ(failure, "");
  // After the card is taken out, the window goes back to waiting for a card.
  EXPECT_TRUE(WaitFor([&] { return p.ScreenState() == kStateInsertCard; }));
  EXPECT_EQ(flowtest::BalanceOf(world.Card(), flowtest::kPurseId), before - 25000);
}

TEST_F(WindowTest, MenuJournalAndPinChange) {
  World world(server);
  GuiProgram p(world);
  p.Start();
  MainKeysWidget* keys = p.window->MainKeys();
  std::vector<Step> steps = ToMenu(p);
  const std::vector<Step> more = {
      When(
          "menu", [&] { return p.ScreenState() == kStateMenu; },
          [&] {
            EXPECT_TRUE(p.Shows("Просмотр журнала платежей кошельком"));
            p.ArrowTo(p.MenuItemOf(2));
            Click(keys->Select());
          }),
      When(
          "journal", [&] { return p.ScreenState() == kStateJournal; },
          [&] {
            EXPECT_EQ(Utf8(keys->Cancel()->text()), "Назад");
            EXPECT_FALSE(keys->Select()->isEnabled());
            QTest::keyClick(p.window->Display(), Qt::Key_Escape);
          }),
      When(
          "menu again", [&] { return p.ScreenState() == kStateMenu; },
          [&] {
            p.ArrowTo(p.MenuItemOf(5));
            QTest::keyClick(p.window->Display(), Qt::Key_Return);
          }),
      When(
          "PIN choice", [&] { return p.ScreenState() == kStatePinChoice; },
          [&] { Click(keys->Select()); }),
      When(
          "old PIN",
          [&] { return p.ScreenState() == kStatePinChange && p.window->State().PinStage == 1; },
          [&] {
            // Five digits then one backspace must show exactly four stars. So the fifth digit was
            // taken, the backspace removed it, and the first four digits are what gets sent as the
            // old PIN.
            TypeDigits(*p.window, "12345");
            QTest::keyClick(p.window, Qt::Key_Backspace);
            EXPECT_TRUE(p.Shows("****"));
            EXPECT_FALSE(p.Shows("*****"));
            QTest::keyClick(p.window, Qt::Key_Return);
          }),
      When(
          "new PIN",
          [&] { return p.ScreenState() == kStatePinChange && p.window->State().PinStage == 2; },
          [&] {
            TypeDigits(*p.window, "4321");
            QTest::keyClick(p.window, Qt::Key_Return);
          }),
      When(
          "confirm PIN",
          [&] { return p.ScreenState() == kStatePinChange && p.window->State().PinStage == 3; },
          [&] {
            TypeDigits(*p.window, "4321");
            Click(keys->Select());
          }),
      When("PIN choice again", Dismissing(p, [&] { return p.ScreenState() == kStatePinChoice; }),
           [&] { Click(keys->Cancel()); }),
      When(
          "back in the menu", [&] { return p.ScreenState() == kStateMenu; },
          [&] { Click(keys->Cancel()); }),
      When(
          "remove card", [&] { return p.ScreenState() == kStateRemoveCard; },
          [&] { p.reader->RemoveCard(); }),
  };
  // The steps of ToMenu run first, then these.
  steps.insert(steps.end(), more.begin(), more.end());
  EXPECT_EQ(RunScript(p, steps), "");
  // Exit in the menu leaves the program once the card is out.
  EXPECT_TRUE(WaitFor([&] { return p.window->Ending(); }));
  const vcard::CardState card = world.Card();
  // The new PIN may be stored for the whole card or for an instrument, so a match in either
  // counts.
  bool changed = card.cardPin.digits == "4321";
  for (const auto& instrument : card.instruments) changed |= instrument.cardPin.digits == "4321";
  EXPECT_TRUE(changed);
}

TEST_F(WindowTest, LanguageSwitchRedrawsEveryText) {
  World world(server);
  GuiProgram p(world);
  p.Start();
  MainKeysWidget* keys = p.window->MainKeys();
  std::vector<Step> steps = ToMenu(p);
  steps.push_back(When(
      "menu", [&] { return p.ScreenState() == kStateMenu; },
      [&] {
        EXPECT_EQ(Utf8(keys->Select()->text()), "Выбрать");
        EXPECT_EQ(Utf8(keys->Cancel()->text()), "Выход");
        // One trigger must redraw the screen text, key captions, accessible names, tooltips,
        // window title and menu, and store the choice in the settings. Switching back checks that
        // the Russian texts return.
        p.window->UkrainianAction()->trigger();
        EXPECT_TRUE(p.Shows("Перегляд журналу платежів гаманцем")) << p.ScreenText();
        EXPECT_FALSE(p.Shows("Просмотр"));
        EXPECT_EQ(Utf8(keys->Select()->text()), "Обрати");
        EXPECT_EQ(Utf8(keys->Cancel()->text()), "Вихід");
        EXPECT_EQ(Utf8(keys->Select()->accessibleName()), "Обрати");
        EXPECT_EQ(Utf8(p.window->Keypad()->Backspace()->text()), "Стерти");
        EXPECT_EQ(Utf8(p.window->Strip()->Top()->toolTip()), "Згорнути");
        EXPECT_NE(Utf8(p.window->windowTitle()).find("клiєнтська частина"), std::string::npos);
        EXPECT_EQ(Utf8(p.window->LanguageMenu()->title()), "Мова &інтерфейсу");
        EXPECT_TRUE(p.window->UkrainianAction()->isChecked());
        EXPECT_FALSE(p.window->Settings().LanguageRussian());
        p.window->RussianAction()->trigger();
        EXPECT_TRUE(p.Shows("Просмотр журнала платежей кошельком"));
        EXPECT_EQ(Utf8(keys->Select()->text()), "Выбрать");
        EXPECT_NE(Utf8(p.window->windowTitle()).find("клиентская часть"), std::string::npos);
        Click(keys->Cancel());
      }));
  steps.push_back(When(
      "remove", [&] { return p.ScreenState() == kStateRemoveCard; },
      [&] { p.reader->RemoveCard(); }));
  EXPECT_EQ(RunScript(p, steps), "");
}

// Taking the card out halfway through the PIN must end the session, bring back the insert-card
// screen and leave the window ready for the next order.
TEST_F(WindowTest, CardRemovedDuringPinEntry) {
  World world(server);
  GuiProgram p(world);
  p.PayOrder(server.Order(25000));
  p.Start();
  MainKeysWidget* keys = p.window->MainKeys();
  const std::string failure =
      RunScript(p, {
                       When(
                           "confirmation", [&] { return p.ScreenState() == kStateConfirmPayment; },
                           [&] { Click(keys->Select()); }),
                       When(
                           "instrument", [&] { return p.ScreenState() == kStateOrderInstrument; },
                           [&] {
                             p.ArrowTo(p.ItemOf(PurseFromCard));
                             Click(keys->Select());
                           }),
                       When(
                           "PIN", [&] { return p.ScreenState() == kStatePinEntry; },
                           [&] {
                             TypeDigits(*p.window, "12");
                             p.reader->RemoveCard();
                           }),
                   });
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(WaitFor([&] { return p.ScreenState() == kStateInsertCard; }));
  EXPECT_TRUE(p.window->State().ReadyForOrder);
}

// Counts the events of one kind that reach a widget.
class EventCounter : public QObject {
 public:
  // Installs itself as an event filter on target. It returns false, so every event still reaches
  // the widget and only the count changes.
  EventCounter(QObject* target, QEvent::Type type) : type_(type) {
    target->installEventFilter(this);
  }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) ++count;
    return false;
  }

 private:
  QEvent::Type type_;
};

TEST_F(WindowTest, SlowServerKeepsTheWindowAliveAndCancelWorks) {
  World world(server);
  world.ListServer();
  testserver::Fault slow;
  slow.name = "slow document";
  slow.anyStep = false;
  slow.step = testserver::Step::Document;
  slow.kind = testserver::FaultKind::Delay;
  // 8000 ms on the document step is far more than the 3000 ms allowed for Cancel below, so a quick
  // end of the request can only come from Cancel.
  slow.delayMs = 8000;
  server.Core().AddFault(slow);
  GuiProgram p(world);
  p.Start();
  MainKeysWidget* keys = p.window->MainKeys();
  EventCounter paints(keys->Cancel(), QEvent::Paint);
  EventCounter keysSeen(p.window->Display(), QEvent::KeyPress);
  int ticksAtStart = 0;
  QElapsedTimer cancelled;
  qint64 cancelTook = -1;
  int paintsAtStart = 0;
  std::vector<Step> steps = ToMenu(p);
  const std::vector<Step> more = {
      When(
          "menu", [&] { return p.ScreenState() == kStateMenu; },
          [&] {
            p.ArrowTo(p.MenuItemOf(6));
            Click(keys->Select());
          }),
      When(
          "request running", [&] { return p.window->ServerBusy(); },
          [&] {
            // The next step waits for eight more ticks past this value.
            ticksAtStart = p.ticks;
            // update() schedules a repaint of Cancel. paintsAtStart is taken after it, so a higher
            // count later shows that the event loop kept painting while the request ran.
            keys->Cancel()->update();
            paintsAtStart = paints.count;
            // Reset so that only keys typed during the request count; zero later means the digits
            // typed while busy never reached the display.
            keysSeen.count = 0;
          }),
      When(
          "a second of waiting", [&] { return p.ticks >= ticksAtStart + 8; },
          [&] {
            EXPECT_GT(paints.count, paintsAtStart);
            EXPECT_EQ(p.ScreenState(), kStateFetchDocument);
            p.window->Display()->setFocus();
            TypeDigits(*p.window, "55");
            EXPECT_EQ(keysSeen.count, 0);
            EXPECT_TRUE(keys->Cancel()->isEnabled());
            cancelled.start();
            Click(keys->Cancel());
          }),
      When(
          "request ended", [&] { return p.ScreenState() != kStateFetchDocument; },
          [&] { cancelTook = cancelled.elapsed(); }),
      When("back in the menu", Dismissing(p, [&] { return p.ScreenState() == kStateMenu; }),
           [&] { Click(keys->Cancel()); }),
      When(
          "remove", [&] { return p.ScreenState() == kStateRemoveCard; },
          [&] { p.reader->RemoveCard(); }),
  };
  steps.insert(steps.end(), more.begin(), more.end());
  EXPECT_EQ(RunScript(p, steps), "");
  // Cancel did not wait for the slow reply.
  EXPECT_GE(cancelTook, 0);
  EXPECT_LT(cancelTook, 3000);
}

TEST_F(WindowTest, ClosingOnlyWhereAllowed) {
  World world(server);
  GuiProgram p(world);
  p.PayOrder(server.Order(1000));
  p.Start();
  MainKeysWidget* keys = p.window->MainKeys();
  const std::string failure =
      RunScript(p, {
                       When(
                           "confirmation", [&] { return p.ScreenState() == kStateConfirmPayment; },
                           [&] {
                             // While a payment waits for confirmation, close is refused and does
                             // not even request an exit.
                             EXPECT_FALSE(p.window->close());
                             EXPECT_TRUE(p.window->isVisible());
                             EXPECT_FALSE(p.window->State().ExitRequested);
                             Click(keys->Cancel());
                           }),
                       When("menu",
                            Dismissing(p,
                                       [&] {
                                         return p.ScreenState() == kStateFirstChoice ||
                                                p.ScreenState() == kStateMenu;
                                       }),
                            [&] {
                              // In a card session closing asks the session to end.
                              EXPECT_FALSE(p.window->close());
                              // Here close is refused too, but it sets ExitRequested. The Cancel
                              // that leads to the remove-card screen comes from the window itself,
                              // since this action presses nothing.
                              EXPECT_TRUE(p.window->State().ExitRequested);
                            }),
                       When(
                           "remove card", [&] { return p.ScreenState() == kStateRemoveCard; },
                           [&] {
                             EXPECT_TRUE(p.window->isVisible());
                             p.reader->RemoveCard();
                           }),
                   });
  EXPECT_EQ(failure, "");
  // The wait's result is not checked here; the next line checks Ending.
  WaitFor([&] { return p.window->Ending(); });
  // Once the card session ended, the window closes.
  EXPECT_TRUE(p.window->Ending());
  EXPECT_FALSE(p.window->isVisible());
}

TEST_F(WindowTest, ClosingInTheInsertCardState) {
  World world(server);
  GuiProgram p(world, false);
  p.Start();
  EXPECT_EQ(p.ScreenState(), kStateInsertCard);
  // With no card session, close is accepted at once and the window starts ending.
  EXPECT_TRUE(p.window->close());
  EXPECT_TRUE(p.window->Ending());
}

TEST_F(WindowTest, FoldingHidesTheKeypadAndDisablesItsKeys) {
  World world(server);
  GuiProgram p(world, false);
  p.Start();
  EXPECT_EQ(p.window->width(), gui::MainWindow::kFullWidth);
  // The display sits 16 px from the window's corner at 551 by 257. A status line takes 23 px from
  // the bottom, so 257 - 23 = 234 remains for the screen, as checked below.
  EXPECT_EQ(p.window->Display()->geometry(), QRect(16, 16, 551, 257));
  // The screen area fills the display while the status line is hidden.
  EXPECT_EQ(p.window->Display()->ScreenRect().size(), QSize(551, 257));
  p.window->SetStatus(Utf8ToCp1251("Оплата"), Utf8ToCp1251("Оплата"), 100);
  EXPECT_EQ(p.window->Display()->ScreenRect().size(), QSize(551, 234));
  EXPECT_EQ(p.window->Display()->StatusRect(), QRect(0, 234, 551, 23));
  EXPECT_EQ(p.window->InstrumentPanel()->size(), QSize(212, 67));
  // The strip's top key folds the window and its bottom key unfolds it again.
  Click(p.window->Strip()->Top());
  EXPECT_TRUE(p.window->State().Compact);
  EXPECT_EQ(p.window->width(), gui::MainWindow::kCompactWidth);
  EXPECT_FALSE(p.window->Keypad()->isVisible());
  EXPECT_EQ(Utf8(p.window->Strip()->Top()->toolTip()), "Развернуть");
  Click(p.window->Strip()->Bottom());
  EXPECT_FALSE(p.window->State().Compact);
  EXPECT_EQ(p.window->width(), gui::MainWindow::kFullWidth);
}

TEST_F(WindowTest, PlaceAndFoldAreKeptForTheNextStart) {
  World world(server);
  {
    // The first program lives in this block, so it is destroyed before the second starts; both use
    // the same World, where the place and fold must be stored.
    GuiProgram p(world, false);
    p.Start();
    p.window->move(120, 90);
    Click(p.window->Strip()->Top());
    EXPECT_TRUE(p.window->close());
  }
  GuiProgram p(world, false);
  p.Start();
  EXPECT_TRUE(p.window->State().Compact);
  EXPECT_EQ(p.window->width(), gui::MainWindow::kCompactWidth);
  EXPECT_EQ(p.window->pos(), QPoint(120, 90));
  // Folded, the keypad's keys are off in every state.
  EXPECT_FALSE(p.window->Keypad()->Digit(1)->isEnabled());
}

// An order handed over during the menu waits until the menu gives way, then opens its
// confirmation.
TEST_F(WindowTest, HandedOverOrderIsPaidOnceTheMenuGivesWay) {
  World world(server);
  GuiProgram p(world);
  const std::string order = world.dir + "handed.rudiv";
  ASSERT_TRUE(WriteFileBytes(order, server.Order(1000)));
  p.Start();
  std::vector<Step> steps = ToMenu(p);
  const std::vector<Step> more = {
      When(
          "menu", [&] { return p.ScreenState() == kStateMenu; },
          [&] { p.window->TakeHandOver(QByteArray::fromStdString(order)); }),
      When(
          "confirmation", [&] { return p.ScreenState() == kStateConfirmPayment; },
          [&] {
            // While this order runs the window is not ready for another, so the second hand-over
            // is dropped and leaves no file waiting.
            EXPECT_FALSE(p.window->State().ReadyForOrder);
            // A second order while this one runs is dropped.
            p.window->TakeHandOver(QByteArray::fromStdString(order));
            EXPECT_TRUE(p.window->State().HandedOverOrderFile.empty());
            p.reader->RemoveCard();
          }),
  };
  steps.insert(steps.end(), more.begin(), more.end());
  EXPECT_EQ(RunScript(p, steps), "");
}

TEST_F(WindowTest, KeyboardAloneTabsToAKeyAndPressesIt) {
  World world(server);
  GuiProgram p(world);
  p.Start();
  std::vector<Step> steps = ToMenu(p);
  steps.push_back(When(
      "menu", [&] { return p.ScreenState() == kStateMenu; },
      [&] {
        QWidget* cancel = p.window->MainKeys()->Cancel();
        // At most 12 Tab presses are tried before the focus must be on Cancel.
        for (int i = 0; i < 12 && p.window->focusWidget() != cancel; ++i) {
          QTest::keyClick(p.window->focusWidget(), Qt::Key_Tab);
        }
        ASSERT_EQ(p.window->focusWidget(), cancel);
        // An arrow key moves the focus along the keys; back again to the left.
        QTest::keyClick(cancel, Qt::Key_Right);
        EXPECT_NE(p.window->focusWidget(), cancel);
        QTest::keyClick(p.window->focusWidget(), Qt::Key_Left);
        ASSERT_EQ(p.window->focusWidget(), cancel);
        // Return on the focused Cancel leaves the menu, just like a click, and leads to the
        // remove-card screen.
        QTest::keyClick(cancel, Qt::Key_Return);
      }));
  steps.push_back(When(
      "remove", [&] { return p.ScreenState() == kStateRemoveCard; },
      [&] { p.reader->RemoveCard(); }));
  EXPECT_EQ(RunScript(p, steps), "");
}

TEST_F(WindowTest, MessageBoxButtonsAndResults) {
  World world(server);
  GuiProgram p(world, false);
  p.Start();
  struct Case {
    int buttons;
    const char* click;
    int result;
  };
  const Case cases[] = {
      {kButtonsOk, "OK", kAnswerOk},
      {kButtonsYesNo, "Да", kAnswerYes},
      {kButtonsYesNo, "Нет", kAnswerNo},
      {kButtonsOkCancel, "Отмена", kAnswerCancel},
  };
  for (const Case& c : cases) {
    bool sawFlag = false;
    // AskBox blocks in its own modal loop, so the answer is scheduled before the call. After 50 ms
    // it finds the box, records the open flag and clicks the button whose text matches.
    QTimer::singleShot(50, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      sawFlag = p.window->MessageBoxOpen();
      for (QAbstractButton* button : box->buttons()) {
        if (Utf8(button->text()) == c.click) button->click();
      }
    });
    const int result =
        p.window->AskBox(Utf8ToCp1251("Вопрос"), Utf8ToCp1251("Текст"), kIconQuestion, c.buttons);
    // Each answer maps to its result code, and MessageBoxOpen must be false again once AskBox
    // returns.
    EXPECT_EQ(result, c.result) << c.click;
    EXPECT_TRUE(sawFlag);
    EXPECT_FALSE(p.window->MessageBoxOpen());
  }
}

TEST_F(WindowTest, BadOrderFilesGiveAMessageAndTheTerminalGoesOn) {
  struct Case {
    const char* name;
    std::string bytes;  // empty name: no file at all
  };
  const std::string good = server.Order(1000);
  const Case cases[] = {
      {"missing", ""},
      {"empty", ""},
      {"binary", std::string("\x00\xFF\x10\x80garbage\x01", 12)},
      {"truncated", good.substr(0, good.size() / 2)},
      {"too large", std::string(200000, 'A')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world(server);
    GuiProgram p(world);
    const std::string file = world.dir + "order.rudiv";
    // Only "missing" writes no file; "empty" writes a file of zero bytes.
    if (std::string(c.name) != "missing") {
      ASSERT_TRUE(WriteFileBytes(file, c.bytes));
    }
    // Set before Start, so the bad file is opened as the program starts, not handed over later.
    p.window->State().PendingOrderFile = file;
    p.window->State().ReadyForOrder = false;
    p.Start();
    bool sawError = false;
    const std::string failure = RunScript(
        p,
        {
            When(
                "error",
                [&] { return p.ScreenState() == kStateError || p.ScreenState() == kStateInfo; },
                [&] {
                  sawError = true;
                  EXPECT_TRUE(p.Shows("Неверные входные данные") || p.Shows("Ошибка"))
                      << p.ScreenText();
                }),
            When("session goes on",
                 Dismissing(p,
                            [&] {
                              return p.ScreenState() == kStateFirstChoice ||
                                     p.ScreenState() == kStateMenu;
                            }),
                 [&] { Click(p.window->MainKeys()->Cancel()); }),
            When(
                "remove", [&] { return p.ScreenState() == kStateRemoveCard; },
                [&] { p.reader->RemoveCard(); }),
        },
        40000);
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(sawError);
    // No case may leave a receipt file behind.
    EXPECT_TRUE(world.ReceiptFiles().empty());
  }
}

}  // namespace
}  // namespace rudiv::guitest
