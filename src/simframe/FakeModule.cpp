// FakeModule.cpp — the window of one software console module: listens for the console daemon, answers its packets and sends the controls' changes.
#include "simframe/FakeModule.h"

#include "msgkit/message/Message.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/Queue.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "simframe/FakeKnobWidget.h"
#include "simframe/FakeLCDButtonWidget.h"
#include "simframe/FakeMeterWidget.h"
#include "tkd/ModulePacket.h"
#include "widgets/OrvFader.h"
#include "util/SettingsStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QSizeGrip>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>

namespace msgkit {

namespace {

// Plays the module's side of the link to the console daemon. Incoming TCP streams and datagrams
// both go through ParsePacket, and HandleModuleCommand either answers a command itself or passes
// it to the control subscribed to its id. In the other direction a control's change enters at
// SetControlPointValues or FaderTouch and leaves through SendCommand, to the newest session. Two
// tables that mirror each other link ids and controls, while a third holds the registered
// controls, which are told when the first session starts and the last one ends. SetUpNetworking
// must run before any of this traffic can flow.
constexpr uint16_t kIdentityControlId = 1;
// Identity reply after kind and second byte: the protocol version the daemon expects.
constexpr uint8_t kIdentityTail[2] = {2, 1};
// Largest datagram read; a module packet is at most 1,030 bytes.
constexpr qint64 kMaxDatagramBytes = 1500;
// How often a module whose port is held tries it again.
constexpr int kBindRetryMillis = 1000;

// A press this soon after the window became active is the click that activated it.
constexpr uint64_t kClickThroughGuardMicros = 100'000;

// Hands every application event for the module window or anything inside it to the
// module's guard. Owned by the module, which destroys it before anything else.
class AppEventWatcher : public QObject {
 public:
  // A filter on the application sees events before their target does, which is what allows a press
  // on a child control to be stopped.
  explicit AppEventWatcher(FakeModule* module) : module_(module) { qApp->installEventFilter(this); }
  ~AppEventWatcher() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Climbs from the target through its parents, starting with the target itself, so the window's
    // own events count too. Events of other windows reach the end of the chain and pass.
    for (QObject* object = watched; object != nullptr; object = object->parent()) {
      if (object == module_) return module_->HandleApplicationEvent(watched, event, CurrentRunTimeMicros());
    }
    return false;
  }

 private:
  FakeModule* module_;
};

QString DottedAddress(uint32_t address) {
  char text[64];
  FormatDottedIPAddress(address, text);
  return QString::fromLatin1(text);
}

}  // namespace

FakeModule::FakeModule(QWidget* parent) : QMainWindow(parent), parser_(new TKModuleIOGateway(this, 0, nullptr)) {
  eventWatcher_ = std::make_unique<AppEventWatcher>(this);
}

// Returns true to swallow an event. Only a left press on something inside the window is ever
// swallowed, and only within the guard time: with activation at 5,000,000 microseconds, presses up
// to 5,100,000 are dropped. An `activationMicros_` of 0 means the window is not active.
bool FakeModule::HandleApplicationEvent(QObject* watched, QEvent* event, uint64_t nowMicros) {
  switch (event->type()) {
    case QEvent::WindowActivate:
      // A repeated activation without a deactivation between them keeps the first time, so it does
      // not extend the guard.
      if (watched == this && activationMicros_ == 0) activationMicros_ = nowMicros;
      return false;
    case QEvent::WindowDeactivate:
      if (watched == this) activationMicros_ = 0;
      return false;
    case QEvent::MouseButtonPress:
      // The size grip still resizes at once.
      return watched != this && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
             activationMicros_ != 0 && nowMicros <= activationMicros_ + kClickThroughGuardMicros &&
             qobject_cast<QSizeGrip*>(watched) == nullptr;
    default:
      return false;
  }
}

FakeModule::~FakeModule() {
  // Goes first: the filter runs for every application event and would otherwise call into a module
  // that is partly torn down.
  eventWatcher_.reset();
  // No control may keep pointing at the dying module.
  while (const auto* subscriber = registered_.GetFirstKey()) {
    IControlPointValueSubscriber* control = *subscriber;
    control->SetGateway(nullptr);  // unregisters, which takes it off the table
    // SetGateway normally removes the entry through UnregisterSubscriber. Should it still be
    // there, removing it here makes sure the loop ends, since the loop takes the first key each
    // time.
    if (registered_.ContainsKey(control)) (void)registered_.RemoveEntry(control);
  }
  TearDownNetworking();
}

