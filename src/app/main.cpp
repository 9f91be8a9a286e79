// rudiv-terminal: the RUDIV internet terminal's window.
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>
#include <iostream>
#include <memory>

#include "app/InterfaceFont.h"
#include "app/MainWindow.h"
#include "app/ReceiptOnlyMode.h"
#include "app/SingleInstance.h"
#include "app/StartStyle.h"
#include "common/Paths.h"
#include "common/Texts.h"
#include "common/Version.h"
#include "reader/ReaderProbe.h"
#include "reader/StdReader.h"
#include "terminal/DiagnoseCommand.h"
#include "terminal/ReaderPort.h"
#include "terminal/TerminalProgram.h"

namespace {

struct Options {
  QString dataDir;
  QString readerName;
  QString language;
  QStringList files;  // the first is the order (or what a second start hands over)
  bool quitAfterFirstFrame = false;
  bool diagnose = false;
};

// For measuring the start: ends the program once the window has painted its first frame.
class FirstFrameQuit : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return false;
  }

 private:
  bool seen_ = false;
};

const char* kUsage =
    "Usage: rudiv-terminal [options] [ORDER.rudiv | RECEIPT.it$]\n"
    "The RUDIV internet terminal. A second start hands its file to the running window.\n"
    "A receipt file alone opens the receipt viewer only; the program ends when it closes.\n\n"
    "Options:\n"
    "  --data DIR     keep settings, server list and recovery records in DIR\n"
    "  --reader NAME  use this reader for this run (the settings are not changed)\n"
    "  --lang ru|uk   the interface language for this run\n"
    "  --quit-after-first-frame  end once the window is painted (start-up measurements)\n"
    "  --diagnose     tell why no reader works and end, without a window; exit status:\n"
    "                 0 a reader works, 1 another PC/SC failure, 3 the pcscd service is not\n"
    "                 running or not reachable, 4 no reader attached, 5 the reader is held by\n"
    "                 another program, 6 the card does not answer, 7 access refused\n"
    "  --help         this text\n";

// False with a message for a wrong command line.
bool ParseArguments(const QStringList& arguments, Options& options, QString& error, bool& help) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    const auto value = [&](QString& into) {
      if (i + 1 >= arguments.size()) {
        error = argument + QStringLiteral(" needs a value");
        return false;
      }
      into = arguments[++i];
      return true;
    };
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      help = true;
    } else if (argument == QLatin1String("--data")) {
      if (!value(options.dataDir)) return false;
    } else if (argument == QLatin1String("--reader")) {
      if (!value(options.readerName)) return false;
    } else if (argument == QLatin1String("--lang")) {
      if (!value(options.language)) return false;
      if (options.language != QLatin1String("ru") && options.language != QLatin1String("uk")) {
        error = QStringLiteral("--lang takes ru or uk");
        return false;
      }
    } else if (argument == QLatin1String("--quit-after-first-frame")) {
      options.quitAfterFirstFrame = true;
    } else if (argument == QLatin1String("--diagnose")) {
      options.diagnose = true;
    } else if (argument.startsWith(QLatin1String("--"))) {
      error = QStringLiteral("unknown option ") + argument;
      return false;
    } else {
      options.files << argument;
    }
  }
  return true;
}

// --diagnose runs before any window system is touched: it must work without a display.
bool AsksForDiagnosis(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (QLatin1String(argv[i]) == QLatin1String("--diagnose")) return true;
  }
  return false;
}

// The command line of the running application; false (after saying why) for a wrong one.
bool ReadCommandLine(Options& options, bool& help) {
  QString error;
  if (ParseArguments(QCoreApplication::arguments(), options, error, help)) return true;
  QTextStream(stderr) << "rudiv-terminal: " << error << "\n" << kUsage;
  return false;
}

rudiv::DataFolders FoldersOf(const Options& options) {
  return options.dataDir.isEmpty()
             ? rudiv::ResolveDataFolders(rudiv::ProgramPath())
             : rudiv::DataFoldersIn(options.dataDir.toStdString(), "rudiv-terminal");
}

