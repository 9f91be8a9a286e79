#pragma once
// The main window's menu bar: options (settings, interface language), receipts and help. The
// menu only shows the items and calls back; the window decides what they do.
#include <QObject>
#include <functional>
#include <string>

#include "common/Texts.h"

class QAction;
class QMenu;
class QMenuBar;

namespace rudiv::gui {

struct MainMenuActions {
  std::function<void()> settings;
  std::function<void(bool russian)> language;
  std::function<void()> receiptOpen;
  std::function<void()> receiptOpenLast;
  std::function<void(const std::string& topic)> help;
  std::function<void()> about;
};

class MainMenu final : public QObject {
  Q_OBJECT
 public:
  MainMenu(QMenuBar* bar, MainMenuActions actions);

  // Captions of the current language and the check mark of its language item.
  void RefreshCaptions();
  void SetSettingsEnabled(bool enabled);
  // The general help items are shown only while a help file exists.
  void SetHelpAvailable(bool available);
  // The current-screen item: shown with its separator while help exists and topic is not empty.
  void SetHelpTopic(const BilingualText& caption, const std::string& topic);
  const std::string& HelpTopic() const { return topic_; }

  // Items by their names (mnOptions, mnOptionsApplication, ..., mnHelpAbout).
  QAction* Item(const char* name) const;
  QMenu* OptionsMenu() const { return options_; }
  QMenu* LanguageMenu() const { return language_; }
  QMenu* ReceiptMenu() const { return receipt_; }
  QMenu* HelpMenu() const { return help_; }

 private:
  QAction* Add(QMenu* menu, const char* name, std::function<void()> action);
  void ShowHelpItems();

  MainMenuActions actions_;
  QMenu* options_;
  QMenu* language_;
  QMenu* receipt_;
  QMenu* help_;
  bool helpAvailable_ = false;
  BilingualText caption_;
  std::string topic_;
};

}  // namespace rudiv::gui
