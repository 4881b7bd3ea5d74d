// FakeModuleTest.cpp — a software module in process against raw loopback sockets written from the packet layout: identity replies, split and bad packets, the UDP command mask and its reply port, UDP from strangers, the newest session answered, a taken port waited for, ports of modules without an address, and the title and settings key.
#include "simframe/FakeModule.h"

#include "e2e/SimframeInstanceSupport.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "qtsupport/QtTestApplication.h"
#include "simframe/FakeEditor.h"
#include "simframe/FaketkMain.h"
#include "simframe/HostTestModule.h"
#include "support/LogCapture.h"
#include "util/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSizeGrip>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace msgkit {
namespace {

using PacketBytes = std::vector<uint8_t>;

constexpr uint32_t kModuleLoopback = 0x7F000001;
constexpr int kModuleWaitMillis = 10000;
const PacketBytes kIdentifyRequest = {0xEF, 0xBE, 0x01, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00};
// What the host module answers: command 0, control 1, kind 1, 1, 2, 1.
const PacketBytes kHostIdentity = {0xEF, 0xBE, 0x01, 0x00, 0x08, 0x00, 0x00, 0x04, 0x01, 0x00, 0x01, 0x01, 0x02, 0x01};

sockaddr_in ModuleAddress(uint32_t ip, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(ip);
  address.sin_port = htons(port);
  return address;
}

// A plain loopback socket playing the console daemon.
class ModulePeer {
 public:
  ModulePeer(int type, uint32_t bindIp) : fd_(socket(AF_INET, type | SOCK_CLOEXEC, 0)) {
    const sockaddr_in local = ModuleAddress(bindIp, 0);
    EXPECT_EQ(bind(fd_.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)), 0);
  }
  [[nodiscard]] bool Connect(uint16_t port) {
    const sockaddr_in remote = ModuleAddress(kModuleLoopback, port);
    return connect(fd_.Get(), reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) == 0;
  }
  void Send(const PacketBytes& bytes) { ASSERT_EQ(send(fd_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
  void SendTo(const PacketBytes& bytes, uint16_t port) {
    const sockaddr_in remote = ModuleAddress(kModuleLoopback, port);
    ASSERT_EQ(sendto(fd_.Get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)),
              ssize_t(bytes.size()));
  }
  // Waits (running the module's events) until `count` bytes came, or the peer closed.
  PacketBytes Receive(size_t count) {
    PacketBytes got;
    (void)QTest::qWaitFor(
        [&]() {
          uint8_t buffer[2048];
          const ssize_t n = recv(fd_.Get(), buffer, sizeof(buffer), MSG_DONTWAIT);
          if (n == 0) closed_ = true;
          if (n > 0) got.insert(got.end(), buffer, buffer + n);
          return closed_ || got.size() >= count;
        },
        kModuleWaitMillis);
    return got;
  }
  void NoDelay() {
    const int on = 1;
    ASSERT_EQ(setsockopt(fd_.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)), 0);
  }
  [[nodiscard]] bool IsClosed() const { return closed_; }
  [[nodiscard]] int Fd() const { return fd_.Get(); }

 private:
  platform::UniqueDescriptor fd_;
  bool closed_ = false;
};

class FakeModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)msgkit_test::TestApplication();
    ASSERT_NE(reservation_.Instance(), 0u) << "no free instance";
    id_ = uint16_t(reservation_.Instance());
  }
  // The module's port at loopback for the reserved instance: 29000 + 100 id + 1.
  [[nodiscard]] uint16_t Port() const { return uint16_t(29001 + 100 * id_); }

  // The modules' ports for 127.0.0.1, 127.0.0.2 and 10.0.0.7 lie in the range of outgoing
  // connections for most instances: the reservation checks them too.
  // The port of a module without an address follows the host's first address.
  static std::vector<uint16_t> ModulePorts(uint32_t instance) {
    return {uint16_t(29001 + 100 * instance), uint16_t(29002 + 100 * instance), uint16_t(29007 + 100 * instance),
            FakeModulePort(uint16_t(instance), LocalIPAddressAt(0))};
  }
  simframe_instance::InstanceReservation reservation_ = simframe_instance::ReserveFreeInstance(&ModulePorts);
  uint16_t id_ = 0;
};

