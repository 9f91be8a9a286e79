// rudiv-console: the terminal as text. The same card watch, session and offline functions as
// the window, the screens printed, the keys read from standard input.
#include <unistd.h>

#include <iostream>
#include <string>

#include "card/Client.h"
#include "common/Cp1251.h"
#include "common/Paths.h"
#include "common/Texts.h"
#include "common/Version.h"
#include "console/ConsoleTerminal.h"
#include "operations/OfflineFunctions.h"
#include "operations/OnlineOperations.h"
#include "reader/StdReader.h"
#include "receipts/ReceiptFiles.h"
#include "server/Transport.h"
#include "settings/SettingsStore.h"
#include "terminal/CardWatch.h"
#include "terminal/ReaderPort.h"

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
  TInit settings(folders);
  settings.LoadAllSettings();
  if (!options.readerName.empty()) settings.SetReaderName(options.readerName);
  if (!options.language.empty()) UiRussian = options.language == "ru";

  TScReader reader;
  PcscReaderPort port(reader);
  TClient client(port.Transmit());
  ConsoleTerminal terminal(client, settings, STDIN_FILENO, std::cout);
  CardWatch watch(terminal, port);
  InstallOfflineFunctions(watch.Operations(), terminal);

  TransportSettings transportSettings;
  transportSettings.proxy = {settings.ProxyServer(), settings.ProxyPort(), settings.ProxyUsername(),
                             settings.ProxyPassword()};
  ServerTransport transport(transportSettings);
  OnlineOperations online(terminal, port, transport);
  online.SetReceiptViewer([](const std::string& text, ReceiptMode) {
    std::cout << "== receipt ==\n"
              << Cp1251ToUtf8(text) << "\n== end of receipt ==\n"
              << std::flush;
  });
  online.Install(watch.Operations());
  terminal.SetTimers([&watch] { watch.Tick(); }, [&terminal] { terminal.CountdownTick(1000); });

  std::cout << "RUDIV internet terminal, text front end " << RUDIV_VERSION << " (keys: help)\n";
  // As at the window's first show: a receipt folder that can't be used is repaired or reported.
  if (const auto message = ReceiptCheckDirectory(settings)) {
    terminal.AskBox(message->title, message->text,
                    message->kind == ReceiptMessageKind::Error ? kIconError : kIconInformation,
                    kButtonsOk);
  }
  TerminalState& state = terminal.State();
  state.ReadyForOrder = options.orderFile.empty();
  state.PendingOrderFile = CutShortText(options.orderFile);
  terminal.SetStatus("", "", -1);
  terminal.RedrawInstrumentPanel();
  watch.Start();
  return terminal.Run();
}
