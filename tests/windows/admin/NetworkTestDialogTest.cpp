// NetworkTestDialogTest.cpp — the test window's texts, statistics display and a test run against a UDP responder.
#include "windows/admin/NetworkTestDialog.h"

#include "msgkit/message/Message.h"
#include "platform/TestResourceLock.h"
#include "platform/UniqueDescriptor.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/admin/NetPerformanceGraph.h"
#include "windows/admin/TestNetworkSession.h"
#include "windows/standard/OrvStandardWindow.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace msgkit {
namespace {

class NetTestOpener : public OrvStandardWindow {
 public:
  NetTestOpener() : OrvStandardWindow(Queue<String>(), kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return kMixerConfigurationWindowType; }
  [[nodiscard]] bool IsActionPermitted(int32_t privilege, const ControlPointAddress* address) const override {
    if (privilege == 20) return netTestAllowed;
    return OrvStandardWindow::IsActionPermitted(privilege, address);
  }
  bool netTestAllowed = true;
};

// Answers every "/ping" on the UDP port of a reserved server instance with a "/pong".
class NetTestPongServer {
 public:
  NetTestPongServer() {
    for (int offset = 0; offset < 40 && !fd_.IsValid(); offset++) {
      const int instance = 60 + (int(getpid()) + offset) % 40;
      const uint16_t port = uint16_t(14005 + 100 * instance);
      platform::UniqueDescriptor instanceLock = test_resource::Lock("instance", uint32_t(instance));
      platform::UniqueDescriptor portLock = test_resource::Lock("port", port);
      if (!instanceLock.IsValid() || !portLock.IsValid()) continue;
      platform::UniqueDescriptor fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(port);
      if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) continue;
      // The window's mixer and cue connections go to listeners that accept and stay silent.
      bool listening = true;
      for (int i = 0; i < 2; ++i) {
        platform::UniqueDescriptor tcp(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        address.sin_port = htons(uint16_t(14001 + i + 100 * instance));
        listening = listening && bind(tcp.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                    listen(tcp.Get(), 4) == 0;
        listeners_[i] = std::move(tcp);
      }
      if (!listening) continue;
      fd_ = std::move(fd);
      locks_[0] = std::move(instanceLock);
      locks_[1] = std::move(portLock);
      instance_ = instance;
    }
    if (fd_.IsValid()) thread_ = std::thread([this] { Run(); });
  }
  ~NetTestPongServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] bool Ok() const { return fd_.IsValid(); }
  [[nodiscard]] int Instance() const { return instance_; }
  std::atomic<uint32_t> pings{0};

