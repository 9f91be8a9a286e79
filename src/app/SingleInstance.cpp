#include "app/SingleInstance.h"

#include <unistd.h>

#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>

#include "app/HandOver.h"

namespace rudiv::gui {

namespace {

// The acknowledgement the running copy sends once it has the argument.
constexpr char kAcknowledgement = 'A';
// A hand-over is a two-byte length (high byte first) and that many bytes.
constexpr int kLengthBytes = 2;

QString SafePart(QString text) {
  static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
  return text.replace(unsafe, QStringLiteral("_"));
}

}  // namespace

QString SingleInstanceName() {
  QString session = qEnvironmentVariable("WAYLAND_DISPLAY");
  if (session.isEmpty()) session = qEnvironmentVariable("DISPLAY");
  if (session.isEmpty()) session = qEnvironmentVariable("XDG_SESSION_ID");
  return QStringLiteral("Kelmis.Default.qmiu54g.%1.%2")
      .arg(static_cast<qulonglong>(getuid()))
      .arg(SafePart(session));
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::Serve);
}

SingleInstance::Start SingleInstance::Begin(const QByteArray& argument, int timeoutMs) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (socket.waitForConnected(timeoutMs)) {
      const QByteArray bytes = argument.left(static_cast<qsizetype>(kHandOverLimit));
      QByteArray message;
      message.append(static_cast<char>((bytes.size() >> 8) & 0xFF));
      message.append(static_cast<char>(bytes.size() & 0xFF));
      message.append(bytes);
      socket.write(message);
      socket.flush();
      while (socket.bytesAvailable() < 1 && socket.waitForReadyRead(timeoutMs)) {
      }
      const bool acknowledged = socket.read(1) == QByteArray(1, kAcknowledgement);
      socket.disconnectFromServer();
      return acknowledged ? Start::HandedOver : Start::Failed;
    }
    if (Listen()) return Start::First;
    // Someone listens after all (a copy started at the same moment): talk to it.
    if (server_.serverError() == QAbstractSocket::AddressInUseError && attempt == 0) continue;
  }
  return Start::Failed;
}

bool SingleInstance::Listen() {
  if (server_.listen(name_)) return true;
  if (server_.serverError() != QAbstractSocket::AddressInUseError) return false;
  // A socket file left by a copy that died: nobody answered on it, so it can go.
  QLocalSocket probe;
  probe.connectToServer(name_);
  if (probe.waitForConnected(200)) return false;
  QLocalServer::removeServer(name_);
  return server_.listen(name_);
}

void SingleInstance::Serve() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    QPointer<QLocalSocket> guard(socket);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
      if (!guard) return;
      if (guard->property("done").toBool()) return;
      if (guard->bytesAvailable() < kLengthBytes) return;
      const QByteArray head = guard->peek(kLengthBytes);
      const int length =
          (static_cast<unsigned char>(head[0]) << 8) | static_cast<unsigned char>(head[1]);
      if (length > static_cast<int>(kHandOverLimit)) {
        guard->abort();
        return;
      }
      if (guard->bytesAvailable() < kLengthBytes + length) return;
      guard->read(kLengthBytes);
      const QByteArray argument = guard->read(length);
      guard->setProperty("done", true);
      // The sender may end once the bytes are copied out.
      guard->write(QByteArray(1, kAcknowledgement));
      guard->flush();
      emit handedOver(argument);
    });
  }
}

}  // namespace rudiv::gui
