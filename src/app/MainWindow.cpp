/*
 * Hosts the terminal's front end: the display, instrument panel, keypad, keys under the display,
 * countdown, fold strip and menu, all placed at fixed pixel positions on one body widget. Clicks
 * and keyboard keys become the Press and Key calls, and the Draw methods pass the models they
 * receive on to the widgets. Two timers drive the 100 ms and 1000 ms ticks once FirstShow has
 * shown the window. An application-wide event filter drops input while the window pauses or talks
 * to the server, and the waiting methods run nested event loops in the meantime.
 */
#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <utility>

#include "app/AskBox.h"
#include "app/CountdownGauge.h"
#include "app/DisplayWidget.h"
#include "app/FoldStrip.h"
#include "app/HandOver.h"
#include "app/HelpDesk.h"
#include "app/InstrumentPanelWidget.h"
#include "app/KeypadWidget.h"
#include "app/MainKeysWidget.h"
#include "app/MainMenu.h"
#include "app/QtTexts.h"
#include "app/ReceiptViewer.h"
#include "app/WindowFade.h"
#include "common/Version.h"
#include "view/Display.h"

namespace rudiv::gui {

namespace {

// The keys row starts 10 px below the display.
constexpr int kKeysTop = MainWindow::kMargin + MainWindow::kDisplayHeight + 10;
// The right column starts one margin to the right of the display.
constexpr int kColumnLeft = MainWindow::kMargin + MainWindow::kDisplayWidth + MainWindow::kMargin;

bool IsInputEvent(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

// Mouse and wheel events are left out, so only keys are dropped while the server is busy.
bool IsKeyEvent(QEvent::Type type) {
  return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

}  // namespace

MainWindow::MainWindow(TClient& client, TInit& settings) : Terminal(client, settings) {
  setObjectName(QStringLiteral("TfmMain"));
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("pnBody"));
  body_->setFixedSize(kFullWidth, kBodyHeight);
  body_->setAutoFillBackground(true);
  QPalette palette = body_->palette();
  palette.setColor(QPalette::Window, QColor(240, 240, 255));
  body_->setPalette(palette);
  setCentralWidget(body_);

  display_ = new DisplayWidget(body_);
  display_->setObjectName(QStringLiteral("pnViewDisplay"));
  display_->move(kMargin, kMargin);
  panel_ = new InstrumentPanelWidget(body_);
  panel_->setObjectName(QStringLiteral("pnViewCurrentInstrument"));
  panel_->move(kColumnLeft, kMargin);
  keypad_ = new KeypadWidget(body_);
  keypad_->move(kColumnLeft, kMargin + 67 + 12);
  mainKeys_ = new MainKeysWidget(body_);
  mainKeys_->move(kMargin, kKeysTop);
  countdown_ = new CountdownGauge(kDisplayWidth, body_);
  countdown_->move(kMargin, kKeysTop + 44 + 10);
  doctorNote_ = new ReaderDoctorNote(kDisplayWidth, body_);
  doctorNote_->move(kMargin, kKeysTop + 44 + 6);
  strip_ = new FoldStrip(kBodyHeight, body_);
  strip_->move(kFullWidth - FoldStrip::kWidth, 0);

  connect(mainKeys_, &MainKeysWidget::selectClicked, this, [this] { PressSelect(); });
  connect(mainKeys_, &MainKeysWidget::cancelClicked, this, [this] { PressCancel(); });
  connect(mainKeys_, &MainKeysWidget::upClicked, this, [this] { PressUp(); });
  connect(mainKeys_, &MainKeysWidget::downClicked, this, [this] { PressDown(); });
  connect(mainKeys_, &MainKeysWidget::extMenuClicked, this, [this] { PressExtMenu(); });
  connect(mainKeys_, &MainKeysWidget::nextInstrumentClicked, this,
          [this] { PressNextInstrument(); });
  connect(keypad_, &KeypadWidget::digitClicked, this, [this](char digit) { PressDigit(digit); });
  connect(keypad_, &KeypadWidget::backspaceClicked, this, [this] { PressBackspace(); });
  // The strip toggles the fold state, and then the window is resized to match.
  connect(strip_, &FoldStrip::toggled, this, [this] {
    ToggleCompact();
    ApplyCompact();
  });
  connect(display_, &DisplayWidget::rowClicked, this, [this](int item) { SelectListItem(item); });
  connect(display_, &DisplayWidget::rowActivated, this, [this](int item) {
    // A double click presses Select only when the row could be selected.
    if (SelectListItem(item)) PressSelect();
  });

  // Tab order: the display's list, the main keys, the keypad, the strip.
  setTabOrder(display_, mainKeys_->Select());
  setTabOrder(mainKeys_->Select(), mainKeys_->Cancel());
  setTabOrder(mainKeys_->Cancel(), mainKeys_->Up());
  setTabOrder(mainKeys_->Up(), mainKeys_->Down());
  setTabOrder(mainKeys_->Down(), mainKeys_->ExtMenu());
  setTabOrder(mainKeys_->ExtMenu(), mainKeys_->NextInstrument());
  setTabOrder(mainKeys_->NextInstrument(), keypad_->Digit(1));
  // The keypad chains 1 through 9 and backspace itself, so only its two ends are linked here.
  setTabOrder(keypad_->Backspace(), keypad_->Digit(0));
  setTabOrder(keypad_->Digit(0), strip_->Top());

  BuildMenu();
  // Started only in FirstShow, once the window is shown, and stopped in WindowClosing.
  timer1_.setInterval(100);
  timer2_.setInterval(1000);
  // The card session runs inside the card watch's tick for as long as the card is in; a timer
  // is not fired again while its own slot runs, so the tick runs from a posted call instead.
  connect(&timer1_, &QTimer::timeout, this, [this] {
    if (tickQueued_) return;
    // At most one tick waits in the queue. The flag clears before the tick runs, so timeouts
    // handled in the tick's nested loops can queue the next one.
    tickQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          tickQueued_ = false;
          if (tick100_ && !Ending()) tick100_();
        },
        Qt::QueuedConnection);
  });
  connect(&timer2_, &QTimer::timeout, this, [this] {
    if (tick1000_ && !Ending()) tick1000_();
  });
  // Installed on the application, the filter sees the events of every window; the destructor
  // removes it.
  qApp->installEventFilter(this);
  // EndProgram runs on any quit, including the one that WindowClosing posts.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { EndProgram(); });
  // The window's height is the body plus the menu bar.
  setFixedSize(kFullWidth, kBodyHeight + menuBar()->sizeHint().height());
  RefreshCaptions();
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  // Saves the position unless WindowClosing has already done so.
  if (shown_ && !closing_) SavePosition();
}

