// ZebTCPComdDaemonControlWidgetTest.cpp — the frame link tab: the hub's link arguments, the automatic TCP switch, the public switch and its table, the launch marker.
#include "simframe/ZebTCPComdDaemonControlWidget.h"

#include "e2e/SimframeInstanceSupport.h"
#include "msgkit/system/SharedMemoryArea.h"
#include "simframe/FakeZebWindow.h"
#include "simframe/WindowTestSupport.h"
#include "support/ScopedRuntimeFolder.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/OrvLineEdit.h"
#include "zebcpxd/SharedAllowedClientTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using msgkit::String;
using msgkit::ZebTCPComdDaemonControlWidget;
using simframe_window_test::BoxAnswerer;

class ZebTCPComdDaemonControlWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)msgkit_test::TestApplication();
    ASSERT_NE(reservation_.Instance(), 0u);
    key_ = msgkit::InstanceKey(reservation_.Instance());
  }
  std::unique_ptr<ZebTCPComdDaemonControlWidget> MakeTab(const char* autoConnect, const char* serialFolder = "/dev") {
    return std::make_unique<ZebTCPComdDaemonControlWidget>(String(autoConnect), String("shmem=") + key_,
                                                           uint16_t(reservation_.Instance()), uint16_t(2980), nullptr,
                                                           serialFolder);
  }
  // The allowed-client area's bytes; empty when it does not exist.
  std::vector<uint8_t> TableBytes() const {
    msgkit::SharedMemoryArea area;
    if (area.Open(msgkit::AllowedClientsAreaName(key_).Cstr(), 0, false) != 0) return {};
    return std::vector<uint8_t>(area.AreaPointer(), area.AreaPointer() + area.AreaSize());
  }
  static QStringList Arguments(const ZebTCPComdDaemonControlWidget& tab) {
    QStringList args;
    tab.GetArguments(args);
    return args;
  }

  cued_process_test::ScopedRuntimeFolder runtime_;
  simframe_instance::InstanceReservation reservation_ = simframe_instance::ReserveFreeInstance();
  String key_;
};

TEST_F(ZebTCPComdDaemonControlWidgetTest, TheHubIsToldHowToReachTheFrame) {
  // A pseudo-terminal stands in for the PC's serial port.
  msgkit_test::ScopedTemporaryFolder serial("sf-serial");
  int controller = -1;
  int line = -1;
  char lineName[256] = {};
  ASSERT_EQ(openpty(&controller, &line, lineName, nullptr, nullptr), 0);
  const platform::UniqueDescriptor controllerHolder(controller);
  const platform::UniqueDescriptor lineHolder(line);
  ASSERT_EQ(symlink(lineName, (serial.Path() + "/ttyS0").c_str()), 0);
  auto tab = MakeTab("Simframe", serial.Path().c_str());
  const QString shmem = QString::fromUtf8((String("shmem=") + key_).Cstr());
  const QStringList fixed = {"zebtcpcomd", "mean", "master", "port=2980"};
  EXPECT_EQ(Arguments(*tab), fixed + QStringList({shmem}));  // the built-in simulator

  struct Case {
    const char* destination;
    const char* host;
  };
  const Case cases[] = {{"10.0.0.5", "host=10.0.0.5:2980"}, {"10.0.0.5:3000", "host=10.0.0.5:3000"}};
  tab->LinkBox()->setCurrentIndex(1);
  for (const Case& c : cases) {
    tab->DestinationField()->setText(c.destination);
    const BoxAnswerer yes(QMessageBox::Yes);
    EXPECT_EQ(tab->ConnectMethodChanged(), 0);
    EXPECT_EQ(yes.Last().title, "System Reset Warning");
    EXPECT_TRUE(yes.Last().text.contains(QString("frames at ") + c.destination)) << yes.Last().text.toStdString();
    EXPECT_EQ(Arguments(*tab), fixed + QStringList({c.host, shmem})) << c.destination;
  }

  const QString port = QString::fromStdString(serial.Path() + "/ttyS0");
  ASSERT_EQ(tab->LinkBox()->count(), 3);
  EXPECT_EQ(tab->LinkBox()->itemText(2), port);
  tab->LinkBox()->setCurrentIndex(2);
  {
    const BoxAnswerer cancel(QMessageBox::Cancel);
    EXPECT_EQ(tab->ConnectMethodChanged(), -1);
  }
  EXPECT_EQ(tab->LinkBox()->currentIndex(), 1);  // refused: as it was
  tab->LinkBox()->setCurrentIndex(2);
  {
    const BoxAnswerer yes(QMessageBox::Yes);
    EXPECT_EQ(tab->ConnectMethodChanged(), 0);
  }
  EXPECT_EQ(Arguments(*tab), fixed + QStringList({"host=serial." + port, shmem}));
  {
    const BoxAnswerer yes(QMessageBox::Yes);
    EXPECT_EQ(tab->ConnectMethodChanged(), 0);  // the current entry again: nothing asked
    EXPECT_FALSE(yes.Last().seen);
    tab->LinkBox()->setCurrentIndex(0);
    EXPECT_EQ(tab->ConnectMethodChanged(), 0);  // back to the simulator: nothing asked
    EXPECT_FALSE(yes.Last().seen);
    tab->DestinationField()->setText("10.9.9.9");
    tab->TCPDestinationChanged();  // Return while on the simulator: nothing
    EXPECT_FALSE(yes.Last().seen);
  }
  EXPECT_EQ(Arguments(*tab), fixed + QStringList({shmem}));
}

