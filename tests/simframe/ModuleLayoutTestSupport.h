// ModuleLayoutTestSupport.h — helpers of the module layout tests: what kind of control answers an id, and a module with a loopback daemon.
#pragma once

#include "qtsupport/QtTestApplication.h"
#include "simframe/FakeButtonWidget.h"
#include "simframe/FakeFaderWidget.h"
#include "simframe/FakeKnobWidget.h"
#include "simframe/FakeLCDButtonWidget.h"
#include "simframe/FakeMeterWidget.h"
#include "simframe/FakeModule.h"
#include "simframe/FakeTextWidget.h"
#include "simframe/ModuleInstanceReservation.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace module_layout_test {

using PacketBytes = std::vector<uint8_t>;

/// The kind of the control subscribed to `id`, most derived first: "lcd", "color",
/// "mono", "knob", "barmeter", "meter", "text", "fader", "other", or "none".
inline std::string ControlKindOf(const msgkit::FakeModule& module, uint16_t id) {
  using namespace msgkit;
  IControlPointValueSubscriber* control = module.GetSubscriberOf(id);
  if (control == nullptr) return "none";
  if (dynamic_cast<FakeLCDButtonWidget*>(control) != nullptr) return "lcd";
  if (dynamic_cast<FakeColorButtonWidget*>(control) != nullptr) return "color";
  if (dynamic_cast<FakeMonoButtonWidget*>(control) != nullptr) return "mono";
  if (dynamic_cast<FakeKnobWidget*>(control) != nullptr) return "knob";
  if (dynamic_cast<HardColoredFakeMeterWidget*>(control) != nullptr) return "barmeter";
  if (dynamic_cast<FakeMeterWidget*>(control) != nullptr) return "meter";
  if (dynamic_cast<FakeTextWidget*>(control) != nullptr) return "text";
  if (dynamic_cast<FakeFaderWidget*>(control) != nullptr) return "fader";
  return "other";
}

/// The text a button shows, or "" for a control that is no button.
inline std::string ButtonTextOf(const msgkit::FakeModule& module, uint16_t id) {
  auto* button = dynamic_cast<msgkit::FakeButtonWidget*>(module.GetSubscriberOf(id));
  return button == nullptr ? std::string() : button->text().toStdString();
}

template <class Control>
Control* ControlAt(const msgkit::FakeModule& module, uint16_t id) {
  return dynamic_cast<Control*>(module.GetSubscriberOf(id));
}

/// One row of a module's control table: the id, the kind of control under it and, for a
/// button, its text.
struct ControlRow {
  const char* name;
  uint16_t id;
  const char* kind;
  const char* text = "";
};

inline void ExpectControls(const msgkit::FakeModule& module, const ControlRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(ControlKindOf(module, rows[i].id), rows[i].kind) << rows[i].id;
    EXPECT_EQ(ButtonTextOf(module, rows[i].id), rows[i].text) << rows[i].id;
  }
}

/// One record of the module's reports in its own packet.
inline PacketBytes Report(uint8_t command, uint16_t id, const PacketBytes& data) {
  PacketBytes packet = {0xEF, 0xBE, 0x01, 0x00, uint8_t(4 + data.size()), 0x00, command, uint8_t(data.size()),
                        uint8_t(id), uint8_t(id >> 8)};
  packet.insert(packet.end(), data.begin(), data.end());
  return packet;
}

inline void Mouse(QWidget* widget, QEvent::Type type, int x, int y, Qt::MouseButton button) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(x, y), widget->mapToGlobal(QPointF(x, y)), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

/// A module of type `Module`, shown as if its activation were long past (so clicks are
/// not swallowed), with a plain loopback socket playing the console daemon.
template <class Module>
class ModuleWithDaemon {
 public:
  ModuleWithDaemon() { EXPECT_NE(reservation_.Instance(), 0u) << "no free instance"; }

