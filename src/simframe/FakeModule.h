// FakeModule.h — the window of one software console module: listens for the console daemon, answers its packets and sends the controls' changes.
#pragma once

#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "msgkit/util/Hashtable.h"
#include "simframe/FakeModuleProtocol.h"
#include "simframe/FakeModuleStreamFramer.h"
#include "tkd/TKModuleIOGateway.h"

#include <QHostAddress>
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

class QTcpServer;
class QTimer;
class QTcpSocket;
class QUdpSocket;

namespace msgkit {

class FakeLCDButtonWidget;
class Message;

/// Base of the software console modules: a top-level window that stands in for one
/// hardware module towards `tkd`. It listens by TCP and UDP on the module's port
/// (loopback unless public), cuts TCP input into packets, hands them to the daemon's
/// packet parser and applies each command; replies go to the newest TCP session, or by
/// UDP to that session's peer for the codes the UDP command mask names. UDP input is
/// taken only from the connected daemon's address. It is also the control-point gateway
/// of its simulated controls: each subscribes to the address whose first component is
/// its control id; values they set go out as packets, commands that come in reach the
/// control of their id. GUI thread only.
class FakeModule : public QMainWindow, public IControlPointValueUpdateGateway, public TKModuleIOGatewayMaster {
  Q_OBJECT

 public:
  explicit FakeModule(QWidget* parent = nullptr);
  ~FakeModule() override;

  [[nodiscard]] virtual uint8_t GetModuleKind() const = 0;
  [[nodiscard]] virtual uint8_t GetSecondIdentityByte() const = 0;
  /// "fader", "meter", "transporter" or "editor".
  [[nodiscard]] virtual const char* GetModuleTypeName() const = 0;

  /// Listens on the port of `id` and `address` (host order; 0: the host's first
  /// non-loopback address, logged, whose port it then takes) on loopback, or on every
  /// interface when `publicMode`, and titles the window. A port another socket holds is
  /// logged once with the port, address and instance, and tried again every second until
  /// it binds (0). -1, logged, when the port cannot be bound for another reason (nothing
  /// is left listening).
  [[nodiscard]] int32_t SetUpNetworking(uint16_t id, uint32_t address, const String& alias, bool publicMode = false);
  /// True once the TCP and UDP ports are bound.
  [[nodiscard]] bool IsListening() const { return server_ != nullptr; }

  /// Sends one command to the newest daemon session (by UDP when its code is in the UDP
  /// command mask). The bytes handed to the socket, or -1 when no session is connected
  /// or the socket refuses them.
  int32_t SendCommand(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length);

  /// Applies one received command (identify, UDP command mask, or a control's value).
  void HandleModuleCommand(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length);

  /// True while at least one daemon session is connected.
  [[nodiscard]] bool IsConnected() const override { return !sessions_.empty(); }

