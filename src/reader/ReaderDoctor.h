#pragma once
// The reader doctor: when no reader works, why, and what the user can do about it. The verdict
// is made from what the PC/SC service answered (ReaderFacts), so that every case can be checked
// without the service; ReaderProbe.h asks the service.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Texts.h"

namespace rudiv {

enum class ReaderTrouble {
  None,          // a reader works: it waits for a card, or its card answers
  ServiceDown,   // the PC/SC service does not run or cannot be reached
  NoReader,      // the service runs, but no usable reader is attached
  ReaderBusy,    // another program holds the reader exclusively
  CardMute,      // a card is in but does not answer (mute, upside down)
  AccessDenied,  // the system's policy refuses this user the service or the card
  Other,         // some other PC/SC failure
};

// The PC/SC service's socket, looked at when no context could be established.
enum class ServiceSocket {
  NotChecked,
  Missing,    // no such file: the service is not running
  Refused,    // a file nobody listens on: the service has ended
  Forbidden,  // this user may not connect to it
  Open,       // it accepts connections
};

// What the PC/SC service answered, in the order the doctor asks.
struct ReaderFacts {
  struct Reader {
    std::string name;
    std::int32_t statusResult = 0;  // of the status query of this reader
    std::uint32_t eventState = 0;   // SCARD_STATE_* bits of that query
    bool connectTried = false;      // a shared connection was tried (a card was in)
    std::int32_t connectResult = 0;
  };

  std::int32_t contextResult = 0;
  ServiceSocket socket = ServiceSocket::NotChecked;
  std::int32_t listResult = 0;
  std::vector<Reader> readers;  // every reader listed, usable or not
  std::string wantedReader;     // the reader of the settings; empty: any
};

struct ReaderDiagnosis {
  ReaderTrouble trouble = ReaderTrouble::None;
  std::string readerName;   // the reader it is about; empty when none
  std::int32_t result = 0;  // the PC/SC result behind it; 0 when there is none
  BilingualText why;
  BilingualText todo;  // empty when nothing is wrong
};

// The verdict about the reader the card watch would choose: the one of the settings when it is
// usable, else the first usable one, or the only usable one when the settings name a missing
// reader. When no reader is usable: the reader of the settings, else the trouble that says most
// (refused access, then the others).
ReaderDiagnosis DiagnoseReaders(const ReaderFacts& facts);

// The exit status of --diagnose, for scripts: 0 a reader works, 1 another PC/SC failure, 3 the
// service is down, 4 no reader, 5 the reader is busy, 6 the card does not answer, 7 access
// refused. (2 stays the programs' status for a wrong command line.)
int DiagnosisExitStatus(ReaderTrouble trouble);

// The diagnosis as text of the interface language (cp1251): why, what to do, and the reader and
// the PC/SC result behind it, one per line.
std::string DiagnosisText(const ReaderDiagnosis& diagnosis);

}  // namespace rudiv
