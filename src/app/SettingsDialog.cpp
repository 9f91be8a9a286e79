/*
 * Builds the four-page settings dialog and moves values between its controls and the TInit
 * settings object. The constructor builds every page, reloads the settings file, sets the
 * captions, lists the readers and fills the controls, in that order, because each later step uses
 * controls the Build methods created. The proxy page keeps a manual host and port aside, so
 * switching between the manual and the detected proxy does not lose what was typed. Accept writes
 * every control back and saves the file. Run reports an accept or a reader released by the test,
 * and the destructor stores the window position only after Run.
 */
#include "app/SettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QValidator>
#include <array>
#include <chrono>
#include <thread>

#include "app/AskBox.h"
#include "app/QtTexts.h"
#include "common/Cp1251.h"
#include "settings/SettingsStore.h"
#include "terminal/ReaderPort.h"

namespace rudiv::gui {

namespace {

// Upper bound on the reader names asked of the dialog's own reader object when the list is
// refreshed.
constexpr int kMaxReaders = 32;
// A port number has at most five decimal digits, so the validator refuses a sixth.
constexpr int kPortDigits = 5;

// A caption in two languages, handed to LangQ in the order ru, then uk.
struct Pair {
  const char* ru;
  const char* uk;
};

// The offline functions of the extended menu, item i being bit i of ExtMenu.
constexpr std::array<Pair, 6> kExtMenuItems = {{
    {"Просмотр журнала платежей ...", "Перегляд журналу платежів ..."},
    {"Просмотр журнала загрузок ...", "Перегляд журналу завантажень ..."},
    {"Смена ПИН-кода ...", "Зміна ПІН-коду ..."},
    {"Просмотр лимитов ...", "Перегляд лімітів ..."},
    {"Просмотр параметров ...", "Перегляд параметрів ..."},
    {"Просмотр общей информации о карте", "Перегляд загальної інформації про картку"},
}};

// Looked up at every SetDialogCaptions call, so the extended-menu items follow a language change.
QString Caption(const Pair& pair) {
  return LangQ(pair.ru, pair.uk);
}

// Core texts are cp1251; the controls hold Unicode.
ShortText FromQ(const QString& text) {
  // Goes from QString to UTF-8, then to cp1251, then through CutShortText, so the cut applies to
  // the cp1251 bytes and not to the UTF-8 ones.
  return CutShortText(Utf8ToCp1251(text.toStdString()));
}

// A check box caption broken into lines that fit the box (a check box does not wrap by itself).
void SetWrappedText(QCheckBox* box, const QString& text) {
  // Greedy fill: a word joins the current line while the line stays within width in the box's
  // font, and a word that would overflow starts a new line. For words A, B and C where "A B" fits
  // and "A B C" does not, the result is "A B\nC". A word wider than the box still gets a line of
  // its own, unbroken, because an empty line always takes the next word. The width comes from the
  // geometry Place gave the box, so a box of 28 pixels or less would put every word on its own
  // line.
  const QFontMetrics metrics(box->font());
  const int width = box->width() - 28;  // the mark and its gap
  QString wrapped;
  QString line;
  for (const QString& word : text.split(QLatin1Char(' '))) {
    const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
      wrapped += line + QLatin1Char('\n');
      line = word;
    } else {
      line = longer;
    }
  }
  // The last line gets no trailing newline, and the tooltip keeps the caption unbroken.
  box->setText(wrapped + line);
  box->setToolTip(text);
}

QString PortText(std::int32_t port) {
  // Zero is shown as an empty field, and Accept reads an empty or non-numeric field back as 0, so
  // the two match.
  return port == 0 ? QString() : QString::number(port);
}

// The proxy port: whatever is not a digit goes the moment it is typed or pasted, and a sixth
// digit is refused.
class PortDigits final : public QValidator {
 public:
  using QValidator::QValidator;

  // Rebuilds the input from its digits alone and moves the cursor one place left for each removed
  // character that stood before it, so the cursor stays after the same digit. Example: "8a08" with
  // pos 2, which is just after the "a", becomes "808" with pos 1, the cursor after the first 8.
  State validate(QString& input, int& pos) const override {
    QString digits;
    int cursor = pos;
    for (int i = 0; i < input.size(); ++i) {
      if (input[i] >= QLatin1Char('0') && input[i] <= QLatin1Char('9')) {
        digits += input[i];
      } else if (i < pos) {
        --cursor;
      }
    }
    // Checked before the input is rewritten, so a refused keystroke or paste leaves the text as it
    // was before this method ran.
    if (digits.size() > kPortDigits) return Invalid;
    input = digits;
    pos = cursor;
    return Acceptable;
  }
};

// Sets the object name and an absolute geometry in one call and returns the widget with its own
// type, so each member can be assigned as it is placed. There are no layouts, which is why the
// dialog has a fixed size.
template <class Widget>
Widget* Place(Widget* widget, const char* name, int x, int y, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, width, height);
  return widget;
}

}  // namespace