void MainWindow::SetTimers(std::function<void()> tick100, std::function<void()> tick1000) {
  tick100_ = std::move(tick100);
  tick1000_ = std::move(tick1000);
}

void MainWindow::ChooseLanguage(bool russian) {
  SetLanguage(russian);
  RefreshCaptions();
}

void MainWindow::RefreshCaptions() {
  strip_->ShowFolded(State().Compact);
  mainKeys_->RefreshTexts();
  keypad_->RefreshTexts();
  QString title = LangQ("Интернет Терминал", "Iнтернет Термiнал");
  qApp->setApplicationDisplayName(title);
  const std::string version = FileVersionText(ProgramPath());
  // The version goes only into the window title; the application display name set above stays
  // without it.
  if (!version.empty()) title += QLatin1Char(' ') + QString::fromStdString(version);
  title += LangQ(", клиентская часть", ", клiєнтська частина");
  setWindowTitle(title);
  menu_->RefreshCaptions();
  // The receipt viewer is created on first use, so it may not exist yet.
  if (receipt_ != nullptr) receipt_->RefreshCaptions();
  doctorNote_->RefreshTexts();
}

void MainWindow::FirstShow() {
  TerminalState& state = State();
  // Ends in the saved fold state.
  state.Compact = !Settings().MainShortStored();
  ToggleCompact();
  ApplyCompact();
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen, 1024 by 768 is assumed for placing the window.
  const QSize available = screen != nullptr ? screen->availableSize() : QSize(1024, 768);
  move(Settings().WindowLeft("Main", width(), available.width()),
       Settings().WindowTop("Main", height(), available.height()));
  menu_->SetHelpAvailable(HelpAvailable());
  RefreshCaptions();
  const bool animate = Settings().AnimateWindows();
  // Shown fully transparent so that the fade starts from nothing.
  if (animate) setWindowOpacity(0.0);
  show();
  // shown_ marks that there is a position to save.
  shown_ = true;
  if (animate) Fade(true);
  timer1_.start();
  timer2_.start();
}

