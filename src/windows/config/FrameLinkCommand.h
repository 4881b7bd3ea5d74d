// FrameLinkCommand.h — one 8-byte command to the frame link daemon, written on a connection
// of its own without blocking the event loop.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

class QSocketNotifier;
class QTimer;
struct in_addr;

namespace msgkit {

using FrameLinkBytes = std::array<uint8_t, 8>;
constexpr FrameLinkBytes kForceFailoverCommand = {0xF0, 0x1F, 0x7E, 0x30, 0x3F, 0x12, 0x45, 0xF7};
constexpr FrameLinkBytes kDaemonMigrationCommand = {0xF0, 0x1F, 0x7E, 0x30, 0x3F, 0x0E, 0x66, 0xF7};
constexpr uint16_t kFrameLinkBasePort = 2980;
constexpr int kFrameLinkConnectTimeoutMs = 5000;

/// Connects to host:port (an IPv4 address or a name, looked up off the GUI thread), writes
/// the command and closes. Finished comes once, from the event loop, with 0 (all 8 bytes
/// written), -1 (no address or no connection within the time-out, the look-up included)
/// or -2 (connected, the write failed). GUI thread only.
class FrameLinkCommand : public QObject {
  Q_OBJECT

 public:
  FrameLinkCommand(QString host, uint16_t port, const FrameLinkBytes& command, QObject* parent = nullptr);
  ~FrameLinkCommand() override;

  /// Starts connecting; Finished follows even when it fails at once.
  void Start(int timeoutMs = kFrameLinkConnectTimeoutMs);
  [[nodiscard]] const QString& GetHost() const { return host_; }
  [[nodiscard]] uint16_t GetPort() const { return port_; }

 Q_SIGNALS:
  void Finished(int result);

 private:
  void ConnectTo(const in_addr& address);
  void Connected();
  void Finish(int result);

  QString host_;
  uint16_t port_;
  FrameLinkBytes command_;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* timer_ = nullptr;
  int lookupId_ = -1;  // the host look-up under way, -1 when none
  bool finished_ = false;
};

}  // namespace msgkit