SettingsDialog::SettingsDialog(TInit& settings, ReaderPort& mainReader, SettingsDialogHooks hooks,
                               QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      mainReader_(mainReader),
      hooks_(std::move(hooks)),
      testSteps_(StandardReaderTestSteps()) {
  setObjectName(QStringLiteral("TInit"));
  // Fixed size because every control sits at absolute coordinates derived from kWidth and kHeight.
  setFixedSize(kWidth, kHeight);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // The captions were measured in a narrow sans-serif; the desktop's default runs wider.
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(9);
  setFont(font);

  // Pages are added in the order reader, internet, receipts, interface, and SetDialogCaptions
  // addresses the tabs by indices 0 to 3, so the two orders must match.
  pages_ = Place(new QTabWidget(this), "pcInit", 8, 8, kWidth - 16, 234);
  BuildReaderPage();
  BuildInternetPage();
  BuildReceiptPage();
  BuildInterfacePage();
  help_ = Place(new QPushButton(this), "btInitHelp", 8, 250, 80, 25);
  ok_ = Place(new QPushButton(this), "btInitOk", kWidth - 170, 250, 80, 25);
  cancel_ = Place(new QPushButton(this), "btInitCancel", kWidth - 88, 250, 80, 25);
  // As the default button, OK is pressed by Enter, which runs Accept.
  ok_->setDefault(true);
  // Goes through Accept, which stores and saves the settings before it closes, rather than
  // straight to QDialog::accept.
  connect(ok_, &QPushButton::clicked, this, [this] { Accept(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(help_, &QPushButton::clicked, this, [this] {
    if (hooks_.openHelp) hooks_.openHelp(kHelpTopic);
  });
  // Keyboard focus runs from the pages to OK, Cancel and Help, in that order.
  setTabOrder(pages_, ok_);
  setTabOrder(ok_, cancel_);
  setTabOrder(cancel_, help_);

  // Created before RefreshReaders below, which lists the readers through it. Without a hook the
  // dialog opens a PC/SC reader object of its own, separate from mainReader.
  ownReader_ = hooks_.makeReader ? hooks_.makeReader() : std::make_unique<PcscReaderPort>();
  // The file may have been changed by hand or by another copy since the start.
  settings_.LoadSettings();
  help_->setVisible(hooks_.helpExists && hooks_.helpExists());
  SetDialogCaptions();
  // Runs after the captions are set and adds a placeholder in the current language itself when no
  // reader is found.
  RefreshReaders();
  // Reads the reloaded file, so the controls show its current values rather than those from the
  // program's start.
  FillFromSettings();

  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen a 1024x768 area is assumed, so WindowLeft and WindowTop still get an
  // available size to work with for the stored "Config" position.
  const QSize available = screen != nullptr ? screen->availableSize() : QSize(1024, 768);
  move(settings_.WindowLeft("Config", width(), available.width()),
       settings_.WindowTop("Config", height(), available.height()));
}

SettingsDialog::~SettingsDialog() {
  // shown_ is set only by Run, so a dialog that was built but never shown does not overwrite the
  // stored position.
  if (shown_) settings_.SaveWindowPosition("Config", x(), y(), false);
}

void SettingsDialog::BuildReaderPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("pgReader"));
  readersLabel_ = Place(new QLabel(page), "lbReaders", 8, 8, 290, 18);
  readers_ = Place(new QComboBox(page), "bxReaders", 8, 28, 290, 25);
  refresh_ = Place(new QPushButton(page), "btRefreshReaders", 306, 27, 94, 27);
  test_ = Place(new QPushButton(page), "btTestReader", 306, 61, 94, 27);
  testLabel_ = Place(new QLabel(page), "lbTestReader", 8, 64, 290, 18);
  // Read-only and unwrapped: each entry of testLines_ becomes one line of text.
  testResult_ = Place(new QPlainTextEdit(page), "meTestReader", 8, 84, 290, 110);
  testResult_->setReadOnly(true);
  testResult_->setLineWrapMode(QPlainTextEdit::NoWrap);
  connect(refresh_, &QPushButton::clicked, this, [this] { RefreshReaders(); });
  connect(test_, &QPushButton::clicked, this, [this] { TestReader(); });
  // The tab text stays empty until SetDialogCaptions sets it.
  pages_->addTab(page, QString());
}

void SettingsDialog::BuildInternetPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("pgInternet"));
  proxyManual_ = Place(new QCheckBox(page), "cbProxyManual", 8, 6, 392, 22);
  proxyServerGroup_ = Place(new QGroupBox(page), "brProxyServer", 8, 32, 392, 64);
  proxyServerLabel_ = Place(new QLabel(proxyServerGroup_), "lbProxyServer", 10, 30, 60, 20);
  proxyServer_ = Place(new QLineEdit(proxyServerGroup_), "edProxyServer", 70, 28, 180, 25);
  proxyPortLabel_ = Place(new QLabel(proxyServerGroup_), "lbProxyPort", 264, 30, 40, 20);
  proxyPort_ = Place(new QLineEdit(proxyServerGroup_), "edProxyPort", 306, 28, 74, 25);
  // The validator is parented to the field and is destroyed with it.
  proxyPort_->setValidator(new PortDigits(proxyPort_));
  proxyUserGroup_ = Place(new QGroupBox(page), "bxProxyUser", 8, 104, 392, 96);
  proxyUserLabel_ = Place(new QLabel(proxyUserGroup_), "lbProxyUsername", 10, 30, 100, 20);
  proxyUser_ = Place(new QLineEdit(proxyUserGroup_), "edProxyUsername", 112, 28, 268, 25);
  proxyPasswordLabel_ = Place(new QLabel(proxyUserGroup_), "lbProxyPassword", 10, 62, 100, 20);
  proxyPassword_ = Place(new QLineEdit(proxyUserGroup_), "edProxyPassword", 112, 60, 268, 25);
  proxyPassword_->setEchoMode(QLineEdit::Password);
  proxyPassword_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
  // clicked fires only on a user's click, not on setChecked, so FillFromSettings has to call
  // ApplyProxyRule itself.
  connect(proxyManual_, &QCheckBox::clicked, this, [this] { ApplyProxyRule(); });
  pages_->addTab(page, QString());
}