void MainWindow::ApplyCompact() {
  const bool compact = State().Compact;
  const int width = compact ? kCompactWidth : kFullWidth;
  // The body, the strip position and the window size follow the width; the panel and keypad are
  // hidden while compact.
  body_->setFixedWidth(width);
  strip_->move(width - FoldStrip::kWidth, 0);
  panel_->setVisible(!compact);
  keypad_->setVisible(!compact);
  setFixedSize(width, kBodyHeight + menuBar()->sizeHint().height());
  strip_->ShowFolded(compact);
}

void MainWindow::Fade(bool in) {
  FadeWindow(*this, in, Settings());
}

void MainWindow::SavePosition() {
  Settings().SaveWindowPosition("Main", x(), y(), State().Compact);
}

// ---- drawing -----------------------------------------------------------------------------------

void MainWindow::DrawScreen(const ScreenModel& screen, const PinField& pin,
                            const AmountField& amount) {
  display_->ShowScreen(screen, pin, amount);
  doctorNote_->Follow(State().ScreenState == kStateNoReader);
}

void MainWindow::DrawKeys(const TerminalKeys& keys) {
  mainKeys_->SetKeys(keys, State().ExtendedMenu);
  keypad_->SetEnabledKeys(keys.digits, keys.backspace);
  menu_->SetSettingsEnabled(keys.settingsMenu);
  menu_->SetHelpTopic(State().HelpCaption, State().HelpTopic);
  QPushButton* select = mainKeys_->Select();
  QWidget* focus = focusWidget();
  // Focus counts as here only when it is inside this window.
  const bool focusHere = focus != nullptr && isAncestorOf(focus);
  if (keys.select.enabled) {
    const bool becameEnabled = !selectWasEnabled_;
    // Select takes focus when it has just become enabled, unless the list holds focus, or when
    // focus is outside the window or on a disabled widget.
    if ((becameEnabled && !ListHasFocus()) || !focusHere || !focus->isEnabled()) {
      select->setFocus();
    }
  } else if (focusHere && !focus->isEnabled() && ListHasFocus() == false) {
    // With Select disabled, focus left on a disabled widget moves to Cancel, unless the list holds
    // it.
    mainKeys_->Cancel()->setFocus();
  }
  // Remembered so that the next call can tell when Select has just become enabled.
  selectWasEnabled_ = keys.select.enabled;
}

void MainWindow::DrawInstrumentPanel(const InstrumentPanelModel& model) {
  panel_->ShowPanel(model);
}

void MainWindow::DrawStatus(const StatusLineModel& status) {
  display_->ShowStatus(status);
}

void MainWindow::DrawCountdown(bool visible, const ShortText& text, int percent) {
  countdown_->Show(visible, ToQ(text), percent);
}

// ---- waiting -----------------------------------------------------------------------------------

