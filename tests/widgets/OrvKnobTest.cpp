// OrvKnobTest.cpp — knob presses around the dial, reset zone, the gap, cached faces.
#include "widgets/OrvKnob.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPixmapCache>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Knobs in this file are bound to this one address, so a value set here for one knob is also what
// the next knob in the same test starts from.
const ControlPointAddress kKnobAddress(kInput, kPan, 1);

// Stands in for whatever widget sits behind the knob. It accepts the press, which ends Qt's
// propagation here, so the count shows just what the knob let through.
class PressCatcher : public QWidget {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
};

class OrvKnobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // QPixmapCache is shared by the whole application. Without the clear, a face drawn in an
    // earlier test could be reused and hide a drawing change.
    QPixmapCache::clear();
  }

  // The value is known to the gateway before the knob is bound and shown. The 19 by 19 size fixes
  // the geometry: the press positions in these tests are pixels on a dial centred near (9, 9).
  void ShowAt(OrvKnobWidget& knob, float value) {
    gateway.SetKnownValue(kKnobAddress, ControlPointValue(value));
    knob.SetBaseAddress(kKnobAddress);
    knob.resize(19, 19);
    knob.show();
  }

  static void Mouse(QWidget& widget, QEvent::Type type, int x, int y) {
    // Qt reports the buttons still held after the event, so a release carries none. Every other
    // type, moves included, is sent with the left button down.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(x, y), widget.mapToGlobal(QPointF(x, y)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
  }

  size_t Sets() const { return gateway.CallsOf("Set").size(); }
  // Gives an unset value when nothing was sent or the last Set was empty, so callers can compare
  // without checking first.
  ControlPointValue LastSent() const {
    const auto sets = gateway.CallsOf("Set");
    return sets.empty() || sets.back().values.empty() ? ControlPointValue() : sets.back().values[0];
  }

  RecordingGateway gateway;
};

TEST_F(OrvKnobTest, PressAroundTheDialSetsTheValue) {
  struct Case {
    const char* where;
    int x, y;
    float expected, tolerance;
  };
  // The dial sweeps 270 degrees clockwise from lower left (0) over the top (0.5) to lower right
  // (1). Left lies 45 degrees into it: 45 / 270 = 1/6. The 0.02 tolerance is 5.4 degrees, enough
  // for a press half a pixel off the axis. In the gap, without a default, the nearer end wins: x =
  // 8 gives 0, x = 11 gives 1.
  const Case cases[] = {
      {"top", 9, 1, 0.5f, 0.02f},
      {"lower left", 3, 16, 0.0f, 1e-5f},
      {"lower right", 16, 16, 1.0f, 1e-5f},
      {"left", 1, 9, 1.0f / 6.0f, 0.02f},
      {"bottom gap, no default", 8, 17, 0.0f, 1e-5f},
      {"bottom gap right of centre", 11, 17, 1.0f, 1e-5f},
  };
  for (const Case& c : cases) {
    // The gateway outlives each knob in the loop, so old calls must go before counting exactly one
    // Set.
    gateway.calls.clear();
    OrvKnobWidget knob(&gateway, nullptr, nullptr);
    ShowAt(knob, 0.3f);
    Mouse(knob, QEvent::MouseButtonPress, c.x, c.y);
    ASSERT_EQ(Sets(), 1u) << c.where;
    EXPECT_NEAR(LastSent().GetFloat(-9.0f), c.expected, c.tolerance) << c.where;
  }
}

TEST_F(OrvKnobTest, BottomGapRestoresTheDefault) {
  OrvKnobWidget knob(&gateway, nullptr, nullptr);
  knob.SetDefaultValue(ControlPointValue(0.5f));
  ShowAt(knob, 0.9f);
  // The same zone that gives an end value on a knob without a default sends 0.5 here.
  Mouse(knob, QEvent::MouseButtonPress, 9, 17);
  EXPECT_EQ(LastSent(), ControlPointValue(0.5f));
  EXPECT_EQ(knob.GetRawValue(), ControlPointValue(0.5f));
}