// Keeps the two tables one to one: an id has one control and a control one id. With several
// addresses in the set, each replaces the one before, so the control ends up with the last.
int32_t FakeModule::AddMixerSubscription(const IControlPointAddressSet& addresses,
                                         IControlPointValueSubscriber* subscriber) {
  if (subscriber == nullptr) return 0;
  AddressIteratorRef it;
  if (addresses.GetIterator(it) != 0) return 0;  // logged by the set
  for (const ControlPointAddress* address = it->GetNextAddress(); address != nullptr; address = it->GetNextAddress()) {
    const uint16_t id = uint16_t(address->GetComponent(0));
    // A subscriber shows one id: its earlier one is no longer its own.
    uint16_t earlier = 0;
    if (idBySubscriber_.ReadValue(subscriber, earlier) == 0 && earlier != id) {
      // The old id is released only if this control still holds it; another may have taken it
      // over.
      IControlPointValueSubscriber* holder = nullptr;
      if (subscriberById_.ReadValue(earlier, holder) == 0 && holder == subscriber) (void)subscriberById_.RemoveEntry(earlier);
    }
    // The id's earlier subscriber loses it, so removing that one later leaves the id alone.
    IControlPointValueSubscriber* previous = nullptr;
    if (subscriberById_.ReadValue(id, previous) == 0 && previous != subscriber) (void)idBySubscriber_.RemoveEntry(previous);
    if (subscriberById_.PutValue(id, subscriber) != 0) continue;
    // If the second table cannot take its half, the first is undone, so neither names a pair the
    // other lacks.
    if (idBySubscriber_.PutValue(subscriber, id) != 0) (void)subscriberById_.RemoveEntry(id);
  }
  return 0;
}

// Unlike RemoveAllMixerSubscriptions, this goes by address, and an id that another control holds
// now is logged and left alone.
int32_t FakeModule::RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                            IControlPointValueSubscriber* subscriber) {
  AddressIteratorRef it;
  if (addresses.GetIterator(it) != 0) return 0;
  for (const ControlPointAddress* address = it->GetNextAddress(); address != nullptr; address = it->GetNextAddress()) {
    const uint16_t id = uint16_t(address->GetComponent(0));
    IControlPointValueSubscriber* mapped = nullptr;
    if (subscriberById_.ReadValue(id, mapped) != 0) continue;
    if (mapped != subscriber) {
      WriteLogLine(kLogError, "Subscriber mismatch on idx=0x%x (%p/%p)\n", unsigned{id}, static_cast<void*>(mapped),
                   static_cast<void*>(subscriber));
      continue;
    }
    if (idBySubscriber_.RemoveEntry(subscriber) == 0) (void)subscriberById_.RemoveEntry(id);
  }
  return 0;
}

int32_t FakeModule::RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) {
  // Null stands for everyone: both tables are emptied together.
  if (subscriber == nullptr) {
    subscriberById_.Clear();
    idBySubscriber_.Clear();
    return 0;
  }
  uint16_t id = 0;
  // The removal hands back the id the control had, which is then freed in the other table if it
  // still points to this control.
  if (idBySubscriber_.RemoveEntry(subscriber, &id) == 0) {
    IControlPointValueSubscriber* mapped = nullptr;
    if (subscriberById_.ReadValue(id, mapped) == 0 && mapped == subscriber) (void)subscriberById_.RemoveEntry(id);
  }
  return 0;
}