TEST_F(FakeModuleTest, AnswersIdentifyOnceForAPacketSplitAcrossReads) {
  HostTestModule module;
  ASSERT_EQ(module.SetUpNetworking(id_, kModuleLoopback, String()), 0);
  EXPECT_EQ(module.GetPort(), Port());
  ModulePeer daemon(SOCK_STREAM, kModuleLoopback);
  ASSERT_TRUE(daemon.Connect(Port()));
  daemon.NoDelay();
  for (uint8_t byte : kIdentifyRequest) daemon.Send({byte});
  EXPECT_EQ(daemon.Receive(kHostIdentity.size()), kHostIdentity);
  // Exactly one reply: the next identify's answer follows directly.
  daemon.Send(kIdentifyRequest);
  EXPECT_EQ(daemon.Receive(kHostIdentity.size()), kHostIdentity);
  EXPECT_TRUE(module.IsConnected());
  // Listening never consults the desktop's proxy settings (that starts a resolver thread).
  const QUdpSocket* udp = module.findChild<QUdpSocket*>();
  ASSERT_NE(udp, nullptr);
  EXPECT_EQ(udp->proxy().type(), QNetworkProxy::NoProxy);
  const QTcpServer* server = module.findChild<QTcpServer*>();
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->proxy().type(), QNetworkProxy::NoProxy);
}

TEST_F(FakeModuleTest, ClosesTheSessionOfABadHeader) {
  HostTestModule module;
  ASSERT_EQ(module.SetUpNetworking(id_, kModuleLoopback, String()), 0);
  msgkit_test::LogCapture log(kLogError);
  ModulePeer daemon(SOCK_STREAM, kModuleLoopback);
  ASSERT_TRUE(daemon.Connect(Port()));
  daemon.Send({0xEF, 0xBE, 0x02, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00});
  EXPECT_TRUE(daemon.Receive(1).empty());
  EXPECT_TRUE(daemon.IsClosed());
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines[0].find("FakeModuleIOGateway:  Bad TK2 header!  48879 2 4"), std::string::npos);
}

