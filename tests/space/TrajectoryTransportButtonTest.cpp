// TrajectoryTransportButtonTest.cpp — what the trajectory transport buttons send, the position shown in milliseconds, Set cells' gathered values, the id-watching frame and the focus border.
#include "space/TrajectoryTransportButton.h"

#include "space/PanoscapeBusTestSupport.h"
#include "space/WatchSelectedItemIDFrame.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::BusTrajectory;
using msgkit_test::DeliveringGateway;

// The tests put widgets on a DeliveringGateway, which supplies known values, delivers new ones and
// records the calls made to it. A widget gets its base address first and subscribes when shown;
// after that a click, a delivery or a repaint is checked for its effect. The transport tests clear
// the recorded calls just before the click, so that only the click's own output is compared. The
// Sent entries are the expected output, in order, each with the address part that differs and its
// value. The position tests use a scene as well, since the trajectory's duration comes from there.
struct Sent {
  int16_t detail;
  ControlPointValue value;
};

// The order of the pairs counts as well as their content. The size check comes first because the
// loop indexes both lists; when it fails it leaves only this helper, not the calling test. The
// type is compared apart from the value, so a number sent in the wrong type shows up as such.
void ExpectSent(const DeliveringGateway& gateway, const std::vector<Sent>& expected, int16_t bus) {
  const auto pairs = gateway.SetPairs();
  ASSERT_EQ(pairs.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pairs[i].first, BusTrajectory(expected[i].detail, bus));
    EXPECT_EQ(pairs[i].second.GetType(), expected[i].value.GetType());
    EXPECT_TRUE(pairs[i].second == expected[i].value);
  }
}