  /// Networking first, then the window, as the module program does.
  [[nodiscard]] bool SetUp() {
    if (module.SetUpNetworking(uint16_t(reservation_.Instance()), 0x7F000001, msgkit::String()) != 0) return false;
    module.show();
    module.activateWindow();
    (void)QTest::qWaitForWindowActive(&module);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&module, &deactivate);
    return true;
  }
  [[nodiscard]] bool Connect() {
    daemon_ = platform::UniqueDescriptor(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    remote.sin_port = htons(module.GetPort());
    if (connect(daemon_.Get(), reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) != 0) return false;
    return QTest::qWaitFor([&]() { return module.IsConnected(); }, 10000);
  }
  [[nodiscard]] bool Disconnect() {
    daemon_ = platform::UniqueDescriptor();
    return QTest::qWaitFor([&]() { return !module.IsConnected(); }, 10000);
  }
  void Send(const PacketBytes& bytes) {
    ASSERT_EQ(send(daemon_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  /// Everything received until it ends with `tail` (or the time-out: then it does not).
  PacketBytes ReceiveUntil(const PacketBytes& tail) {
    (void)QTest::qWaitFor(
        [&]() {
          uint8_t buffer[512];
          const ssize_t n = recv(daemon_.Get(), buffer, sizeof(buffer), MSG_DONTWAIT);
          if (n > 0) received_.insert(received_.end(), buffer, buffer + n);
          return EndsWith(tail);
        },
        10000);
    PacketBytes got;
    got.swap(received_);
    return got;
  }
  [[nodiscard]] static bool EndsWith(const PacketBytes& bytes, const PacketBytes& tail) {
    return bytes.size() >= tail.size() && PacketBytes(bytes.end() - tail.size(), bytes.end()) == tail;
  }

 private:
  [[nodiscard]] bool EndsWith(const PacketBytes& tail) const { return EndsWith(received_, tail); }

  bool application_ = (msgkit_test::TestApplication(), true);  // before any widget

 public:
  Module module;

 private:
  simframe_instance::InstanceReservation reservation_ = simframe_instance::ReserveInstanceForLoopbackModule();
  platform::UniqueDescriptor daemon_;
  PacketBytes received_;
};

/// Before any daemon the four IP buttons are green and blank and `otherLCD` is grey;
/// once a daemon has come and gone they read "IP n:" over dashes.
template <class Module>
void ExpectIPButtons(ModuleWithDaemon<Module>& peer, const uint16_t (&ipIds)[4], uint16_t otherLCD) {
  using msgkit::FakeLCDButtonWidget;
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(ipIds[i]);
    auto* ip = ControlAt<FakeLCDButtonWidget>(peer.module, ipIds[i]);
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->GetCurrentColor(), QColor(100, 250, 100));
    EXPECT_EQ(ip->GetLine(0).toStdString(), "      ");
  }
  auto* other = ControlAt<FakeLCDButtonWidget>(peer.module, otherLCD);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetCurrentColor(), QColor(100, 100, 100));
  ASSERT_TRUE(peer.Connect());
  ASSERT_TRUE(peer.Disconnect());
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(ipIds[i]);
    auto* ip = ControlAt<FakeLCDButtonWidget>(peer.module, ipIds[i]);
    EXPECT_EQ(ip->GetIPLineIndex(), i);
    EXPECT_EQ(ip->GetLine(0).toStdString(), "IP " + std::to_string(i + 1) + ": ");
    EXPECT_EQ(ip->GetLine(1).toStdString(), "------");
    EXPECT_EQ(ip->GetCurrentColor(), QColor(100, 250, 100));
  }
  EXPECT_EQ(other->GetIPLineIndex(), -1);
  EXPECT_EQ(other->GetLine(0).toStdString(), "      ");
  EXPECT_EQ(other->GetCurrentColor(), QColor(100, 100, 100));
}

}  // namespace module_layout_test