TEST_F(FakeModuleTest, UDPCommandMaskSendsRepliesToTheDaemonsDatagramPort) {
  HostTestModule module;
  ASSERT_EQ(module.SetUpNetworking(id_, kModuleLoopback, String()), 0);
  ModulePeer daemon(SOCK_STREAM, kModuleLoopback);
  ASSERT_TRUE(daemon.Connect(Port()));
  ASSERT_TRUE(QTest::qWaitFor([&]() { return module.IsConnected(); }, kModuleWaitMillis));
  ModulePeer datagrams(SOCK_DGRAM, kModuleLoopback);
  // Command 19, data 01 00 00 00: command 0 (the identity) goes by UDP.
  datagrams.SendTo({0xEF, 0xBE, 0x01, 0x00, 0x08, 0x00, 0x13, 0x04, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, Port());
  ASSERT_TRUE(QTest::qWaitFor([&]() { return module.GetUDPCommandMask() == 1u; }, kModuleWaitMillis));
  daemon.Send(kIdentifyRequest);
  EXPECT_EQ(datagrams.Receive(kHostIdentity.size()), kHostIdentity);
  // Command 19 without data clears the mask: the identity comes by TCP again.
  daemon.Send({0xEF, 0xBE, 0x01, 0x00, 0x04, 0x00, 0x13, 0x00, 0x00, 0x00});
  daemon.Send(kIdentifyRequest);
  EXPECT_EQ(daemon.Receive(kHostIdentity.size()), kHostIdentity);
  EXPECT_EQ(module.GetUDPCommandMask(), 0u);
}

TEST_F(FakeModuleTest, IgnoresDatagramsFromOtherAddressesThanTheDaemons) {
  HostTestModule module;
  ASSERT_EQ(module.SetUpNetworking(id_, kModuleLoopback, String()), 0);
  ModulePeer daemon(SOCK_STREAM, kModuleLoopback);
  ASSERT_TRUE(daemon.Connect(Port()));
  ASSERT_TRUE(QTest::qWaitFor([&]() { return module.IsConnected(); }, kModuleWaitMillis));
  // 127.0.0.2 asks for identities by UDP; then the daemon's own address asks for one.
  ModulePeer stranger(SOCK_DGRAM, 0x7F000002);
  stranger.SendTo({0xEF, 0xBE, 0x01, 0x00, 0x08, 0x00, 0x13, 0x04, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, Port());
  ModulePeer datagrams(SOCK_DGRAM, kModuleLoopback);
  datagrams.SendTo(kIdentifyRequest, Port());
  // Datagrams are read in order: the answer comes by TCP, so the stranger set no mask.
  EXPECT_EQ(daemon.Receive(kHostIdentity.size()), kHostIdentity);
  EXPECT_EQ(module.GetUDPCommandMask(), 0u);
}

TEST_F(FakeModuleTest, AnswersTheNewestSessionThenTheOlderOne) {
  HostTestModule module;
  ASSERT_EQ(module.SetUpNetworking(id_, kModuleLoopback, String()), 0);
  ModulePeer first(SOCK_STREAM, kModuleLoopback);
  ASSERT_TRUE(first.Connect(Port()));
  ASSERT_TRUE(QTest::qWaitFor([&]() { return module.IsConnected(); }, kModuleWaitMillis));
  {
    ModulePeer second(SOCK_STREAM, kModuleLoopback);
    ASSERT_TRUE(second.Connect(Port()));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return module.GetNumSessions() == 2; }, kModuleWaitMillis));
    first.Send(kIdentifyRequest);
    EXPECT_EQ(second.Receive(kHostIdentity.size()), kHostIdentity);
  }
  // The second has gone: the first is answered again once the module saw it go.
  ASSERT_TRUE(QTest::qWaitFor([&]() { return module.GetNumSessions() == 1; }, kModuleWaitMillis));
  first.Send(kIdentifyRequest);
  EXPECT_EQ(first.Receive(kHostIdentity.size()), kHostIdentity);
}

TEST_F(FakeModuleTest, ATakenPortIsReportedOnceAndTakenWhenFree) {
  msgkit_test::LogCapture log(kLogCritical);
  HostTestModule module;
  {
    // Another program holds the module's TCP port.
    const sockaddr_in local = ModuleAddress(kModuleLoopback, Port());
    platform::UniqueDescriptor taken(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    // Earlier sessions of this process may leave the port in TIME_WAIT.
    ASSERT_EQ(setsockopt(taken.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)), 0);
    ASSERT_EQ(bind(taken.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)), 0);
    ASSERT_EQ(listen(taken.Get(), 1), 0);
    ASSERT_EQ(module.SetUpNetworking(id_, kModuleLoopback, String()), 0);
    EXPECT_FALSE(module.IsListening());
    EXPECT_EQ(module.GetPort(), Port());
    EXPECT_EQ(module.windowTitle(), QStringLiteral("Host 127.0.0.1"));
    QTest::qWait(2500);  // two more tries, not reported again
    EXPECT_FALSE(module.IsListening());
    ASSERT_EQ(log.lines.size(), 1u);
    const std::string& line = log.lines[0];
    EXPECT_NE(line.find("Couldn't bind to port " + std::to_string(Port()) + "!"), std::string::npos) << line;
    EXPECT_NE(line.find("127.0.0.1"), std::string::npos) << line;
    EXPECT_NE(line.find("instance " + std::to_string(id_)), std::string::npos) << line;
  }
  // Freed: the module takes it and answers the daemon.
  ASSERT_TRUE(QTest::qWaitFor([&]() { return module.IsListening(); }, kModuleWaitMillis));
  EXPECT_EQ(log.lines.size(), 1u);
  ModulePeer daemon(SOCK_STREAM, kModuleLoopback);
  ASSERT_TRUE(daemon.Connect(Port()));
  daemon.Send(kIdentifyRequest);
  EXPECT_EQ(daemon.Receive(kHostIdentity.size()), kHostIdentity);
}

