// FakeModule.cpp — the window of one software console module: listens for the console daemon, answers its packets and sends the controls' changes.
#include "simframe/FakeModule.h"

#include "msgkit/message/Message.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "tkd/ModulePacket.h"
#include "util/SettingsStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkDatagram>
#include <QSizeGrip>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>

namespace msgkit {

namespace {

constexpr uint16_t kIdentityControlId = 1;
// Identity reply after kind and second byte: the protocol version the daemon expects.
constexpr uint8_t kIdentityTail[2] = {2, 1};
// Largest datagram read; a module packet is at most 1,030 bytes.
constexpr qint64 kMaxDatagramBytes = 1500;

// A press this soon after the window became active is the click that activated it.
constexpr uint64_t kClickThroughGuardMicros = 100'000;

// Hands every application event for the module window or anything inside it to the
// module's guard. Owned by the module, which destroys it before anything else.
class AppEventWatcher : public QObject {
 public:
  explicit AppEventWatcher(FakeModule* module) : module_(module) { qApp->installEventFilter(this); }
  ~AppEventWatcher() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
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

bool FakeModule::HandleApplicationEvent(QObject* watched, QEvent* event, uint64_t nowMicros) {
  switch (event->type()) {
    case QEvent::WindowActivate:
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
  eventWatcher_.reset();
  TearDownNetworking();
}

QString FakeModule::GetSettingsKey() const {
  QString key = QStringLiteral("faketk_%1_%2").arg(QString::fromLatin1(GetModuleTypeName()), DottedAddress(address_));
  if (id_ > 0) key += QStringLiteral("_%1").arg(id_);
  return key;
}

int32_t FakeModule::SetUpNetworking(uint16_t id, uint32_t address, const String& alias, bool publicMode) {
  const uint16_t port = FakeModulePort(id, address);
  uint32_t shownAddress = address;
  if (address == 0) {
    shownAddress = LocalIPAddressAt(0);
    WriteLogLine(kLogWarning, "IP Address not specified, defaulting to %s\n", DottedAddress(shownAddress).toLatin1().constData());
  }
  // Loopback unless public: a module on an open port would take commands from anyone.
  const QHostAddress bindAddress = publicMode ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::LocalHost);
  server_ = new QTcpServer(this);
  udp_ = new QUdpSocket(this);
  if (!server_->listen(bindAddress, port) || !udp_->bind(bindAddress, port)) {
    WriteLogLine(kLogCritical, "Couldn't bind to port %u!\n", unsigned{port});
    TearDownNetworking();
    return -1;
  }
  connect(server_, &QTcpServer::newConnection, this, &FakeModule::AcceptSessions);
  connect(udp_, &QUdpSocket::readyRead, this, &FakeModule::ReadDatagrams);
  port_ = port;
  id_ = id;
  address_ = shownAddress;
  const QString dotted = DottedAddress(shownAddress);
  if (alias.Length() > 0) {
    setWindowTitle(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(alias.Cstr()), dotted));
  } else {
    QString type = QString::fromLatin1(GetModuleTypeName());
    if (!type.isEmpty()) type[0] = type[0].toUpper();
    setWindowTitle(QStringLiteral("%1 %2").arg(type, dotted));
  }
  Message saved;
  if (LoadMessageFromRegistry(GetSettingsKey().toUtf8().constData(), saved) == 0) (void)RestoreState(saved);
  WriteLogLine(kLogInfo, "Virtual Tactora Module is ready, listening on port %u\n", unsigned{port});
  return 0;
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
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    const bool first = sessions_.empty();
    sessions_.push_back(Session{socket, std::make_unique<FakeModuleStreamFramer>()});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { ReadSession(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket]() { DropSession(socket); });
    if (first) ConnectionStateChanged(true);
  }
}

void FakeModule::ReadSession(QTcpSocket* socket) {
  auto it = std::find_if(sessions_.begin(), sessions_.end(), [socket](const Session& s) { return s.socket == socket; });
  if (it == sessions_.end()) return;
  FakeModuleStreamFramer* framer = it->framer.get();
  bool parseFailed = false;
  uint8_t bytes[4096];
  while (!parseFailed) {
    const qint64 got = socket->read(reinterpret_cast<char*>(bytes), sizeof(bytes));
    if (got <= 0) break;
    const int32_t status = framer->Feed(bytes, uint32_t(got), [&](const uint8_t* packet, uint32_t length) {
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
  socket->deleteLater();
  if (sessions_.empty()) {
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
    daemonUDPPort_ = uint16_t(datagram.senderPort());
    const QByteArray data = datagram.data();
    const auto* packet = reinterpret_cast<const uint8_t*>(data.constData());
    if (uint32_t(data.size()) < kFakeModuleHeaderBytes || !IsFakeModuleHeaderValid(packet)) continue;
    const uint32_t length = std::min<uint32_t>(uint32_t(data.size()), kFakeModuleHeaderBytes + (packet[4] | packet[5] << 8));
    (void)ParsePacket(packet, length);
  }
}

bool FakeModule::ParsePacket(const uint8_t* packet, uint32_t length) {
  if (parser_->ParseModulePacket(packet, length) == 0) return true;
  WriteLogLine(kLogError, "Error parsing TK2 packet!\n");
  return false;
}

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
      udpCommandMask_ = effect.commandMask;
      return;
    default:
      ApplyControlCommand(controlId, effect, data, length);
      return;
  }
}

void FakeModule::ApplyControlCommand(uint16_t, const FakeModuleCommandEffect&, const uint8_t*, uint8_t) {}

void FakeModule::ConnectionStateChanged(bool) {}

void FakeModule::ShowPlaceholder() {
  auto* label = new QLabel(tr("The %1 module's controls are not built yet.").arg(QString::fromLatin1(GetModuleTypeName())), this);
  label->setAlignment(Qt::AlignCenter);
  label->setMargin(24);
  setCentralWidget(label);
}

int32_t FakeModule::SendCommand(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length) {
  if (sessions_.empty() || sessions_.back().socket == nullptr) return -1;
  QTcpSocket* newest = sessions_.back().socket;
  uint8_t packet[kFakeModuleCommandHeadBytes + 255];
  const uint32_t size = WriteFakeModulePacket(command, controlId, data, length, packet);
  if ((udpCommandMask_ >> (command % 32)) & 1) {
    const qint64 sent = udp_->writeDatagram(reinterpret_cast<const char*>(packet), size, newest->peerAddress(),
                                            FakeModuleReplyPort(id_, daemonUDPPort_));
    return sent == qint64(size) ? int32_t(sent) : -1;
  }
  const qint64 written = newest->write(reinterpret_cast<const char*>(packet), size);
  return written == qint64(size) ? int32_t(written) : -1;
}

}  // namespace msgkit
