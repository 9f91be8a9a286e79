/*
 * Builds the three menus with empty captions and gives every item, submenu and separator an object
 * name, by which Item later finds it. Each item calls one of the MainMenuActions callbacks and
 * skips an empty one. RefreshCaptions fills in the captions from kCaptions in the current
 * language. ShowHelpItems shows or hides the help items from helpAvailable_ and topic_, which
 * SetHelpAvailable and SetHelpTopic update.
 */
#include "app/MainMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <string_view>

#include "app/QtTexts.h"
#include "terminal/HelpTopics.h"

namespace rudiv::gui {

namespace {

// The Russian and Ukrainian captions of one item; & marks the accelerator letter.
struct Caption {
  const char* name;
  const char* ru;
  const char* uk;
};

// Captions of the items, by name. The current-screen item takes its caption from the topic.
constexpr Caption kCaptions[] = {
    {"mnOptions", "&Опции", "&Опції"},
    {"mnOptionsApplication", "&Настройка терминала...", "&Настройка терміналу..."},
    {"mnOptionsLanguage", "Язык &интерфейса", "Мова &інтерфейсу"},
    {"mnOptionsLanguageRussian", "&Русский", "&Російська"},
    {"mnOptionsLanguageUkrainian", "&Украинский", "&Українська"},
    {"mnReceipt", "&Чек", "&Чек"},
    {"mnReceiptOpen", "&Открыть...", "&Відкрити..."},
    {"mnReceiptOpenLast", "Открыть &последний", "&Відкрити останній"},
    {"mnHelp", "&Справка", "&Довідка"},
    {"mnHelpCommon", "Общая &информация...", "Загальна &інформація..."},
    {"mnHelpOptions", "&Настройка...", "&Настройка..."},
    {"mnHelpOffline", "&Автономный режим...", "&Автономний режим..."},
    {"mnHelpOperations", "&Операции...", "&Операції..."},
    {"mnHelpErrors", "&Конфликтные ситуации...", "&Конфліктні ситуації..."},
    {"mnHelpAbout", "О &программе...", "Про &програму..."},
};

// The general help items and their topics.
struct GeneralTopic {
  const char* name;
  std::string_view topic;
};
constexpr GeneralTopic kGeneralTopics[] = {
    {"mnHelpCommon", kHelpCommon},   {"mnHelpOptions", kHelpSettings},
    {"mnHelpOffline", kHelpOffline}, {"mnHelpOperations", kHelpOperations},
    {"mnHelpErrors", kHelpErrors},
};

}  // namespace

MainMenu::MainMenu(QMenuBar* bar, MainMenuActions actions)
    : QObject(bar), actions_(std::move(actions)) {
  options_ = bar->addMenu(QString());
  options_->setObjectName(QStringLiteral("mnOptions"));
  // The name is also set on the menu's own action, because that action is what Item returns for a
  // submenu.
  options_->menuAction()->setObjectName(QStringLiteral("mnOptions"));
  Add(options_, "mnOptionsApplication", [this] {
    if (actions_.settings) actions_.settings();
  });
  language_ = options_->addMenu(QString());
  language_->setObjectName(QStringLiteral("mnOptionsLanguage"));
  language_->menuAction()->setObjectName(QStringLiteral("mnOptionsLanguage"));
  // Plain check marks, not radio dots; RefreshCaptions keeps exactly one of them set.
  for (const bool russian : {true, false}) {
    QAction* item =
        Add(language_, russian ? "mnOptionsLanguageRussian" : "mnOptionsLanguageUkrainian",
            [this, russian] {
              if (actions_.language) actions_.language(russian);
            });
    // Triggering a checkable item toggles only its own mark; RefreshCaptions sets both marks from
    // UiRussian.
    item->setCheckable(true);
  }

  receipt_ = bar->addMenu(QString());
  receipt_->setObjectName(QStringLiteral("mnReceipt"));
  receipt_->menuAction()->setObjectName(QStringLiteral("mnReceipt"));
  Add(receipt_, "mnReceiptOpen", [this] {
    if (actions_.receiptOpen) actions_.receiptOpen();
  });
  Add(receipt_, "mnReceiptOpenLast", [this] {
    if (actions_.receiptOpenLast) actions_.receiptOpenLast();
  });

  help_ = bar->addMenu(QString());
  help_->setObjectName(QStringLiteral("mnHelp"));
  help_->menuAction()->setObjectName(QStringLiteral("mnHelp"));
  QAction* current = Add(help_, "mnHelpCurrent", [this] {
    // Does nothing while no topic is set; the item is also hidden then.
    if (actions_.help && !topic_.empty()) actions_.help(topic_);
  });
  current->setShortcut(QKeySequence(Qt::Key_F1));
  // Separators are actions too, so with a name they can be found by Item and hidden along with the
  // help items.
  help_->addSeparator()->setObjectName(QStringLiteral("mnHelpDelimiter1"));
  for (const GeneralTopic& general : kGeneralTopics) {
    // Copied into a std::string that the lambda owns, since the callback takes a string.
    const std::string topic(general.topic);
    Add(help_, general.name, [this, topic] {
      if (actions_.help) actions_.help(topic);
    });
  }
  help_->addSeparator()->setObjectName(QStringLiteral("mnHelpDelimiter2"));
  Add(help_, "mnHelpAbout", [this] {
    if (actions_.about) actions_.about();
  });
  // Every help item starts hidden because no help file or topic is known yet; the captions come
  // last because all items were created without text.
  ShowHelpItems();
  RefreshCaptions();
}

QAction* MainMenu::Add(QMenu* menu, const char* name, std::function<void()> action) {
  QAction* item = menu->addAction(QString());
  item->setObjectName(QLatin1String(name));
  // The callback is moved into the slot, so each item holds its own copy.
  connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
  return item;
}

QAction* MainMenu::Item(const char* name) const {
  for (QMenu* menu : {options_, language_, receipt_, help_}) {
    // A submenu matches through its menu action; the language submenu's action is also found among
    // the options menu's items.
    if (menu->menuAction()->objectName() == QLatin1String(name)) return menu->menuAction();
    for (QAction* item : menu->actions()) {
      if (item->objectName() == QLatin1String(name)) return item;
    }
  }
  // nullptr when no item has the name.
  return nullptr;
}

void MainMenu::RefreshCaptions() {
  for (const Caption& caption : kCaptions) {
    // A name that matches no item is skipped.
    if (QAction* item = Item(caption.name)) item->setText(LangQ(caption.ru, caption.uk));
  }
  // The current-screen caption is kept in caption_ so that a language change can pick its other
  // language.
  Item("mnHelpCurrent")->setText(ToQ(PickLang(caption_)));
  Item("mnOptionsLanguageRussian")->setChecked(UiRussian);
  Item("mnOptionsLanguageUkrainian")->setChecked(!UiRussian);
}

void MainMenu::SetSettingsEnabled(bool enabled) {
  Item("mnOptionsApplication")->setEnabled(enabled);
}

void MainMenu::SetHelpAvailable(bool available) {
  helpAvailable_ = available;
  ShowHelpItems();
}

void MainMenu::SetHelpTopic(const BilingualText& caption, const std::string& topic) {
  caption_ = caption;
  topic_ = topic;
  Item("mnHelpCurrent")->setText(ToQ(PickLang(caption_)));
  ShowHelpItems();
}

void MainMenu::ShowHelpItems() {
  // The general items and the second separator depend only on the help file; the current-screen
  // item and the first separator also need a topic.
  const bool current = helpAvailable_ && !topic_.empty();
  Item("mnHelpCurrent")->setVisible(current);
  Item("mnHelpDelimiter1")->setVisible(current);
  for (const GeneralTopic& general : kGeneralTopics) {
    Item(general.name)->setVisible(helpAvailable_);
  }
  Item("mnHelpDelimiter2")->setVisible(helpAvailable_);
}

}  // namespace rudiv::gui