// Turns each address and value pair into one report, choosing the report by the value's type and,
// for integers, by the kind of control that sent it. Pairs that fit no report are skipped. The
// result is 0 even if a send fails, so callers learn nothing about delivery from it.
int32_t FakeModule::SetControlPointValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                          IControlPointValueSubscriber* origin, int32_t) {
  AddressIteratorRef addressIt;
  ValueIteratorRef valueIt;
  if (addresses.GetIterator(addressIt) != 0 || values.GetIterator(valueIt) != 0) return 0;
  const uint8_t int32Command = Int32CommandOf(origin);
  for (const ControlPointAddress* address = addressIt->GetNextAddress(); address != nullptr;
       address = addressIt->GetNextAddress()) {
    const ControlPointValue* value = valueIt->GetNextValue();
    // The two sets are walked in step; addresses without a value are not sent.
    if (value == nullptr) break;
    const uint16_t id = uint16_t(address->GetComponent(0));
    if (value->GetType() == kValueTypeBool) {
      const uint8_t pressed = value->GetBool() ? 1 : 0;
      (void)SendCommand(kModuleReportButton, id, &pressed, 1);
    } else if (value->GetType() == kValueTypeInt32 && int32Command == kModuleReportFader) {
      const uint32_t position = uint32_t(value->GetInt32());
      // Low byte first: position 1000 is 0x03E8 and leaves as 0xE8, 0x03.
      const uint8_t bytes[2] = {uint8_t(position), uint8_t(position >> 8)};
      (void)SendCommand(kModuleReportFader, id, bytes, 2);
    } else if (value->GetType() == kValueTypeInt32 && int32Command == kModuleReportEncoder) {
      // Keeps the low byte, the two's complement form of a small turn: -4 leaves as 0xFC. Turns
      // outside -128 to 127 do not fit in it.
      const uint8_t turn = uint8_t(value->GetInt32());
      (void)SendCommand(kModuleReportEncoder, id, &turn, 1);
    }
  }
  return 0;
}

void FakeModule::RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsUpdatesDone) {
  if (subscriber != nullptr) (void)registered_.PutValue(subscriber, wantsUpdatesDone ? 1u : 0u);
}

void FakeModule::UnregisterSubscriber(IControlPointValueSubscriber* subscriber) {
  (void)registered_.RemoveEntry(subscriber);
  // A control that goes must not be reached by the next command for its id.
  (void)RemoveAllMixerSubscriptions(subscriber);
}

IControlPointValueSubscriber* FakeModule::GetSubscriberOf(uint16_t controlId) const {
  IControlPointValueSubscriber* subscriber = nullptr;
  return subscriberById_.ReadValue(controlId, subscriber) == 0 ? subscriber : nullptr;
}

// An int32 alone does not say whether it is a position or a turn, so the sender's class decides. 0
// means that integers from this control are not reported; a null origin gives 0 too, as the casts
// yield null.
uint8_t FakeModule::Int32CommandOf(IControlPointValueSubscriber* origin) const {
  if (dynamic_cast<OrvFaderWidget*>(origin) != nullptr) return kModuleReportFader;
  return dynamic_cast<FakeKnobWidget*>(origin) != nullptr ? kModuleReportEncoder : 0;
}

// Touch travels as a button report under the fader's own id, so it differs from a movement by the
// command, not by the id.
void FakeModule::FaderTouch(uint16_t controlId, bool touched) {
  const uint8_t state = touched ? 1 : 0;
  (void)SendCommand(kModuleReportButton, controlId, &state, 1);
}

QString FakeModule::GetSettingsKey() const {
  QString key = QStringLiteral("faketk_%1_%2").arg(QString::fromLatin1(GetModuleTypeName()), DottedAddress(address_));
  // Instance 0 has no suffix and instance 2 ends in "_2", so instances of one type at one address
  // keep separate window places.
  if (id_ > 0) key += QStringLiteral("_%1").arg(id_);
  return key;
}