TEST(TrajectoryTransportButtonTest, EachKindSendsItsSetForThePlayersState) {
  using namespace component;
  // Qt widgets need an application object, so the test stops here if none exists.
  ASSERT_NE(QApplication::instance(), nullptr);
  const ControlPointValue on(true);
  const ControlPointValue off(false);
  const ControlPointValue restart(-1.0f);
  const ControlPointValue repeat(-2.0f);
  struct Case {
    const char* what;
    int32_t kind;
    std::optional<float> repetitions;  // none: never reported
    std::optional<ControlPointValue> enable;
    std::vector<Sent> sent;
  };
  // Play resumes only when Enable is known to be false and Repetitions is not 0, and then it sends
  // Enable alone. In the other Play rows, including the one where Enable was never reported, it
  // sends the full restart of three values. Stop ends with an int32 zero for the duration, while
  // the position and repetition values are floats.
  const std::vector<Case> cases = {
      {"play on a stopped player", kTransportPlay, 0.0f, off,
       {{kEnable, on}, {kPositionPercent, restart}, {kRepetitions, repeat}}},
      {"play on a running player restarts it", kTransportPlay, 3.0f, on,
       {{kEnable, on}, {kPositionPercent, restart}, {kRepetitions, repeat}}},
      {"play on a paused player only enables it", kTransportPlay, 3.0f, off, {{kEnable, on}}},
      {"play with no Enable known restarts", kTransportPlay, 3.0f, std::nullopt,
       {{kEnable, on}, {kPositionPercent, restart}, {kRepetitions, repeat}}},
      {"pause", kTransportPause, 3.0f, on, {{kEnable, off}}},
      {"stop", kTransportStop, 3.0f, on,
       {{kEnable, off}, {kPositionPercent, restart}, {kDuration, ControlPointValue(int32_t(0))}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeliveringGateway gateway;
    // The values are known to the gateway before the button exists, so the button can learn the
    // player's state when it starts watching.
    if (c.enable) gateway.SetKnownValue(BusTrajectory(kEnable, 2), *c.enable);
    if (c.repetitions) gateway.SetKnownValue(BusTrajectory(kRepetitions, 2), ControlPointValue(*c.repetitions));
    TrajectoryTransportButton button(c.kind, &gateway, nullptr, nullptr);
    // The base address names Repetitions, but the button also writes Enable, the position and the
    // duration of the same player. Bus 2 is used so that an address built with a fixed bus 0 would
    // fail.
    button.SetBaseAddress(BusTrajectory(kRepetitions, 2));
    button.show();
    // click() does nothing on a disabled button, which would look like a button that sends
    // nothing.
    ASSERT_TRUE(button.isEnabled());
    gateway.calls.clear();
    button.click();
    ExpectSent(gateway, c.sent, 2);
  }
}

TEST(TrajectoryTransportButtonTest, PlayFollowsEnableAndNothingGoesOutUnlessEveryAddressMayBeWritten) {
  using namespace component;
  ASSERT_NE(QApplication::instance(), nullptr);
  DeliveringGateway gateway;
  gateway.SetKnownValue(BusTrajectory(kRepetitions, 0), ControlPointValue(0.0f));
  TrajectoryTransportButton play(kTransportPlay, &gateway, nullptr, nullptr);
  TrajectoryTransportButton stop(kTransportStop, &gateway, nullptr, nullptr);
  for (TrajectoryTransportButton* button : {&play, &stop}) {
    button->SetBaseAddress(BusTrajectory(kRepetitions, 0));
    button->show();
  }
  // Only Play watches Enable as well.
  int playSubscribes = 0;
  int stopSubscribes = 0;
  // Each Subscribe call can carry several addresses, so the count goes through the addresses and
  // tells the two buttons apart by subscriber.
  for (const auto& call : gateway.CallsOf("Subscribe")) {
    for (const ControlPointAddress& a : call.addresses) {
      if (a != BusTrajectory(kEnable, 0)) continue;
      if (call.subscriber == &play) ++playSubscribes;
      if (call.subscriber == &stop) ++stopSubscribes;
    }
  }
  EXPECT_EQ(playSubscribes, 1);
  EXPECT_EQ(stopSubscribes, 0);
  EXPECT_EQ(play.toolTip(), QString());  // the page sets its own
  // Buses count from 0 and the text counts from 1, so bus 0 appears as player #1.
  EXPECT_EQ(play.GetToolTipText(QPoint()), QStringLiteral("Play Trajectory Player #1"));
  EXPECT_EQ(TrajectoryTransportButton::GetKindLabel(7), QStringLiteral("???"));

  // The player is paused: Repetitions 4 and Enable false arrive.
  gateway.Deliver(BusTrajectory(kRepetitions, 0), ControlPointValue(4.0f));
  gateway.Deliver(BusTrajectory(kEnable, 0), ControlPointValue(false));
  EXPECT_EQ(play.GetLastRepetitions(), 4.0f);
  gateway.calls.clear();
  play.click();
  ExpectSent(gateway, {{kEnable, ControlPointValue(true)}}, 0);

  // A user who may not write the position sends nothing at all.
  gateway.permits = [](const ControlPointAddress& a) { return a.GetComponent(2) != kPositionPercent; };
  gateway.calls.clear();
  stop.click();
  EXPECT_TRUE(gateway.SetPairs().empty());
}

TEST(TrajectoryTransportButtonTest, PositionIsShownAndTypedInMillisecondsOfTheTrajectory) {
  ASSERT_NE(QApplication::instance(), nullptr);
  msgkit_test::FakeSceneHost host;
  msgkit_test::SceneAutomationGateway automation;
  DeliveringGateway gateway;
  PanoscapeGraphicsScene scene(kMapSlotA, &host, &automation, &gateway);
  TrajectoryPositionTextWidget position(&scene, &gateway, nullptr, nullptr);
  struct Shown {
    float duration;
    ControlPointValue value;
    const char* text;
  };
  // The float is a fraction of the duration: 0.25 * 4000 gives 1000ms. Fractions outside 0 to 1
  // are held at the ends, so 1.5 shows 4000ms. An int32 1 is not read as 1.0, which would show
  // 4000ms, but as no position; an empty value and a zero duration also show 0ms.
  for (const Shown& c : {Shown{4000.0f, ControlPointValue(0.25f), "1000ms"},
                         Shown{4000.0f, ControlPointValue(1.5f), "4000ms"},
                         Shown{4000.0f, ControlPointValue(-0.5f), "0ms"},
                         Shown{4000.0f, ControlPointValue(int32_t(1)), "0ms"},
                         Shown{4000.0f, ControlPointValue(), "0ms"},
                         Shown{0.0f, ControlPointValue(0.5f), "0ms"}}) {
    SCOPED_TRACE(c.text);
    // The widget was built once, before the loop, so it has to follow the scene's duration as it
    // changes.
    scene.SetRecordingDuration(c.duration);
    EXPECT_EQ(position.FormatValue(c.value), QString::fromLatin1(c.text));
  }
  struct Typed {
    float duration;
    const char* text;
    float value;
  };
  // Typing is the reverse: 1000 / 4000 gives 0.25. Spaces and the "ms" suffix are accepted, 6000
  // is held at 1 and -300 at 0. With a duration of 0 the result is 0, so no division by zero
  // reaches the player.
  for (const Typed& c : {Typed{4000.0f, "1000", 0.25f}, Typed{4000.0f, " 2000ms ", 0.5f},
                         Typed{4000.0f, "6000", 1.0f}, Typed{4000.0f, "-300", 0.0f},
                         Typed{4000.0f, "abc", 0.0f}, Typed{0.0f, "1000", 0.0f}}) {
    SCOPED_TRACE(c.text);
    scene.SetRecordingDuration(c.duration);
    const ControlPointValue parsed = position.ParseText(QString::fromLatin1(c.text));
    // Even text that is no number gives a float, never an empty value, so the caller can send the
    // result as it is.
    ASSERT_EQ(parsed.GetType(), kValueTypeFloat);
    EXPECT_FLOAT_EQ(parsed.GetFloat(), c.value);
  }
}

TEST(TrajectoryTransportButtonTest, PositionOutlivingItsSceneShowsNoTrajectory) {
  ASSERT_NE(QApplication::instance(), nullptr);
  msgkit_test::FakeSceneHost host;
  msgkit_test::SceneAutomationGateway automation;
  DeliveringGateway gateway;
  auto scene = std::make_unique<PanoscapeGraphicsScene>(kMapSlotA, &host, &automation, &gateway);
  scene->SetRecordingDuration(4000.0f);
  TrajectoryPositionTextWidget position(scene.get(), &gateway, nullptr, nullptr);
  // This first reading, 0.5 * 4000, shows that the widget really was using the scene before it
  // goes away.
  EXPECT_EQ(position.FormatValue(ControlPointValue(0.5f)), QStringLiteral("2000ms"));
  // The widget must notice the scene's destruction and not keep using its pointer. It then behaves
  // as with a duration of 0.
  scene.reset();
  EXPECT_EQ(position.GetDurationMillis(), 0.0f);
  EXPECT_EQ(position.FormatValue(ControlPointValue(0.5f)), QStringLiteral("0ms"));
}

TEST(TrajectoryTransportButtonTest, SetCellsEnterTheirValuesWithoutTheSetComponent) {
  using namespace component;
  ASSERT_NE(QApplication::instance(), nullptr);
  DeliveringGateway gateway;
  // The Set address is the player's address with kSet in front: kBus, kTrajectory, kRepetitions
  // and bus 3 follow it.
  gateway.SetKnownValue(ControlPointAddress(kSet, kBus, kTrajectory, kRepetitions, 3), ControlPointValue(2.0f));
  SetTextWidget cell(&gateway, nullptr, nullptr);
  cell.SetBaseAddress(ControlPointAddress(kSet, kBus, kTrajectory, kRepetitions, 3));
  cell.show();
  ControlPointValueTable table;
  ASSERT_EQ(cell.CollectAddressValues(table, 0), 0);
  ASSERT_EQ(table.GetNumItems(), 1u);
  // The lookup uses the address without kSet, so the gathered value is filed under the player's
  // real control point and not under the cell that holds it.
  const ControlPointValue* value = table.GetValuePointer(BusTrajectory(kRepetitions, 3));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetFloat(), 2.0f);
  // An address that does not begin with the Set component comes back unchanged, so stripping can
  // be applied to either kind.
  EXPECT_EQ(StripSetComponent(BusTrajectory(kRate, 3)), BusTrajectory(kRate, 3));
}

TEST(TrajectoryTransportButtonTest, WatchingFrameIsDisabledOnlyWhileTheIdIsNegative) {
  ASSERT_NE(QApplication::instance(), nullptr);
  DeliveringGateway gateway;
  WatchSelectedItemIDFrame frame(&gateway, nullptr, nullptr);
  frame.SetBaseAddress(BusTrajectory(component::kID, 0));
  EXPECT_TRUE(gateway.CallsOf("Subscribe").empty()) << "hidden, it watches nothing";
  frame.show();
  // Setting the address while hidden only stores it; showing the frame makes the one subscription.
  ASSERT_EQ(gateway.CallsOf("Subscribe").size(), 1u);
  struct Case {
    ControlPointValue value;
    bool enabled;
  };
  // Every negative int32 disables the frame, not just -1, and 0 is a valid id. A float -1.0 does
  // not disable it, since only an int32 counts as an id.
  for (const Case& c : {Case{ControlPointValue(int32_t(-1)), false}, Case{ControlPointValue(int32_t(0)), true},
                        Case{ControlPointValue(int32_t(-7)), false}, Case{ControlPointValue(int32_t(12)), true},
                        Case{ControlPointValue(-1.0f), true}}) {
    gateway.Deliver(BusTrajectory(component::kID, 0), c.value);
    EXPECT_EQ(frame.isEnabled(), c.enabled) << c.value.GetInt32(99);
  }
  // Hiding ends the subscription, matching the one made by show().
  frame.hide();
  EXPECT_EQ(gateway.CallsOf("Unsubscribe").size(), 1u);
}

TEST(TrajectoryTransportButtonTest, FocusFrameDrawsTwoBlueRingsOnlyWhileFocused) {
  ASSERT_NE(QApplication::instance(), nullptr);
  BlueSquareFrame frame;
  frame.resize(40, 30);
  const auto blue = [](const QImage& image, int x, int y) { return image.pixelColor(x, y) == QColor(Qt::blue); };
  QImage plain = frame.grab().toImage();
  EXPECT_FALSE(blue(plain, 0, 0));
  // SetFocusFlag returns whether the flag changed, so setting it to true a second time gives
  // false.
  ASSERT_TRUE(frame.SetFocusFlag(true));
  EXPECT_FALSE(frame.SetFocusFlag(true));
  const QImage image = frame.grab().toImage();
  // Outer ring on all four edges; the inner one on the top and left only.
  for (const QPoint p : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 29), QPoint(39, 29), QPoint(20, 0), QPoint(39, 15),
                         QPoint(20, 29), QPoint(1, 1), QPoint(1, 15), QPoint(20, 1)}) {
    EXPECT_TRUE(blue(image, p.x(), p.y())) << p.x() << "," << p.y();
  }
  // Column 38 and row 28 are where an inner ring would lie on the right and bottom. Column 2 and
  // row 2 show that the border on the left and top is no more than two pixels wide.
  for (const QPoint p : {QPoint(38, 15), QPoint(20, 28), QPoint(2, 15), QPoint(20, 2)}) {
    EXPECT_FALSE(blue(image, p.x(), p.y())) << p.x() << "," << p.y();
  }
}

}  // namespace
}  // namespace msgkit