void MainWindow::HandleOneMessage() {
  if (Ending()) return;
  // Waits for at least one event and handles what is pending; does nothing once the program is
  // ending.
  QEventLoop loop;
  loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

void MainWindow::HandleIdleMessages() {
  // serverBusy_ is set while the pending events run, so the filter drops keys typed in the
  // meantime; the old value comes back afterwards, so nested calls keep it set.
  const bool wasBusy = std::exchange(serverBusy_, true);
  QEventLoop loop;
  loop.processEvents(QEventLoop::AllEvents);
  serverBusy_ = wasBusy;
}

void MainWindow::PauseWithoutInput(std::int32_t ms) {
  // Paints synchronously, so the current screen is on view for the whole pause.
  repaint();
  const bool wasPausing = std::exchange(pausing_, true);
  QElapsedTimer clock;
  clock.start();
  QTimer wake;
  wake.setSingleShot(true);
  while (!Ending() && clock.elapsed() < ms) {
    // The single-shot timer wakes the blocking wait by the deadline: with ms at 500 and 120
    // elapsed, it is set to 380.
    wake.start(static_cast<int>(ms - clock.elapsed()));
    QEventLoop loop;
    loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  }
  // Restored rather than cleared, so a pause nested inside another keeps input blocked.
  pausing_ = wasPausing;
}

int MainWindow::ShowMessageBox(const ShortText& caption, const ShortText& text, int icon,
                               ButtonSet buttons) {
  return RunAskBox(this, {ToQ(caption), ToQ(text), icon, buttons});
}

ReceiptViewer* MainWindow::Receipt() const {
  if (receipt_ == nullptr) {
    auto* self = const_cast<MainWindow*>(this);
    // Created on first use, with the window as parent and the stored receipt-only mode.
    receipt_ = new ReceiptViewer(
        self->Settings(), [self](bool open) { return self->SetMessageBoxOpen(open); }, self);
    receipt_->SetReceiptOnly(receiptOnly_);
    receipt_->RefreshCaptions();
  }
  return receipt_;
}

void MainWindow::OpenReceiptViewer(const std::string& path) {
  Receipt()->OpenFile(path);
}

void MainWindow::SetReceiptOnly(bool receiptOnly) {
  receiptOnly_ = receiptOnly;
  Receipt()->SetReceiptOnly(receiptOnly);
  // receipt_ was set by the Receipt call above.
  receipt_->RefreshCaptions();
}

std::function<void(const std::string&, ReceiptMode, const std::string&)>
MainWindow::OperationReceiptView() {
  // The last argument is not used.
  return [this](const std::string& text, ReceiptMode mode, const std::string&) {
    Receipt()->ShowText(text, mode, true);
  };
}

void MainWindow::ChooseReceiptFile() {
  Receipt()->ChooseAndOpen();
}

void MainWindow::OpenLastReceipt() {
  Receipt()->OpenLast();
}

void MainWindow::WindowClosing() {
  // Runs only once; a second close request returns here.
  if (closing_) return;
  closing_ = true;
  // The timers stop first, so no tick runs during the fade or after hiding.
  timer1_.stop();
  timer2_.stop();
  if (shown_) SavePosition();
  if (shown_ && isVisible() && Settings().AnimateWindows()) Fade(false);
  if (receipt_ != nullptr) receipt_->close();
  help_->CloseWindow();
  hide();
  // Quit is posted, so it runs after the current event has returned to the loop.
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Once closing has begun, the event is accepted without asking RequestClose again.
  if (closing_ || RequestClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

// ---- hand-over ---------------------------------------------------------------------------------

void MainWindow::BringForward() {
  ++raises_;
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void MainWindow::TakeHandOver(const QByteArray& argument) {
  const std::string text = argument.toStdString();
  HandOverContext context;
  context.messageBoxOpen = MessageBoxOpen();
  context.readyForOrder = State().ReadyForOrder;
  context.receiptOnly = receiptOnly_;
  context.screenState = State().ScreenState;
  // DecideHandOver chooses from the argument and the current state; Ignore leaves everything as it
  // is.
  switch (DecideHandOver(text, context)) {
    case HandOverAction::Ignore:
      return;
    case HandOverAction::TakeOrder:
      if (closeDialogs) closeDialogs();
      // The order file name is stored in the state through CutShortText.
      State().HandedOverOrderFile = CutShortText(text);
      return;
    case HandOverAction::OpenReceipt:
      if (closeDialogs) closeDialogs();
      OpenReceiptViewer(text);
      return;
  }
}

// ---- keyboard ----------------------------------------------------------------------------------

bool MainWindow::ListHasFocus() const {
  const QWidget* focus = focusWidget();
  const ScreenModel& screen = Screen();
  // The list counts only when the screen shows a list or a text box.
  return focus != nullptr && (focus == display_ || display_->isAncestorOf(focus)) &&
         (ViewHasList(screen) || screen.textBox.has_value());
}

void MainWindow::MoveFocus(bool next) {
  // Follows the window's tab chain, forward when next is true.
  focusNextPrevChild(next);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((pausing_ && IsInputEvent(type)) || (serverBusy_ && IsKeyEvent(type))) {
    // Input while the terminal sleeps or talks to the server is dropped, not kept for later.
    if (pausing_ && !IsKeyEvent(type)) {
      auto* widget = qobject_cast<QWidget*>(watched);
      // During a pause, mouse and wheel input for other windows goes through, while key input is
      // dropped everywhere.
      if (widget == nullptr || widget->window() != this) return false;
    }
    return true;
  }
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // The window sees its own keys first; message boxes and other windows keep theirs.
  if (widget == nullptr || widget->window() != this || closing_) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Shift) {
    // Presses and releases of Shift go to KeyShift, but auto-repeats do not; the event still
    // reaches the widget.
    if (!key->isAutoRepeat()) KeyShift(type == QEvent::KeyPress);
    return false;
  }
  // Only presses are handled; all other releases pass through.
  if (type != QEvent::KeyPress) return false;
  return HandleKeyPress(key);
}

bool MainWindow::HandleKeyPress(QKeyEvent* event) {
  // Alt and Ctrl combinations pass through untouched.
  if ((event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) != 0) return false;
  const std::uint8_t screenState = State().ScreenState;
  const bool entry = screenState == kStatePinChange || screenState == kStatePinEntry ||
                     screenState == kStateLoadAmount;
  const int key = event->key();
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    // Qt's digit key codes run in order, so Key_7 gives '7'; keypad digits share these codes.
    KeyDigit(static_cast<char>('0' + (key - Qt::Key_0)));
    return true;
  }
  switch (key) {
    case Qt::Key_Backspace:
      KeyBackspace();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // On the PIN and amount screens, Enter goes to the entry, whatever has focus.
      if (entry) {
        KeyEnter(false);
      } else if (ListHasFocus()) {
        KeyEnter(true);
      } else if (auto* button = qobject_cast<QAbstractButton*>(focusWidget());
                 button != nullptr && button->isEnabled() && isAncestorOf(button)) {
        // Otherwise, Enter clicks the focused enabled button of this window.
        button->click();
      }
      // Enter is consumed even when nothing acts on it.
      return true;
    }
    case Qt::Key_Escape:
      if (entry) {
        KeyEscape(false);
      } else if (ListHasFocus()) {
        KeyEscape(true);
      }
      // Escape is consumed even when neither case applies.
      return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
      if (ListHasFocus()) {
        const int code = key == Qt::Key_Left    ? kKeyLeft
                         : key == Qt::Key_Up    ? kKeyUp
                         : key == Qt::Key_Right ? kKeyRight
                                                : kKeyDown;
        KeyArrow(code);
      } else {
        // Outside the list, Right and Down move focus forward, and Left and Up move it back.
        MoveFocus(key == Qt::Key_Right || key == Qt::Key_Down);
      }
      return true;
    }
    default:
      // Other keys reach the focused widget.
      return false;
  }
}

}  // namespace rudiv::gui