TEST_F(FakeModuleTest, ModulesOfTwoInstancesWithoutAnAddressTakeTheirOwnPorts) {
  const simframe_instance::InstanceReservation other = simframe_instance::ReserveFreeInstance(&ModulePorts);
  ASSERT_NE(other.Instance(), 0u) << "no second free instance";
  const uint16_t otherId = uint16_t(other.Instance());
  HostTestModule first;
  HostTestModule second;
  ASSERT_EQ(first.SetUpNetworking(id_, 0, String()), 0);
  ASSERT_EQ(second.SetUpNetworking(otherId, 0, String()), 0);
  EXPECT_TRUE(first.IsListening());
  EXPECT_TRUE(second.IsListening());
  // Each at the port its instance's daemon uses for the address it shows.
  EXPECT_EQ(first.GetPort(), FakeModulePort(id_, LocalIPAddressAt(0)));
  EXPECT_EQ(second.GetPort(), FakeModulePort(otherId, LocalIPAddressAt(0)));
  EXPECT_NE(first.GetPort(), second.GetPort());
  EXPECT_NE(first.GetPort(), kFakeModuleDefaultPort);
}

TEST_F(FakeModuleTest, TitleAndSettingsKeyNameTypeAddressAndInstance) {
  // 10.0.0.7: the port follows the address's last bits; the socket stays on loopback.
  FakeEditor editor;
  ASSERT_EQ(editor.SetUpNetworking(id_, 0x0A000007, String()), 0);
  EXPECT_EQ(editor.GetPort(), 29000 + 100 * id_ + 7);
  EXPECT_EQ(editor.windowTitle(), QStringLiteral("Editor 10.0.0.7"));
  EXPECT_EQ(editor.GetSettingsKey(), QStringLiteral("faketk_editor_10.0.0.7_%1").arg(id_));
  HostTestModule host;
  ASSERT_EQ(host.SetUpNetworking(id_, kModuleLoopback, String("Stage left")), 0);
  EXPECT_EQ(host.windowTitle(), QStringLiteral("Stage left (127.0.0.1)"));
}

// The window's place is kept under its type, address and instance when it closes, and
// comes back with networking; a window that never had networking keeps nothing.
TEST_F(FakeModuleTest, WindowPlaceComesBackUnderItsSettingsKey) {
  {
    HostTestModule never;
    never.show();
    never.close();
  }
  const String folder = GetSettingsFolder("Quil_Registry", false);
  const QStringList before = QDir(QString::fromUtf8(folder.Cstr())).entryList({"key_faketk_*"}, QDir::Files);
  EXPECT_TRUE(before.isEmpty()) << before.join(' ').toStdString();

  QRect placed;
  {
    HostTestModule first;
    ASSERT_EQ(first.SetUpNetworking(id_, kModuleLoopback, String()), 0);
    first.show();
    first.setGeometry(130, 90, 420, 150);
    placed = QRect(first.frameGeometry().topLeft(), first.geometry().size());
    first.close();
  }
  Message saved;
  ASSERT_EQ(LoadMessageFromRegistry(QStringLiteral("faketk_host_127.0.0.1_%1").arg(id_).toUtf8().constData(), saved), 0);
  HostTestModule second;
  ASSERT_EQ(second.SetUpNetworking(id_, kModuleLoopback, String()), 0);
  EXPECT_EQ(second.geometry().size(), placed.size());
  EXPECT_EQ(second.frameGeometry().topLeft(), placed.topLeft());
  // Another type at the same address has a place of its own.
  FakeEditor editor;
  ASSERT_EQ(editor.SetUpNetworking(id_, 0x7F000002, String()), 0);
  EXPECT_NE(editor.geometry().size(), placed.size());
}