void SettingsDialog::BuildReceiptPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("pgReceipt"));
  receiptPathLabel_ = Place(new QLabel(page), "lbReceiptPath", 8, 8, 392, 18);
  receiptPath_ = Place(new QLineEdit(page), "edReceiptPath", 8, 28, 296, 25);
  // Read-only: the folder is changed only through ChooseReceiptFolder.
  receiptPath_->setReadOnly(true);
  receiptPathChoose_ = Place(new QPushButton(page), "btReceiptPath", 310, 27, 90, 27);
  // Room for two lines each: the captions are longer than the page is wide.
  notSaveAccount_ = Place(new QCheckBox(page), "cbReceiptNotSaveAccount", 8, 64, 394, 38);
  notShowAccount_ = Place(new QCheckBox(page), "cbReceiptNotShowAccount", 8, 104, 394, 38);
  notShowLoading_ = Place(new QCheckBox(page), "cbReceiptNotShowLoading", 8, 144, 394, 38);
  connect(receiptPathChoose_, &QPushButton::clicked, this, [this] { ChooseReceiptFolder(); });
  pages_->addTab(page, QString());
}

void SettingsDialog::BuildInterfacePage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("pgInterface"));
  extMenuLabel_ = Place(new QLabel(page), "lbExtMenu", 8, 4, 392, 18);
  extMenu_ = Place(new QListWidget(page), "bxExtMenu", 8, 22, 392, 100);
  // The items are created without text. SetDialogCaptions sets their text, and FillFromSettings
  // sets their check states.
  for (std::size_t i = 0; i < kExtMenuItems.size(); ++i) {
    auto* item = new QListWidgetItem(extMenu_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
  }
  autoSelectEch_ = Place(new QCheckBox(page), "cbAutoSelectEch", 8, 124, 394, 20);
  exitAfterExtract_ =
      Place(new QCheckBox(page), "cbExitAfterOperationExtractCard", 8, 144, 394, 20);
  remindExtract_ = Place(new QCheckBox(page), "cbRemindExtractCard", 8, 164, 394, 20);
  animate_ = Place(new QCheckBox(page), "cbAnimateWindows", 8, 184, 394, 20);
  pages_->addTab(page, QString());
}