TEST_F(ZebTCPComdDaemonControlWidgetTest, AProgramNamedWithAnAddressSwitchesToTcpAndGoesPublic) {
  struct Case {
    const char* autoConnect;
    QMessageBox::StandardButton answer;
    bool asked;
    bool switched;
  };
  const Case cases[] = {
      {"Simframe_10.0.0.5", QMessageBox::Yes, true, true},
      {"Simframe_10.0.0.5", QMessageBox::Cancel, true, false},
      {"Simframe_10.0.0.5_FORCE", QMessageBox::Cancel, false, true},
      {"Simframe_10.0.5", QMessageBox::Yes, false, false},  // no address at the first dot
  };
  for (const Case& c : cases) {
    const BoxAnswerer answer(c.answer);
    std::vector<bool> modes;
    auto tab = MakeTab(c.autoConnect);
    QObject::connect(tab.get(), &ZebTCPComdDaemonControlWidget::PrivateModeChanged,
                     [&](bool isPrivate) { modes.push_back(isPrivate); });
    QTest::qWait(100);  // the switch runs from the event loop
    EXPECT_EQ(answer.Last().seen, c.asked) << c.autoConnect;
    if (c.asked) EXPECT_TRUE(answer.Last().text.contains("frames at 10.0.0.5")) << c.autoConnect;
    const QStringList args = Arguments(*tab);
    EXPECT_EQ(args.contains("host=10.0.0.5:2980"), c.switched) << c.autoConnect;
    EXPECT_EQ(tab->RemoteBox()->isChecked(), c.switched) << c.autoConnect;
    EXPECT_EQ(tab->IsPrivate(), !c.switched) << c.autoConnect;
    EXPECT_EQ(modes, c.switched ? std::vector<bool>{false} : std::vector<bool>{}) << c.autoConnect;
    EXPECT_EQ(tab->DestinationField()->text(), c.switched ? "10.0.0.5" : "192.168.0.101") << c.autoConnect;
  }
}

