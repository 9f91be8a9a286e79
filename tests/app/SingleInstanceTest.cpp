// The single-instance socket: a hand-over in one process, a stale socket file, a sender that
// lies about the length, and who may open the socket.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstring>
#include <future>
#include <string>

#include "TempFolder.h"
#include "app/SingleInstance.h"

namespace rudiv::guitest {
namespace {

using gui::SingleInstance;

// A raw client socket bound or connected to path.
int RawSocket() {
  return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// Builds an AF_UNIX address for path. strncpy copies at most the size of sun_path minus one bytes,
// and the value-initialized struct keeps the last byte zero. So an overlong path is cut short but
// stays terminated.
sockaddr_un Address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// Polls done while running the Qt event loop in 10 ms slices, so the listener of a SingleInstance
// living on this thread can accept connections and emit its signals. It gives up after ms
// milliseconds (5000 by default) and returns done's last value, so a condition met at the very end
// still counts.
template <typename Done>
bool SpinUntil(Done done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

class SingleInstanceSocket : public ::testing::Test {
 protected:
  testing::TempFolder folder{"rudiv-instance"};
  std::string path = folder.Path() + "terminal.socket";
};

TEST_F(SingleInstanceSocket, SecondStartHandsItsArgumentToTheFirst) {
  SingleInstance first(QString::fromStdString(path));
  ASSERT_EQ(first.Begin({}), SingleInstance::Start::First);
  QByteArray got;
  bool arrived = false;
  QObject::connect(&first, &SingleInstance::handedOver, [&](const QByteArray& argument) {
    got = argument;
    arrived = true;
  });
  // The second copy runs on another thread because Begin with a timeout waits for an answer. The
  // first copy's listener only answers while this thread's event loop runs, which SpinUntil below
  // provides.
  auto second = std::async(std::launch::async, [&] {
    SingleInstance other(QString::fromStdString(path));
    return other.Begin("/home/user/Загрузки/order.rudiv", 5000);
  });
  ASSERT_TRUE(SpinUntil([&] { return arrived; }));
  EXPECT_EQ(got, QByteArray("/home/user/Загрузки/order.rudiv"));
  EXPECT_EQ(second.get(), SingleInstance::Start::HandedOver);
}

TEST_F(SingleInstanceSocket, SocketFileIsTheUsersAlone) {
  SingleInstance first(QString::fromStdString(path));
  ASSERT_EQ(first.Begin({}), SingleInstance::Start::First);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // 0077 masks the group and other permission bits; every one of them must be clear.
  EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST_F(SingleInstanceSocket, StaleSocketFileOfADeadCopyIsReplaced) {
  const int dead = RawSocket();
  const sockaddr_un address = Address(path);
  // Binding creates the socket file, and closing without listen leaves a file that refuses
  // connections. Begin must treat that as no running copy and still return First within its 500
  // ms.
  ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(dead);  // the file stays, nobody listens
  SingleInstance first(QString::fromStdString(path));
  EXPECT_EQ(first.Begin({}, 500), SingleInstance::Start::First);
}

TEST_F(SingleInstanceSocket, OverlongMessageIsDroppedAndTheCopyStaysUsable) {
  SingleInstance first(QString::fromStdString(path));
  ASSERT_EQ(first.Begin({}), SingleInstance::Start::First);
  int handed = 0;
  QObject::connect(&first, &SingleInstance::handedOver, [&](const QByteArray&) { ++handed; });

  const int liar = RawSocket();
  const sockaddr_un address = Address(path);
  ASSERT_EQ(::connect(liar, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // These two bytes are sent where the length header goes; the assertion message below expects
  // their length to be above the listener's limit.
  const char header[2] = {'\xFF', '\xFF'};
  ASSERT_EQ(::send(liar, header, 2, MSG_NOSIGNAL), 2);
  char answer = 0;
  bool closed = false;
  ASSERT_TRUE(SpinUntil([&] {
    // MSG_DONTWAIT gives -1 while nothing has arrived, so the spin goes on. 0 means the first copy
    // closed the connection, and a positive count means an answer byte came, which leaves closed
    // false.
    const ssize_t n = ::recv(liar, &answer, 1, MSG_DONTWAIT);
    closed = n == 0;
    return n >= 0;
  }));
  EXPECT_TRUE(closed) << "no acknowledgement for a length above the limit";
  ::close(liar);

  // A normal hand-over after the dropped message shows that the listener still accepts connections
  // and emits handedOver exactly once.
  auto second = std::async(std::launch::async, [&] {
    SingleInstance other(QString::fromStdString(path));
    return other.Begin("order.rudiv", 5000);
  });
  ASSERT_TRUE(SpinUntil([&] { return handed == 1; }));
  EXPECT_EQ(second.get(), SingleInstance::Start::HandedOver);
}

}  // namespace
}  // namespace rudiv::guitest