// Returns -1 only for a bind failure that waiting would not cure. A port in use counts as success:
// the window is set up fully and a timer goes on trying. On -1 `address_` keeps its earlier value,
// which closeEvent relies on to tell whether there is a place to save.
int32_t FakeModule::SetUpNetworking(uint16_t id, uint32_t address, const String& alias, bool publicMode) {
  uint32_t shownAddress = address;
  if (address == 0) {
    shownAddress = LocalIPAddressAt(0);
    WriteLogLine(kLogWarning, "IP Address not specified, defaulting to %s\n", DottedAddress(shownAddress).toLatin1().constData());
  }
  // The port of the address the module shows, where the daemon of its instance looks.
  const uint16_t port = FakeModulePort(id, shownAddress);
  // Loopback unless public: a module on an open port would take commands from anyone.
  bindAddress_ = publicMode ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::LocalHost);
  // BindPort reads `bindAddress_` and `port_`, here and on each retry, so both are set before the
  // call.
  port_ = port;
  QString error;
  const BindResult bound = BindPort(error);
  const QString dotted = DottedAddress(shownAddress);
  if (bound == BindResult::kFailed) {
    WriteLogLine(kLogCritical, "Couldn't bind to port %u! (module address %s, instance %u: %s)\n", unsigned{port},
                 dotted.toLatin1().constData(), unsigned{id}, error.toUtf8().constData());
    port_ = 0;
    return -1;
  }
  for (int32_t i = 0; i < 4; ++i) {
    // From here on these buttons show green while there is no connection.
    if (ipButtons_[i] != nullptr) ipButtons_[i]->SetIPLineIndex(i);
  }
  // Both are part of the settings key, so they must be set before the saved state is looked up
  // below.
  id_ = id;
  address_ = shownAddress;
  if (alias.Length() > 0) {
    setWindowTitle(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(alias.Cstr()), dotted));
  } else {
    QString type = QString::fromLatin1(GetModuleTypeName());
    if (!type.isEmpty()) type[0] = type[0].toUpper();
    setWindowTitle(QStringLiteral("%1 %2").arg(type, dotted));
  }
  Message saved;
  if (LoadMessageFromRegistry(GetSettingsKey().toUtf8().constData(), saved) == 0) (void)RestoreState(saved);
  if (bound == BindResult::kInUse) {
    // Another module or program holds the port: say so once, and take it when it is free.
    WriteLogLine(kLogCritical,
                 "Couldn't bind to port %u! (module address %s, instance %u: %s) Trying again every second.\n",
                 unsigned{port}, dotted.toLatin1().constData(), unsigned{id}, error.toUtf8().constData());
    bindRetry_ = new QTimer(this);
    bindRetry_->setInterval(kBindRetryMillis);
    connect(bindRetry_, &QTimer::timeout, this, &FakeModule::RetryBind);
    bindRetry_->start();
    return 0;
  }
  WriteLogLine(kLogInfo, "Virtual Tactora Module is ready, listening on port %u\n", unsigned{port});
  return 0;
}

// Takes the port for TCP and UDP together or not at all. If either fails, TearDownNetworking
// removes both sockets, so a retry starts from nothing and no half-open module accepts sessions.
FakeModule::BindResult FakeModule::BindPort(QString& error) {
  server_ = new QTcpServer(this);
  udp_ = new QUdpSocket(this);
  // The console daemon talks to the module directly: asking the desktop's proxy settings
  // would only start Qt's proxy resolver thread (whose data outlives the process's end).
  server_->setProxy(QNetworkProxy::NoProxy);
  udp_->setProxy(QNetworkProxy::NoProxy);
  bool inUse = false;
  if (!server_->listen(bindAddress_, port_)) {
    // The cause and the text are copied now, because the sockets that hold them are deleted before
    // the return.
    inUse = server_->serverError() == QAbstractSocket::AddressInUseError;
    error = QStringLiteral("TCP: %1").arg(server_->errorString());
  } else if (!udp_->bind(bindAddress_, port_)) {
    inUse = udp_->error() == QAbstractSocket::AddressInUseError;
    error = QStringLiteral("UDP: %1").arg(udp_->errorString());
  } else {
    // Connected only once both sockets are bound, so a session implies that `udp_` exists.
    connect(server_, &QTcpServer::newConnection, this, &FakeModule::AcceptSessions);
    connect(udp_, &QUdpSocket::readyRead, this, &FakeModule::ReadDatagrams);
    return BindResult::kBound;
  }
  TearDownNetworking();
  return inUse ? BindResult::kInUse : BindResult::kFailed;
}

void FakeModule::RetryBind() {
  QString error;
  const BindResult bound = BindPort(error);
  if (bound == BindResult::kInUse) return;  // said once already
  // Stops for success and for any error other than a port in use; the latter would not go away by
  // repeating.
  bindRetry_->stop();
  if (bound == BindResult::kFailed) {
    WriteLogLine(kLogCritical, "Couldn't bind to port %u! (module address %s, instance %u: %s)\n", unsigned{port_},
                 DottedAddress(address_).toLatin1().constData(), unsigned{id_}, error.toUtf8().constData());
    return;
  }
  WriteLogLine(kLogInfo, "Virtual Tactora Module is ready, listening on port %u\n", unsigned{port_});
}

int32_t FakeModule::SaveState(Message& state) const { return SaveGeometryToMessage(this, state); }

int32_t FakeModule::RestoreState(const Message& state) {
  return RestoreGeometryFromMessage(this, state, nullptr, true);
}

void FakeModule::closeEvent(QCloseEvent* event) {
  // A module whose networking never came up has no key of its own to keep a place under.
  if (address_ != 0) {
    Message state;
    if (SaveState(state) == 0) (void)SaveMessageToRegistry(GetSettingsKey().toUtf8().constData(), state);
  }
  QMainWindow::closeEvent(event);
}