TEST_F(ZebTCPComdDaemonControlWidgetTest, ThePublicSwitchWritesOrDeletesTheAllowedClientTable) {
  std::vector<bool> modes;
  auto tab = MakeTab("Simframe");
  const std::vector<uint8_t> loopbackOnly = {0x01, 0x00, 0x00, 0x7F};
  EXPECT_EQ(TableBytes(), loopbackOnly);  // private from the start
  QObject::connect(tab.get(), &ZebTCPComdDaemonControlWidget::PrivateModeChanged,
                   [&](bool isPrivate) { modes.push_back(isPrivate); });
  {
    const BoxAnswerer cancel(QMessageBox::Cancel);
    tab->RemoteBox()->click();
    EXPECT_EQ(cancel.Last().title, "System Reset Warning");
  }
  EXPECT_FALSE(tab->RemoteBox()->isChecked());
  EXPECT_EQ(TableBytes(), loopbackOnly);
  {
    const BoxAnswerer yes(QMessageBox::Yes);
    tab->RemoteBox()->click();
  }
  EXPECT_TRUE(TableBytes().empty());
  {
    const BoxAnswerer yes(QMessageBox::Yes);
    tab->RemoteBox()->click();
  }
  EXPECT_EQ(TableBytes(), loopbackOnly);
  EXPECT_EQ(modes, std::vector<bool>({false, true}));
  QObject::disconnect(tab.get(), nullptr, nullptr, nullptr);

  msgkit::Message saved;
  ASSERT_EQ(saved.AppendBool("allowremote", true), 0);
  auto restored = MakeTab("Simframe");
  restored->RestoreState(saved);  // restoring asks nothing
  EXPECT_TRUE(restored->RemoteBox()->isChecked());
  EXPECT_FALSE(restored->IsPrivate());
  restored.reset();
  tab.reset();
  EXPECT_TRUE(TableBytes().empty());  // public again once the tab goes
}

// Going private tells the running hub to read the table again (link command 20).
TEST_F(ZebTCPComdDaemonControlWidgetTest, GoingPrivateTellsTheHub) {
  const uint16_t hubPort = msgkit::PortsForInstance(reservation_.Instance()).frameLink;
  const platform::UniqueDescriptor hub(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(hubPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int reuse = 1;  // as the hub binds: the reserved port may still hold connections in TIME_WAIT
  ASSERT_EQ(setsockopt(hub.Get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)), 0);
  ASSERT_EQ(bind(hub.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(hub.Get(), 4), 0);
  auto tab = MakeTab("Simframe");  // private from the start: the notice is sent now
  const platform::UniqueDescriptor link(accept(hub.Get(), nullptr, nullptr));
  ASSERT_TRUE(link.IsValid());
  std::vector<uint8_t> got(8);
  size_t have = 0;
  while (have < got.size()) {
    const ssize_t n = read(link.Get(), got.data() + have, got.size() - have);
    if (n <= 0) break;
    have += size_t(n);
  }
  EXPECT_EQ(got, std::vector<uint8_t>({0xF0, 0x1F, 0x7E, 0x30, 0x7F, 0x14, 0x20, 0xF7}));
}

TEST_F(ZebTCPComdDaemonControlWidgetTest, TheLaunchMarkerStartsTheStoppedDaemonsUnlessSplit) {
  const std::string script = std::string(SONAVO_SOURCE_DIR) + "/tests/simframe/tab_child.py";
  msgkit::FakeZebWindow window("Simframe", key_, String(SONAVO_PYTHON3), reservation_.Instance());
  auto* link = MakeTab("Simframe").release();
  auto* other = new msgkit::BasicDaemonControlWidget(String((script + " idle").c_str()), 4, nullptr);
  window.AddDaemonTab("HSB Simulator", link, false);
  window.AddDaemonTab("Tactora", other, false);

  link->AppendOutput("abc^!Launch");
  link->AppendOutput("Cookie!^def\n");
  EXPECT_EQ(link->LogLines(), QStringList({"abc^!LaunchCookie!^def"}));
  EXPECT_FALSE(other->IsDaemonRunning());

  link->AppendOutput("abc^!LaunchCookie!^def\n");
  EXPECT_TRUE(link->LogLines().contains("abcdef"));
  EXPECT_EQ(link->LogLines().filter("LaunchCookie").size(), 1);
  EXPECT_TRUE(other->IsDaemonRunning());
  other->StopDaemonRequested();
  link->StopDaemonRequested();
}

}  // namespace
