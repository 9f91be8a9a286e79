// The hand-over of a second start: the receiving rules, and two real processes.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

#include "GuiRig.h"
#include "ModalAnswers.h"
#include "app/HandOver.h"
#include "app/MainKeysWidget.h"
#include "app/ReceiptViewer.h"
#include "app/SingleInstance.h"
#include "common/Cp1251.h"

namespace rudiv::guitest {
namespace {

using gui::DecideHandOver;
using gui::HandOverAction;
using gui::HandOverContext;

TEST(HandOverRules, Table) {
  struct Case {
    const char* argument;
    bool messageBox;
    bool ready;
    std::uint8_t state;
    HandOverAction action;
  };
  // An order (.rudiv, any case) is taken only with no box open and the window ready; a receipt
  // (.it$, any case) opens with no box open even when not ready in the confirmation state, but not
  // while busy; other names are ignored.
  const Case cases[] = {
      {"/tmp/a.rudiv", false, true, kStateInsertCard, HandOverAction::TakeOrder},
      {"/tmp/a.RUDIV", false, true, kStateMenu, HandOverAction::TakeOrder},
      {"/tmp/a.RuDiv", false, true, kStateMenu, HandOverAction::TakeOrder},
      {"/tmp/a.rudiv", true, true, kStateInsertCard, HandOverAction::Ignore},
      {"/tmp/a.rudiv", false, false, kStatePinEntry, HandOverAction::Ignore},
      {"/tmp/a.txt", false, true, kStateInsertCard, HandOverAction::Ignore},
      {"/tmp/a", false, true, kStateInsertCard, HandOverAction::Ignore},
      {"", false, true, kStateInsertCard, HandOverAction::Ignore},
      {"/tmp/r.it$", false, true, kStateInsertCard, HandOverAction::OpenReceipt},
      {"/tmp/r.IT$", false, false, kStateConfirmPayment, HandOverAction::OpenReceipt},
      {"/tmp/r.it$", false, false, kStateBusy, HandOverAction::Ignore},
      {"/tmp/r.it$", true, true, kStateInsertCard, HandOverAction::Ignore},
  };
  for (const Case& c : cases) {
    HandOverContext context;
    context.messageBoxOpen = c.messageBox;
    context.readyForOrder = c.ready;
    context.screenState = c.state;
    EXPECT_EQ(DecideHandOver(c.argument, context), c.action) << c.argument;
  }
  // A path too long to be a file name of the program is not cut into another one.
  HandOverContext ready;
  ready.readyForOrder = true;
  // A 300-letter name with the order ending is ignored even when ready.
  EXPECT_EQ(DecideHandOver("/" + std::string(300, 'a') + ".rudiv", ready), HandOverAction::Ignore);
}

// The running copy: the window with the single-instance server, as the entry point joins them.
class SecondStart : public ::testing::Test {
 protected:
  SecondStart() {
    // A display session of its own, so no other copy on this machine answers.
    qputenv("DISPLAY", QByteArray(":rudiv-test-") + QByteArray::number(getpid()));
    // The window starts without a card (second argument false), so it waits at the card watch.
    world = std::make_unique<World>(server);
    program = std::make_unique<GuiProgram>(*world, false);
    instance = std::make_unique<gui::SingleInstance>();
    // This copy must be the first, so each process started later finds it and hands over.
    EXPECT_EQ(instance->Begin({}), gui::SingleInstance::Start::First);
    // A handed argument raises the window and is passed on, the way the entry point joins them.
    QObject::connect(instance.get(), &gui::SingleInstance::handedOver, program->window,
                     [this](const QByteArray& argument) {
                       program->window->BringForward();
                       program->window->TakeHandOver(argument);
                     });
    program->Start();
  }

  // Runs rudiv-terminal with the arguments while this copy handles its events; its exit code,
  // or -1 when it did not end.
  int StartSecond(const QStringList& arguments) {
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(environment);
    second.start(
        QStringLiteral(RUDIV_TERMINAL_PATH),
        QStringList{QStringLiteral("--data"), QString::fromStdString(world->dir)} + arguments);
    QElapsedTimer clock;
    clock.start();
    // This copy handles its events while waiting, since the second one ends only after being
    // answered; after 20 seconds it is killed and -1 returned.
    while (second.state() != QProcess::NotRunning && clock.elapsed() < 20000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      second.waitForFinished(10);
    }
    if (second.state() != QProcess::NotRunning) {
      second.kill();
      second.waitForFinished();
      return -1;
    }
    // A crash gives -1, never its exit code.
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }

  Server server;
  std::unique_ptr<World> world;
  std::unique_ptr<GuiProgram> program;
  std::unique_ptr<gui::SingleInstance> instance;
};

TEST_F(SecondStart, HandsAnOrderOverAndEnds) {
  const std::string order = world->dir + "order.rudiv";
  // The order file must exist before the second start is asked to hand it over.
  ASSERT_TRUE(WriteFileBytes(order, server.Order(1000)));
  EXPECT_EQ(StartSecond({QString::fromStdString(order)}), 0);
  // The first copy recorded the handed order and raised its window once.
  EXPECT_EQ(program->window->State().HandedOverOrderFile, order);
  EXPECT_EQ(program->window->RaiseCount(), 1);
}

TEST_F(SecondStart, IgnoredWhileAMessageBoxIsOpen) {
  const std::string order = world->dir + "order.rudiv";
  ASSERT_TRUE(WriteFileBytes(order, server.Order(1000)));
  int exitCode = -2;
  // The second start runs from a timer because AskBox blocks in its own loop; the box is closed
  // afterwards so AskBox returns.
  QTimer::singleShot(50, [&] {
    exitCode = StartSecond({QString::fromStdString(order)});
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  program->window->AskBox(Utf8ToCp1251("Вопрос"), Utf8ToCp1251("Текст"), kIconQuestion, kButtonsOk);
  EXPECT_EQ(exitCode, 0);
  // The order handed while the box was open was not recorded, though the second start still ended
  // with 0.
  EXPECT_TRUE(program->window->State().HandedOverOrderFile.empty());
}

TEST_F(SecondStart, WithoutArgumentOnlyRaisesTheFirst) {
  const std::uint8_t state = program->ScreenState();
  EXPECT_EQ(StartSecond({}), 0);
  EXPECT_EQ(program->window->RaiseCount(), 1);
  EXPECT_TRUE(program->window->State().HandedOverOrderFile.empty());
  // Without an argument the first copy is only raised; its screen and order stay as they were.
  EXPECT_EQ(program->ScreenState(), state);
}

// While the order waits for the user's confirmation a receipt handed over opens in the viewer;
// while the viewer's own question is up, a further one is ignored.
TEST_F(SecondStart, HandsAReceiptOverDuringTheConfirmation) {
  const std::string order = world->dir + "order.rudiv";
  ASSERT_TRUE(WriteFileBytes(order, server.Order(1000)));
  // The handed order makes the flow go to its confirmation once a card is in.
  ASSERT_EQ(StartSecond({QString::fromStdString(order)}), 0);
  const std::string receipt = world->dir + "2008-03-15_14-05-09.it$";
  // The second receipt's name ends in capitals, as the receiving rules allow.
  const std::string later = world->dir + "2008-03-16_10-00-00.IT$";
  ASSERT_TRUE(WriteFileBytes(receipt, Utf8ToCp1251("Чек-квитанция первый\r\n")));
  ASSERT_TRUE(WriteFileBytes(later, Utf8ToCp1251("Чек-квитанция второй\r\n")));
  gui::ReceiptViewer* viewer = program->window->Receipt();
  const auto shows = [viewer](const char* text) {
    return viewer->isVisible() && viewer->Text().toStdString().find(text) != std::string::npos;
  };
  // Inserting the card lets the order flow reach its confirmation, where the step runs.
  program->reader->InsertCard();
  const std::string failure = RunScript(
      *program,
      {
          When(
              "confirmation", [&] { return program->ScreenState() == kStateConfirmPayment; },
              [&] {
                EXPECT_EQ(StartSecond({QString::fromStdString(receipt)}), 0);
                EXPECT_TRUE(shows("Чек-квитанция первый"));
                EXPECT_EQ(program->ScreenState(), kStateConfirmPayment);
                // The answer runs while the viewer's question is up: it starts a further copy with
                // the later receipt, then presses No.
                ModalAnswers answers({Checking(
                    [&](QWidget*) { EXPECT_EQ(StartSecond({QString::fromStdString(later)}), 0); },
                    Press(QMessageBox::No))});
                // Delete on the viewer's text brings up its question, answered by the queued
                // answer.
                QTest::keyClick(viewer->TextBox(), Qt::Key_Delete);
                EXPECT_EQ(answers.Left(), "");
                // After No the first receipt still shows, so the later one handed during the
                // question was not opened.
                EXPECT_TRUE(shows("Чек-квитанция первый"));
                viewer->close();
                // With the card out the flows return to the card watch, which RunScript waits for
                // before it ends.
                program->reader->RemoveCard();
              }),
      });
  EXPECT_EQ(failure, "");
  // No was the answer, so the first receipt's file is still there.
  EXPECT_TRUE(FileExistsName(receipt));
}

TEST_F(SecondStart, RelativeOrderPathArrivesWhole) {
  const std::string order = world->dir + "order.rudiv";
  ASSERT_TRUE(WriteFileBytes(order, server.Order(1000)));
  QProcess second;
  // The second copy gets only a bare file name and runs in the world folder; the first records it
  // with that folder in front.
  second.setWorkingDirectory(QString::fromStdString(world->dir));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  second.setProcessEnvironment(environment);
  second.start(QStringLiteral(RUDIV_TERMINAL_PATH), {QStringLiteral("order.rudiv")});
  QElapsedTimer clock;
  clock.start();
  while (second.state() != QProcess::NotRunning && clock.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    second.waitForFinished(10);
  }
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(program->window->State().HandedOverOrderFile, order);
}

}  // namespace
}  // namespace rudiv::guitest