void SettingsDialog::SetDialogCaptions() {
  // Every caption is set from scratch, so calling this again after a language change renews the
  // whole dialog, including test lines already shown.
  setWindowTitle(LangQ("Настройка параметров терминала", "Настройка параметрів терминалу"));
  pages_->setTabText(0, LangQ("Считыватель", "Зчитувач"));
  pages_->setTabText(1, LangQ("Интернет", "Iнтернет"));
  pages_->setTabText(2, LangQ("Чеки", "Чеки"));
  pages_->setTabText(3, LangQ("Интерфейс", "Інтерфейс"));
  readersLabel_->setText(LangQ("Установленные PCSC-считыватели", "Встановлені PCSC-зчитувачі"));
  refresh_->setText(LangQ("Обновить", "Обновити"));
  test_->setText(LangQ("Проверить", "Перевірити"));
  testLabel_->setText(LangQ("Результат проверки", "Результат перевірки"));
  proxyServerGroup_->setTitle(LangQ(" Прокси сервер ", " Проксі сервер "));
  proxyServerLabel_->setText(LangQ("Адрес", "Адреса"));
  proxyPortLabel_->setText(LangQ("Порт", "Порт"));
  proxyUserGroup_->setTitle(LangQ(" Авторизация к прокси ", " Авторизація до проксі "));
  proxyUserLabel_->setText(LangQ("Пользователь", "Користувач"));
  proxyPasswordLabel_->setText(LangQ("Пароль", "Пароль"));
  proxyManual_->setText(LangQ("Настроить вручную", "Налаштувати вручну"));
  receiptPathLabel_->setText(LangQ("Каталог для сохранения чеков", "Каталог для збереження чеків"));
  receiptPathChoose_->setText(LangQ("Выбрать...", "Обрати..."));
  SetWrappedText(notSaveAccount_,
                 LangQ("Не хранить чеки успешных операций запроса остатка счета",
                       "Не зберігати чеки успішних операцій запиту залишку рахунку"));
  SetWrappedText(notShowAccount_,
                 LangQ("Не открывать окно чека после успешного запроса остатка счета",
                       "Не відкривати вікно чека після успішного запиту залишку рахунку"));
  SetWrappedText(notShowLoading_,
                 LangQ("Не открывать окно чека после успешной загрузки со счета",
                       "Не відкривати вікно чека після успішного завантаження з рахунку"));
  extMenuLabel_->setText(LangQ("Спрятать в расширенное меню", "Заховати в розширене меню"));
  for (std::size_t i = 0; i < kExtMenuItems.size(); ++i) {
    extMenu_->item(static_cast<int>(i))->setText(Caption(kExtMenuItems[i]));
  }
  autoSelectEch_->setText(LangQ("При входе в автономный режим выбирать инструмент чек",
                                "Під час входу в автономний режим вибирати інструмент чек"));
  exitAfterExtract_->setText(
      LangQ("При извлечении карты после операции завершать работу",
            "При витяганнi картки по закінченню операції завершувати роботу"));
  remindExtract_->setText(LangQ("По завершению работы предлагать забрать карту",
                                "Перед завершенням роботи пропонувати забрати картку"));
  animate_->setText(LangQ("Плавно отображать/скрывать окна", "Плавно вiдображати/скривати вiкна"));
  help_->setText(LangQ("Справка", "Довідка"));
  ok_->setText(LangQ("Принять", "Так"));
  cancel_->setText(LangQ("Отмена", "Вiдмова"));
  // The only reader-less item follows the language too.
  if (!readers_->isEnabled() && readers_->count() == 1) {
    readers_->setItemText(0, LangQ("Не обнаружено", "Не знайдено"));
  }
  // Result lines already shown follow the language as well.
  testResult_->clear();
  // testLines_ keeps both languages of every line, so the output is rebuilt in the new language
  // without running the test again.
  for (const BilingualText& line : testLines_) testResult_->appendPlainText(ToQ(PickLang(line)));
}

void SettingsDialog::RefreshReaders() {
  // The list is rebuilt from the dialog's own reader object, not from mainReader.
  readers_->clear();
  int selected = 0;
  for (const ShortText& name : ownReader_->AvailableReaders(kMaxReaders)) {
    // The reader's own bytes travel with the item, whatever the list makes of them.
    readers_->addItem(QString::fromStdString(name), QByteArray::fromStdString(name));
    // The stored reader name is preselected. With no match the first reader is selected, and with
    // duplicate names the last match wins.
    if (name == settings_.ReaderName()) selected = readers_->count() - 1;
  }
  const bool found = readers_->count() > 0;
  if (found) {
    readers_->setCurrentIndex(selected);
  } else {
    // The placeholder carries no item data. The list and the test button are disabled, which is
    // how TestReader, Accept and SetDialogCaptions tell it from a real reader.
    readers_->addItem(LangQ("Не обнаружено", "Не знайдено"));
  }
  readers_->setEnabled(found);
  test_->setEnabled(found);
  // Test output from before the refresh is cleared along with the list.
  testLines_.clear();
  testResult_->clear();
}

