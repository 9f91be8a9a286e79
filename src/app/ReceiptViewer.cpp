/*
 * Builds and drives the receipt window: a ReceiptPanel holding a read-only text box, two bold
 * labels and five buttons at fixed coordinates. The archive object holds all receipt state. Each
 * user action calls into it, and Apply turns the returned ReceiptAction into a redraw, a shown
 * window, a message or a close. Each modal dialog the window opens lives inside a DialogUp scope,
 * which sets the caller's flag and then restores its earlier value. The printer is created on the
 * first print and reused after that.
 */
#include "app/ReceiptViewer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <utility>

#include "app/AskBox.h"
#include "app/KeyPictures.h"
#include "app/QtTexts.h"
#include "app/ReceiptPanel.h"
#include "app/WindowFade.h"
#include "app/WindowModules.h"
#include "common/Texts.h"
#include "settings/SettingsStore.h"

namespace rudiv::gui {

namespace {

constexpr int kMinWidth = 352;
constexpr int kMinHeight = 600;
constexpr int kMaxHeight = 900;
constexpr int kLineHeight = 16;  // of the text box, for the scroll bar rule

QString PathQ(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string PathOf(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// The window's texts come with \r\n line ends.
QString Lines(std::string_view cp1251) {
  return ToQ(cp1251)
      .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QString BoxTitle() {
  return LangQ("Просмотр чеков", "Проглядання чеків");
}

}  // namespace

// The flag's earlier value is kept so that the destructor restores it rather than clearing it,
// which keeps it set when dialogs nest. With no callback, nothing is set and the earlier value
// counts as false.
ReceiptViewer::DialogUp::DialogUp(ReceiptViewer& viewer)
    : viewer_(viewer), was_(viewer.setDialogOpen_ ? viewer.setDialogOpen_(true) : false) {}

ReceiptViewer::DialogUp::~DialogUp() {
  if (viewer_.setDialogOpen_) viewer_.setDialogOpen_(was_);
}

// Widgets and their x positions are created here. Their y positions and sizes are set in
// resizeEvent, from the window's current size.
ReceiptViewer::ReceiptViewer(TInit& settings, std::function<bool(bool)> setDialogOpen,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(settings), setDialogOpen_(std::move(setDialogOpen)) {
  setObjectName(QStringLiteral("TReceipt"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xFF));
  setPalette(palette);

  panel_ = new ReceiptPanel(this);
  textBox_ = new QPlainTextEdit(panel_);
  textBox_->setObjectName(QStringLiteral("mmReceipt"));
  textBox_->setReadOnly(true);
  textBox_->setFrameShape(QFrame::NoFrame);
  textBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
  textBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::TypeWriter);
  courier.setPixelSize(13);
  textBox_->setFont(courier);
  QPalette paper = textBox_->palette();
  paper.setColor(QPalette::Base, QColor(0xD8, 0xD0, 0xF8));
  paper.setColor(QPalette::Text, QColor(0x40, 0x38, 0x80));
  textBox_->setPalette(paper);

  const auto boldLabel = [this](const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QPalette ink = label->palette();
    ink.setColor(QPalette::WindowText, QColor(0x40, 0x38, 0x80));
    label->setPalette(ink);
    return label;
  };
  pathLabel_ = boldLabel("lbPath");
  numberLabel_ = boldLabel("lbNumber");

  // Only x and size matter here; resizeEvent replaces each y. Previous, Next and Print share the
  // upper row; Save as and Delete share the lower one.
  previous_ = MakeButton("btPrev", {16, 0, 56, 44});
  next_ = MakeButton("btNext", {80, 0, 56, 44});
  print_ = MakeButton("btPrint", {210, 0, 126, 44});
  saveAs_ = MakeButton("btSaveAs", {40, 0, 134, 44});
  delete_ = MakeButton("btDelete", {186, 0, 126, 44});
  previous_->setIcon(KeyPicture(kPicturePrevious));
  next_->setIcon(KeyPicture(kPictureNext));
  connect(previous_, &QPushButton::clicked, this, [this] { Step(-1); });
  connect(next_, &QPushButton::clicked, this, [this] { Step(+1); });
  connect(print_, &QPushButton::clicked, this, [this] { Print(); });
  connect(saveAs_, &QPushButton::clicked, this, [this] { SaveAs(); });
  connect(delete_, &QPushButton::clicked, this, [this] { AskAndDelete(); });
  // Space and Back-space step wherever the focus is, also on a button.
  for (QWidget* child : {static_cast<QWidget*>(textBox_), static_cast<QWidget*>(previous_),
                         static_cast<QWidget*>(next_), static_cast<QWidget*>(print_),
                         static_cast<QWidget*>(saveAs_), static_cast<QWidget*>(delete_)}) {
    // A focused child would otherwise handle these keys itself (a focused push button clicks on
    // Space), so the filter sends them to keyPressEvent first.
    child->installEventFilter(this);
  }

  setMinimumSize(kMinWidth, kMinHeight);
  setMaximumSize(kMaxWidth, kMaxHeight);
  resize(kWidth, kHeight);
  RefreshCaptions();
}

// The position is saved only once the window has been placed on screen, so a viewer that was never
// shown leaves the stored position as it was.
ReceiptViewer::~ReceiptViewer() {
  if (everShown_) settings_.SaveWindowPosition("Receipt", x(), y(), false);
}

// Buttons are children of the window, not of the panel, so their geometry is in window
// coordinates.
QPushButton* ReceiptViewer::MakeButton(const char* name, const QRect& place) {
  auto* button = new QPushButton(this);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(place);
  button->setIconSize({24, 24});
  return button;
}

void ReceiptViewer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The paper grows with the window; the labels and buttons keep their place under it.
  const int w = width();
  const int h = height();
  // The label's line is a little taller than designed: its text stays clear of the paper.
  pathLabel_->setGeometry(24, 12, w - 48, 16);
  // Example at the designed 352×636: the panel is 316×462 at (16,29) and ends at y 491. The number
  // label starts there, the button rows start at 518 and 574, and the lower row ends at 618.
  panel_->setGeometry(16, 29, w - 36, h - 174);
  constexpr int kInset = ReceiptPanel::kBorder + 2;
  // The text box sits kBorder+2 = 8 pixels inside the panel on each side, so a 316×462 panel gives
  // a 300×446 box.
  textBox_->setGeometry(kInset, kInset, panel_->width() - 2 * kInset,
                        panel_->height() - 2 * kInset);
  numberLabel_->setGeometry(24, h - 145, w - 48, 16);
  for (QPushButton* button : {previous_, next_, print_}) button->move(button->x(), h - 118);
  for (QPushButton* button : {saveAs_, delete_}) button->move(button->x(), h - 62);
  // The labels are rebuilt because the shortened path depends on the path label's new width. The
  // receipt text itself is only rewrapped by ShowCurrent.
  RefreshLabels();
}

QString ReceiptViewer::Text() const {
  return textBox_->toPlainText();
}

void ReceiptViewer::RefreshCaptions() {
  previous_->setToolTip(LangQ("Предыдущий", "Попередній"));
  next_->setToolTip(LangQ("Следующий", "Наступний"));
  previous_->setAccessibleName(previous_->toolTip());
  next_->setAccessibleName(next_->toolTip());
  print_->setText(LangQ("Печать", "Друк"));
  saveAs_->setText(LangQ("Сохранить как", "Зберегти як"));
  delete_->setText(LangQ("Удалить", "Видалити"));
  RefreshLabels();
}

void ReceiptViewer::RefreshLabels() {
  setWindowTitle(ToQ(archive_.Caption()));
  const QString prefix = ToQ(archive_.PathLabelPrefix());
  const std::string directory = archive_.PathLabelDirectory();
  const QFontMetrics metrics(pathLabel_->font());
  // The directory is shortened to the label's width minus the prefix's advance. Each candidate is
  // measured in the label's own font, and the tooltip keeps the full directory.
  const std::string shortened =
      ShortenPath({}, directory, pathLabel_->width() - metrics.horizontalAdvance(prefix),
                  [&metrics](std::string_view path) {
                    return metrics.horizontalAdvance(PathQ(std::string(path)));
                  });
  pathLabel_->setText(prefix + PathQ(shortened));
  pathLabel_->setToolTip(PathQ(directory));
  numberLabel_->setText(ToQ(archive_.NumberLabel()));
  // Each button's enabled state comes from the archive. The key handlers test isEnabled, so keys
  // follow the same rules as the buttons.
  previous_->setEnabled(archive_.PreviousEnabled());
  next_->setEnabled(archive_.NextEnabled());
  print_->setEnabled(archive_.PrintEnabled());
  saveAs_->setEnabled(archive_.SaveAsEnabled());
  delete_->setEnabled(archive_.DeleteEnabled());
}

void ReceiptViewer::ShowCurrent() {
  // The wrap width in columns comes from the text box and window widths, so the same receipt can
  // wrap differently after a resize once it is shown again.
  const int columns = ReceiptTextColumns(textBox_->width(), width());
  const QString text = Lines(WrapText(archive_.Text(), static_cast<std::size_t>(columns)));
  textBox_->clear();
  textBox_->setPlainText(text);
  // Lines are newlines plus one. The bar is forced on when the box is shorter than one line more
  // than the text: 27 lines need 28×16 = 448 pixels, so a 446-pixel box gets a bar.
  const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
  textBox_->setVerticalScrollBarPolicy(textBox_->height() < (lines + 1) * kLineHeight
                                           ? Qt::ScrollBarAlwaysOn
                                           : Qt::ScrollBarAlwaysOff);
  textBox_->moveCursor(QTextCursor::End);
  // The scroll position is reset to the top after the cursor moves to the end, so the receipt is
  // shown from its first line.
  textBox_->verticalScrollBar()->setValue(0);
  RefreshLabels();
}

void ReceiptViewer::ShowWindow() {
  // A window already up is only brought to the front; placement, the opacity reset and the fade
  // apply only when it appears.
  if (isVisible()) {
    raise();
    activateWindow();
    return;
  }
  // The stored position is read only on the first show, so later shows keep wherever the window
  // was. Without a primary screen, 1024×768 is assumed.
  if (!everShown_) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize available = screen != nullptr ? screen->availableSize() : QSize(1024, 768);
    move(settings_.WindowLeft("Receipt", width(), available.width()),
         settings_.WindowTop("Receipt", height(), available.height()));
    everShown_ = true;
  }
  // closing_ is cleared so that the next close of this showing fades out again.
  closing_ = false;
  const bool animate = settings_.AnimateWindows();
  // With animation on, the window appears fully transparent and FadeWindow brings it in after
  // show.
  setWindowOpacity(animate ? 0.0 : 1.0);
  show();
  raise();
  activateWindow();
  textBox_->setFocus();
  if (animate) FadeWindow(*this, true, settings_);
}

void ReceiptViewer::Message(const ReceiptMessage& message) {
  // The message-box-open flag stays set until RunAskBox returns.
  const DialogUp up(*this);
  RunAskBox(this, {ToQ(message.title), ToQ(message.text),
                   message.kind == ReceiptMessageKind::Error ? kIconError : kIconInformation,
                   ButtonSet::Ok});
}

void ReceiptViewer::Apply(const ReceiptAction& action) {
  // Order matters: the receipt is drawn and the window shown before any message box. The close
  // comes last, after the message has been answered.
  if (action.show) {
    ShowCurrent();
    ShowWindow();
  } else {
    RefreshLabels();
  }
  if (action.message) Message(*action.message);
  if (action.close) close();
}

void ReceiptViewer::ShowText(std::string text, ReceiptMode mode, bool force) {
  archive_.ShowOperationReceipt(std::move(text), mode);
  // Without force, a hidden window only hands the receipt to the archive; nothing is drawn until
  // something shows the window.
  if (!force && !isVisible()) return;
  ShowCurrent();
  ShowWindow();
}

void ReceiptViewer::OpenFile(const std::string& path) {
  Apply(archive_.OpenFile(path));
}

void ReceiptViewer::OpenLast() {
  Apply(archive_.OpenLast(settings_.ReceiptPath()));
}

void ReceiptViewer::ChooseAndOpen() {
  QString chosen;
  {
    const DialogUp up(*this);
    // When the viewer is hidden, the dialog is parented to the viewer's parent instead.
    QFileDialog dialog(isVisible() ? this : parentWidget(), LangQ("Открыть", "Відкрити"),
                       PathQ(settings_.ReceiptPath()),
                       LangQ("Файлы Чеков (*.it$)", "Файли чеків (*.it$)"));
    dialog.setObjectName(QStringLiteral("dlgReceiptOpen"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A cancel or an empty selection opens nothing. The inner block ends the DialogUp before
    // OpenFile runs, so the flag is restored before any message that opening may show.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    chosen = dialog.selectedFiles().front();
  }
  OpenFile(PathOf(chosen));
}

void ReceiptViewer::Step(int delta) {
  Apply(archive_.Step(delta));
}

void ReceiptViewer::AskAndDelete() {
  // The method is public, so it checks the archive itself instead of relying on the Delete
  // button's state.
  if (!archive_.DeleteEnabled()) return;
  int answer = kAnswerNo;
  {
    const DialogUp up(*this);
    answer = RunAskBox(this, {BoxTitle(),
                              LangQ("Вы действительно хотите удалить этот чек?",
                                    "Ви дійсно хочете видалити цей чек?"),
                              kIconQuestion, ButtonSet::YesNo});
  }
  // Any answer other than Yes leaves the receipt in place.
  if (answer == kAnswerYes) Apply(archive_.DeleteCurrent());
}

void ReceiptViewer::SaveAs() {
  if (!archive_.SaveAsEnabled()) return;
  QString chosen;
  {
    const DialogUp up(*this);
    QFileDialog dialog(this, saveAs_->text(), PathQ(settings_.ReceiptPath()),
                       LangQ("Файл чека (*.it$)", "Файл чеку (*.it$)"));
    dialog.setObjectName(QStringLiteral("dlgReceiptSave"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets .it$ added.
    dialog.setDefaultSuffix(QStringLiteral("it$"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    chosen = dialog.selectedFiles().front();
  }
  // The archive returns a message only when there is one to show. It is shown after the save
  // dialog's DialogUp has ended, and Message sets the flag again itself.
  if (const auto message = archive_.SaveAs(PathOf(chosen))) Message(*message);
}

void ReceiptViewer::Print() {
  if (!archive_.PrintEnabled()) return;
  bool printed = true;
  {
    const DialogUp up(*this);
    // The print module is loaded on the first print only. If NewReceiptPrinter gives null, this
    // print counts as failed and the next one tries again.
    if (!printer_) printer_ = NewReceiptPrinter();
    const auto outcome =
        printer_ ? printer_->Print(this, ToQ(archive_.Text())) : ReceiptPrinter::Outcome::Failed;
    // A cancel shows nothing. Returning from inside the block still destroys the DialogUp and
    // restores the flag.
    if (outcome == ReceiptPrinter::Outcome::Cancelled) return;
    printed = outcome == ReceiptPrinter::Outcome::Printed;
  }
  // The printer can refuse the job (a file that can't be written, a printer gone, printing not
  // installed): said, not taken for printed.
  if (!printed) {
    Message({ReceiptMessageKind::Error, Lang("Ошибка", "Помилка"),
             Lang("Ошибка печати чека", "Помилка друку чеку")});
  }
}

// Space, Back-space and Delete check the matching button's enabled state, so a key never does what
// its disabled button would not. Escape always closes.
void ReceiptViewer::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      close();
      return;
    case Qt::Key_Space:
      if (next_->isEnabled()) Step(+1);
      return;
    case Qt::Key_Backspace:
      if (previous_->isEnabled()) Step(-1);
      return;
    case Qt::Key_Delete:
      if (delete_->isEnabled()) AskAndDelete();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

// Only the four shortcut keys are taken from the children. Returning true stops the child from
// also handling them.
bool ReceiptViewer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Escape:
      case Qt::Key_Space:
      case Qt::Key_Backspace:
      case Qt::Key_Delete:
        keyPressEvent(key);
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ReceiptViewer::closeEvent(QCloseEvent* event) {
  // closing_ stays set until ShowWindow clears it, so the fade-out runs at most once per showing,
  // and a repeated close skips it.
  if (!closing_ && isVisible() && settings_.AnimateWindows()) {
    closing_ = true;
    FadeWindow(*this, false, settings_);
  }
  closing_ = true;
  event->accept();
  // The program was started for this receipt alone: it ends with the window.
  if (receiptOnly_) QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace rudiv::gui
