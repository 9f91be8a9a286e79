// rudiv-window-shots DIR [--lang ru|uk]: walks the real window through every screen state the
// flows reach, with the simulated card in-process and the simulated server on loopback, and
// writes each state as a PNG file into DIR.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "DialogShots.h"
#include "GuiRig.h"
#include "HelpShots.h"
#include "ReceiptShots.h"
#include "app/DisplayWidget.h"
#include "app/FoldStrip.h"
#include "app/KeypadWidget.h"
#include "app/MainKeysWidget.h"
#include "app/ReceiptViewer.h"
#include "reader/ReaderDoctor.h"

namespace {

using namespace rudiv;
using namespace rudiv::guitest;

// Collects widget grabs as PNG files in dir. count numbers the files in the order they are taken,
// failed counts saves that returned false, and names lists every file name, failed saves included,
// for the listing at the end.
struct Shots {
  QDir dir;
  int count = 0;
  int failed = 0;
  QStringList names;

  void Take(QWidget* widget, const char* name) {
    // The number is padded with zeros to two digits: the third grab, named "menu", becomes
    // "03-menu.png". From 100 on the number simply takes three digits.
    const QString file = QStringLiteral("%1-%2.png")
                             .arg(++count, 2, 10, QLatin1Char('0'))
                             .arg(QString::fromLatin1(name));
    if (!widget->grab().save(dir.filePath(file))) ++failed;
    names << file;
  }
};

// True for a purse entry that is not drawn from an account; used to move the highlight to that
// purse in the instrument table.
bool IsPurse(const TInstrument& entry) {
  return entry.IsPurse != 0 && entry.FromAccount == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Uses the offscreen platform unless the caller chose one, so the program runs without a
  // display. This must happen before QApplication is built, because the platform is picked then.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: rudiv-window-shots DIR [--lang ru|uk]\n");
    return 2;
  }
  // Only argv[3] is checked, as the value after --lang; argv[2] itself is not read. "DIR --lang
  // uk" gives Ukrainian, while "DIR uk" or any other value gives Russian.
  const bool russian = !(argc >= 4 && std::strcmp(argv[3], "uk") == 0);
  Shots shots;
  shots.dir = QDir(QString::fromLocal8Bit(argv[1]));
  // mkpath(".") creates DIR with any missing parents, or reports failure, which ends the program
  // with 1.
  if (!shots.dir.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "rudiv-window-shots: cannot make %s\n", argv[1]);
    return 1;
  }

  Server server;
  World world(server);
  world.ListServer();
  // Slow replies where the pictures show the progress of a server exchange.
  for (const testserver::Step step : {testserver::Step::Confirm, testserver::Step::Document}) {
    testserver::Fault slow;
    slow.name = "slow";
    slow.anyStep = false;
    slow.step = step;
    slow.kind = testserver::FaultKind::Delay;
    slow.delayMs = 1000;
    server.Core().AddFault(slow);
  }
  GuiProgram p(world, false, russian);
  p.PayOrder(server.Order(25000));
  gui::MainWindow* w = p.window;
  w->SetHelpFiles({RUDIV_HELP_RUS, RUDIV_HELP_UKR});
  // Adapts Shots::Take to the TakeShot form that the menu and help shot helpers take.
  const TakeShot take = [&shots](QWidget* widget, const char* name) { shots.Take(widget, name); };
  gui::MainKeysWidget* keys = w->MainKeys();
  // state(s) makes a condition that holds while the screen is in state s. pinStage also requires
  // that PIN change stage, because all three PIN change screens share one screen state.
  const auto state = [&p](std::uint8_t s) { return [&p, s] { return p.ScreenState() == s; }; };
  const auto pinStage = [&p](int stage) {
    return [&p, stage] {
      return p.ScreenState() == kStatePinChange && p.window->State().PinStage == stage;
    };
  };
  // Moves the highlight to the menu line with this code and presses Select.
  const auto menuItem = [&p, keys](std::uint8_t code) {
    p.ArrowTo(p.MenuItemOf(code));
    Click(keys->Select());
  };
  const auto box = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
  // For screens that only show data: grab the window, then press Cancel to go back to the menu
  // that the next step waits for.
  const auto shotBack = [&](const char* name) {
    return [&, name] {
      shots.Take(w, name);
      Click(keys->Cancel());
    };
  };
  // The no-reader picture shows what the reader doctor says when nothing is attached.
  w->SetReaderDoctor([] {
    ReaderFacts nothingAttached;
    nothingAttached.listResult = static_cast<std::int32_t>(0x8010002E);  // no readers available
    return DiagnoseReaders(nothingAttached);
  });
  p.Start();

  // Each step waits for its condition and then acts. Every action leads the window into the state
  // the next step waits for, so reordering steps or removing a click stalls the script.
  std::vector<Step> steps = {
      When("no reader", state(kStateInsertCard),
           [&] {
             shots.Take(w, "insert-card");
             // Taking the reader away while no card is in leads to the no-reader state, which the
             // next step grabs.
             p.reader->SetAttached(false);
           }),
      When("insert card", state(kStateNoReader),
           [&] {
             shots.Take(w, "no-reader");
             p.reader->SetAttached(true);
             p.reader->InsertCard();
           }),
      When("confirmation", state(kStateConfirmPayment),
           [&] {
             shots.Take(w, "order-confirmation");
             Click(keys->Select());
           }),
      When("instrument", state(kStateOrderInstrument),
           [&] {
             // The highlight is moved before the grab, so the picture shows the purse chosen.
             p.ArrowTo(p.ItemOf(IsPurse));
             shots.Take(w, "order-instrument");
             Click(keys->Select());
           }),
      When("PIN", state(kStatePinEntry),
           [&] {
             // Grabbed after two digits so the picture shows a PIN half typed; the other two
             // digits complete it before Select.
             TypeDigits(*w, "12");
             shots.Take(w, "pin-entry");
             TypeDigits(*w, "34");
             Click(keys->Select());
           }),
      When(
          "progress", [&] { return w->ServerBusy(); }, [&] { shots.Take(w, "progress"); }),
      When(
          "result", [&] { return p.Shows("Оплачено") || p.Shows("Сплачено"); },
          [&] {
            shots.Take(w, "result");
            Click(keys->Select());
          }),
      When(
          "receipt", [&] { return w->Receipt() && w->Receipt()->isVisible(); },
          [&] {
            shots.Take(w->Receipt(), "receipt");
            w->Receipt()->hide();
          }),
      When("menu", state(kStateMenu),
           [&] {
             shots.Take(w, "menu");
             // Holding Shift during the grab gives the extended menu picture. The key is released
             // before item 8 is chosen, so the choice is made with a plain key.
             QTest::keyPress(w, Qt::Key_Shift);
             shots.Take(w, "menu-extended");
             QTest::keyRelease(w, Qt::Key_Shift);
             menuItem(8);
           }),
      When("card info", state(kStateCardInfo), shotBack("card-info")),
      When("menu", state(kStateMenu), [&] { menuItem(1); }),
      When("parameters", state(kStateParams), shotBack("instrument-parameters")),
      When("menu", state(kStateMenu), [&] { menuItem(2); }),
      When("payments", state(kStateJournal), shotBack("journal-payments")),
      When("menu", state(kStateMenu), [&] { menuItem(3); }),
      When("loadings", state(kStateJournal), shotBack("journal-loadings")),
      When("menu", state(kStateMenu), [&] { menuItem(4); }),
      When("limits", state(kStateLimits), shotBack("limits")),
      When("menu", state(kStateMenu), [&] { menuItem(5); }),
      When("PIN choice", state(kStatePinChoice),
           [&] {
             shots.Take(w, "pin-choice");
             Click(keys->Select());
           }),
      When("old PIN", pinStage(1),
           [&] {
             TypeDigits(*w, "1234");
             shots.Take(w, "pin-change-old");
             Click(keys->Select());
           }),
      When("new PIN", pinStage(2),
           [&] {
             TypeDigits(*w, "1234");
             shots.Take(w, "pin-change-new");
             Click(keys->Select());
           }),
      When("confirm PIN", pinStage(3),
           [&] {
             TypeDigits(*w, "1234");
             shots.Take(w, "pin-change-confirm");
             Click(keys->Select());
           }),
      When(
          "PIN changed", [&] { return p.ScreenState() == kStateInfo; },
          [&] {
            shots.Take(w, "pin-changed");
            Click(keys->Select());
          }),
      When("PIN choice again", Dismissing(p, state(kStatePinChoice)),
           [&] { Click(keys->Cancel()); }),
      When("menu", state(kStateMenu), [&] { menuItem(6); }),
      When(
          "document", [&] { return p.ScreenState() == kStateFetchDocument && w->ServerBusy(); },
          [&] { shots.Take(w, "fetch-document"); }),
      When("account PIN", state(kStatePinEntry),
           [&] {
             TypeDigits(*w, "5678");
             shots.Take(w, "account-pin");
             Click(keys->Select());
           }),
      When(
          "balance", [&] { return p.ScreenState() == kStateInfo; },
          [&] {
            shots.Take(w, "account-balance");
            Click(keys->Select());
          }),
      When("menu", Dismissing(p, state(kStateMenu)), [&] { menuItem(7); }),
      When("amount", state(kStateLoadAmount),
           [&] {
             // An amount is typed and then cancelled; the next step waits for the message box that
             // this brings up and grabs it.
             TypeDigits(*w, "5000");
             shots.Take(w, "load-amount");
             Click(keys->Cancel());
           }),
      When(
          "refusal box", [&] { return box() != nullptr; },
          [&] {
            shots.Take(box(), "message-box");
            // Presses the box's first button, whatever its text, to close it.
            box()->buttons().front()->click();
          }),
      When("error", state(kStateError), [&] { shots.Take(w, "error"); }),
      When("menu", Dismissing(p, state(kStateMenu)), [&] { menuItem(9); }),
      When("other instrument", state(kStateChooseInstrument), shotBack("choose-instrument")),
      When("menu", state(kStateMenu),
           [&] {
             // The last menu visit also takes the menu and help pictures. Two clicks on the
             // strip's top key fold the window and then unfold it, and Cancel ends the session,
             // which leads to the remove-card screen.
             TakeMenuShots(*w, take);
             TakeHelpShots(*w, take);
             Click(w->Strip()->Top());
             shots.Take(w, "folded");
             Click(w->Strip()->Top());
             shots.Take(w, "unfolded");
             Click(keys->Cancel());
           }),
      When("remove card", state(kStateRemoveCard),
           [&] {
             shots.Take(w, "remove-card");
             p.reader->RemoveCard();
           }),
  };
  // A non-empty result names the step the script stopped at; it is printed and the program ends
  // with 1, with no receipt or dialog pictures.
  const std::string failure = RunScript(p, steps, 60000);
  if (!failure.empty()) {
    std::fprintf(stderr, "rudiv-window-shots: %s\n", failure.c_str());
    return 1;
  }
  // Taken after the script, while the window and the simulated reader still exist.
  TakeReceiptShots(*w, [&shots](QWidget* widget, const char* name) { shots.Take(widget, name); });
  TakeDialogShots(*w, *p.reader,
                  [&shots](QWidget* widget, const char* name) { shots.Take(widget, name); });
  // Prints every file name on standard output, one per line, failed saves included; the exit
  // status is 1 if any save failed.
  for (const QString& name : shots.names) std::printf("%s\n", qPrintable(name));
  return shots.failed == 0 ? 0 : 1;
}