void FakeModule::TearDownNetworking() {
  for (Session& session : sessions_) {
    if (session.socket != nullptr) {
      // Disconnected from this window before the abort: its `disconnected` signal would otherwise
      // run DropSession, which erases from `sessions_` while this loop walks it.
      session.socket->disconnect(this);
      session.socket->abort();
      session.socket->deleteLater();
    }
  }
  sessions_.clear();
  delete server_;  // a child: deleting it now frees the port at once
  server_ = nullptr;
  delete udp_;
  udp_ = nullptr;
}

void FakeModule::AcceptSessions() {
  // One signal may stand for several waiting connections, so all of them are taken.
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    const bool first = sessions_.empty();
    // Each session has a framer of its own, because a packet may be split over several reads and
    // the streams must not mix.
    sessions_.push_back(Session{socket, std::make_unique<FakeModuleStreamFramer>()});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { ReadSession(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket]() { DropSession(socket); });
    // Controls hear only about the change from no session to one; a further session replaces the
    // target of SendCommand without resetting them.
    if (first) ConnectionStateChanged(true);
  }
}

void FakeModule::ReadSession(QTcpSocket* socket) {
  auto it = std::find_if(sessions_.begin(), sessions_.end(), [socket](const Session& s) { return s.socket == socket; });
  if (it == sessions_.end()) return;
  FakeModuleStreamFramer* framer = it->framer.get();
  // A failure is only noted inside the loop and the socket aborted after it. Aborting emits
  // `disconnected`, and DropSession would then destroy the framer while Feed is still running.
  bool parseFailed = false;
  uint8_t bytes[4096];
  while (!parseFailed) {
    const qint64 got = socket->read(reinterpret_cast<char*>(bytes), sizeof(bytes));
    if (got <= 0) break;
    const int32_t status = framer->Feed(bytes, uint32_t(got), [&](const uint8_t* packet, uint32_t length) {
      // Once one packet has failed, those behind it in the same buffer are passed over.
      if (!parseFailed && !ParsePacket(packet, length)) parseFailed = true;
    });
    if (status != 0) parseFailed = true;
  }
  // A session whose framing or packets fail is closed: its stream can no longer be trusted.
  if (parseFailed) socket->abort();
}

void FakeModule::DropSession(QTcpSocket* socket) {
  auto it = std::find_if(sessions_.begin(), sessions_.end(), [socket](const Session& s) { return s.socket == socket; });
  if (it == sessions_.end()) return;
  sessions_.erase(it);
  // Deferred, since this runs inside a signal of that very socket.
  socket->deleteLater();
  if (sessions_.empty()) {
    // The UDP choice belongs to the connection that made it: the next one starts with all reports
    // on TCP until it sends a mask of its own.
    udpCommandMask_ = 0;
    daemonUDPPort_ = 0;
    ConnectionStateChanged(false);
  }
}

void FakeModule::ReadDatagrams() {
  while (udp_ != nullptr && udp_->hasPendingDatagrams()) {
    const QNetworkDatagram datagram = udp_->receiveDatagram(kMaxDatagramBytes);
    // Only the connected daemon may drive the controls by UDP.
    if (sessions_.empty() || sessions_.back().socket == nullptr ||
        datagram.senderAddress().toIPv4Address() != sessions_.back().socket->peerAddress().toIPv4Address()) {
      continue;
    }
    // Reports sent by UDP need this port, so it is taken from each datagram of the peer, before
    // the content is examined.
    daemonUDPPort_ = uint16_t(datagram.senderPort());
    const QByteArray data = datagram.data();
    const auto* packet = reinterpret_cast<const uint8_t*>(data.constData());
    // The size comes first, as the header check reads the header's bytes.
    if (uint32_t(data.size()) < kFakeModuleHeaderBytes || !IsFakeModuleHeaderValid(packet)) continue;
    // Bytes 4 and 5 give the payload length, low byte first: 4 and 1 mean 4 + 256 = 260 bytes
    // after the header. Extra bytes are cut off, and a length beyond the data is held to what
    // arrived. A datagram that fails to parse is dropped without closing the session, as no stream
    // position depends on it.
    const uint32_t length = std::min<uint32_t>(uint32_t(data.size()), kFakeModuleHeaderBytes + (packet[4] | packet[5] << 8));
    (void)ParsePacket(packet, length);
  }
}

bool FakeModule::ParsePacket(const uint8_t* packet, uint32_t length) {
  if (parser_->ParseModulePacket(packet, length) == 0) return true;
  WriteLogLine(kLogError, "Error parsing TK2 packet!\n");
  return false;
}

