/*
 * Lets one copy of the program per user and session own a Unix domain socket, and lets later
 * copies hand it an argument. Begin first tries to connect. If that works, it sends a two-byte
 * big-endian length followed by at most kHandOverLimit bytes, waits for a one-byte acknowledgement
 * and closes; if not, it binds and listens itself. The listening copy accepts connections only
 * from the same user and collects each connection's bytes in a Peer until the message is complete.
 * It then sends the acknowledgement, drops the peer and emits handedOver. The destructor closes
 * every socket and removes the socket file if this copy was listening.
 */
#include "app/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "app/HandOver.h"

namespace rudiv::gui {

namespace {

// The acknowledgement the running copy sends once it has the argument.
constexpr char kAcknowledgement = 'A';
// A hand-over is a two-byte length (high byte first) and that many bytes.
constexpr int kLengthBytes = 2;

// Each character other than an ASCII letter, a digit, an underscore, a dot or a dash becomes an
// underscore. For example, ":0" gives "_0".
QString SafePart(QString text) {
  static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
  return text.replace(unsafe, QStringLiteral("_"));
}

// Fails for an empty path or one that fills sun_path completely, because the zeroed tail must
// leave room for the terminating zero byte.
bool MakeAddress(const QByteArray& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
  return true;
}

int NewSocket() {
  // SOCK_CLOEXEC keeps the socket from being inherited by programs this process executes.
  return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// Connected socket to the running copy, or -1 when nobody listens there.
int ConnectTo(const QByteArray& path) {
  sockaddr_un address;
  if (!MakeAddress(path, address)) return -1;
  const int fd = NewSocket();
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Waits for fd to become readable or writable within the time left.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  // Recomputes the time left on every pass, so a poll interrupted with EINTR retries only for the
  // remainder. An expired deadline or any other error returns false.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool SendAll(int fd, const QByteArray& bytes, std::chrono::steady_clock::time_point deadline) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    // With MSG_NOSIGNAL a closed peer gives an error instead of SIGPIPE. With MSG_DONTWAIT a full
    // buffer gives EAGAIN, and the loop then waits for POLLOUT until the deadline.
    const ssize_t n =
        ::send(fd, bytes.constData() + sent, static_cast<std::size_t>(bytes.size() - sent),
               MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += n;
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Only the same user may hand anything to this copy.
bool SameUser(int fd) {
  // SO_PEERCRED gives the credentials of the connecting process, and a failing getsockopt counts
  // as another user.
  ucred credentials{};
  socklen_t size = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == ::getuid();
}

}  // namespace

// One accepted connection: its socket, the notifier that calls Read, and the bytes received so
// far.
struct SingleInstance::Peer {
  int fd = -1;
  QSocketNotifier* notifier = nullptr;
  QByteArray received;
};

QString SingleInstanceName() {
  // The session part comes from WAYLAND_DISPLAY, else DISPLAY, else XDG_SESSION_ID, so each
  // graphical session of a user gets a name of its own. With none of them set, that part is empty.
  QString session = qEnvironmentVariable("WAYLAND_DISPLAY");
  if (session.isEmpty()) session = qEnvironmentVariable("DISPLAY");
  if (session.isEmpty()) session = qEnvironmentVariable("XDG_SESSION_ID");
  return QStringLiteral("Kelmis.Default.qmiu54g.%1.%2")
      .arg(static_cast<qulonglong>(getuid()))
      .arg(SafePart(session));
}

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent) {
  // A relative name is placed in the temporary directory, and the path is kept in file-system
  // encoding for bind and unlink.
  const QString full = QDir::isAbsolutePath(name) ? name : QDir::tempPath() + u'/' + name;
  path_ = QFile::encodeName(full);
}

SingleInstance::~SingleInstance() {
  // Only a listening copy unlinks the socket file, since a copy that handed over never created
  // one.
  for (const std::unique_ptr<Peer>& peer : peers_) ::close(peer->fd);
  if (listener_ >= 0) {
    ::close(listener_);
    ::unlink(path_.constData());
  }
}

SingleInstance::Start SingleInstance::Begin(const QByteArray& argument, int timeoutMs) {
  // At most two rounds. The second covers a copy that began listening between this copy's failed
  // connect and its own bind.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ConnectTo(path_);
    if (fd >= 0) {
      // One deadline covers both the send and the wait for the answer.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      // Longer arguments are cut to kHandOverLimit. For example, a 300-byte argument within the
      // limit gets the length bytes 0x01 and 0x2C.
      const QByteArray bytes = argument.left(static_cast<qsizetype>(kHandOverLimit));
      QByteArray message;
      message.append(static_cast<char>((bytes.size() >> 8) & 0xFF));
      message.append(static_cast<char>(bytes.size() & 0xFF));
      message.append(bytes);
      char answer = 0;
      bool acknowledged = false;
      if (SendAll(fd, message, deadline)) {
        for (;;) {
          const ssize_t n = ::recv(fd, &answer, 1, MSG_DONTWAIT);
          if (n == 1) {
            acknowledged = answer == kAcknowledgement;
            break;
          }
          // n == 0 means the listener closed without answering; any error other than EAGAIN or
          // EINTR also ends the wait.
          if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;
          if (!WaitFor(fd, POLLIN, deadline)) break;
        }
      }
      ::close(fd);
      // A connection that gives no acknowledgement ends as Failed, not First, so this copy does
      // not start listening in its place.
      return acknowledged ? Start::HandedOver : Start::Failed;
    }
    const Listened listened = Listen();
    if (listened == Listened::Yes) return Start::First;
    // Someone listens after all (a copy started at the same moment): talk to it.
    if (listened == Listened::InUse && attempt == 0) continue;
    break;
  }
  return Start::Failed;
}

SingleInstance::Listened SingleInstance::Listen() {
  sockaddr_un address;
  if (!MakeAddress(path_, address)) return Listened::Failed;
  const int fd = NewSocket();
  if (fd < 0) return Listened::Failed;
  auto bindTo = [&] {
    // The socket file is the user's alone from the moment it exists.
    const mode_t old = ::umask(0077);
    const int result = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(old);
    return result == 0;
  };
  bool bound = bindTo();
  if (!bound && errno == EADDRINUSE) {
    // A socket file left by a copy that died: nobody answers on it, so it can go.
    const int probe = ConnectTo(path_);
    if (probe >= 0) {
      ::close(probe);
      ::close(fd);
      return Listened::InUse;
    }
    ::unlink(path_.constData());
    bound = bindTo();
  }
  // Backlog of 8. A bind or listen that still fails with EADDRINUSE reports InUse, so Begin can
  // try connecting again.
  if (!bound || ::listen(fd, 8) != 0) {
    const bool inUse = errno == EADDRINUSE;
    ::close(fd);
    return inUse ? Listened::InUse : Listened::Failed;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  listener_ = fd;
  notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Accept(); });
  return Listened::Yes;
}

void SingleInstance::Accept() {
  for (;;) {
    // Loops until accept4 fails, normally with EAGAIN once the queue is empty. Each peer socket is
    // non-blocking, so Read can drain it the same way.
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (!SameUser(fd)) {
      ::close(fd);
      continue;
    }
    auto peer = std::make_unique<Peer>();
    peer->fd = fd;
    peer->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    Peer* raw = peer.get();
    // The raw pointer stays valid while the Peer is in peers_, and Drop disables the notifier
    // before removing the Peer.
    connect(peer->notifier, &QSocketNotifier::activated, this, [this, raw] { Read(raw); });
    peers_.push_back(std::move(peer));
  }
}

void SingleInstance::Read(Peer* peer) {
  char buffer[512];
  for (;;) {
    // Reads until EAGAIN, and stops early once more bytes have arrived than the largest message
    // can hold.
    const ssize_t n = ::recv(peer->fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      peer->received.append(buffer, n);
      if (peer->received.size() > kLengthBytes + static_cast<qsizetype>(kHandOverLimit)) break;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    // A close before the message is complete also ends here, and the partial message is discarded.
    Drop(peer);  // the sender closed or failed
    return;
  }
  // An incomplete message waits in received for the next notifier call.
  if (peer->received.size() < kLengthBytes) return;
  const int length = (static_cast<unsigned char>(peer->received[0]) << 8) |
                     static_cast<unsigned char>(peer->received[1]);
  // Begin never announces a length above kHandOverLimit, so such a peer is dropped without an
  // answer.
  if (length > static_cast<int>(kHandOverLimit)) {
    Drop(peer);
    return;
  }
  if (peer->received.size() < kLengthBytes + length) return;
  // Bytes beyond the announced length are ignored.
  const QByteArray argument = peer->received.mid(kLengthBytes, length);
  // The sender may end once the bytes are copied out.
  ::send(peer->fd, &kAcknowledgement, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  // The peer is removed before the signal, so each connection emits handedOver at most once.
  Drop(peer);
  emit handedOver(argument);
}

void SingleInstance::Drop(Peer* peer) {
  // The peer is looked up first, so dropping one that is already gone does nothing.
  const auto found =
      std::find_if(peers_.begin(), peers_.end(),
                   [peer](const std::unique_ptr<Peer>& p) { return p.get() == peer; });
  if (found == peers_.end()) return;
  // Called from the notifier's own signal: it goes once control is back in the event loop.
  peer->notifier->setEnabled(false);
  peer->notifier->deleteLater();
  ::close(peer->fd);
  // Erasing destroys the Peer, and deleteLater frees its notifier once control is back in the
  // event loop.
  peers_.erase(found);
}

}  // namespace rudiv::gui
