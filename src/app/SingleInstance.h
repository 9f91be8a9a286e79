#pragma once
// One running copy per user and display session. The first copy listens on a local socket; a
// second start connects, hands its first argument over and waits for the acknowledgement.
// A plain Unix socket with Qt's socket notifier: a network library would cost every start more
// than the whole hand-over.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;

namespace rudiv::gui {

// The socket name: the terminal's fixed object name, the user and the display session.
QString SingleInstanceName();

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Start {
    First,       // no copy runs: this one listens and goes on
    HandedOver,  // a copy runs and took the argument (or was brought forward)
    Failed,      // a copy runs but did not answer, or listening failed: end quietly
  };

  // name: a file in the temporary folder, or a full path.
  explicit SingleInstance(QString name = SingleInstanceName(), QObject* parent = nullptr);
  ~SingleInstance() override;

  // Hands argument (at most 1024 bytes are sent) to a running copy, or becomes the first copy.
  Start Begin(const QByteArray& argument, int timeoutMs = 5000);

 signals:
  // A second start came; its argument, possibly empty.
  void handedOver(const QByteArray& argument);

 private:
  struct Peer;

  enum class Listened { Yes, InUse, Failed };
  Listened Listen();
  void Accept();
  void Read(Peer* peer);
  void Drop(Peer* peer);

  QByteArray path_;
  int listener_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  std::vector<std::unique_ptr<Peer>> peers_;
};

}  // namespace rudiv::gui