// The left press that activates the window only activates it: within 100 ms of the
// activation it is swallowed, except on the size grip; later, or after a deactivation,
// presses go through.
TEST_F(FakeModuleTest, ThePressThatActivatesTheWindowPressesNothing) {
  HostTestModule module;
  QPushButton* control = new QPushButton(QStringLiteral("Control"), module.centralWidget());
  QSizeGrip* grip = new QSizeGrip(module.centralWidget());
  QEvent activate(QEvent::WindowActivate);
  QEvent deactivate(QEvent::WindowDeactivate);
  const QPointF at(2, 2);
  QMouseEvent left(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent right(QEvent::MouseButtonPress, at, at, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  constexpr uint64_t kActivated = 5'000'000;
  EXPECT_FALSE(module.HandleApplicationEvent(control, &left, kActivated));  // never activated
  EXPECT_FALSE(module.HandleApplicationEvent(&module, &activate, kActivated));
  // A second activation does not move the time on.
  EXPECT_FALSE(module.HandleApplicationEvent(&module, &activate, kActivated + 90'000));
  EXPECT_TRUE(module.HandleApplicationEvent(control, &left, kActivated));
  EXPECT_TRUE(module.HandleApplicationEvent(control, &left, kActivated + 100'000));
  EXPECT_FALSE(module.HandleApplicationEvent(control, &left, kActivated + 100'001));
  EXPECT_FALSE(module.HandleApplicationEvent(grip, &left, kActivated + 10));
  EXPECT_FALSE(module.HandleApplicationEvent(control, &right, kActivated + 10));
  EXPECT_FALSE(module.HandleApplicationEvent(&module, &left, kActivated + 10));  // the window itself
  EXPECT_FALSE(module.HandleApplicationEvent(&module, &deactivate, kActivated + 20));
  EXPECT_FALSE(module.HandleApplicationEvent(control, &left, kActivated + 30));
}

// The guard watches the application's events: it sees the window's activation and
// deactivation, and a press on a control of an inactive window reaches the control.
TEST_F(FakeModuleTest, PressesOnControlsReachThemThroughTheGuard) {
  HostTestModule module;
  QPushButton* control = new QPushButton(QStringLiteral("Control"), module.centralWidget());
  module.show();
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&module, &activate);
  EXPECT_NE(module.GetActivationMicros(), 0u);
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(&module, &deactivate);
  EXPECT_EQ(module.GetActivationMicros(), 0u);
  bool pressed = false;
  QObject::connect(control, &QPushButton::pressed, &module, [&pressed]() { pressed = true; });
  QTest::mousePress(control, Qt::LeftButton);
  EXPECT_TRUE(pressed);
}

// A control as the module's gateway sees it: records what reaches it.
class RecordingControl : public IControlPointValueSubscriber {
 public:
  explicit RecordingControl(IControlPointValueUpdateGateway* gateway) : IControlPointValueSubscriber(gateway) {}
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override {
    std::string text = std::to_string(address.GetComponent(0)) + ":";
    if (value.GetType() == kValueTypeInt32) text += std::to_string(value.GetInt32());
    if (value.GetType() == kValueTypeString) text += std::string("'") + value.GetString() + "'";
    seen.push_back(text);
  }
  void GatewayConnectionChanged() override { ++connectionChanges; }
  std::vector<std::string> seen;
  int connectionChanges = 0;
};

TEST_F(FakeModuleTest, CommandsReachTheControlOfTheirIdAndControlsSendTheirChanges) {
  RecordingControl first(nullptr);
  RecordingControl second(nullptr);
  {
    HostTestModule module;
    first.SetGateway(&module);
    second.SetGateway(&module);
    ASSERT_EQ(module.SetUpNetworking(id_, kModuleLoopback, String()), 0);
    ASSERT_EQ(module.AddMixerSubscription(SingleAddressSet(ControlPointAddress{0x0109}), &first), 0);
    ModulePeer daemon(SOCK_STREAM, kModuleLoopback);
    ASSERT_TRUE(daemon.Connect(Port()));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return module.IsConnected(); }, kModuleWaitMillis));
    EXPECT_EQ(first.connectionChanges, 1);
    EXPECT_EQ(second.connectionChanges, 1);
    // One packet: LED 0x55, text "13AB", picture -1 for 0x0109, an LED for 0x0200 (no
    // control), then identify, whose answer shows the packet has been handled.
    daemon.Send({0xEF, 0xBE, 0x01, 0x00, 0x23, 0x00,                                    //
                 0x03, 0x01, 0x09, 0x01, 0x55,                                          //
                 0x0A, 0x06, 0x09, 0x01, 0x01, 0x03, 0x41, 0x00, 0x42, 0x00,            //
                 0x08, 0x01, 0x09, 0x01, 0x00,                                          //
                 0x03, 0x01, 0x00, 0x02, 0x07,                                          //
                 0x01, 0x00, 0x00, 0x00,                                                //
                 0x0B, 0x02, 0x00, 0x03, 0x34, 0x02});
    ASSERT_EQ(daemon.Receive(kHostIdentity.size()), kHostIdentity);
    EXPECT_EQ(first.seen, (std::vector<std::string>{"265:85", "265:'13AB'", "265:-1"}));

    // A second control on the same id takes it over; the first's removal is refused.
    ASSERT_EQ(module.AddMixerSubscription(SingleAddressSet(ControlPointAddress{0x0109}), &second), 0);
    {
      msgkit_test::LogCapture log(kLogError);
      ASSERT_EQ(module.RemoveMixerSubscription(SingleAddressSet(ControlPointAddress{0x0109}), &first), 0);
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_NE(log.lines[0].find("Subscriber mismatch on idx=0x109"), std::string::npos) << log.lines[0];
    }
    ASSERT_EQ(module.RemoveAllMixerSubscriptions(&first), 0);
    EXPECT_EQ(module.GetSubscriberOf(0x0109), &second);
    daemon.Send({0xEF, 0xBE, 0x01, 0x00, 0x0A, 0x00, 0x0B, 0x02, 0x09, 0x01, 0x34, 0x02, 0x01, 0x00, 0x00, 0x00});
    ASSERT_EQ(daemon.Receive(kHostIdentity.size()), kHostIdentity);
    EXPECT_EQ(second.seen, (std::vector<std::string>{"265:564"}));
    EXPECT_EQ(first.seen.size(), 3u);

    // A press goes out as command 3; an int32 from a control that is no fader or knob
    // sends nothing, so the identity's answer is what follows the press.
    ASSERT_EQ(module.SetControlPointValues(SingleAddressSet(ControlPointAddress{0x0109}),
                                           SingleValueSet(ControlPointValue(true)), &second, 0),
              0);
    ASSERT_EQ(module.SetControlPointValues(SingleAddressSet(ControlPointAddress{0x0109}),
                                           SingleValueSet(ControlPointValue(int32_t{77})), &second, 0),
              0);
    daemon.Send(kIdentifyRequest);
    PacketBytes expected = {0xEF, 0xBE, 0x01, 0x00, 0x05, 0x00, 0x03, 0x01, 0x09, 0x01, 0x01};
    expected.insert(expected.end(), kHostIdentity.begin(), kHostIdentity.end());
    EXPECT_EQ(daemon.Receive(expected.size()), expected);
  }
  // The module is gone: no control points at it.
  EXPECT_EQ(first.GetGateway(), nullptr);
  EXPECT_EQ(second.GetGateway(), nullptr);
}

// Every type the program makes is a window of some size with its own identity.
TEST_F(FakeModuleTest, EachModuleTypeOpensAsAWindowOfSomeSize) {
  struct Case {
    const char* type;
    const char* name;
    uint8_t kind;
  };
  const Case kCases[] = {{"fader", "fader", 0}, {"m", "meter", 1}, {"transporter", "transporter", 2}, {"e", "editor", 3}};
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.type);
    const std::unique_ptr<FakeModule> module = MakeFakeModule(row.type);
    ASSERT_NE(module, nullptr);
    EXPECT_STREQ(module->GetModuleTypeName(), row.name);
    EXPECT_EQ(module->GetModuleKind(), row.kind);
    EXPECT_FALSE(module->minimumSizeHint().isEmpty());
    EXPECT_EQ(qobject_cast<QLabel*>(module->centralWidget()), nullptr);  // controls, not a line of text
  }
}

}  // namespace
}  // namespace msgkit
