#include "terminal/TerminalProgram.h"

#include "common/ShortText.h"
#include "operations/OfflineFunctions.h"
#include "receipts/ReceiptFiles.h"
#include "settings/ProxyInUse.h"

namespace rudiv {

namespace {

TransportSettings TransportSettingsOf(const TransportTimeouts& timeouts) {
  TransportSettings settings;
  settings.shortTimeout = timeouts.shortTimeout;
  settings.longTimeout = timeouts.longTimeout;
  return settings;
}

}  // namespace

TerminalProgram::TerminalProgram(const FrontEndFactory& makeFrontEnd, ReaderPort& reader,
                                 DataFolders folders, ClockFunction clock,
                                 TransportTimeouts timeouts)
    : settings_(std::move(folders)),
      client_(reader.Transmit()),
      reader_(reader),
      transport_(TransportSettingsOf(timeouts)) {
  // Without the hook the server's breakpoint flag would have nothing to arm.
  client_.Points = &points_;
  frontEnd_ = makeFrontEnd(client_, settings_);
  // After the front end: a scripted one installs its own clock, which a given clock replaces.
  if (clock) client_.Clock = std::move(clock);
  flows_ = std::make_unique<OnlineOperations>(*frontEnd_, reader_, transport_);
  watch_ = std::make_unique<CardWatch>(*frontEnd_, reader_);
  InstallOfflineFunctions(watch_->Operations(), *frontEnd_);
  flows_->Install(watch_->Operations());
}

TerminalProgram::~TerminalProgram() {
  watch_.reset();
  flows_.reset();
  frontEnd_.reset();
}

void TerminalProgram::FirstShow(const std::string& orderFile,
                                const std::function<void(TInit&)>& adjustForRun) {
  settings_.LoadAllSettings();  // the interface language follows
  if (adjustForRun) adjustForRun(settings_);
  ApplySettings();
  // A receipt folder that can't be used is repaired or reported before the first card.
  if (const auto message = ReceiptCheckDirectory(settings_)) {
    frontEnd_->AskBox(message->title, message->text,
                      message->kind == ReceiptMessageKind::Error ? kIconError : kIconInformation,
                      kButtonsOk);
  }
  TerminalState& state = frontEnd_->State();
  state.ReadyForOrder = orderFile.empty();
  state.PendingOrderFile = CutShortText(orderFile);
  frontEnd_->SetStatus("", "", -1);
  frontEnd_->RedrawInstrumentPanel();
  watch_->Start();
}

void TerminalProgram::ApplySettings() {
  const ProxyInUse proxy = ProxyToUse(settings_);
  transport_.SetProxy({proxy.host, proxy.port, proxy.username, proxy.password});
}

}  // namespace rudiv