TEST_F(OrvKnobTest, DragNeverJumpsAcrossTheGap) {
  OrvKnobWidget knob(&gateway, nullptr, nullptr);
  ShowAt(knob, 0.3f);
  Mouse(knob, QEvent::MouseButtonPress, 3, 16);
  ASSERT_NEAR(LastSent().GetFloat(-9.0f), 0.0f, 1e-5f);
  const size_t before = Sets();
  // Taken literally this point is 1.0, so accepting it would throw the value from one end to the
  // other in a single move.
  Mouse(knob, QEvent::MouseMove, 16, 16);  // lower right, below the middle: refused
  EXPECT_EQ(Sets(), before);
  Mouse(knob, QEvent::MouseMove, 16, 3);  // upper right: taken
  // Upper right is 180 degrees into the sweep, about 0.67, reached over the top and not through
  // the gap.
  EXPECT_GT(LastSent().GetFloat(-9.0f), 0.5f);
  Mouse(knob, QEvent::MouseButtonRelease, 16, 3);
  // This move still reports the left button as held, so it is the release that must have ended the
  // drag. The count stays at the one accepted move.
  Mouse(knob, QEvent::MouseMove, 3, 3);
  EXPECT_EQ(Sets(), before + 1);
}

TEST_F(OrvKnobTest, PressOutsideTheCircleReachesTheParent) {
  PressCatcher parent;
  // Allocated with new because the parent widget deletes its children.
  auto* knob = new OrvKnobWidget(&gateway, nullptr, &parent);
  ShowAt(*knob, 0.3f);
  parent.resize(40, 40);
  parent.show();
  // The corner is about 13 pixels from the centre, outside the circle. The knob must leave the
  // event unaccepted for Qt to pass it on to the parent.
  Mouse(*knob, QEvent::MouseButtonPress, 0, 0);
  EXPECT_EQ(parent.presses, 1);
  EXPECT_EQ(Sets(), 0u);
  Mouse(*knob, QEvent::MouseButtonPress, 9, 1);
  EXPECT_EQ(parent.presses, 1);
  EXPECT_EQ(Sets(), 1u);
}

TEST_F(OrvKnobTest, ControlTheUserMayNotChangeIgnoresPresses) {
  gateway.permits = [](const ControlPointAddress&) { return false; };
  OrvKnobWidget knob(&gateway, nullptr, nullptr);
  // With a default set and permission given, a press at (9, 17) would send 0.5, so silence here
  // comes from the refusal.
  knob.SetDefaultValue(ControlPointValue(0.5f));
  ShowAt(knob, 0.3f);
  Mouse(knob, QEvent::MouseButtonPress, 9, 17);
  Mouse(knob, QEvent::MouseMove, 3, 3);
  EXPECT_EQ(Sets(), 0u);
}

TEST_F(OrvKnobTest, ResetWedgeOnlyOnKnobsWithADefault) {
  OrvKnobWidget plain(&gateway, nullptr, nullptr);
  ShowAt(plain, 0.9f);
  OrvKnobWidget resettable(&gateway, nullptr, nullptr);
  // A default of 0 still counts as a default and earns the wedge.
  resettable.SetDefaultValue(ControlPointValue(0.0f));
  ShowAt(resettable, 0.9f);
  // Both knobs look alike apart from the wedge: each keeps its own face picture.
  const QImage withWedge = resettable.grab().toImage();
  const QImage withoutWedge = plain.grab().toImage();
  // Pixel (9, 15) lies in the bottom gap. If the two knobs shared one cached picture, one of these
  // two checks would fail.
  EXPECT_EQ(withWedge.pixelColor(9, 15), QColor(Qt::white));
  EXPECT_NE(withoutWedge.pixelColor(9, 15), QColor(Qt::white));
  EXPECT_EQ(plain.maximumHeight(), 19);
}

}  // namespace
}  // namespace msgkit
