#pragma once
// TerminalProgram: the objects of one running terminal put together in one place: the settings,
// the card client with its breakpoint hook, the front end, the server transport, the online
// flows and the card watch. The window, the console and the tests build the program through it
// and differ only in the front end, the reader and the clock they hand in.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "card/Breakpoints.h"
#include "card/Client.h"
#include "common/Clock.h"
#include "operations/OnlineOperations.h"
#include "server/Transport.h"
#include "settings/DataFolders.h"
#include "settings/SettingsStore.h"
#include "terminal/CardWatch.h"
#include "terminal/ReaderPort.h"
#include "terminal/Terminal.h"

namespace rudiv {

// How long a server request may go without an answer.
struct TransportTimeouts {
  std::chrono::milliseconds shortTimeout = TransportSettings{}.shortTimeout;
  std::chrono::milliseconds longTimeout = TransportSettings{}.longTimeout;  // bank exchanges
};

class TerminalProgram {
 public:
  using FrontEndFactory = std::function<std::unique_ptr<Terminal>(TClient&, TInit&)>;
  using ClockFunction = std::function<LocalDateTime()>;

  // The front end is made at once from the client and the settings. The reader stays the
  // caller's. An empty clock is the system clock.
  TerminalProgram(const FrontEndFactory& makeFrontEnd, ReaderPort& reader, DataFolders folders,
                  ClockFunction clock = {}, TransportTimeouts timeouts = {});
  ~TerminalProgram();
  TerminalProgram(const TerminalProgram&) = delete;
  TerminalProgram& operator=(const TerminalProgram&) = delete;

  TInit& Settings() { return settings_; }
  TClient& Client() { return client_; }
  Terminal& FrontEnd() { return *frontEnd_; }
  ReaderPort& Reader() { return reader_; }
  ServerTransport& Transport() { return transport_; }
  OnlineOperations& Flows() { return *flows_; }
  CardWatch& Watch() { return *watch_; }
  TPoints& Breakpoints() { return points_; }

  // The window's first show: the settings loaded and their language taken, then
  // adjustForRun (the choices of this run that the settings do not keep), the receipt folder
  // checked (a problem is shown in a box), the order file pending (empty: none), the status
  // line and the instrument panel drawn, and the card watch started.
  void FirstShow(const std::string& orderFile,
                 const std::function<void(TInit&)>& adjustForRun = nullptr);
  // The proxy of the settings to the transport; again after the settings dialog.
  void ApplySettings();
  // Who shows a breakpoint stop; null: a stop keeps the card's answer.
  void SetBreakpointView(BreakpointView* view) { points_.SetView(view); }

 private:
  TInit settings_;
  TClient client_;
  TPoints points_;
  ReaderPort& reader_;
  std::unique_ptr<Terminal> frontEnd_;
  ServerTransport transport_;
  std::unique_ptr<OnlineOperations> flows_;
  std::unique_ptr<CardWatch> watch_;
};

}  // namespace rudiv