 private:
  void Run() {
    while (!stop_) {
      pollfd entry{fd_.Get(), POLLIN, 0};
      if (poll(&entry, 1, 50) <= 0) continue;
      uint8_t buf[2048];
      sockaddr_in from{};
      socklen_t len = sizeof(from);
      const ssize_t n = recvfrom(fd_.Get(), buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 20 || memcmp(buf, "/ping", 5) != 0) continue;
      ++pings;
      memcpy(buf, "/pong", 5);
      (void)sendto(fd_.Get(), buf, size_t(n), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }
  platform::UniqueDescriptor fd_;
  platform::UniqueDescriptor locks_[2];
  platform::UniqueDescriptor listeners_[2];
  int instance_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class NetworkTestDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(appReady_);
    ASSERT_EQ(home_.Create("sonavo-nettest", "HOME"), 0);
    opener_ = std::make_unique<NetTestOpener>();
    dialog_ = std::make_unique<NetworkTestDialog>(opener_.get(), nullptr, Qt::Window);
  }
  void TearDown() override {
    dialog_.reset();
    opener_.reset();
  }
  // The opener names `server` and its cue connection comes up, without a real one.
  void Connect(const std::string& server) {
    Message state(opener_->GetWindowType());
    ASSERT_EQ(state.AppendString("server", String(server.c_str())), 0);
    uint32_t mode = 0;
    ASSERT_EQ(opener_->RestoreState(state, mode), 0);
    opener_->SetConnectionStates(true, true, false);
    opener_->GetAutomationGateway().NetworkConnected(1);
  }
  void Disconnect() { opener_->GetAutomationGateway().NetworkDisconnected(1); }
  static MessageRef Stats(uint32_t what, std::initializer_list<uint64_t> values) {
    MessageRef msg = ObtainMessageFromPool(what);
    for (uint64_t v : values) EXPECT_EQ(msg->AppendInt64("stats", int64_t(v)), 0);
    return msg;
  }
  bool appReady_ = msgkit_test::PinnedTestApplication() != nullptr;
  msgkit_test::ScopedTemporaryFolder home_;
  std::unique_ptr<NetTestOpener> opener_;
  std::unique_ptr<NetworkTestDialog> dialog_;
};

TEST(NetworkTestDialogTextTest, NamesDurationsAndFormatsByteCounts) {
  EXPECT_EQ(NetworkTestDialog::GetDurationText(0), "1 Second");
  EXPECT_EQ(NetworkTestDialog::GetDurationMicros(0), 1'000'000u);
  EXPECT_EQ(NetworkTestDialog::GetDurationText(4), "1 Minute");
  EXPECT_EQ(NetworkTestDialog::GetDurationMicros(12), 604'800'000'000u);
  EXPECT_EQ(NetworkTestDialog::GetDurationText(13), "Indefinite");
  EXPECT_EQ(NetworkTestDialog::GetDurationMicros(13), NetworkTestDialog::kIndefiniteMicros);
  EXPECT_EQ(NetworkTestDialog::GetDurationText(14), "???");
  EXPECT_EQ(NetworkTestDialog::GetDurationText(-1), "???");

  struct Case {
    uint64_t bytes;
    bool perSecond;
    const char* text;
  };
  const Case cases[] = {
      {2'976'000, true, "2.8MB/sec"}, {1000, true, "1000 bytes/sec"}, {2048, true, "2.0kB/sec"},
      {2048, false, "2.0kB"},        {1023, false, "1023 bytes"},    {1024, false, "1.0kB"},
      {1'048'576, false, "1.0MB"},   {1'073'741'824, false, "1.00GB"}, {6'000'000'000, true, "5.59GB/sec"},
  };
  for (const Case& c : cases) EXPECT_EQ(NetworkTestDialog::FormatByteCount(c.bytes, c.perSecond), c.text) << c.bytes;
}

TEST(NetworkTestDialogTextTest, TargetsTheInstancesOSCPort) {
  struct Case {
    const char* server;
    const char* host;
    uint16_t port;
  };
  const Case cases[] = {{"10.0.0.5", "10.0.0.5", 14005}, {"h:2", "h", 14205},  {"h:100", "h", 24005},
                        {"h:250", "h", 24005},           {"h:x", "h", 14005},  {"", "", 14005}};
  for (const Case& c : cases) {
    QString host;
    EXPECT_EQ(NetworkTestDialog::ParseTargetPort(c.server, host), c.port) << c.server;
    EXPECT_EQ(host, c.host) << c.server;
  }
}

TEST_F(NetworkTestDialogTest, ShowsStatisticsWithLossInRedAndRatesPerSecondInTheAverages) {
  dialog_->StatsUpdateMessageReceived(Stats(kNetTestRunningAverage, {1'000'000, 1000, 100, 90, 10, 0, 0, 2'976'000, 1000}));
  EXPECT_EQ(dialog_->GetValueLabel(0, 0)->text(), "1.00s");
  EXPECT_EQ(dialog_->GetValueLabel(0, 1)->text(), "10.00%");
  EXPECT_EQ(dialog_->GetValueLabel(0, 2)->text(), "100/sec");
  EXPECT_EQ(dialog_->GetValueLabel(0, 4)->text(), "10/sec");
  EXPECT_EQ(dialog_->GetValueLabel(0, 7)->text(), "2.8MB/sec");
  EXPECT_EQ(dialog_->GetValueLabel(0, 8)->text(), "1000 bytes/sec");
  EXPECT_EQ(dialog_->GetNameLabel(0, 1)->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_EQ(dialog_->GetValueLabel(0, 4)->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_NE(dialog_->GetValueLabel(0, 5)->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_EQ(dialog_->GetGraph(0)->GetNumValues(), 1u);
  EXPECT_TRUE(dialog_->GetValueLabel(1, 1)->text().isEmpty());  // other panels untouched

  dialog_->StatsUpdateMessageReceived(Stats(kNetTestTotals, {2'500'000, 0, 0, 0, 0, 0, 0, 2048}));
  EXPECT_EQ(dialog_->GetValueLabel(2, 0)->text(), "2.50s");
  EXPECT_EQ(dialog_->GetValueLabel(2, 1)->text(), "0.00%");
  EXPECT_EQ(dialog_->GetValueLabel(2, 2)->text(), "0");
  EXPECT_EQ(dialog_->GetValueLabel(2, 7)->text(), "2.0kB");
  EXPECT_TRUE(dialog_->GetValueLabel(2, 8)->text().isEmpty());  // a missing value leaves its row
  EXPECT_NE(dialog_->GetNameLabel(2, 1)->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_F(NetworkTestDialogTest, GraphLinesShowAnyLossAboveTheBaseline) {
  struct Case {
    float fraction;
    int height;
    int top;
  };
  for (const Case c : {Case{0.0f, 25, 24}, Case{0.001f, 25, 23}, Case{1.0f, 25, 0}, Case{0.5f, 25, 12}}) {
    EXPECT_EQ(NetPerformanceGraph::LineTop(c.fraction, c.height), c.top) << c.fraction;
  }
}

TEST_F(NetworkTestDialogTest, FollowsTheConnectionAndThePrivilege) {
  EXPECT_EQ(dialog_->GetStatusLabel()->text(), "Status: Not Connected");
  EXPECT_FALSE(dialog_->GetStartButton()->isEnabled());
  EXPECT_FALSE(dialog_->GetStopButton()->isEnabled());
  EXPECT_FALSE(dialog_->GetSettingsPanel()->isEnabled());

  Connect("127.0.0.1:1");
  EXPECT_EQ(dialog_->GetStatusLabel()->text(), "Status: Idle");
  EXPECT_TRUE(dialog_->GetStartButton()->isEnabled());
  EXPECT_FALSE(dialog_->GetStopButton()->isEnabled());

  opener_->netTestAllowed = false;
  opener_->NotifyAllAccessPoliciesChanged();
  EXPECT_FALSE(dialog_->GetStartButton()->isEnabled());
  dialog_->StartTest();
  EXPECT_FALSE(dialog_->IsTestRunning());
}

TEST_F(NetworkTestDialogTest, RunsATestThatStopsOnDisconnectAndAfterItsDuration) {
  NetTestPongServer server;
  ASSERT_TRUE(server.Ok());
  Connect("127.0.0.1:" + std::to_string(server.Instance()));
  dialog_->GetDurationSlider()->setValue(13);
  dialog_->GetSizeSlider()->setValue(4);
  dialog_->GetRateSlider()->setValue(2);
  dialog_->StartTest();
  ASSERT_TRUE(dialog_->IsTestRunning());
  EXPECT_EQ(dialog_->GetStatusLabel()->text(),
            QString("Status: TESTING 127.0.0.1:%1 (200 packets/sec, 128 bytes/packet)").arg(server.Instance()));
  EXPECT_EQ(dialog_->GetStatusLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_FALSE(dialog_->GetDurationTimer()->isActive());  // indefinite
  EXPECT_FALSE(dialog_->GetSettingsPanel()->isEnabled());
  EXPECT_TRUE(dialog_->GetStopButton()->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_->GetValueLabel(2, 3)->text().toInt() >= 5; }, 20000));
  EXPECT_EQ(dialog_->GetValueLabel(2, 5)->text(), "0");
  EXPECT_EQ(dialog_->GetValueLabel(2, 7)->text().isEmpty(), false);

  Disconnect();
  EXPECT_FALSE(dialog_->IsTestRunning());
  EXPECT_EQ(dialog_->GetStatusLabel()->text(), "Status: Not Connected");
  const QString replies = dialog_->GetValueLabel(2, 3)->text();
  EXPECT_FALSE(replies.isEmpty());  // the statistics stay

  opener_->GetAutomationGateway().NetworkConnected(1);
  dialog_->GetDurationSlider()->setValue(0);
  dialog_->StartTest();
  ASSERT_TRUE(dialog_->IsTestRunning());
  EXPECT_EQ(dialog_->GetDurationTimer()->interval(), 1000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->IsTestRunning(); }, 20000));
  EXPECT_EQ(dialog_->GetStatusLabel()->text(), "Status: Idle");
  EXPECT_GT(server.pings.load(), 0u);
}

TEST_F(NetworkTestDialogTest, RefusesAnUnresolvableHost) {
  Connect("no-such-host.invalid:3");
  dialog_->StartTest();
  EXPECT_FALSE(dialog_->IsTestRunning());
  EXPECT_EQ(dialog_->GetStatusLabel()->text(), "Status: Idle");
}

}  // namespace
}  // namespace msgkit
