// rudiv-console: the terminal as text. The same card watch, session and offline functions as
// the window, the screens printed, the keys read from standard input.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/Paths.h"
#include "common/Texts.h"
#include "common/Version.h"
#include "console/ConsoleOptions.h"
#include "console/ConsoleTerminal.h"
#include "console/ConsoleWords.h"
#include "console/ReceiptOnly.h"
#include "reader/StdReader.h"
#include "terminal/DiagnoseCommand.h"
#include "terminal/ReaderPort.h"
#include "terminal/TerminalProgram.h"

namespace {

using rudiv::console::Say;

// Both texts are complete, Russian first and Ukrainian second, and Say picks one of them. main
// sets UiRussian before each call, so the choice follows the settings or --lang. The exit codes
// listed under --diagnose are what main returns straight from RunDiagnoseCommand, so both texts
// have to change along with them.
void PrintUsage(std::ostream& out) {
  out << Say({"Запуск: rudiv-console [параметры] [ЗАКАЗ.rudiv | ЧЕК.it$]\n"
              "Интернет-терминал RUDIV в текстовом виде: вставьте карту в считыватель и "
              "выбирайте клавишами.\n"
              "Считыватель, язык и файлы берутся из настроек rudiv-terminal.\n"
              "Один файл чека (.it$) печатается, и программа завершается.\n\n"
              "Параметры:\n"
              "  --data ПАПКА      настройки, список серверов, чеки и данные восстановления в "
              "ПАПКЕ\n"
              "  --reader ИМЯ      этот считыватель на время работы (настройки не меняются)\n"
              "  --lang ru|uk      язык на время работы\n"
              "  --diagnose        сказать, почему не работает считыватель, и завершиться;\n"
              "                    код выхода: 0 считыватель работает, 1 другая ошибка PC/SC,\n"
              "                    3 служба pcscd не работает, 4 нет считывателя,\n"
              "                    5 считыватель занят, 6 карта не отвечает, 7 доступ запрещен\n"
              "  --help            этот текст\n\n",
              "Запуск: rudiv-console [параметри] [ЗАМОВЛЕННЯ.rudiv | ЧЕК.it$]\n"
              "Інтернет-термінал RUDIV у текстовому вигляді: вставте картку у зчитувач і "
              "обирайте клавішами.\n"
              "Зчитувач, мова та файли беруться з налаштувань rudiv-terminal.\n"
              "Один файл чека (.it$) друкується, і програма завершується.\n\n"
              "Параметри:\n"
              "  --data ТЕКА       налаштування, перелік серверів, чеки та дані відновлення в "
              "ТЕЦІ\n"
              "  --reader НАЗВА    цей зчитувач на час роботи (налаштування не змінюються)\n"
              "  --lang ru|uk      мова на час роботи\n"
              "  --diagnose        сказати, чому не працює зчитувач, і завершитися;\n"
              "                    код виходу: 0 зчитувач працює, 1 інша помилка PC/SC,\n"
              "                    3 служба pcscd не працює, 4 немає зчитувача,\n"
              "                    5 зчитувач зайнятий, 6 картка не відповідає, 7 доступ "
              "заборонено\n"
              "  --help            цей текст\n\n"})
      << rudiv::console::KeysHelp();
}

}  // namespace

