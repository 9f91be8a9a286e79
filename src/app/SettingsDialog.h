#pragma once
// The settings dialog: the reader and its test, the proxy, the receipt folder and options, the
// interface options. Made for one opening: it reads the settings file again, keeps a reader
// object of its own while it is open, and writes the file when accepted.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "terminal/ReaderTest.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace rudiv {
class ReaderPort;
class TInit;
}  // namespace rudiv

namespace rudiv::gui {

// What the dialog needs from the window around it.
struct SettingsDialogHooks {
  // The dialog's own reader object; empty: a PC/SC reader of its own.
  std::function<std::unique_ptr<ReaderPort>()> makeReader;
  // A box or the folder browser of the dialog is up (true) or down again (false).
  std::function<void(bool open)> modalOpen;
  // The help button is shown only when there is help; a click opens the topic.
  std::function<bool()> helpExists;
  std::function<void(const std::string& topic)> openHelp;
};

class SettingsDialog final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 432;
  static constexpr int kHeight = 283;
  static constexpr const char* kHelpTopic = "AllInfo/WorkTerm.html";

  // Reads the settings file again, lists the readers and fills every control.
  SettingsDialog(TInit& settings, ReaderPort& mainReader, SettingsDialogHooks hooks,
                 QWidget* parent = nullptr);
  // Keeps the dialog's place for the next opening when it was shown.
  ~SettingsDialog() override;

  // Shows the dialog modally. True when it was accepted, or when the reader test took the
  // reader away from the card watch (which must then look for it again).
  bool Run();
  bool ReaderReleased() const { return readerReleased_; }
  // After an accept: the settings file took the new settings.
  bool Saved() const { return saved_; }

  // Every caption in the current language.
  void SetDialogCaptions();
  void RefreshReaders();
  void TestReader();

  QTabWidget* Pages() const { return pages_; }

 private:
  void BuildReaderPage();
  void BuildInternetPage();
  void BuildReceiptPage();
  void BuildInterfacePage();
  void FillFromSettings();
  void ApplyProxyRule();
  void ChooseReceiptFolder();
  void Accept();
  void ShowSaveError();

  TInit& settings_;
  ReaderPort& mainReader_;
  SettingsDialogHooks hooks_;
  std::unique_ptr<ReaderPort> ownReader_;
  std::vector<ReaderTestStep> testSteps_;
  std::vector<BilingualText> testLines_;
  bool readerReleased_ = false;
  bool saved_ = false;
  bool shown_ = false;
  // What the manual proxy fields held while they show the detected proxy.
  QString manualHost_;
  QString manualPort_;
  bool manualShown_ = false;

  QTabWidget* pages_;
  QPushButton* help_;
  QPushButton* ok_;
  QPushButton* cancel_;
  // Reader
  QLabel* readersLabel_;
  QComboBox* readers_;
  QPushButton* refresh_;
  QPushButton* test_;
  QLabel* testLabel_;
  QPlainTextEdit* testResult_;
  // Internet
  QGroupBox* proxyServerGroup_;
  QLabel* proxyServerLabel_;
  QLineEdit* proxyServer_;
  QLabel* proxyPortLabel_;
  QLineEdit* proxyPort_;
  QGroupBox* proxyUserGroup_;
  QLabel* proxyUserLabel_;
  QLineEdit* proxyUser_;
  QLabel* proxyPasswordLabel_;
  QLineEdit* proxyPassword_;
  QCheckBox* proxyManual_;
  // Receipts
  QLabel* receiptPathLabel_;
  QLineEdit* receiptPath_;
  QPushButton* receiptPathChoose_;
  QCheckBox* notSaveAccount_;
  QCheckBox* notShowAccount_;
  QCheckBox* notShowLoading_;
  // Interface
  QLabel* extMenuLabel_;
  QListWidget* extMenu_;
  QCheckBox* autoSelectEch_;
  QCheckBox* exitAfterExtract_;
  QCheckBox* remindExtract_;
  QCheckBox* animate_;
};

}  // namespace rudiv::gui
