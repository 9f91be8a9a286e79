// The settings dialog driven through its controls: what OK stores, what a reopened dialog shows,
// the proxy rules, the reader list and test, an unwritable settings file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>

#include "DialogKit.h"
#include "ModalAnswers.h"
#include "TempFolder.h"
#include "app/SettingsDialog.h"
#include "common/Cp1251.h"
#include "common/Files.h"
#include "settings/SettingsStore.h"

namespace rudiv::guitest {
namespace {

using gui::SettingsDialog;
using gui::SettingsDialogHooks;

// These loop speeds are fed to the animation settings. The fixture starts with the fast one, so
// the animation box is enabled unless a test lowers the speed.
constexpr double kFastMachine = 1000.0;  // blocks of 10000 loops per ms
constexpr double kSlowMachine = 10.0;

// QString::toStdString gives UTF-8, so the expected values in these tests are UTF-8 literals.
std::string Utf8(const QString& text) {
  return text.toStdString();
}

// On its tick mark: a check box takes clicks on its mark and caption only.
void Tick(QAbstractButton* box) {
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Selecting all and pressing Delete empties the field through the keyboard. The new text then goes
// through TypeText, so the field's own filtering applies as it would to a user.
void TypeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  TypeText(edit, text);
}

// Finds the dialog's push button by object name and clicks it.
void Press(SettingsDialog& dialog, const char* button) {
  QTest::mouseClick(Control<QPushButton>(dialog, button), Qt::LeftButton);
}

class SettingsDialogTest : public ::testing::Test {
 protected:
  // The settings live in the fixture's temporary folder, so each test starts from an empty
  // settings file.
  SettingsDialogTest() : settings(Folders()) {
    UiRussian = true;
    settings.Animation().SetLoopSpeed(kFastMachine);
  }

  DataFolders Folders() const { return DataFoldersIn(folder.Path(), "rudiv-terminal"); }
  std::string SettingsFile() const { return settings.SettingsFile(); }

  // The lambdas capture this. A test that changes attached or cardIn before Open therefore changes
  // the reader that makeReader builds during that run. modalOpen records every open/close the
  // dialog reports for a nested modal window.
  SettingsDialogHooks Hooks() {
    SettingsDialogHooks hooks;
    hooks.makeReader = [this] { return std::make_unique<ListedReaders>(attached, cardIn); };
    hooks.modalOpen = [this](bool open) { modalOpen.push_back(open); };
    return hooks;
  }

  // Opens the dialog; answer works its controls and closes it. The result of the opening.
  bool Open(const std::function<void(SettingsDialog&)>& answer) {
    // The answer is queued before Run. Left() must come back empty afterwards, which the test
    // takes as every queued answer having been used.
    ModalAnswers answers;
    answers.Then<SettingsDialog>("settings dialog", answer);
    SettingsDialog dialog(settings, mainReader, Hooks());
    // In these tests Run gives true after OK and false after Cancel, except when a reader test
    // releases the watched reader.
    const bool result = dialog.Run();
    EXPECT_EQ(answers.Left(), "");
    return result;
  }

