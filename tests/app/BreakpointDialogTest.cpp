// The breakpoint dialog as the window shows a stop: what it shows, what OK hands back, what
// Cancel keeps, the error box for bad input, and an edited answer that reaches the payment.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "DialogKit.h"
#include "GuiRig.h"
#include "ModalAnswers.h"
#include "app/BreakpointDialog.h"
#include "app/MainKeysWidget.h"
#include "common/Cp1251.h"

namespace rudiv::guitest {
namespace {

using gui::BreakpointDialog;

std::string Utf8(const QString& text) {
  return text.toStdString();
}

// Select all and Delete clear the field first, so the typed text replaces the old text; an empty
// text leaves the field empty.
void Retype(QLineEdit* edit, const char* text) {
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  TypeText(edit, QString::fromUtf8(text));
}

// One run of the stop: what is typed, which button closes it, and the response and status that
// must come back.
struct Edit {
  const char* name;
  const char* response;  // typed into the answer field; null: left alone
  const char* status;    // typed into the status word field; null: left alone
  bool ok;               // OK, else Cancel
  ShortText wantResponse;
  std::uint16_t wantStatus;
};

class BreakpointDialogTest : public ::testing::Test {
 protected:
  Server server;
};

TEST_F(BreakpointDialogTest, OkHandsTheEditedValuesBackCancelKeepsTheCards) {
  World world(server);
  GuiProgram p(world, false);
  UiRussian = true;
  BreakpointDialog* dialog = p.window->Breakpoints();
  ASSERT_NE(dialog, nullptr);
  // Armed before the dialog is its view: the box that arming shows is tested below.
  TPoints points;
  points.Arm(true);
  points.SetView(dialog);
  const ShortText command("\x00\xA4\x04\x00\x01\x01", 6);
  const ShortText answer("\x6F\x10", 2);
  // Status is accepted as "0x6A82" or "6985h"; an emptied answer field gives an empty response;
  // Cancel keeps the values passed in despite the edits.
  const Edit edits[] = {
      {"OK as shown", nullptr, nullptr, true, answer, 0x9000},
      {"new answer and status", "01 02 0A", "0x6A82", true, ShortText("\x01\x02\x0A", 3), 0x6A82},
      {"status in another form", nullptr, "6985h", true, answer, 0x6985},
      {"empty answer", "", nullptr, true, ShortText(), 0x9000},
      {"Cancel after editing", "FF", "0x6A82", false, answer, 0x9000},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    ModalAnswers answers;
    answers.Then<BreakpointDialog>("stop", [&](BreakpointDialog& d) {
      // The title names the label last passed to ReachLabel.
      EXPECT_EQ(Utf8(d.windowTitle()), "Точка останова: ICC_INIT_IEP_PURCHASE");
      // Bytes are shown as two hex digits each followed by a space, the last one included.
      EXPECT_EQ(Utf8(d.Command()->text()), "00 A4 04 00 01 01 ");
      EXPECT_TRUE(d.Command()->isReadOnly());
      EXPECT_EQ(Utf8(d.Response()->text()), "6F 10 ");
      EXPECT_EQ(Utf8(d.StatusWord()->text()), "0x9000");
      EXPECT_FALSE(d.Response()->isReadOnly());
      EXPECT_FALSE(d.StatusWord()->isReadOnly());
      if (edit.response != nullptr) Retype(d.Response(), edit.response);
      if (edit.status != nullptr) Retype(d.StatusWord(), edit.status);
      QTest::mouseClick(edit.ok ? d.Ok() : d.Cancel(), Qt::LeftButton);
    });
    points.ReachLabel("ICC_INIT_IEP_PURCHASE");
    // Response and status are in-out: StopAtExchange writes the dialog's values on OK and leaves
    // them on Cancel.
    ShortText response = answer;
    std::uint16_t status = 0x9000;
    points.StopAtExchange(command, response, status);
    // Empty means the dialog came up and its one queued answer was used.
    EXPECT_EQ(answers.Left(), "");
    EXPECT_EQ(response, edit.wantResponse);
    EXPECT_EQ(status, edit.wantStatus);
  }
}

TEST_F(BreakpointDialogTest, BadInputBringsTheErrorBoxAndTheStopAgain) {
  World world(server);
  GuiProgram p(world, false);
  UiRussian = true;
  // Here the dialog is the view before arming, so arming brings up the box answered first.
  TPoints points(p.window->Breakpoints());
  ModalAnswers answers;
  answers.Then<QMessageBox>("armed box", [&](QMessageBox& box) {
    EXPECT_EQ(Utf8(box.text()), "Активизированы точки останова!");
    EXPECT_TRUE(p.window->MessageBoxOpen());
    box.buttons().front()->click();
  });
  points.Arm(true);
  // "9" goes to the answer field, "0x1FFFF" to the status field; each is rejected with the error
  // box and the stop shown again, so the queue alternates stop and error box.
  for (const char* bad : {"9", "0x1FFFF"}) {
    answers.Then<BreakpointDialog>("bad input", [bad](BreakpointDialog& d) {
      // Texts starting with "0x" go to the status field, all others to the answer field.
      Retype(std::string(bad).rfind("0x", 0) == 0 ? d.StatusWord() : d.Response(), bad);
      QTest::mouseClick(d.Ok(), Qt::LeftButton);
    });
    answers.Then<QMessageBox>("error box", [](QMessageBox& box) {
      EXPECT_EQ(Utf8(box.text()), "Данные введены неправильно");
      box.buttons().front()->click();
    });
  }
  // The third showing: the second bad status was typed while the answer field still held "9" from
  // the first round.
  answers.Then<BreakpointDialog>("stop again", [](BreakpointDialog& d) {
    // The texts stay as the operator left them.
    EXPECT_EQ(Utf8(d.Response()->text()), "9");
    EXPECT_EQ(Utf8(d.StatusWord()->text()), "0x1FFFF");
    Retype(d.Response(), "90 00");
    Retype(d.StatusWord(), "0x9000");
    QTest::mouseClick(d.Ok(), Qt::LeftButton);
  });
  points.ReachLabel("ICC_DEB_ACCOUNT");
  ShortText response("\x01", 1);
  std::uint16_t status = 0x9000;
  points.StopAtExchange(ShortText("\x80\x50\x00\x00", 4), response, status);
  EXPECT_EQ(answers.Left(), "");
  // The retyped "90 00" comes back as two bytes.
  EXPECT_EQ(response, ShortText("\x90\x00", 2));
  EXPECT_EQ(status, 0x9000);
}

// The server arms the breakpoints; the operator turns the card's answer to the purchase
// initialisation into a refusal, and the payment goes no further.
TEST_F(BreakpointDialogTest, EditedStatusWordReachesThePayment) {
  std::string error;
  // Per the comment above, this setting is what arms the breakpoints before the program starts.
  ASSERT_TRUE(server.Core().SetSettings({{"flags", "1"}}, error)) << error;
  World world(server);
  GuiProgram p(world);
  p.PayOrder(server.Order(10000));
  // Taken before the flow so the end can show the purse was not debited.
  const std::uint32_t before = flowtest::BalanceOf(world.Card(), flowtest::kPurseId);
  gui::MainKeysWidget* keys = p.window->MainKeys();
  std::vector<std::string> stops;
  bool armedShown = false;
  // Stops and boxes come inside the flow; each is answered as it comes.
  QTimer answerer;
  // Polled because the stops and boxes open inside exec calls the script cannot reach directly.
  answerer.setInterval(20);
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      if (Utf8(box->text()) == "Активизированы точки останова!") armedShown = true;
      box->buttons().front()->click();
    } else if (auto* stop = qobject_cast<BreakpointDialog*>(modal); stop && stop->isVisible()) {
      stops.push_back(Utf8(stop->windowTitle()));
      // Only the purchase initialisation stop gets a new status; every other stop is confirmed as
      // shown.
      if (stops.back() == "Точка останова: ICC_INIT_IEP_PURCHASE") {
        EXPECT_EQ(Utf8(stop->StatusWord()->text()), "0x9000");
        Retype(stop->StatusWord(), "0x6985");
      }
      QTest::mouseClick(stop->Ok(), Qt::LeftButton);
    }
  });
  answerer.start();
  p.Start();
  // RunScript returns an empty string when every step was reached, else a description of the step
  // that failed.
  const std::string failure =
      RunScript(p, {
                       When(
                           "confirmation", [&] { return p.ScreenState() == kStateConfirmPayment; },
                           [&] { Click(keys->Select()); }),
                       When(
                           "instrument", [&] { return p.ScreenState() == kStateOrderInstrument; },
                           [&] {
                             p.ArrowTo(p.ItemOf(flowtest::PurseFromCard));
                             Click(keys->Select());
                           }),
                       // The card refuses before or after its PIN; the session goes on at the menu.
                       When(
                           "menu after the refusal",
                           [&] {
                             // PIN entry without "****" means nothing is typed yet, so the PIN is
                             // entered once; the condition stays false until the menu shows.
                             if (p.ScreenState() == kStatePinEntry && !p.Shows("****")) {
                               TypeDigits(*p.window, flowtest::kCardPin);
                               Click(keys->Select());
                             }
                             return p.ScreenState() == kStateMenu;
                           },
                           [&] { p.reader->RemoveCard(); }),
                   });
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(armedShown);
  ASSERT_FALSE(stops.empty());
  EXPECT_NE(std::find(stops.begin(), stops.end(), "Точка останова: ICC_INIT_IEP_PURCHASE"),
            stops.end());
  // The program's result code is the status typed into the stop, so the edit reached the payment.
  EXPECT_EQ(p.program->Client().ResultCode, 0x6985);
  // The balance is unchanged: no debit followed the refusal.
  EXPECT_EQ(flowtest::BalanceOf(world.Card(), flowtest::kPurseId), before);
}

}  // namespace
}  // namespace rudiv::guitest
