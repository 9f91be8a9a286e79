/*
 * Gathers the ReaderFacts that DiagnoseReaders judges, on a TScReader of its own. When no context
 * can be established, it only connects to the service's socket to learn why. Otherwise it lists
 * the readers, queries each one's state in turn and, where a usable card sits, opens and closes a
 * shared connection to record the result. DiagnoseReaderNow runs the probe and the verdict in one
 * call.
 */
#include "reader/ReaderProbe.h"

#include <PCSC/winscard.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "reader/StdReader.h"

namespace rudiv {

namespace {

// pcsc-lite's socket on Debian; the library takes PCSCLITE_CSOCK_NAME in its place when set.
constexpr const char* kDefaultServiceSocket = "/run/pcscd/pcscd.comm";
constexpr int kMostReaders = 32;

}  // namespace

std::string ServiceSocketPath() {
  const char* path = std::getenv("PCSCLITE_CSOCK_NAME");
  // An empty PCSCLITE_CSOCK_NAME counts as unset, so the default path is used.
  return path != nullptr && *path != '\0' ? std::string(path) : std::string(kDefaultServiceSocket);
}

ServiceSocket ProbeServiceSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The memcpy below copies the terminating zero too, so the path must be strictly shorter than
  // sun_path; a path that cannot fit is reported as Missing.
  if (path.size() >= sizeof(address.sun_path)) return ServiceSocket::Missing;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ServiceSocket::NotChecked;
  const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // errno is saved before close, which may overwrite it.
  const int error = errno;
  ::close(fd);
  if (connected == 0) return ServiceSocket::Open;
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ServiceSocket::Missing;
    case ECONNREFUSED:
      return ServiceSocket::Refused;
    case EACCES:
    case EPERM:
      return ServiceSocket::Forbidden;
    default:
      return ServiceSocket::NotChecked;
  }
}

ReaderFacts ProbeReaders(const std::string& wantedReader) {
  ReaderFacts facts;
  facts.wantedReader = wantedReader;
  TScReader reader;
  facts.contextResult = reader.EstablishResult();
  if (facts.contextResult != 0) {
    facts.socket = ProbeServiceSocket(ServiceSocketPath());
    return facts;
  }
  std::string names;
  facts.listResult = reader.ListReaders(names);
  if (facts.listResult != 0) return facts;

  // The doctor's own connection is shared and leaves the card powered.
  reader.SetExclusive(false);
  // Reader names are taken from index 1 until NthReaderName comes back empty, and at most
  // kMostReaders are examined.
  for (int index = 1; index <= kMostReaders; ++index) {
    const ShortText name = NthReaderName(names, index, [](const std::string&) { return true; });
    if (name.empty()) break;
    ReaderFacts::Reader seen;
    seen.name = name;
    seen.statusResult = reader.ReaderState(name, seen.eventState);
    const std::uint32_t state = seen.eventState;
    // A connection is tried only for a present card in a reader that no one holds exclusively and
    // that is not mute, unavailable or unknown, so the probe never competes for a busy reader.
    const bool cardToTry = seen.statusResult == 0 && (state & SCARD_STATE_PRESENT) != 0 &&
                           (state & (SCARD_STATE_EXCLUSIVE | SCARD_STATE_MUTE |
                                     SCARD_STATE_UNAVAILABLE | SCARD_STATE_UNKNOWN)) == 0;
    if (cardToTry) {
      reader.SetReader(name);
      std::string atr;
      seen.connectTried = true;
      reader.Connect(atr);
      // Connect's bool drops the code, so the code is read from LastResult; after a successful
      // connect, it is the result of the status query that reads the ATR.
      seen.connectResult = reader.LastResult();
      reader.Disconnect();
      // Clearing the name leaves no reader chosen before the next reader is tried.
      reader.SetReader({});
    }
    facts.readers.push_back(std::move(seen));
  }
  return facts;
}

ReaderDiagnosis DiagnoseReaderNow(const std::string& wantedReader) {
  return DiagnoseReaders(ProbeReaders(wantedReader));
}

}  // namespace rudiv