  testing::TempFolder folder;
  TInit settings;
  // These are the readers makeReader reports. mainReader is a separate object, the reader the card
  // watch holds, and the tests read its state after the dialog closes.
  std::vector<std::string> attached = {"Reader A", "Reader B"};
  bool cardIn = true;
  ListedReaders mainReader{{"Reader A", "Reader B"}};
  std::vector<bool> modalOpen;
};

// One control of the dialog: how the test changes it, how the settings keep the change and how
// a dialog opened afterwards shows it.
struct ControlCase {
  // One entry per control. EveryControlIsSavedAndShownAgain runs change for all entries, then
  // stored on the live and reread settings, then shown on a reopened dialog.
  const char* name;
  std::function<void(SettingsDialog&)> change;
  std::function<bool(const TInit&)> stored;
  std::function<bool(SettingsDialog&)> shown;
};

bool Checked(SettingsDialog& dialog, const char* name) {
  return Control<QCheckBox>(dialog, name)->isChecked();
}

QString Text(SettingsDialog& dialog, const char* name) {
  return Control<QLineEdit>(dialog, name)->text();
}

// One tick flips the box, so now is the opposite of the default. RemindExtractCard starts true
// (see CancelStoresNothing), so its case expects false.
ControlCase Box(const char* name, bool (TInit::*value)() const, bool now) {
  return {name, [name](SettingsDialog& d) { Tick(Control<QCheckBox>(d, name)); },
          [value, now](const TInit& s) { return (s.*value)() == now; },
          [name, now](SettingsDialog& d) { return Checked(d, name) == now; }};
}

// Every control is moved away from its starting value. The receipt folder is passed in so each
// test can pick its own.
std::vector<ControlCase> EveryControl(const std::string& receiptFolder) {
  const QString folder = QString::fromStdString(receiptFolder);
  return {
      {"bxReaders",
       [](SettingsDialog& d) { Control<QComboBox>(d, "bxReaders")->setCurrentIndex(1); },
       [](const TInit& s) { return s.ReaderName() == "Reader B"; },
       [](SettingsDialog& d) {
         return Control<QComboBox>(d, "bxReaders")->currentText() == QStringLiteral("Reader B");
       }},
      // The browser fills the read-only field (see FolderBrowserReplacesTheReceiptFolder).
      {"edReceiptPath",
       [folder](SettingsDialog& d) { Control<QLineEdit>(d, "edReceiptPath")->setText(folder); },
       [receiptFolder](const TInit& s) { return s.ReceiptPath() == receiptFolder; },
       [folder](SettingsDialog& d) { return Text(d, "edReceiptPath") == folder; }},
      Box("cbReceiptNotSaveAccount", &TInit::ReceiptNotSaveAccount, true),
      Box("cbReceiptNotShowAccount", &TInit::ReceiptNotShowAccount, true),
      Box("cbReceiptNotShowLoading", &TInit::ReceiptNotShowLoading, true),
      {"cbProxyManual with edProxyServer and edProxyPort",
       [](SettingsDialog& d) {
         Tick(Control<QCheckBox>(d, "cbProxyManual"));
         TypeInto(Control<QLineEdit>(d, "edProxyServer"), QStringLiteral("proxy.local"));
         TypeInto(Control<QLineEdit>(d, "edProxyPort"), QStringLiteral("8080"));
       },
       [](const TInit& s) {
         // ProxyServer is checked as well as the manual fields: with manual on, the manual server
         // is the one in force.
         return s.ProxyManual() && s.ManualProxyServer() == "proxy.local" &&
                s.ManualProxyPort() == 8080 && s.ProxyServer() == "proxy.local";
       },
       [](SettingsDialog& d) {
         return Checked(d, "cbProxyManual") && Text(d, "edProxyServer") == "proxy.local" &&
                Text(d, "edProxyPort") == "8080" &&
                Control<QLineEdit>(d, "edProxyServer")->isEnabled();
       }},
      {"edProxyUsername",
       [](SettingsDialog& d) {
         TypeInto(Control<QLineEdit>(d, "edProxyUsername"), QStringLiteral("Іван"));
       },
       [](const TInit& s) { return s.ProxyUsername() == Utf8ToCp1251("Іван"); },
       [](SettingsDialog& d) { return Text(d, "edProxyUsername") == QStringLiteral("Іван"); }},
      {"edProxyPassword",
       [](SettingsDialog& d) {
         TypeInto(Control<QLineEdit>(d, "edProxyPassword"), QStringLiteral("пароль-7"));
       },
       [](const TInit& s) { return s.ProxyPassword() == Utf8ToCp1251("пароль-7"); },
       [](SettingsDialog& d) { return Text(d, "edProxyPassword") == QStringLiteral("пароль-7"); }},
      {"bxExtMenu items 1, 3 and 6",
       [](SettingsDialog& d) {
         auto* list = Control<QListWidget>(d, "bxExtMenu");
         for (int row : {0, 2, 5}) list->item(row)->setCheckState(Qt::Checked);
       },
       [](const TInit& s) {
         return s.ExtMenu() ==
                (kExtMenuPaymentJournal | kExtMenuPinChange | kExtMenuCardInformation);
       },
       [](SettingsDialog& d) {
         auto* list = Control<QListWidget>(d, "bxExtMenu");
         for (int row = 0; row < list->count(); ++row) {
           const bool want = row == 0 || row == 2 || row == 5;
           if ((list->item(row)->checkState() == Qt::Checked) != want) return false;
         }
         return true;
       }},
      Box("cbAutoSelectEch", &TInit::AutoSelectEch, true),
      Box("cbExitAfterOperationExtractCard", &TInit::ExitAfterOperationExtractCard, true),
      Box("cbRemindExtractCard", &TInit::RemindExtractCard, false),
      Box("cbAnimateWindows", &TInit::AnimateWindowsSetting, true),
  };
}

// The changes are checked in the running settings and in a fresh TInit loaded from the file. The
// password's CP1251 bytes must not appear in the file.
TEST_F(SettingsDialogTest, EveryControlIsSavedAndShownAgain) {
  const std::string receipts = folder.Path() + "Чеки";
  const std::vector<ControlCase> controls = EveryControl(receipts);
  EXPECT_TRUE(Open([&](SettingsDialog& d) {
    for (const ControlCase& control : controls) control.change(d);
    Press(d, "btInitOk");
  }));

  TInit reread(Folders());
  ASSERT_TRUE(reread.LoadSettings());
  for (const ControlCase& control : controls) {
    SCOPED_TRACE(control.name);
    EXPECT_TRUE(control.stored(settings)) << "held by the settings";
    EXPECT_TRUE(control.stored(reread)) << "read back from the file";
  }
  std::string file;
  ASSERT_TRUE(ReadWholeFile(SettingsFile(), file, FileOpenMode::ReadOnlyShared));
  EXPECT_EQ(file.find(Utf8ToCp1251("пароль-7")), std::string::npos) << "password in the clear";

  // The next opening reads the file, not what this run holds.
  settings.SetReaderName("Reader A");
  settings.SetExtMenu(0);
  // Cancel on the reopened dialog makes Run return false.
  EXPECT_FALSE(Open([&](SettingsDialog& d) {
    for (const ControlCase& control : controls) {
      SCOPED_TRACE(control.name);
      EXPECT_TRUE(control.shown(d));
    }
    Press(d, "btInitCancel");
  }));
}

// After changing every control and cancelling, both the live settings and the file still hold the
// starting values: no reader, menu 0, no manual proxy and the reminder on.
TEST_F(SettingsDialogTest, CancelStoresNothing) {
  EXPECT_FALSE(Open([&](SettingsDialog& d) {
    for (const ControlCase& control : EveryControl(folder.Path())) control.change(d);
    Press(d, "btInitCancel");
  }));
  TInit reread(Folders());
  ASSERT_TRUE(reread.LoadSettings());
  for (const TInit* kept : {&settings, &reread}) {
    EXPECT_EQ(kept->ReaderName(), "");
    EXPECT_EQ(kept->ExtMenu(), 0);
    EXPECT_FALSE(kept->ProxyManual());
    EXPECT_TRUE(kept->RemindExtractCard());
  }
}

// The port keeps only ASCII digits, at most five. Letters, minus signs, spaces and the
// Arabic-Indic digit are dropped, and "123456" is cut to "12345". The field ends holding "3128"
// from the paste, so OK stores the number 3128.
TEST_F(SettingsDialogTest, ProxyPortTakesAtMostFiveDigits) {
  struct Typing {
    const char* typed;
    const char* kept;
  };
  const Typing typings[] = {
      {"8a0b", "80"}, {"123456", "12345"}, {"-1 2", "12"}, {"٣3", "3"}, {"abc", ""},
  };
  Open([&](SettingsDialog& d) {
    Tick(Control<QCheckBox>(d, "cbProxyManual"));
    auto* port = Control<QLineEdit>(d, "edProxyPort");
    for (const Typing& typing : typings) {
      SCOPED_TRACE(typing.typed);
      TypeInto(port, QString::fromUtf8(typing.typed));
      EXPECT_EQ(Utf8(port->text()), typing.kept);
    }
    // Pasted text is cleaned the same way.
    QGuiApplication::clipboard()->setText(QStringLiteral("3a1b2c8"));
    port->clear();
    QTest::keyClick(port, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Utf8(port->text()), "3128");
    Press(d, "btInitOk");
  });
  EXPECT_EQ(settings.ManualProxyPort(), 3128);
}

// The detected proxy URL is split into host and port. With manual off, the fields show these
// values and are disabled, while user name and password stay editable. Ticking shows the stored
// manual proxy. Unticking brings back the detected proxy, and OK keeps manual.host and 8000, so
// "typed.host" is never stored.
TEST_F(SettingsDialogTest, ProxyFieldsShowTheDetectedProxyUnlessManual) {
  settings.DetectSystemProxy(std::string("http://cache.example.net:3128"));
  settings.SetProxyManual(false);
  settings.SetManualProxy("manual.host", 8000);
  ASSERT_TRUE(settings.SaveSettings());
  EXPECT_TRUE(Open([&](SettingsDialog& d) {
    auto* host = Control<QLineEdit>(d, "edProxyServer");
    auto* port = Control<QLineEdit>(d, "edProxyPort");
    EXPECT_EQ(Utf8(host->text()), "cache.example.net");
    EXPECT_EQ(Utf8(port->text()), "3128");
    EXPECT_FALSE(host->isEnabled());
    EXPECT_FALSE(port->isEnabled());
    EXPECT_TRUE(Control<QLineEdit>(d, "edProxyUsername")->isEnabled());
    EXPECT_TRUE(Control<QLineEdit>(d, "edProxyPassword")->isEnabled());

    auto* manual = Control<QCheckBox>(d, "cbProxyManual");
    Tick(manual);
    EXPECT_EQ(Utf8(host->text()), "manual.host");
    EXPECT_EQ(Utf8(port->text()), "8000");
    EXPECT_TRUE(host->isEnabled());
    TypeInto(host, QStringLiteral("typed.host"));
    Tick(manual);  // back to the detected proxy, which OK does not store
    EXPECT_EQ(Utf8(host->text()), "cache.example.net");
    Press(d, "btInitOk");
  }));
  EXPECT_FALSE(settings.ProxyManual());
  EXPECT_EQ(settings.ManualProxyServer(), "manual.host");
  EXPECT_EQ(settings.ManualProxyPort(), 8000);
  EXPECT_EQ(settings.ProxyServer(), "cache.example.net");
  EXPECT_EQ(settings.ProxyPort(), 3128);
}

// With no readers attached, the list shows a single placeholder in each language, and both it and
// the test button are disabled. OK then clears the saved "Reader A". The second pass starts from
// that empty name.
TEST_F(SettingsDialogTest, WithoutReadersTheListSaysSoAndNoReaderIsStored) {
  attached.clear();
  settings.SetReaderName("Reader A");
  ASSERT_TRUE(settings.SaveSettings());
  for (bool russian : {true, false}) {
    UiRussian = russian;
    EXPECT_TRUE(Open([&](SettingsDialog& d) {
      auto* list = Control<QComboBox>(d, "bxReaders");
      EXPECT_EQ(list->count(), 1);
      EXPECT_EQ(Utf8(list->currentText()), russian ? "Не обнаружено" : "Не знайдено");
      EXPECT_FALSE(list->isEnabled());
      EXPECT_FALSE(Control<QPushButton>(d, "btTestReader")->isEnabled());
      Press(d, "btInitOk");
    }));
    EXPECT_EQ(settings.ReaderName(), "");
  }
}

// A configured reader that is listed is selected. A missing or empty name selects the first.
// Cancel leaves the saved name as this loop set it.
TEST_F(SettingsDialogTest, ListSelectsTheConfiguredReaderOrTheFirst) {
  struct Listing {
    const char* configured;
    const char* selected;
  };
  for (const Listing& listing :
       {Listing{"Reader B", "Reader B"}, Listing{"Gone", "Reader A"}, Listing{"", "Reader A"}}) {
    SCOPED_TRACE(listing.configured);
    settings.SetReaderName(listing.configured);
    ASSERT_TRUE(settings.SaveSettings());
    Open([&](SettingsDialog& d) {
      EXPECT_EQ(Utf8(Control<QComboBox>(d, "bxReaders")->currentText()), listing.selected);
      EXPECT_TRUE(Control<QPushButton>(d, "btTestReader")->isEnabled());
      Press(d, "btInitCancel");
    });
  }
}

// The test of the reader that the card watch holds takes it from the watch; the dialog's result
// then says so even when it is cancelled.
TEST_F(SettingsDialogTest, TestingTheWatchedReaderIsReportedAfterCancel) {
  // The settings name no reader, so the test runs on the first, Reader A. The first run watches
  // Reader A with a card in, so all three lines pass. The watch lets the reader go: its name is
  // cleared and it disconnects once, and Run gives true despite Cancel. The second run watches
  // Reader B, so B stays held with no disconnect. With no card, the test stops after the card
  // line.
  struct Run {
    const char* watched;
    bool cardIn;
    bool released;
    std::vector<std::string> lines;
  };
  const std::vector<Run> runs = {
      {"Reader A",
       true,
       true,
       {"Обмен со считывателем: Ok", "Наличие карты в считывателе: Ok", "Обмен с картой: Ok"}},
      {"Reader B",
       false,
       false,
       {"Обмен со считывателем: Ok", "Наличие карты в считывателе: не найдена"}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.watched);
    mainReader.SetReader(run.watched);
    // The disconnect count is reset so that each run checks only its own.
    mainReader.disconnects = 0;
    cardIn = run.cardIn;
    const bool result = Open([&](SettingsDialog& d) {
      Press(d, "btTestReader");
      const QStringList lines =
          Control<QPlainTextEdit>(d, "meTestReader")->toPlainText().split(QLatin1Char('\n'));
      std::vector<std::string> shown;
      for (const QString& line : lines) shown.push_back(Utf8(line));
      EXPECT_EQ(shown, run.lines);
      Press(d, "btInitCancel");
    });
    EXPECT_EQ(result, run.released);
    EXPECT_EQ(mainReader.ReaderName(), run.released ? "" : run.watched);
    EXPECT_EQ(mainReader.disconnects, run.released ? 1 : 0);
  }
}

// The stored choice is true. On the slow machine the box is disabled and unchecked; on the fast
// one it is enabled and checked.
TEST_F(SettingsDialogTest, AnimationBoxOnlyWhereTheMachineCanAnimate) {
  settings.SetAnimateWindowsSetting(true);
  ASSERT_TRUE(settings.SaveSettings());
  struct Machine {
    const char* name;
    double speed;
    bool enabled;
  };
  for (const Machine& machine :
       {Machine{"slow", kSlowMachine, false}, Machine{"fast", kFastMachine, true}}) {
    SCOPED_TRACE(machine.name);
    settings.Animation().SetLoopSpeed(machine.speed);
    Open([&](SettingsDialog& d) {
      auto* box = Control<QCheckBox>(d, "cbAnimateWindows");
      EXPECT_EQ(box->isEnabled(), machine.enabled);
      EXPECT_EQ(box->isChecked(), machine.enabled);
      Press(d, "btInitOk");
    });
    // A box the user could not tick leaves the stored choice for a faster machine.
    EXPECT_TRUE(settings.AnimateWindowsSetting());
  }
}

// Three answers in order: the dialog presses browse, the browser is answered, then the dialog
// again. modalOpen must read {true} while the browser is up and {true, false} after it closes. The
// chosen folder has a Cyrillic name and must come back byte for byte.
TEST_F(SettingsDialogTest, FolderBrowserReplacesTheReceiptFolder) {
  const std::string chosen = folder.Path() + "Квитанції";
  std::filesystem::create_directory(chosen);
  ModalAnswers answers;
  answers.Then<SettingsDialog>("settings dialog",
                               [&](SettingsDialog& d) { Press(d, "btReceiptPath"); });
  answers.Then<QFileDialog>("folder browser", [&](QFileDialog& browser) {
    EXPECT_EQ(modalOpen, std::vector<bool>{true}) << "marked open while it is up";
    EXPECT_EQ(Utf8(browser.windowTitle()), "Укажите каталог для сохранения чеков");
    EXPECT_EQ(browser.fileMode(), QFileDialog::Directory);
    // Into the folder, then its Choose button.
    browser.setDirectory(QString::fromStdString(chosen));
    static_cast<QDialog&>(browser).accept();  // its Choose button
  });
  answers.Then<SettingsDialog>("settings dialog again", [&](SettingsDialog& d) {
    EXPECT_EQ(Utf8(Control<QLineEdit>(d, "edReceiptPath")->text()), chosen);
    Press(d, "btInitOk");
  });
  SettingsDialog dialog(settings, mainReader, Hooks());
  EXPECT_TRUE(dialog.Run());
  EXPECT_EQ(answers.Left(), "");
  EXPECT_EQ(modalOpen, (std::vector<bool>{true, false}));
  EXPECT_EQ(settings.ReceiptPath(), chosen);
}

// OK with a settings file that cannot take the new settings: a box names the file, which keeps
// every byte it had; the settings hold for this run.
TEST_F(SettingsDialogTest, UnwritableSettingsFileIsReportedAndKept) {
  // The file size limit is lowered only inside the answer, after the dialog has read its settings.
  // SIGXFSZ is ignored so going over the limit makes the write fail instead of ending the process.
  const std::string old = "[Reader]\nName=Reader A\n[Window]\nMainLeft=10\nMainTop=20\n";
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), old));
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  signal(SIGXFSZ, SIG_IGN);
  QString boxText;
  ModalAnswers answers;
  answers.Then<SettingsDialog>("settings dialog", [&](SettingsDialog& d) {
    Control<QComboBox>(d, "bxReaders")->setCurrentIndex(1);
    // A full disk: not one byte of the new file can be written.
    rlimit limit = before;
    limit.rlim_cur = 1;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    Press(d, "btInitOk");
  });
  answers.Then<QMessageBox>("error box", [&](QMessageBox& box) {
    boxText = box.text();
    EXPECT_EQ(box.icon(), QMessageBox::Critical);
    box.buttons().front()->click();
  });
  {
    SettingsDialog dialog(settings, mainReader, Hooks());
    EXPECT_TRUE(dialog.Run());
    EXPECT_FALSE(dialog.Saved());
    EXPECT_EQ(answers.Left(), "");
  }  // the dialog's place cannot be kept either
  // The limit is restored only after the dialog is destroyed. The error box must be critical and
  // name both the failure and the file path. The old bytes stay, the folder holds one entry, and
  // Reader B is in force for this run.
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_NE(Utf8(boxText).find("Не удалось записать файл настроек"), std::string::npos)
      << Utf8(boxText);
  EXPECT_NE(Utf8(boxText).find(SettingsFile()), std::string::npos) << Utf8(boxText);
  std::string kept;
  ASSERT_TRUE(ReadWholeFile(SettingsFile(), kept, FileOpenMode::ReadOnlyShared));
  EXPECT_EQ(kept, old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left behind";
  EXPECT_EQ(settings.ReaderName(), "Reader B");  // in force for this run
  EXPECT_EQ(modalOpen, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace rudiv::guitest