void SettingsDialog::TestReader() {
  // A disabled list holds only the placeholder, so there is no reader name to test.
  if (!readers_->isEnabled()) return;
  testLines_.clear();
  testResult_->clear();
  // The name comes from the item data, which holds the reader's own bytes, not from the displayed
  // text.
  const std::string name = readers_->currentData().toByteArray().toStdString();
  // Runs on the calling thread. The sleep callback blocks that thread for every pause the steps
  // ask for, and the dialog's event loop waits until the test ends.
  const ReaderTestOutcome outcome = RunReaderTest(
      *ownReader_, mainReader_, name,
      [](std::int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
      testSteps_);
  // Only ever set, never cleared: once a test has taken the reader from the main one, Run reports
  // it even after Cancel.
  if (outcome.mainReleased) readerReleased_ = true;
  testLines_ = outcome.lines;
  for (const BilingualText& line : testLines_) testResult_->appendPlainText(ToQ(PickLang(line)));
}

void SettingsDialog::FillFromSettings() {
  // A folder is a name of the file system, not a cp1251 text.
  receiptPath_->setText(QFile::decodeName(QByteArray::fromStdString(settings_.ReceiptPath())));
  notSaveAccount_->setChecked(settings_.ReceiptNotSaveAccount());
  notShowAccount_->setChecked(settings_.ReceiptNotShowAccount());
  notShowLoading_->setChecked(settings_.ReceiptNotShowLoading());
  manualHost_ = ToQ(settings_.ManualProxyServer());
  manualPort_ = PortText(settings_.ManualProxyPort());
  proxyManual_->setChecked(settings_.ProxyManual());
  // Runs with manualShown_ still false, so it only shows the stored manual pair or the detected
  // proxy, without copying the fields first.
  ApplyProxyRule();
  proxyUser_->setText(ToQ(settings_.ProxyUsername()));
  proxyPassword_->setText(ToQ(settings_.ProxyPassword()));
  for (int i = 0; i < extMenu_->count(); ++i) {
    // Bit i of ExtMenu checks item i. For example, ExtMenu 5 (binary 101) checks items 0 and 2.
    const bool hidden = (settings_.ExtMenu() & (1 << i)) != 0;
    extMenu_->item(i)->setCheckState(hidden ? Qt::Checked : Qt::Unchecked);
  }
  autoSelectEch_->setChecked(settings_.AutoSelectEch());
  exitAfterExtract_->setChecked(settings_.ExitAfterOperationExtractCard());
  remindExtract_->setChecked(settings_.RemindExtractCard());
  const bool possible = settings_.AnimationPossible();
  // Where animation is not possible, the box is shown unchecked and disabled whatever the stored
  // choice is, and Accept then leaves that choice untouched.
  animate_->setChecked(settings_.AnimateWindowsSetting() && possible);
  animate_->setEnabled(possible);
}

void SettingsDialog::ApplyProxyRule() {
  // manualShown_ records what the fields showed before this call. Going from manual to detected
  // copies the typed pair into manualHost_ and manualPort_ first, and going back restores it.
  // Example: type host h and port 8080, untick and the detected proxy appears, tick again and h
  // and 8080 return.
  const bool manual = proxyManual_->isChecked();
  // The manual pair keeps what was typed while the detected one is shown.
  if (manualShown_ && !manual) {
    manualHost_ = proxyServer_->text();
    manualPort_ = proxyPort_->text();
  }
  if (manual) {
    proxyServer_->setText(manualHost_);
    proxyPort_->setText(manualPort_);
  } else {
    // The detected proxy is only shown here; Accept does not store it.
    proxyServer_->setText(ToQ(settings_.DetectedProxy().host));
    proxyPort_->setText(PortText(settings_.DetectedProxy().port));
  }
  manualShown_ = manual;
  // The address and port can be edited only in manual mode.
  proxyServer_->setEnabled(manual);
  proxyPort_->setEnabled(manual);
}

void SettingsDialog::ChooseReceiptFolder() {
  QFileDialog browser(
      this, LangQ("Укажите каталог для сохранения чеков", "Вкажіть каталог для збереження чеків"));
  browser.setObjectName(QStringLiteral("ReceiptFolderBrowser"));
  browser.setFileMode(QFileDialog::Directory);
  browser.setOption(QFileDialog::ShowDirsOnly, true);
  browser.setOption(QFileDialog::DontUseNativeDialog, true);
  browser.setDirectory(receiptPath_->text());
  // modalOpen brackets the browser's modal loop, and the closing call is made whether the browser
  // was accepted or cancelled.
  if (hooks_.modalOpen) hooks_.modalOpen(true);
  // An accepted browser with no selection counts as not chosen, and the path field keeps its text.
  const bool chosen = browser.exec() == QDialog::Accepted && !browser.selectedFiles().isEmpty();
  if (hooks_.modalOpen) hooks_.modalOpen(false);
  if (chosen) receiptPath_->setText(browser.selectedFiles().front());
}

void SettingsDialog::Accept() {
  // With only the placeholder listed, an empty name is stored instead of the placeholder's text.
  settings_.SetReaderName(
      readers_->isEnabled() ? readers_->currentData().toByteArray().toStdString() : std::string());
  // encodeName mirrors the decodeName in FillFromSettings, so the folder is stored as file-system
  // bytes.
  settings_.SetReceiptPath(QFile::encodeName(receiptPath_->text()).toStdString());
  settings_.SetReceiptNotSaveAccount(notSaveAccount_->isChecked());
  settings_.SetReceiptNotShowAccount(notShowAccount_->isChecked());
  settings_.SetReceiptNotShowLoading(notShowLoading_->isChecked());
  settings_.SetProxyManual(proxyManual_->isChecked());
  // The manual host and port are written only in manual mode. In detected mode this method leaves
  // the stored manual pair as it is.
  if (proxyManual_->isChecked()) {
    bool number = false;
    // The validator lets the field be empty, and toInt fails on an empty string, which gives port
    // 0, the same value PortText shows as empty.
    const int port = proxyPort_->text().toInt(&number);
    settings_.SetManualProxy(FromQ(proxyServer_->text()), number ? port : 0);
  }
  settings_.SetProxyUsername(FromQ(proxyUser_->text()));
  settings_.SetProxyPassword(FromQ(proxyPassword_->text()));
  // The reverse of FillFromSettings: each checked item i sets bit i.
  std::int32_t bits = 0;
  for (int i = 0; i < extMenu_->count(); ++i) {
    if (extMenu_->item(i)->checkState() == Qt::Checked) bits |= 1 << i;
  }
  settings_.SetExtMenu(bits);
  settings_.SetAutoSelectEch(autoSelectEch_->isChecked());
  settings_.SetExitAfterOperationExtractCard(exitAfterExtract_->isChecked());
  settings_.SetRemindExtractCard(remindExtract_->isChecked());
  // A box the machine does not let the user tick keeps the stored choice for a faster one.
  if (animate_->isEnabled()) settings_.SetAnimateWindowsSetting(animate_->isChecked());
  // Kept for Saved().
  saved_ = settings_.SaveSettings();
  // The settings hold for this run even when the file did not take them.
  if (!saved_) ShowSaveError();
  // The dialog closes as accepted whether or not the file was written.
  accept();
}

void SettingsDialog::ShowSaveError() {
  const QString file = QString::fromStdString(settings_.SettingsFile());
  AskBoxRequest request;
  request.caption = LangQ("Ошибка", "Помилка");
  // The message is the failure line, the settings file's name and a note that the settings hold
  // until the program ends, joined by carriage returns.
  request.text =
      LangQ("Не удалось записать файл настроек\r", "Не вдалося записати файл налаштувань\r") +
      file +
      LangQ("\rНастройки действуют до завершения работы программы.",
            "\rНалаштування діють до завершення роботи програми.");
  request.icon = kIconError;
  if (hooks_.modalOpen) hooks_.modalOpen(true);
  RunAskBox(this, request);
  if (hooks_.modalOpen) hooks_.modalOpen(false);
}

bool SettingsDialog::Run() {
  // Set before exec, so the destructor stores the position for this opening.
  shown_ = true;
  const bool accepted = exec() == QDialog::Accepted;
  // readerReleased_ makes the result true even after Cancel, so the caller looks for the reader
  // again.
  return accepted || readerReleased_;
}

}  // namespace rudiv::gui
