/*
 * Keeps at most one help window, held in a QPointer. It makes the window through NewHelpWindow and
 * shows the page that ResolveHelpTopic picks from the window's own page list. It serves as the
 * HelpViewer that its HelpOpener is built with.
 */
#include "app/HelpDesk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <vector>

#include "app/QtTexts.h"
#include "app/WindowModules.h"
#include "terminal/HelpTopics.h"

namespace rudiv::gui {

namespace {

HelpTexts TextsNow() {
  return {LangQ("Справка: Интернет Терминал", "Довідка: Інтернет Термінал"),
          LangQ("Содержание", "Зміст"),
          LangQ("Указатель", "Покажчик"),
          LangQ("Поиск", "Пошук"),
          LangQ("Найти", "Знайти"),
          LangQ("Найдено разделов: %1", "Знайдено розділів: %1"),
          LangQ("<h2>Раздел справки не найден</h2><p>%1</p>",
                "<h2>Розділ довідки не знайдено</h2><p>%1</p>")};
}

}  // namespace

HelpDesk::~HelpDesk() {
  // The QPointer reads null once the window has been destroyed, and deleting null does nothing.
  delete window_.data();
}

bool HelpDesk::ShowTopic(const std::string& file, const std::string& topic) {
  // A window open on another file is closed first, so a new window is made for the requested file.
  if (window_ && window_->File() != file) CloseWindow();
  if (!window_) {
    HelpPane* window = NewHelpWindow(file, TextsNow());
    if (window == nullptr) return false;
    // A window whose file could not be read is deleted here, and the call reports failure.
    if (!window->Ready()) {
      delete window;
      return false;
    }
    window_ = window;
  }
  // A topic the file lacks is shown as a notice in the window: the window did come up.
  std::vector<std::string> pages;
  for (const QString& page : window_->Pages()) pages.push_back(page.toStdString());
  const std::string page = ResolveHelpTopic(topic, pages);
  // An empty result means no page of the file matched the topic.
  if (page.empty()) {
    window_->ShowMissing(QString::fromStdString(topic));
  } else {
    window_->ShowPage(QString::fromStdString(page));
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
  return true;
}

void HelpDesk::CloseWindow() {
  if (!window_) return;
  window_->close();  // deletes itself
  // The pointer is null here if the window is already gone.
  delete window_.data();
}

void HelpDesk::Sleep(int ms) {
  QElapsedTimer clock;
  clock.start();
  // Waits ms milliseconds while still handling events other than user input. A value of ms ≤ 0
  // returns at once.
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(1);
  }
}

}  // namespace rudiv::gui
