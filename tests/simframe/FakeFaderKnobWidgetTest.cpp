// FakeFaderKnobWidgetTest.cpp — the module's fader and knob: positions and touches, relative turns per tick and pushes, as the bytes the daemon receives.
#include "simframe/FakeFaderWidget.h"
#include "simframe/FakeKnobWidget.h"

#include "qtsupport/QtTestApplication.h"
#include "simframe/HostTestModule.h"
#include "simframe/ModuleInstanceReservation.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <vector>

namespace msgkit {
namespace {

using PacketBytes = std::vector<uint8_t>;

constexpr int16_t kFaderId = 0x0401;  // 1025: the fader of strip 9
constexpr int16_t kKnobId = 0x0111;   // 273
constexpr int16_t kFineKnobId = 0x0A08;

// One record of the module's reports in its own packet.
PacketBytes Report(uint8_t command, int16_t id, const PacketBytes& data) {
  PacketBytes packet = {0xEF, 0xBE, 0x01, 0x00, uint8_t(4 + data.size()), 0x00, command, uint8_t(data.size()),
                        uint8_t(id), uint8_t(uint16_t(id) >> 8)};
  packet.insert(packet.end(), data.begin(), data.end());
  return packet;
}

// Shows the window as if its activation were long past, so that its first click is not swallowed.
void ShowInactive(QWidget& window) {
  window.show();
  window.activateWindow();
  (void)QTest::qWaitForWindowActive(&window);
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(&window, &deactivate);
}

// A module with a daemon connected over loopback; what the daemon receives is collected.
class ConnectedModule {
 public:
  ConnectedModule() {
    EXPECT_NE(reservation_.Instance(), 0u) << "no free instance";
  }
  [[nodiscard]] bool Connect() {
    ShowInactive(module);
    if (module.SetUpNetworking(uint16_t(reservation_.Instance()), 0x7F000001, String()) != 0) return false;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    remote.sin_port = htons(module.GetPort());
    if (connect(daemon_.Get(), reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) != 0) return false;
    return QTest::qWaitFor([&]() { return module.IsConnected(); }, 10000);
  }
  // The bytes received so far plus at least `count` more (or all there were after the time-out).
  PacketBytes Receive(size_t count) {
    PacketBytes got;
    (void)QTest::qWaitFor(
        [&]() {
          uint8_t buffer[256];
          const ssize_t n = recv(daemon_.Get(), buffer, sizeof(buffer), MSG_DONTWAIT);
          if (n > 0) got.insert(got.end(), buffer, buffer + n);
          return got.size() >= count;
        },
        10000);
    return got;
  }
  void Send(const PacketBytes& bytes) { ASSERT_EQ(send(daemon_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }

 private:
  bool application_ = (msgkit_test::TestApplication(), true);  // before any widget

 public:
  HostTestModule module;

 private:
  simframe_instance::InstanceReservation reservation_ = simframe_instance::ReserveInstanceForLoopbackModule();
  platform::UniqueDescriptor daemon_{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
};

void Mouse(QWidget* widget, QEvent::Type type, int x, int y, Qt::MouseButton button) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(x, y), widget->mapToGlobal(QPointF(x, y)), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

TEST(FakeFaderKnobWidgetTest, FaderSendsTouchPositionAndReleaseAndShowsTheDaemonsPosition) {
  ConnectedModule peer;
  auto* fader = new FakeFaderWidget(false, &peer.module, &peer.module, peer.module.centralWidget());
  fader->SetBaseAddress(ControlPointAddress{kFaderId});
  fader->setGeometry(0, 0, 30, 200);
  ASSERT_TRUE(peer.Connect());
  ASSERT_EQ(peer.module.GetSubscriberOf(uint16_t(kFaderId)), fader);

  // Command 11 sets the position: 500 of 1000 is the middle of the travel.
  peer.Send({0xEF, 0xBE, 0x01, 0x00, 0x06, 0x00, 0x0B, 0x02, 0x01, 0x04, 0xF4, 0x01});
  ASSERT_TRUE(QTest::qWaitFor([&]() { return fader->GetRawValue() == ControlPointValue(int32_t{500}); }, 10000));
  EXPECT_FLOAT_EQ(fader->GetNormalizedValue().GetFloat(), 0.5f);

  // Grab the thumb, drag it past the top, let go.
  const int32_t thumb = fader->GetThumbPosition(fader->height());
  Mouse(fader, QEvent::MouseButtonPress, 15, thumb, Qt::LeftButton);
  Mouse(fader, QEvent::MouseMove, 15, -50, Qt::LeftButton);
  Mouse(fader, QEvent::MouseButtonRelease, 15, -50, Qt::LeftButton);
  EXPECT_EQ(fader->GetRawValue(), ControlPointValue(int32_t{1000}));
  // Touched, positions as the thumb moves (the grab may place it first), the top, released.
  const PacketBytes touched = Report(3, kFaderId, {0x01});
  const PacketBytes top = Report(2, kFaderId, {0xE8, 0x03});
  const PacketBytes released = Report(3, kFaderId, {0x00});
  PacketBytes got = peer.Receive(touched.size() + top.size() + released.size());
  ASSERT_TRUE(QTest::qWaitFor(
      [&]() {
        const PacketBytes more = peer.Receive(0);
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= released.size() && PacketBytes(got.end() - released.size(), got.end()) == released;
      },
      10000));
  ASSERT_GE(got.size(), touched.size() + top.size() + released.size());
  EXPECT_EQ(PacketBytes(got.begin(), got.begin() + touched.size()), touched);
  const size_t topAt = got.size() - released.size() - top.size();
  EXPECT_EQ(PacketBytes(got.begin() + topAt, got.begin() + topAt + top.size()), top);
  for (size_t at = touched.size(); at < topAt; at += top.size()) {
    EXPECT_EQ(PacketBytes(got.begin() + at, got.begin() + at + 7), PacketBytes(top.begin(), top.begin() + 7)) << at;
  }
}

TEST(FakeFaderKnobWidgetTest, FaderWithoutAControlIdReportsNoTouch) {
  (void)msgkit_test::TestApplication();
  HostTestModule module;
  auto* fader = new FakeFaderWidget(false, &module, &module, module.centralWidget());
  fader->setGeometry(0, 0, 30, 200);
  ShowInactive(module);
  QSignalSpy touches(fader, &FakeFaderWidget::FaderTouch);
  Mouse(fader, QEvent::MouseButtonPress, 15, 100, Qt::LeftButton);
  Mouse(fader, QEvent::MouseButtonRelease, 15, 100, Qt::LeftButton);
  EXPECT_EQ(touches.count(), 0);
  EXPECT_GE(fader->minimumHeight(), 75);
}

TEST(FakeFaderKnobWidgetTest, KnobsSendTheTurnSinceTheLastTickAndPushOnTheRightButton) {
  ConnectedModule peer;
  auto* coarse = new FakeKnobWidget(false, true, QColor(0, 200, 0), &peer.module, peer.module.centralWidget());
  auto* fine = new FakeKnobWidget(true, false, Qt::blue, &peer.module, peer.module.centralWidget());
  coarse->SetBaseAddress(ControlPointAddress{kKnobId});
  fine->SetBaseAddress(ControlPointAddress{kFineKnobId});
  ASSERT_TRUE(peer.Connect());
  EXPECT_EQ(coarse->sizeHint(), QSize(25, 25));

  // Coarse: 10 px right is two units of 4, 2 more make a third, back to the start
  // takes all three back. A move within a pending tick only moves the position.
  Mouse(coarse, QEvent::MouseButtonPress, 2, 10, Qt::LeftButton);
  Mouse(coarse, QEvent::MouseMove, 12, 10, Qt::LeftButton);
  EXPECT_TRUE(coarse->IsTickPending());
  coarse->Timeout();
  coarse->Timeout();  // no tick pending: nothing
  Mouse(coarse, QEvent::MouseMove, 13, 10, Qt::LeftButton);
  Mouse(coarse, QEvent::MouseMove, 14, 10, Qt::LeftButton);
  coarse->Timeout();
  Mouse(coarse, QEvent::MouseMove, 2, 10, Qt::LeftButton);
  coarse->Timeout();
  Mouse(coarse, QEvent::MouseMove, 3, 10, Qt::LeftButton);  // less than a unit: nothing
  coarse->Timeout();
  Mouse(coarse, QEvent::MouseButtonRelease, 3, 10, Qt::LeftButton);
  // Fine: 3 px left is -3; the left button pushes nothing, the right one on a knob
  // without push neither.
  Mouse(fine, QEvent::MouseButtonPress, 10, 10, Qt::RightButton);
  Mouse(fine, QEvent::MouseMove, 7, 10, Qt::RightButton);
  fine->Timeout();
  Mouse(fine, QEvent::MouseButtonRelease, 7, 10, Qt::RightButton);
  // The coarse knob's push.
  Mouse(coarse, QEvent::MouseButtonPress, 10, 10, Qt::RightButton);
  Mouse(coarse, QEvent::MouseButtonRelease, 10, 10, Qt::RightButton);

  PacketBytes expected;
  for (const PacketBytes& next : {Report(4, kKnobId, {0x08}), Report(4, kKnobId, {0x04}), Report(4, kKnobId, {0xF4}),
                                  Report(4, kFineKnobId, {0xFD}), Report(3, kKnobId, {0x01}), Report(3, kKnobId, {0x00})}) {
    expected.insert(expected.end(), next.begin(), next.end());
  }
  EXPECT_EQ(peer.Receive(expected.size()), expected);
}

TEST(FakeFaderKnobWidgetTest, KnobTickFiresByItselfWhileDragging) {
  (void)msgkit_test::TestApplication();
  HostTestModule module;
  auto* knob = new FakeKnobWidget(true, false, Qt::blue, &module, module.centralWidget());
  knob->SetBaseAddress(ControlPointAddress{kFineKnobId});
  ShowInactive(module);
  Mouse(knob, QEvent::MouseButtonPress, 5, 5, Qt::RightButton);
  Mouse(knob, QEvent::MouseMove, 9, 5, Qt::RightButton);
  ASSERT_TRUE(knob->IsTickPending());
  EXPECT_TRUE(QTest::qWaitFor([&]() { return !knob->IsTickPending(); }, 10000));
}

}  // namespace
}  // namespace msgkit