int Diagnose(int argc, char** argv) {
  QCoreApplication core(argc, argv);
  Options options;
  bool help = false;
  if (!ReadCommandLine(options, help)) return 2;
  return rudiv::RunDiagnoseCommand(FoldersOf(options), options.readerName.toStdString(),
                                   options.language.toStdString(), std::cout);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace rudiv;
  if (AsksForDiagnosis(argc, argv)) return Diagnose(argc, argv);
  // First: the reader service's context is set up while the window is built.
  TScReader reader;
  QApplication app(argc, argv);
  QApplication::setStyle(new gui::StartStyle);  // the application owns it
  gui::NameInterfaceFontFace();
  QApplication::setApplicationName(QStringLiteral("rudiv-terminal"));
  // The desktop entry's name: the window system ties the window to the entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("ua.rudiv.InternetTerminal"));
  Options options;
  bool help = false;
  if (!ReadCommandLine(options, help)) return 2;
  if (help) {
    QTextStream(stdout) << kUsage;
    return 0;
  }

  // A running copy takes the file and comes forward; this start then ends without a window.
  // The path goes over whole: the running copy has another current folder.
  const QByteArray handed = options.files.isEmpty()
                                ? QByteArray()
                                : QFileInfo(options.files.front()).absoluteFilePath().toUtf8();
  gui::SingleInstance instance;
  switch (instance.Begin(handed)) {
    case gui::SingleInstance::Start::HandedOver:
      return 0;
    case gui::SingleInstance::Start::Failed:
      return 0;
    case gui::SingleInstance::Start::First:
      break;
  }

  const DataFolders folders = FoldersOf(options);
  if (folders.fault != FolderFault::None) {
    const QString text = QString::fromStdString(FolderFaultText(folders));
    QTextStream(stderr) << "rudiv-terminal: " << text << "\n";
    QMessageBox::critical(nullptr, QStringLiteral("RUDIV"), text);
    return 2;
  }
  PcscReaderPort port(reader);
  gui::MainWindow* window = nullptr;
  TerminalProgram program(
      [&window](TClient& client, TInit& settings) {
        auto made = std::make_unique<gui::MainWindow>(client, settings);
        window = made.get();
        return made;
      },
      port, folders);
  window->AttachProgram(program);
  window->SetTimers([&program] { program.Watch().Tick(); },
                    [window] { window->CountdownTick(1000); });
  program.Flows().SetReceiptViewer(window->OperationReceiptView());
  window->SetReaderDoctor(
      [&program] { return DiagnoseReaderNow(program.Settings().ReaderName()); });
  QObject::connect(&instance, &gui::SingleInstance::handedOver, window,
                   [window](const QByteArray& argument) {
                     window->BringForward();
                     window->TakeHandOver(argument);
                   });

  if (gui::IsReceiptOnlyStart(options.files)) {
    // No card watch and no order: only the settings the viewer uses.
    program.Settings().LoadAllSettings();
    if (!options.language.isEmpty()) UiRussian = options.language == QLatin1String("ru");
    return gui::RunReceiptOnly(*window, handed.toStdString());
  }

  const std::string order =
      options.files.isEmpty() ? std::string() : options.files.front().toStdString();
  // The proxy password goes to the desktop's secret service where one runs.
  program.Settings().SetSecretStore(MakeSecretServiceStore());
  program.FirstShow(order, [&options](TInit& settings) {
    if (!options.readerName.isEmpty()) settings.SetReaderName(options.readerName.toStdString());
    if (!options.language.isEmpty()) UiRussian = options.language == QLatin1String("ru");
  });
  FirstFrameQuit firstFrame;
  if (options.quitAfterFirstFrame) window->installEventFilter(&firstFrame);
  window->FirstShow();
  if (window->Ending()) return 0;
  return QApplication::exec();
}
