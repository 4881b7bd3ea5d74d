// FakeButtonWidgetTest.cpp — the module's lit buttons: LED states to colours, blinking and the shared blink timer's life, and presses sent to the daemon.
#include "simframe/FakeButtonWidget.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/QtTestApplication.h"
#include "simframe/HostTestModule.h"
#include "simframe/ModuleInstanceReservation.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <vector>

namespace msgkit {
namespace {

constexpr int16_t kButtonId = 0x0101;

QColor Window() { return QApplication::palette().color(QPalette::Active, QPalette::Window); }

TEST(FakeButtonWidgetTest, LedStatesLightSteadyOrBlinkBetweenTheirPhases) {
  (void)msgkit_test::TestApplication();
  struct Case {
    const char* name;
    ControlPointValue value;
    QColor current;
    QColor alternate;
  };
  const Case kCases[] = {
      {"BlinkRedGreenOneAgainstDark", ControlPointValue(int32_t{0x05}), QColor(150, 150, 100), Window()},
      {"SteadyLevelOne", ControlPointValue(int32_t{0x55}), QColor(150, 150, 100), QColor(150, 150, 100)},
      {"RedThree", ControlPointValue(int32_t{0x33}), QColor(250, 100, 100), QColor(250, 100, 100)},
      {"YellowThree", ControlPointValue(int32_t{0xFF}), QColor(250, 250, 100), QColor(250, 250, 100)},
      {"OnlyTheLowByte", ControlPointValue(int32_t{0x7FFFFF00}), Window(), Window()},
      {"TextIsDark", ControlPointValue("13AB"), Window(), Window()},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    HostTestModule module;
    auto* button = new FakeColorButtonWidget(QStringLiteral("GO"), &module, module.centralWidget());
    button->SetBaseAddress(ControlPointAddress{kButtonId});
    module.show();
    ASSERT_EQ(module.GetSubscriberOf(uint16_t(kButtonId)), button);
    button->ControlPointValueUpdated(ControlPointAddress{kButtonId}, row.value);
    EXPECT_EQ(button->GetCurrentColor(), row.current);
    EXPECT_EQ(button->GetAlternateColor(), row.alternate);
    EXPECT_EQ(button->IsBlinking(), row.current != row.alternate);
    EXPECT_EQ(CountBlinkingButtons(), row.current != row.alternate ? 1u : 0u);
  }
  EXPECT_EQ(CountBlinkingButtons(), 0u);  // the last blinking button took the timer with it
}

TEST(FakeButtonWidgetTest, BlinkingButtonsSwapTogetherAndStopWhenSteady) {
  (void)msgkit_test::TestApplication();
  HostTestModule module;
  auto* first = new FakeColorButtonWidget(QStringLiteral("A"), &module, module.centralWidget());
  auto* second = new FakeMonoButtonWidget(Qt::red, QStringLiteral("B"), &module, module.centralWidget());
  first->SetBaseAddress(ControlPointAddress{kButtonId});
  second->SetBaseAddress(ControlPointAddress{int16_t(kButtonId + 1)});
  module.show();
  first->ControlPointValueUpdated(ControlPointAddress{kButtonId}, ControlPointValue(int32_t{0x05}));
  second->ControlPointValueUpdated(ControlPointAddress{int16_t(kButtonId + 1)}, ControlPointValue(int32_t{0x10}));
  EXPECT_EQ(second->GetCurrentColor(), Window());
  EXPECT_EQ(second->GetAlternateColor(), QColor(Qt::red));
  EXPECT_EQ(CountBlinkingButtons(), 2u);
  first->Blink();
  EXPECT_EQ(first->GetCurrentColor(), Window());
  EXPECT_EQ(first->GetAlternateColor(), QColor(150, 150, 100));
  first->ControlPointValueUpdated(ControlPointAddress{kButtonId}, ControlPointValue(int32_t{0x55}));
  EXPECT_EQ(CountBlinkingButtons(), 1u);
  // A connection change puts every button out.
  second->GatewayConnectionChanged();
  EXPECT_FALSE(second->IsBlinking());
  EXPECT_EQ(CountBlinkingButtons(), 0u);
  EXPECT_EQ(second->GetCurrentColor(), Window());
}

TEST(FakeButtonWidgetTest, PressAndReleaseReachTheDaemonAsCommandThree) {
  (void)msgkit_test::TestApplication();
  const simframe_instance::InstanceReservation reservation = simframe_instance::ReserveInstanceForLoopbackModule();
  ASSERT_NE(reservation.Instance(), 0u);
  HostTestModule module;
  auto* button = new FakeColorButtonWidget(QStringLiteral("GO"), &module, module.centralWidget());
  button->SetBaseAddress(ControlPointAddress{kButtonId});
  module.show();
  ASSERT_EQ(module.SetUpNetworking(uint16_t(reservation.Instance()), 0x7F000001, String()), 0);
  const platform::UniqueDescriptor daemon(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  remote.sin_port = htons(module.GetPort());
  ASSERT_EQ(connect(daemon.Get(), reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)), 0);
  ASSERT_TRUE(QTest::qWaitFor([&]() { return module.IsConnected(); }, 10000));
  std::vector<uint8_t> got;
  const auto receive = [&](size_t count) {
    return QTest::qWaitFor(
        [&]() {
          uint8_t buffer[256];
          const ssize_t n = recv(daemon.Get(), buffer, sizeof(buffer), MSG_DONTWAIT);
          if (n > 0) got.insert(got.end(), buffer, buffer + n);
          return got.size() >= count;
        },
        10000);
  };
  // The window's activation is long past: its first click is not swallowed.
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(&module, &deactivate);
  QTest::mousePress(button, Qt::RightButton);  // the right button presses nothing
  QTest::mouseRelease(button, Qt::RightButton);
  QTest::mousePress(button, Qt::LeftButton);
  QTest::mouseRelease(button, Qt::LeftButton);
  const std::vector<uint8_t> pressed = {0xEF, 0xBE, 0x01, 0x00, 0x05, 0x00, 0x03, 0x01, 0x01, 0x01, 0x01};
  const std::vector<uint8_t> released = {0xEF, 0xBE, 0x01, 0x00, 0x05, 0x00, 0x03, 0x01, 0x01, 0x01, 0x00};
  // The connection's coming makes the button report itself released first.
  ASSERT_TRUE(receive(3 * released.size())) << got.size();
  std::vector<uint8_t> expected = released;
  expected.insert(expected.end(), pressed.begin(), pressed.end());
  expected.insert(expected.end(), released.begin(), released.end());
  EXPECT_EQ(got, expected);
}

// The box around every pixel of the key's text (any pixel unlike the key's face inside
// its two-pixel bevel); empty when nothing is drawn there.
QRect KeyTextBox(const QImage& key, const QColor& face) {
  QRect box;
  for (int y = 2; y < key.height() - 2; ++y) {
    for (int x = 2; x < key.width() - 2; ++x) {
      if (key.pixelColor(x, y) != face) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

TEST(FakeButtonWidgetTest, KeyTextKeepsClearOfTheBevelInBothSchemes) {
  (void)msgkit_test::TestApplication();
  struct Row {
    const char* name;
    bool dark;
    const char* text;
    int32_t led;  // 0: out
  };
  const Row rows[] = {
      {"light, out", false, "PFL", 0},  {"light, lit", false, "Edit", 0x55},
      {"dark, out", true, "VIEW", 0},   {"dark, lit", true, "dyn", 0xFF},
      {"dark, wide letters", true, "MW", 0x33},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ApplyColorScheme(row.dark);
    HostTestModule module;
    auto* key = new FakeColorButtonWidget(QString::fromLatin1(row.text), &module, module.centralWidget());
    key->SetBaseAddress(ControlPointAddress{kButtonId});
    module.show();
    if (row.led != 0) key->ControlPointValueUpdated(ControlPointAddress{kButtonId}, ControlPointValue(row.led));
    key->resize(key->sizeHint());  // as the module's layouts place it
    const QImage image = key->grab().toImage();
    const QRect text = KeyTextBox(image, key->GetCurrentColor());
    ASSERT_FALSE(text.isEmpty());
    // At least one pixel of the face between the bevel and the text, on every side.
    EXPECT_GE(text.left(), 3);
    EXPECT_GE(text.top(), 3);
    EXPECT_LE(text.right(), image.width() - 4);
    EXPECT_LE(text.bottom(), image.height() - 4);
  }
  ApplyColorScheme(false);
}

}  // namespace
}  // namespace msgkit
