#pragma once
// Asks the PC/SC service what the reader doctor needs to know, on a context of its own.
#include <string>

#include "reader/ReaderDoctor.h"

namespace rudiv {

// Where the PC/SC library looks for its service: PCSCLITE_CSOCK_NAME when set, else the
// service's usual socket.
std::string ServiceSocketPath();

// Tries to connect to the service's socket at path.
ServiceSocket ProbeServiceSocket(const std::string& path);

// The readers and their cards as the service sees them now. A reader with a card is tried with
// a shared connection that leaves the card as it is; a reader held exclusively is not touched.
ReaderFacts ProbeReaders(const std::string& wantedReader);

// ProbeReaders and DiagnoseReaders in one: the reader doctor of the no-reader state, the
// settings dialog's reader test and --diagnose. wantedReader is the reader of the settings
// (empty: any). A reader that this program holds exclusively counts as busy, so a caller that
// holds one disconnects it first.
ReaderDiagnosis DiagnoseReaderNow(const std::string& wantedReader);

}  // namespace rudiv