  // Control-point gateway of the simulated controls.
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef&, IUpdateGatewaySubscriber*) override { return -1; }
  void DetachAllSubscribers() override {}
  /// Maps each address's control id to `subscriber`: a newer subscriber of an id takes
  /// it over, and a subscriber keeps only its newest id. 0.
  [[nodiscard]] int32_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                             IControlPointValueSubscriber* subscriber) override;
  /// Unmaps ids mapped to `subscriber`; an id mapped to another is logged and kept. 0.
  [[nodiscard]] int32_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                IControlPointValueSubscriber* subscriber) override;
  /// The subscriber's mapping, or with null every mapping. 0.
  [[nodiscard]] int32_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override;
  /// Sends a bool as command 3, an int32 of a fader as command 2 (low 16 bits) and of a
  /// knob as command 4 (low byte); anything else sends nothing. 0.
  [[nodiscard]] int32_t SetControlPointValues(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values, IControlPointValueSubscriber* origin,
                                              int32_t flags) override;
  [[nodiscard]] int32_t AdjustControlPointValues(const IControlPointAddressSet&, const IControlPointValueSet&,
                                                 const IControlPointValueSet*, const IControlPointValueSet*,
                                                 IControlPointValueSubscriber*) override {
    return -1;
  }
  [[nodiscard]] int32_t RequestKeyedValues(const String&, const ControlPointAddressSetRef&, int32_t,
                                           IControlPointValueSubscriber*) override {
    return -1;
  }
  [[nodiscard]] int32_t CancelKeyedValues(const String&, IControlPointValueSubscriber*) override { return -1; }
  [[nodiscard]] int32_t CopyControlPointValues(const ControlPointAddressSetRef&, const ControlPointAddressSetRef&) override {
    return -1;
  }
  void DeliverValueUpdates(const IControlPointAddressSet&, const IControlPointValueSet&) override {}
  [[nodiscard]] bool IsEchoingLocalChange() const override { return false; }
  void DeliverKeyedValues(const String&, const ControlPointAddressSetRef&, const ControlPointValueSetRef&) override {}
  [[nodiscard]] const ControlPointValue* GetCachedValue(const ControlPointAddress&) const override { return nullptr; }
  void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsUpdatesDone) override;
  void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) override;
  void GatewayDisconnected() override {}
  void GatewayConnected() override {}
  /// The control showing `controlId`, or null.
  [[nodiscard]] IControlPointValueSubscriber* GetSubscriberOf(uint16_t controlId) const;
  [[nodiscard]] uint32_t GetNumSessions() const { return uint32_t(sessions_.size()); }
  [[nodiscard]] uint16_t GetPort() const { return port_; }
  [[nodiscard]] uint32_t GetModuleAddress() const { return address_; }
  [[nodiscard]] uint32_t GetUDPCommandMask() const { return udpCommandMask_; }
  /// The click-through guard, for the window and everything in it: the left press that
  /// comes within 100 ms (`nowMicros`, monotonic) of the window's activation only
  /// activates it and is swallowed (true), except on a size grip. Activation and
  /// deactivation of the window itself set and clear the activation time.
  bool HandleApplicationEvent(QObject* watched, QEvent* event, uint64_t nowMicros);
  /// When the window last became active (monotonic µs), 0 while it is not active.
  [[nodiscard]] uint64_t GetActivationMicros() const { return activationMicros_; }

  /// "faketk_<type>_<dotted address>", with "_<id>" for an id above 0.
  [[nodiscard]] QString GetSettingsKey() const;

 public Q_SLOTS:
  /// Reports a fader touched (1) or released (0) as command 3 for its id.
  void FaderTouch(uint16_t controlId, bool touched);

 protected:
  /// Stores the window's geometry; 0, or -1 when a field cannot be stored.
  [[nodiscard]] virtual int32_t SaveState(Message& state) const;
  /// Places and sizes the window from a saved state; -1 (nothing changed) without one.
  virtual int32_t RestoreState(const Message& state);
  /// Keeps the window's place under the settings key, once networking is up.
  void closeEvent(QCloseEvent* event) override;

  /// Whether `origin` sets fader positions (command 2) or knob turns (command 4) when it
  /// sets an int32; 0 for neither. Faders are `OrvFaderWidget`s, knobs `FakeKnobWidget`s.
  [[nodiscard]] virtual uint8_t Int32CommandOf(IControlPointValueSubscriber* origin) const;
  /// A command for the control shown under `controlId`: ints and texts go to its
  /// subscriber; meter segments to the meter modules' own handling. `data` is valid
  /// during the call only.
  virtual void ApplyControlCommand(uint16_t controlId, const FakeModuleCommandEffect& effect, const uint8_t* data,
                                   uint8_t length);
  /// The first daemon session came or the last one went: every registered control hears it.
  virtual void ConnectionStateChanged(bool connected);
  /// Makes `button` the IP button of `index` (0-3): numbered when networking comes up, it
  /// shows the module's IP line while no daemon is connected.
  void SetIPButton(int32_t index, FakeLCDButtonWidget* button);

 private:
  // Packet parser master slots: only the records matter here.
  void PrepareModuleOutput(bool) override {}
  [[nodiscard]] bool HasModuleOutput() const override { return false; }
  void BeginModuleInput(bool) override {}
  void ModuleCommandReceived(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length) override {
    HandleModuleCommand(command, controlId, data, length);
  }
  void EndModuleInput() override {}
  void ModuleInputDone() override {}

  struct Session {
    QPointer<QTcpSocket> socket;
    std::unique_ptr<FakeModuleStreamFramer> framer;
  };

  void AcceptSessions();
  void ReadSession(QTcpSocket* socket);
  void DropSession(QTcpSocket* socket);
  void ReadDatagrams();
  // Parses one whole packet; false (logged) when a record runs past its end.
  [[nodiscard]] bool ParsePacket(const uint8_t* packet, uint32_t length);
  void TearDownNetworking();
  enum class BindResult { kBound, kInUse, kFailed };
  // Binds TCP and UDP on `port_`; on failure nothing stays bound and `error` says why.
  [[nodiscard]] BindResult BindPort(QString& error);
  void RetryBind();

  QTcpServer* server_ = nullptr;
  QUdpSocket* udp_ = nullptr;
  std::vector<Session> sessions_;  // oldest first
  TKModuleIOGatewayRef parser_;
  uint32_t udpCommandMask_ = 0;
  uint32_t address_ = 0;
  uint16_t id_ = 0;
  uint16_t port_ = 0;
  QHostAddress bindAddress_;
  QTimer* bindRetry_ = nullptr;  // running while another socket holds the port
  uint16_t daemonUDPPort_ = 0;  // where the daemon's datagrams come from; 0 until one came
  Hashtable<uint16_t, IControlPointValueSubscriber*> subscriberById_;
  Hashtable<IControlPointValueSubscriber*, uint16_t> idBySubscriber_;
  Hashtable<IControlPointValueSubscriber*, uint32_t> registered_;  // with their flags
  QPointer<FakeLCDButtonWidget> ipButtons_[4];
  uint64_t activationMicros_ = 0;  // 0 while the window is not active
  std::unique_ptr<QObject> eventWatcher_;  // gone first, before any part of the window
};

}  // namespace msgkit
