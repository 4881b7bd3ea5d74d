// ZebTCPComdDaemonControlWidget.h — the frame link tab: how the hub reaches the frame, the public switch, the launch marker.
#pragma once

#include "simframe/DaemonControlWidget.h"

#include <cstdint>

class QCheckBox;
class QComboBox;

namespace msgkit {

class OrvLineEdit;

class ZebTCPComdDaemonControlWidget : public DaemonControlWidget {
  Q_OBJECT
 public:
  /// `serialFolder` is where the serial ports are looked for.
  ZebTCPComdDaemonControlWidget(const String& autoConnectText, const String& sharedMemoryArg, uint16_t instance,
                                uint16_t linkPort, QWidget* parent, const char* serialFolder = "/dev");
  ~ZebTCPComdDaemonControlWidget() override;

  void RestoreState(const Message& state) override;
  [[nodiscard]] int32_t SaveState(Message& state) const override;
  void GetArguments(QStringList& args) const override;
  void AppendOutput(const QString& text) override;

  /// Writes (private: 127.0.0.1 only, and tells the daemons) or deletes (public) the
  /// instance's allowed-client table, then emits `PrivateModeChanged`.
  void SetSimulatorPrivate(bool isPrivate);
  [[nodiscard]] bool IsPrivate() const { return private_; }
  [[nodiscard]] QComboBox* LinkBox() const { return linkBox_; }
  [[nodiscard]] OrvLineEdit* DestinationField() const { return destination_; }
  [[nodiscard]] QCheckBox* RemoteBox() const { return remoteBox_; }

 Q_SIGNALS:
  void PrivateModeChanged(bool isPrivate);

 public Q_SLOTS:
  int32_t ConnectMethodChanged();
  void TCPDestinationChanged();
  void PrivateModeStateChanged();
  void DoAutoTCPSwitch();

 private:
  void SetRemoteBoxQuietly(bool checked);

  String sharedMemoryArg_;
  uint16_t instance_;
  uint16_t linkPort_;
  QComboBox* linkBox_ = nullptr;
  OrvLineEdit* destination_ = nullptr;
  QCheckBox* remoteBox_ = nullptr;
  int32_t method_ = 0;
  bool private_ = false;
  uint32_t pendingDestination_ = 0;
  bool force_ = false;
  bool askOnModeChange_ = true;  // the user's own clicks on the public switch are confirmed
};

}  // namespace msgkit
