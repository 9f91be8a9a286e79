/*
 * Builds the real terminal program around a simulated card in a reader, through a window factory
 * that keeps a pointer to the window it makes, and gives tests ways to drive it. RunScript and
 * WaitFor pump Qt events themselves; RunScript's steps run from a 10 ms timer, so they fire even
 * inside the nested loops of flows and message boxes. Dismissing wraps a step condition to clear
 * message boxes and info or error screens until it holds. A GuiProgram is built, given an order
 * with PayOrder if any, then started with Start before a script runs.
 */
#include "GuiRig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/MainKeysWidget.h"
#include "common/Clock.h"
#include "common/Cp1251.h"
#include "operations/OfflineFunctions.h"
#include "receipts/ReceiptFiles.h"
#include "terminal/TextRender.h"
#include "view/Display.h"

namespace rudiv::guitest {

GuiProgram::GuiProgram(World& world_, bool cardInserted, bool russian_)
    : world(world_), russian(russian_) {
  std::string error;
  card = vcard::RudivCard::Open(world.cardFile, error);
  // A card file that cannot be opened stops the test at construction, with the reason Open gave.
  if (!card) throw std::runtime_error("card: " + error);
  reader = std::make_unique<SimReader>(*card);
  // Without a card the reader starts empty, as when nobody has inserted one.
  if (!cardInserted) reader->RemoveCard();
  // The card's dates are made around the world's day; the clock runs in real time from there.
  const std::int64_t start = world.nowMs.load();
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  TransportTimeouts timeouts;
  timeouts.shortTimeout = std::chrono::seconds(10);
  timeouts.longTimeout = std::chrono::seconds(10);
  program = std::make_unique<TerminalProgram>(
      [this](TClient& client, TInit& settings) {
        auto made = std::make_unique<gui::MainWindow>(client, settings);
        window = made.get();
        return made;
      },
      *reader, DataFoldersIn(world.dir, "rudiv-terminal"),
      [start, clock] { return LocalDateTimeFromMilliseconds(start + clock->elapsed()); }, timeouts);
  // window was set by the factory during the program's construction, so it can be used only from
  // here on.
  window->AttachProgram(*program);
  // The first timer counts ticks and feeds the card watch; the second moves the countdown on by
  // 1000 ms a tick.
  window->SetTimers(
      [this] {
        ++ticks;
        program->Watch().Tick();
      },
      [this] { window->CountdownTick(1000); });
  program->Flows().SetReceiptViewer(window->OperationReceiptView());
}

GuiProgram::~GuiProgram() = default;

void GuiProgram::PayOrder(const std::string& document) {
  const std::string file = world.dir + "order.rudiv";
  if (!WriteFileBytes(file, document)) throw std::runtime_error("order file not written");
  // The file is only recorded as pending; Start hands it to the program.
  window->State().PendingOrderFile = file;
}

void GuiProgram::Start() {
  const std::string order = window->State().PendingOrderFile;
  // UiRussian is set from russian inside the callback given to FirstShow, with the program's
  // settings.
  program->FirstShow(order, [this](TInit&) { UiRussian = russian; });
  window->FirstShow();
}

std::string GuiProgram::ScreenText() const {
  return rudiv::ScreenText(window->Screen(), window->Pin(), window->Amount());
}

int GuiProgram::ItemOf(const std::function<bool(const TInstrument&)>& test) const {
  const int rows = ViewListRows(window->Screen());
  // Items are tried from 1 to the shown row count; the first whose record is found and passes test
  // wins, e.g. a match at item 2 of 3 gives 2, and none gives 0.
  for (int item = 1; item <= rows; ++item) {
    TInstrument record{};
    if (InstrumentByRow(window->State().InstrumentList, item, record) && test(record)) return item;
  }
  return 0;
}

int GuiProgram::MenuItemOf(std::uint8_t code) const {
  const ShortText& codes = window->State().MenuCodes;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // Each code is compared as an unsigned byte; the position plus one is the item, so a code at
    // index 0 is item 1.
    if (static_cast<std::uint8_t>(codes[i]) == code) return static_cast<int>(i) + 1;
  }
  return 0;
}

void GuiProgram::ArrowTo(int item) {
  QWidget* display = window->Display();
  display->setFocus();
  // At most 40 Down presses, so a list that never reaches item stops instead of looping forever.
  for (int guard = 0; guard < 40 && window->SelectedItem() != item; ++guard) {
    QTest::keyClick(display, Qt::Key_Down);
  }
}

std::function<bool()> Dismissing(GuiProgram& program, std::function<bool()> pred) {
  return [&program, pred = std::move(pred)] {
    if (pred()) return true;
    // A message box is answered first: its first button is clicked and the step is not ready this
    // tick.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      const QList<QAbstractButton*> buttons = box->buttons();
      if (!buttons.isEmpty()) buttons.front()->click();
      return false;
    }
    const std::uint8_t state = program.ScreenState();
    // Info and error screens are left with the Select key, as a person would.
    if (state == kStateInfo || state == kStateError) Click(program.window->MainKeys()->Select());
    return false;
  };
}

std::string RunScript(GuiProgram& program, std::vector<Step> steps, int timeoutMs) {
  std::size_t next = 0;
  std::string failure;
  QElapsedTimer clock;
  clock.start();
  QTimer timer;
  timer.setInterval(10);
  // Each tick runs at most one step, so an act finishes before the next condition is looked at;
  // the clock is never reset, so timeoutMs bounds the whole script.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (program.window->Ending()) return;
    if (next < steps.size() && steps[next].ready()) {
      steps[next++].act();
    } else if (clock.elapsed() > timeoutMs) {
      failure = "step \"" + (next < steps.size() ? steps[next].what : std::string("end")) +
                "\" never came; state " + std::to_string(program.ScreenState()) + ", screen:\n" +
                program.ScreenText();
      // Ending the program makes the nested flow loops return, so the outer loop below can stop.
      program.window->EndProgram();
    }
    if (!failure.empty()) {
      // Boxes have loops of their own: close them so that everything unwinds.
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    }
  });
  timer.start();
  while (!program.window->Ending() &&
         (next < steps.size() || !IsCardWatchState(program.ScreenState())) && failure.empty()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  }
  return failure;
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!pred()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void Click(QWidget* key) {
  auto* button = qobject_cast<QPushButton*>(key);
  // A disabled push button is not clicked; other widgets are clicked regardless.
  if (button != nullptr && !button->isEnabled()) return;
  QTest::mouseClick(key, Qt::LeftButton);
}

void TypeDigits(gui::MainWindow& window, const std::string& digits) {
  QWidget* target = window.focusWidget();
  // Keys go to the focused widget, or to the window when none has focus.
  if (target == nullptr) target = &window;
  for (const char digit : digits) {
    // Each character becomes Qt::Key_0 plus its offset from '0', so only '0' to '9' give digit
    // keys.
    QTest::keyClick(target, static_cast<Qt::Key>(Qt::Key_0 + (digit - '0')));
  }
}

}  // namespace rudiv::guitest
