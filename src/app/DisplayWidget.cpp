/*
 * Lays out a fixed 551×257 display made of a ScreenArea and a StatusLineWidget, passes each of
 * them the models it is given, and forwards list-row clicks and double clicks as its own signals.
 * Arrange sets both geometries from whether the status line is visible, so it runs after each
 * change of that visibility and on each resize. Each new screen also resets the focus proxy and
 * the accessible texts.
 */
#include "app/DisplayWidget.h"

#include "app/AccessibleTexts.h"
#include "app/ListTableView.h"
#include "app/QtTexts.h"
#include "app/ScreenArea.h"
#include "app/StatusLineWidget.h"
#include "app/TextBoxView.h"

namespace rudiv::gui {

namespace {

constexpr int kDisplayWidth = 551;
constexpr int kDisplayHeight = 257;
constexpr int kStatusHeight = 23;

}  // namespace

DisplayWidget::DisplayWidget(QWidget* parent)
    : QWidget(parent), screen_(new ScreenArea(this)), status_(new StatusLineWidget(this)) {
  setObjectName(QStringLiteral("pnViewDisplay"));
  setFixedSize(kDisplayWidth, kDisplayHeight);
  // Hidden before the first Arrange, so the screen area starts with the full 257-pixel height.
  status_->hide();
  connect(screen_->List(), &ListTableView::rowClicked, this, &DisplayWidget::rowClicked);
  connect(screen_->List(), &ListTableView::rowActivated, this, &DisplayWidget::rowActivated);
  Arrange();
  UpdateAccessibleText();
}

void DisplayWidget::ShowScreen(const ScreenModel& screen, const PinField& pin,
                               const AmountField& amount) {
  screen_->Show(screen, pin, amount);
  // Focus given to the display goes on to its list or text box, when one is shown.
  QWidget* list = nullptr;
  if (screen.table) {
    list = screen_->List();
  } else if (screen.textBox) {
    list = screen_->TextBox();
  }
  // A table wins over a text box if both are set; with neither, the proxy is cleared with nullptr.
  setFocusProxy(list);
  UpdateAccessibleText();
}

void DisplayWidget::ShowStatus(const StatusLineModel& status) {
  status_->Show(status);
  // Visibility is set before Arrange because Arrange decides the screen height from isHidden.
  status_->setVisible(status.shown);
  Arrange();
  screen_->repaint();
}

const ScreenModel& DisplayWidget::Screen() const {
  return screen_->Screen();
}

QRect DisplayWidget::ScreenRect() const {
  return screen_->geometry();
}

QRect DisplayWidget::StatusRect() const {
  return status_->isHidden() ? QRect() : status_->geometry();
}

void DisplayWidget::resizeEvent(QResizeEvent*) {
  Arrange();
}

void DisplayWidget::Arrange() {
  // The screen fills the display; the status line, when shown, takes the bottom from it.
  const int statusHeight = status_->isHidden() ? 0 : kStatusHeight;
  screen_->setGeometry(0, 0, width(), height() - statusHeight);
  // With the status line shown, the screen gets rows 0 to 233 (257 − 23) and the status line rows
  // 234 to 256. The status geometry is set even while it is hidden, so showing it needs nothing
  // more.
  status_->setGeometry(0, height() - kStatusHeight, width(), kStatusHeight);
}

void DisplayWidget::UpdateAccessibleText() {
  SetAccessibleTexts(this, LangQ("Дисплей терминала", "Дисплей термінала"),
                     SpokenScreen(screen_->Screen(), screen_->Pin(), screen_->Amount()));
  // The screen area gets this widget's accessible description as it stands after the call above,
  // so the order of the two calls matters.
  SetAccessibleTexts(screen_, LangQ("Экран", "Екран"), accessibleDescription());
}

}  // namespace rudiv::gui
