// FakeFaderPackTest.cpp — the software fader pack: its control id table, the controls under each id, the IP buttons, and the top knob's turn.
#include "simframe/FakeFaderPack.h"

#include "qtsupport/QtTestApplication.h"
#include "simframe/FakeButtonWidget.h"
#include "simframe/FakeFaderWidget.h"
#include "simframe/FakeKnobWidget.h"
#include "simframe/FakeLCDButtonWidget.h"
#include "simframe/ModuleInstanceReservation.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// A null result means either that nothing subscribes to the id or that the subscriber is of
// another class, because dynamic_cast passes null through. One non-null check therefore proves
// both that the control exists and that it has the expected type.
template <class Control>
Control* ControlOf(const FakeFaderPack& pack, uint16_t id) {
  return dynamic_cast<Control*>(pack.GetSubscriberOf(id));
}

TEST(FakeFaderPackTest, EveryControlAnswersToItsIdOfTheTable) {
  (void)msgkit_test::TestApplication();
  FakeFaderPack pack;
  pack.show();
  EXPECT_EQ(pack.GetModuleKind(), 0);
  EXPECT_EQ(pack.GetSecondIdentityByte(), 1);
  EXPECT_STREQ(pack.GetModuleTypeName(), "fader");

  // Strip 9: Edit 265, LCD 521, fader 1025 (the second bank), PFL 1289.
  struct Case {
    const char* name;
    uint16_t id;
    // Null when the id is unanswered or answered by another class; the row's id is printed on
    // failure to tell which entry of the table is wrong.
    QWidget* control;
  };
  const Case kCases[] = {
      {"Strip9Edit", 265, ControlOf<FakeMonoButtonWidget>(pack, 265)},
      {"Strip9LCD", 521, ControlOf<FakeLCDButtonWidget>(pack, 521)},
      {"Strip9Fader", 1025, ControlOf<FakeFaderWidget>(pack, 1025)},
      {"Strip9PFL", 1289, ControlOf<FakeMonoButtonWidget>(pack, 1289)},
      {"Strip0Fader", 768, ControlOf<FakeFaderWidget>(pack, 768)},
      {"Strip7Fader", 775, ControlOf<FakeFaderWidget>(pack, 775)},
      {"Strip15Fader", 1031, ControlOf<FakeFaderWidget>(pack, 1031)},
      {"View", 272, ControlOf<FakeMonoButtonWidget>(pack, 272)},
      {"Knob", 273, ControlOf<FakeKnobWidget>(pack, 273)},
      {"FirstIPButton", 528, ControlOf<FakeLCDButtonWidget>(pack, 528)},
      {"LastIPButton", 531, ControlOf<FakeLCDButtonWidget>(pack, 531)},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_NE(row.control, nullptr) << row.id;
  }
  // Faders between the banks have no control; every id is taken once.
  EXPECT_EQ(pack.GetSubscriberOf(776), nullptr);
  // One past the last strip of the second bank. The first bank is 768 + strip for strips 0 to 7,
  // the second 1024 + (strip - 8), so strip 9 is 1025 and strip 15 is 1031.
  EXPECT_EQ(pack.GetSubscriberOf(1032), nullptr);
  std::set<uint16_t> ids;
  for (int32_t i = 0; i < FakeFaderPack::kNumStrips; ++i) {
    for (const uint16_t id : {FakeFaderPack::EditKeyId(i), FakeFaderPack::LCDButtonId(i), FakeFaderPack::FaderId(i),
                              FakeFaderPack::PFLKeyId(i)}) {
      // insert().second is false for an id already in the set, so two controls computed to the
      // same id fail here, at the id concerned.
      EXPECT_TRUE(ids.insert(id).second) << id;
      EXPECT_NE(pack.GetSubscriberOf(id), nullptr) << id;
    }
  }
  // 16 strips with four ids each.
  EXPECT_EQ(ids.size(), 64u);
  auto* fader = ControlOf<FakeFaderWidget>(pack, 1025);
  ASSERT_NE(fader, nullptr);
  EXPECT_GE(fader->height(), 200);
  // Strips run left to right.
  EXPECT_LT(ControlOf<FakeFaderWidget>(pack, 768)->x(), ControlOf<FakeFaderWidget>(pack, 1031)->x());
}