// Each check ends the program before the later ones run. A bad command line exits with 2 and
// --help with 0. --diagnose exits with its own code, and a receipt file with 0 or 1. A folder
// fault or an unusable --data folder exits with 2. Only when none of these applies is the
// interactive terminal built.
int main(int argc, char** argv) {
  using namespace rudiv;
  ConsoleOptions options;
  std::string error;
  // argv[0] is left out, so the parser sees only the user's words; on false it leaves its reason
  // in error.
  const bool parsed =
      ParseConsoleArguments(std::vector<std::string>(argv + 1, argv + argc), options, error);

  // The console shares the settings of the window program beside it; run from its build
  // folder it keeps them in the user's folders.
  const DataFolders folders = options.dataDir.empty()
                                  ? ResolveDataFolders(DirOf(ProgramPath()) + "rudiv-terminal")
                                  : DataFoldersIn(options.dataDir, "rudiv-terminal");
  // The language is loaded here only for the paths that print before the terminal runs: the parse
  // error, help and the receipt. TInit is built only when the folders are usable; otherwise these
  // texts use whatever UiRussian holds. --diagnose gets the language as an argument instead, and
  // the interactive path applies --lang in FirstShow.
  if ((!parsed || options.help || !options.receiptFile.empty()) &&
      folders.fault == FolderFault::None) {
    // Only the language is needed here.
    TInit settings(folders);
    settings.LoadSettings();
    // An explicit --lang wins over the saved choice; any value but "ru" selects the other
    // language, so --lang uk gives false.
    UiRussian = options.language.empty() ? settings.LanguageRussian() : options.language == "ru";
  }
  if (!parsed) {
    std::cerr << "rudiv-console: " << error << "\n";
    // Exit code 2 marks a usage error; the usage goes to standard error after the reason.
    PrintUsage(std::cerr);
    return 2;
  }
  if (options.help) {
    PrintUsage(std::cout);
    return 0;
  }
  // Diagnosis and receipt printing come before the folder check, so both still run when the
  // folders have a fault.
  if (options.diagnose) {
    return RunDiagnoseCommand(folders, options.readerName, options.language, std::cout);
  }
  if (!options.receiptFile.empty()) {
    return PrintReceiptFile(options.receiptFile, std::cout, std::cerr);
  }
  if (folders.fault != FolderFault::None) {
    std::cerr << "rudiv-console: " << FolderFaultText(folders) << "\n";
    return 2;
  }
  // A file problem names the file: the terminal's own screens cannot.
  if (!options.dataDir.empty() && ::access(options.dataDir.c_str(), R_OK | W_OK | X_OK) != 0) {
    // access asked for read, write and search rights on the folder; strerror turns the errno it
    // left into the reason.
    std::cerr << "rudiv-console: --data " << options.dataDir << ": " << std::strerror(errno)
              << "\n";
    return 2;
  }
  // The order is read once a card is in; a name that is wrong already is told now.
  if (!options.orderFile.empty() && ::access(options.orderFile.c_str(), R_OK) != 0) {
    // This is only a warning: the program goes on, and the order is read once a card is in.
    std::cerr << "rudiv-console: " << options.orderFile << ": " << std::strerror(errno) << "\n";
  }

  // Reader and port are declared before program, so they are destroyed after it.
  TScReader reader;
  PcscReaderPort port(reader);
  // This pointer does not own the terminal: the factory hands the ConsoleTerminal to the program
  // as a unique_ptr and keeps only its address here. The calls below dereference it right after
  // the program is built, so they rely on the factory having run by then.
  ConsoleTerminal* console = nullptr;
  TerminalProgram program(
      [&console](TClient& client, TInit& settings) {
        auto made = std::make_unique<ConsoleTerminal>(client, settings, STDIN_FILENO, std::cout,
                                                      ::isatty(STDOUT_FILENO) != 0);
        console = made.get();
        return made;
      },
      port, folders);
  // Receipts are printed into the console text rather than opened in a viewer; the receipt mode is
  // not used here.
  program.Flows().SetReceiptViewer(
      [&console](const std::string& text, ReceiptMode, const std::string& file) {
        console->PrintReceipt(text, file);
      });
  program.SetBreakpointView(console);
  // The first callback drives the card watch; the second advances the front end's countdown by
  // 1000 at each call.
  console->SetTimers([&program] { program.Watch().Tick(); },
                     [&program] { program.FrontEnd().CountdownTick(1000); });

  // The proxy password goes to the desktop's secret service where one runs.
  program.Settings().SetSecretStore(MakeSecretServiceStore());
  // The callback gets the loaded settings, so --reader and --lang are laid on top of them here.
  // The banner is printed after this, so it already uses the chosen language.
  program.FirstShow(options.orderFile, [&options](TInit& settings) {
    if (!options.readerName.empty()) settings.SetReaderName(options.readerName);
    if (!options.language.empty()) UiRussian = options.language == "ru";
    std::cout << Say({"Интернет-терминал RUDIV, текстовый вид ",
                      "Інтернет-термінал RUDIV, "
                      "текстовий вигляд "})
              << RUDIV_VERSION << Say({" (клавиши: help)\n", " (клавіші: help)\n"});
  });
  // The loop's result is the exit code; program, port and reader are locals of main, so they stay
  // alive for the whole loop.
  return console->Run();
}
