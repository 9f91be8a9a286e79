// rudiv-console: the terminal as text. The same card watch, session and offline functions as
// the window, the screens printed, the keys read from standard input.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include "common/Cp1251.h"
#include "common/Paths.h"
#include "common/Texts.h"
#include "common/Version.h"
#include "console/ConsoleTerminal.h"
#include "reader/StdReader.h"
#include "terminal/ReaderPort.h"
#include "terminal/TerminalProgram.h"

namespace {

struct Options {
  std::string dataDir;
  std::string readerName;
  std::string language;
  std::string orderFile;
  bool help = false;
};

void PrintUsage(std::ostream& out) {
  out << "Usage: rudiv-console [options] [ORDER.rudiv]\n"
         "The RUDIV internet terminal as text: put a card in the reader, choose with keys.\n"
         "The reader, the language and the files come from the settings of rudiv-terminal.\n\n"
         "Options:\n"
         "  --data DIR     keep settings, server list and recovery records in DIR\n"
         "  --reader NAME  use this reader for this run (the settings are not changed)\n"
         "  --lang ru|uk   the interface language for this run\n"
         "  --help         this text\n\n"
      << rudiv::ConsoleTerminal::KeysHelp();
}

bool ParseArguments(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        error = argument + " needs a value";
        return false;
      }
      into = argv[++i];
      return true;
    };
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--data") {
      if (!value(options.dataDir)) return false;
    } else if (argument == "--reader") {
      if (!value(options.readerName)) return false;
    } else if (argument == "--lang") {
      if (!value(options.language)) return false;
      if (options.language != "ru" && options.language != "uk") {
        error = "--lang takes ru or uk";
        return false;
      }
    } else if (!argument.empty() && argument[0] == '-') {
      error = "unknown option " + argument;
      return false;
    } else if (options.orderFile.empty()) {
      options.orderFile = argument;
    } else {
      error = "only one order file";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace rudiv;
  Options options;
  std::string error;
  if (!ParseArguments(argc, argv, options, error)) {
    std::cerr << "rudiv-console: " << error << "\n";
    PrintUsage(std::cerr);
    return 2;
  }
  if (options.help) {
    PrintUsage(std::cout);
    return 0;
  }

  // The console shares the settings of the window program beside it.
  const DataFolders folders = options.dataDir.empty()
                                  ? ResolveDataFolders(DirOf(ProgramPath()) + "rudiv-terminal")
                                  : DataFoldersIn(options.dataDir, "rudiv-terminal");
  TScReader reader;
  PcscReaderPort port(reader);
  ConsoleTerminal* console = nullptr;
  TerminalProgram program(
      [&console](TClient& client, TInit& settings) {
        auto made = std::make_unique<ConsoleTerminal>(client, settings, STDIN_FILENO, std::cout);
        console = made.get();
        return made;
      },
      port, folders);
  program.Flows().SetReceiptViewer([](const std::string& text, ReceiptMode) {
    std::cout << "== receipt ==\n"
              << Cp1251ToUtf8(text) << "\n== end of receipt ==\n"
              << std::flush;
  });
  console->SetTimers([&program] { program.Watch().Tick(); },
                     [&program] { program.FrontEnd().CountdownTick(1000); });

  std::cout << "RUDIV internet terminal, text front end " << RUDIV_VERSION << " (keys: help)\n";
  program.FirstShow(options.orderFile, [&options](TInit& settings) {
    if (!options.readerName.empty()) settings.SetReaderName(options.readerName);
    if (!options.language.empty()) UiRussian = options.language == "ru";
  });
  return console->Run();
}
