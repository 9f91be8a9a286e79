// Card inserted -> instrument menu shown, through pcscd and the vpcd virtual reader: the console
// terminal against a bare PC/SC program that waits for the insertion and replays the same
// commands. Both start the simulated card at the same moment; run under the pcsc lock.
//   figure_card_insert CONSOLE VCARD [--delay MS]
#include <winscard.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "common/Numbers.h"
#include "support/Figure.h"
#include "vcard/engine/DemoCards.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kReader = "Virtual PCD 00 00";
constexpr const char* kPort = "35963";
// The console's first screen after the card is read: the choice of instrument.
constexpr const char* kMenuLine = "  > Кошелек | гривна";

// A step that did not work; the children stop as the stack unwinds.
struct Failure {
  std::string what;
};

struct Setup {
  std::string console;
  std::string vcard;
  std::string dir;
  std::string cardFile;
  std::string logFile;
  std::string delayMs = "0";
};

std::vector<std::string> CardArguments(const Setup& setup, bool logged) {
  std::vector<std::string> arguments{"--port",       kPort,     "--card",
                                     setup.cardFile, "--delay", setup.delayMs};
  if (logged) {
    arguments.push_back("--log");
    arguments.push_back(setup.logFile);
  }
  return arguments;
}

// Waits until the reader shows the card present (or absent); false after the limit.
bool WaitForCard(SCARDCONTEXT context, bool present, std::chrono::milliseconds within) {
  SCARD_READERSTATE state{};
  state.szReader = kReader;
  state.dwCurrentState = SCARD_STATE_UNAWARE;
  const auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const LONG result = SCardGetStatusChange(context, static_cast<DWORD>(left.count()), &state, 1);
    if (result != SCARD_S_SUCCESS) return false;
    if (((state.dwEventState & SCARD_STATE_PRESENT) != 0) == present) return true;
    state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
  }
}

// Microseconds from starting the card to the instrument menu on the console's output.
double Ours(const Setup& setup, SCARDCONTEXT context, bool logged) {
  rudiv::testing::ChildProcess console(setup.console);
  if (!console.Start({"--data", setup.dir, "--reader", kReader, "--lang", "ru"}, true) ||
      !console.Expect("Вставьте карту...", 20s)) {
    throw Failure{"the console did not wait for a card:\n" + console.output};
  }
  rudiv::testing::ChildProcess card(setup.vcard);
  const auto start = std::chrono::steady_clock::now();
  card.Start(CardArguments(setup, logged));
  if (!console.Expect(kMenuLine, 20s)) {
    throw Failure{"no instrument menu:\n" + console.output};
  }
  const double us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  console.Stop();
  card.Stop();
  if (!WaitForCard(context, false, 10s)) throw Failure{"the card stayed in the reader"};
  return us;
}

// The bare program: wait for the insertion, connect, send the commands the console sent.
double Bare(const Setup& setup, SCARDCONTEXT context, const std::vector<std::string>& commands) {
  rudiv::testing::ChildProcess card(setup.vcard);
  const auto start = std::chrono::steady_clock::now();
  card.Start(CardArguments(setup, false));
  if (!WaitForCard(context, true, 20s)) throw Failure{"the bare program saw no card"};
  SCARDHANDLE handle = 0;
  DWORD protocol = 0;
  if (SCardConnect(context, kReader, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                   &handle, &protocol) != SCARD_S_SUCCESS) {
    throw Failure{"the bare program could not connect"};
  }
  const SCARD_IO_REQUEST header{protocol, sizeof(SCARD_IO_REQUEST)};
  unsigned char answer[512];
  for (const std::string& command : commands) {
    DWORD length = sizeof answer;
    if (SCardTransmit(handle, &header, reinterpret_cast<const unsigned char*>(command.data()),
                      command.size(), nullptr, answer, &length) != SCARD_S_SUCCESS) {
      throw Failure{"a bare command failed"};
    }
  }
  const double us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  SCardDisconnect(handle, SCARD_LEAVE_CARD);
  card.Stop();
  if (!WaitForCard(context, false, 10s)) throw Failure{"the card stayed in the reader"};
  return us;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: figure_card_insert CONSOLE VCARD [--delay MS]\n");
    return 2;
  }
  Setup setup;
  setup.console = argv[1];
  setup.vcard = argv[2];
  if (argc > 4 && std::string(argv[3]) == "--delay") setup.delayMs = argv[4];
  char pattern[] = "/tmp/rudiv-bench-card-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 2;
  setup.dir = std::string(pattern) + "/";
  setup.cardFile = setup.dir + "card.ini";
  setup.logFile = setup.dir + "commands.log";
  if (!rudiv::vcard::WriteDemoCard(setup.cardFile, rudiv::vcard::CardProfile{})) return 2;

  SCARDCONTEXT context = 0;
  if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS) {
    std::fprintf(stderr, "no PC/SC service: run scripts/start-pcscd\n");
    return 2;
  }
  if (!WaitForCard(context, false, 10s)) {
    std::fprintf(stderr, "a card is still in %s\n", kReader);
    return 2;
  }
  std::vector<double> ours;
  std::vector<double> bare;
  std::size_t commandCount = 0;
  try {
    // One logged run gives the commands of a card read.
    Ours(setup, context, true);
    std::vector<std::string> commands;
    std::ifstream log(setup.logFile);
    for (std::string line; std::getline(log, line);) {
      std::string bytes;
      if (rudiv::ParseHex(line, bytes)) commands.push_back(bytes);
    }
    commandCount = commands.size();
    const int rounds = 15;
    for (int i = 0; i < rounds; ++i) {
      bare.push_back(Bare(setup, context, commands));
      ours.push_back(Ours(setup, context, false));
    }
  } catch (const Failure& failure) {
    std::fprintf(stderr, "figure_card_insert: %s\n", failure.what.c_str());
    SCardReleaseContext(context);
    std::filesystem::remove_all(setup.dir);
    return 2;
  }
  SCardReleaseContext(context);
  std::filesystem::remove_all(setup.dir);

  const std::string name = "card inserted -> instrument menu (" + std::to_string(commandCount) +
                           " APDUs, card delay " + setup.delayMs + " ms)";
  rudiv::bench::PrintFigure(name, {rudiv::bench::Median(ours), rudiv::bench::Median(bare)}, 1.10,
                            100000);
}