// Delivers one mouse event straight to the widget at a fixed y of 5, so only x varies between
// calls. sendEvent returns after the widget has handled it, which lets the event live on the
// stack.
void SendMouse(QWidget* widget, QEvent::Type type, int x, Qt::MouseButton button) {
  // Qt's buttons() describes the state after the event: a released button is no longer among the
  // held ones.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(x, 5), widget->mapToGlobal(QPointF(x, 5)), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

TEST(FakeFaderPackTest, TopKnobTurnsAndTopRowLCDButtonsAreTheIPButtons) {
  (void)msgkit_test::TestApplication();
  // Declared before the pack, so it is destroyed after it and the instance stays reserved for as
  // long as the pack uses it.
  const simframe_instance::InstanceReservation reservation = simframe_instance::ReserveInstanceForLoopbackModule();
  ASSERT_NE(reservation.Instance(), 0u);
  FakeFaderPack pack;
  pack.show();
  ASSERT_EQ(pack.SetUpNetworking(uint16_t(reservation.Instance()), 0x7F000001, String()), 0);
  // The test plays the daemon: the pack listens and this plain TCP socket connects to it.
  const int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(connection, 0);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  remote.sin_port = htons(pack.GetPort());
  ASSERT_EQ(connect(connection, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)), 0);
  // connect() can succeed before the pack has accepted. The pack notices the connection only while
  // events are processed, which qWaitFor does.
  ASSERT_TRUE(QTest::qWaitFor([&]() { return pack.IsConnected(); }, 10000));
  pack.activateWindow();
  (void)QTest::qWaitForWindowActive(&pack);
  QEvent deactivate(QEvent::WindowDeactivate);  // the activation is long past
  QApplication::sendEvent(&pack, &deactivate);

  // 8 pixels to the right: +8 for 273.
  auto* knob = ControlOf<FakeKnobWidget>(pack, FakeFaderPack::kKnobId);
  ASSERT_NE(knob, nullptr);
  SendMouse(knob, QEvent::MouseButtonPress, 2, Qt::LeftButton);
  SendMouse(knob, QEvent::MouseMove, 10, Qt::LeftButton);
  // Called by hand between the move and the release, so the turn is reported without relying on a
  // timer to fire.
  knob->Timeout();
  SendMouse(knob, QEvent::MouseButtonRelease, 10, Qt::LeftButton);
  // After the first four bytes comes the little-endian length 5, then one report: command 4, one
  // data byte, id 0x0111 = 273 as 11 01, and the value 8, from x = 2 to x = 10.
  const std::vector<uint8_t> turn = {0xEF, 0xBE, 0x01, 0x00, 0x05, 0x00, 0x04, 0x01, 0x11, 0x01, 0x08};
  std::vector<uint8_t> got;
  (void)QTest::qWaitFor(
      [&]() {
        uint8_t buffer[256];
        // MSG_DONTWAIT keeps the condition from blocking the thread that also runs the pack's
        // event loop. With no data yet recv returns -1, and the next poll tries again.
        const ssize_t n = recv(connection, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n > 0) got.insert(got.end(), buffer, buffer + n);
        // Bytes may arrive in pieces and behind earlier reports, so they accumulate and only the
        // tail is compared. The size test comes first because end() - turn.size() would otherwise
        // point before the start.
        return got.size() >= turn.size() && std::vector<uint8_t>(got.end() - turn.size(), got.end()) == turn;
      },
      10000);
  // Buttons report themselves released as the daemon comes; the turn follows.
  ASSERT_GE(got.size(), turn.size());
  EXPECT_EQ(std::vector<uint8_t>(got.end() - turn.size(), got.end()), turn);
  close(connection);
  // The IP buttons take on their address lines when the daemon has gone, so the pack must have
  // seen the close before the texts are read.
  ASSERT_TRUE(QTest::qWaitFor([&]() { return !pack.IsConnected(); }, 10000));
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    auto* ip = ControlOf<FakeLCDButtonWidget>(pack, uint16_t(FakeFaderPack::kFirstIPButtonId + i));
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->GetIPLineIndex(), i);
    // The index counts from 0 and the label from 1: button 528 shows "IP 1: ", button 531 "IP 4:
    // ".
    EXPECT_EQ(ip->GetLine(0).toStdString(), "IP " + std::to_string(i + 1) + ": ");
    EXPECT_EQ(ip->GetLine(1).toStdString(), "------");
  }
  auto* strip = ControlOf<FakeLCDButtonWidget>(pack, FakeFaderPack::LCDButtonId(0));
  ASSERT_NE(strip, nullptr);
  // A negative index marks an LCD button that is no IP button; its line stays six blanks after the
  // disconnect.
  EXPECT_LT(strip->GetIPLineIndex(), 0);
  EXPECT_EQ(strip->GetLine(0).toStdString(), "      ");
}

}  // namespace
}  // namespace msgkit
