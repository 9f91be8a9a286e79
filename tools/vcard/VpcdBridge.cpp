#include "vcard/VpcdBridge.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "common/Bytes.h"

namespace rudiv::vcard {
namespace {

constexpr int kPollMs = 100;
constexpr int kConnectTimeoutMs = 1000;

enum Control : char { kPowerOff = 0, kPowerOn = 1, kReset = 2, kAtr = 4 };

// An answer to reset has at most 33 bytes; the noise of a mute card is longer.
constexpr std::size_t kMuteNoiseBytes = 40;

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Waits for events on the socket in short steps so that stop is seen; false on stop or error.
bool WaitFor(int fd, short events, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd entry{fd, events, 0};
    int ready = poll(&entry, 1, kPollMs);
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0) return true;
  }
  return false;
}

// The driver writes a frame's length and its APDU in two sends; a delayed acknowledgement here
// holds the second one back for tens of milliseconds. Quick acknowledgement is switched off by
// the kernel again after use, so it is set after every receive.
void AcknowledgeQuickly(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

bool ReadExact(int fd, char* bytes, std::size_t count, const std::atomic<bool>& stop) {
  while (count > 0) {
    if (!WaitFor(fd, POLLIN, stop)) return false;
    ssize_t got = recv(fd, bytes, count, 0);
    AcknowledgeQuickly(fd);
    if (got == 0) return false;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    bytes += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

bool SendFramed(int fd, const std::string& payload, const std::atomic<bool>& stop) {
  if (payload.size() > 0xFFFF) return false;
  std::string frame;
  PutBigEndian16(frame, static_cast<std::uint16_t>(payload.size()));
  frame += payload;
  std::size_t sent = 0;
  while (sent < frame.size()) {
    if (!WaitFor(fd, POLLOUT, stop)) return false;
    ssize_t put = send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (put < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    sent += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

VpcdBridge::VpcdBridge(CardSlot& slot, BridgeOptions options)
    : slot_(slot), options_(std::move(options)) {}

void VpcdBridge::Pause(std::chrono::milliseconds duration, const std::atomic<bool>& stop) const {
  auto until = std::chrono::steady_clock::now() + duration;
  while (!stop && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int VpcdBridge::ConnectOnce(const std::atomic<bool>& stop) const {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string port = std::to_string(options_.port);
  if (getaddrinfo(options_.host.c_str(), port.c_str(), &hints, &found) != 0) return -1;

  int connected = -1;
  for (addrinfo* at = found; at != nullptr && connected < 0 && !stop; at = at->ai_next) {
    Socket candidate(socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK, at->ai_protocol));
    if (candidate.fd() < 0) continue;
    if (connect(candidate.fd(), at->ai_addr, at->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) continue;
      pollfd entry{candidate.fd(), POLLOUT, 0};
      if (poll(&entry, 1, kConnectTimeoutMs) <= 0) continue;
      int failure = 0;
      socklen_t length = sizeof(failure);
      if (getsockopt(candidate.fd(), SOL_SOCKET, SO_ERROR, &failure, &length) != 0 ||
          failure != 0) {
        continue;
      }
    }
    connected = candidate.Release();
  }
  freeaddrinfo(found);
  return connected;
}

VpcdBridge::End VpcdBridge::Serve(int fd, const std::atomic<bool>& stop) {
  CardEngine& engine = slot_.Engine();
  while (!stop) {
    char header[2];
    if (!ReadExact(fd, header, sizeof(header), stop)) return stop ? End::Stopped : End::Lost;
    std::string message(ReadBigEndian16(header), '\0');
    if (!ReadExact(fd, message.data(), message.size(), stop)) {
      return stop ? End::Stopped : End::Lost;
    }

    if (message.size() == 1) {
      switch (message[0]) {
        case kPowerOff:
          engine.PowerOff();
          break;
        case kPowerOn:
          engine.PowerOn();
          break;
        case kReset:
          engine.Reset();
          break;
        case kAtr:
          if (!SendFramed(fd, options_.mute ? std::string(kMuteNoiseBytes, '\0') : engine.Atr(),
                          stop)) {
            return stop ? End::Stopped : End::Lost;
          }
          break;
        default:
          break;  // a control this card does not know: nothing to do
      }
      continue;
    }
    // Anything else is a command, even an empty one: the driver waits for its answer.
    auto answer = slot_.Process(message);
    if (!answer) return End::Torn;
    if (!SendFramed(fd, *answer, stop)) return stop ? End::Stopped : End::Lost;
  }
  return End::Stopped;
}

void VpcdBridge::Run(const std::atomic<bool>& stop) {
  while (!stop) {
    if (!slot_.Present()) {
      Pause(std::chrono::milliseconds(20), stop);
      continue;
    }
    int fd = ConnectOnce(stop);
    if (fd < 0) {
      Pause(options_.retryEvery, stop);
      continue;
    }
    Socket connection(fd);
    End end = Serve(connection.fd(), stop);
    if (end == End::Lost) {
      slot_.Engine().PowerOff();
      Pause(options_.retryEvery, stop);
    }
  }
}

}  // namespace rudiv::vcard