// Identity and the UDP mask concern the module as a whole and are dealt with here, whatever the
// control id; other effects need a control.
void FakeModule::HandleModuleCommand(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length) {
  const FakeModuleCommandEffect effect = DecodeFakeModuleCommand(command, data, length);
  switch (effect.kind) {
    case FakeModuleCommandEffect::Kind::kNone:
      return;
    case FakeModuleCommandEffect::Kind::kIdentify: {
      const uint8_t identity[4] = {GetModuleKind(), GetSecondIdentityByte(), kIdentityTail[0], kIdentityTail[1]};
      (void)SendCommand(kModuleReportIdentity, kIdentityControlId, identity, sizeof(identity));
      return;
    }
    case FakeModuleCommandEffect::Kind::kUDPCommandMask:
      // Applies from the next SendCommand on.
      udpCommandMask_ = effect.commandMask;
      return;
    default:
      ApplyControlCommand(controlId, effect, data, length);
      return;
  }
}

void FakeModule::ApplyControlCommand(uint16_t controlId, const FakeModuleCommandEffect& effect, const uint8_t* data,
                                     uint8_t length) {
  IControlPointValueSubscriber* subscriber = GetSubscriberOf(controlId);
  if (subscriber == nullptr) return;  // no control shows this id
  // Ids from 0x8000 up become negative in the address; the cast back to uint16_t in the
  // subscription methods restores them.
  const ControlPointAddress address{static_cast<int16_t>(controlId)};
  if (effect.kind == FakeModuleCommandEffect::Kind::kInt32) {
    subscriber->ControlPointValueUpdated(address, ControlPointValue(effect.intValue));
  } else if (effect.kind == FakeModuleCommandEffect::Kind::kText) {
    subscriber->ControlPointValueUpdated(address, ControlPointValue(effect.text));
  } else if (effect.kind == FakeModuleCommandEffect::Kind::kMeterSegments) {
    // Segment data for a control that is not a meter is ignored.
    if (auto* meter = dynamic_cast<FakeMeterWidget*>(subscriber)) meter->SetSegmentStates(data, length);
  }
}

void FakeModule::ConnectionStateChanged(bool) {
  // Copied first: a control may unregister while it hears the change.
  Queue<IControlPointValueSubscriber*> controls;
  for (HashtableIterator<IControlPointValueSubscriber*, uint32_t> it(registered_); it.HasMoreEntries();) {
    IControlPointValueSubscriber* control = nullptr;
    if (it.GetNextKey(control) != 0) break;
    // Without a complete copy nobody is told, rather than some of the controls.
    if (controls.AppendItem(control) != 0) return;
  }
  for (uint32_t i = 0; i < controls.GetNumItems(); ++i) {
    // Checked again for each one: a control that has unregistered meanwhile may no longer exist.
    if (registered_.ContainsKey(controls[i])) controls[i]->GatewayConnectionChanged();
  }
}

void FakeModule::SetIPButton(int32_t index, FakeLCDButtonWidget* button) {
  if (index >= 0 && index < 4) ipButtons_[index] = button;
}

// Sends one report to the newest session and returns the packet's size, or -1 if there is no
// session or the packet was not taken whole. For TCP this means it was handed to the socket, not
// that it arrived.
int32_t FakeModule::SendCommand(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length) {
  if (sessions_.empty() || sessions_.back().socket == nullptr) return -1;
  QTcpSocket* newest = sessions_.back().socket;
  // The payload length is a uint8_t, so 255 bytes after the command head is the most a packet can
  // need.
  uint8_t packet[kFakeModuleCommandHeadBytes + 255];
  const uint32_t size = WriteFakeModulePacket(command, controlId, data, length, packet);
  // The mask has one bit per command, repeating every 32: command 35 looks at bit 3. A set bit
  // sends that command by UDP, a clear one by TCP.
  if ((udpCommandMask_ >> (command % 32)) & 1) {
    const qint64 sent = udp_->writeDatagram(reinterpret_cast<const char*>(packet), size, newest->peerAddress(),
                                            FakeModuleReplyPort(id_, daemonUDPPort_));
    return sent == qint64(size) ? int32_t(sent) : -1;
  }
  const qint64 written = newest->write(reinterpret_cast<const char*>(packet), size);
  return written == qint64(size) ? int32_t(written) : -1;
}

}  // namespace msgkit
