// OrvVGroupBarDecibelFaderWidgetTest.cpp — the VGroup bar's place and colour, assignment changes, the clip light's blink and reset.
#include "widgets/OrvVGroupBarDecibelFaderWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "util/SimplePageController.h"
#include "util/ValueNormalizerFactory.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPixmapCache>
#include <QTest>

#include <memory>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;
using Role = OrvVGroupBarDecibelFaderWidget::Role;

// Indices are zero-based, so instance 2 is input 3, the strip that Fader() reaches by paging to 2.
// The subscription checks compare against these same addresses.
const ControlPointAddress kChannelLevel(kInput, kLevel, 2);
const ControlPointAddress kAssignment0(kInput, kVGroup, 2, 0);
const ControlPointAddress kAssignment1(kInput, kVGroup, 2, 1);
const ControlPointAddress kClip2(kInput, kClip, 2);

class OrvVGroupBarDecibelFaderWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no widget is built without an
    // application.
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // The pixmap cache is shared by the whole process. Emptying it means a thumb found later was
    // painted by the running test.
    QPixmapCache::clear();
  }

  // Input 3 (index 2) at `channel` dB, group 0 on VGroup 3 with the given level, trim
  // and mute, group 1 unassigned; shown 21 × 145 and painted.
  std::unique_ptr<OrvVGroupBarDecibelFaderWidget> Fader(float channel, float level, float trim, bool mute) {
    // The values are known to the gateway before the widget exists, so the image grabbed below can
    // already show them.
    gateway.SetKnownValue(kChannelLevel, ControlPointValue(channel));
    gateway.SetKnownValue(kAssignment0, ControlPointValue(int32_t(3)));
    gateway.SetKnownValue(kAssignment1, ControlPointValue(int32_t(-1)));
    gateway.SetKnownValue(ControlPointAddress(kVGroup, kLevel, 3), ControlPointValue(level));
    gateway.SetKnownValue(ControlPointAddress(kVGroup, kTrim, 3), ControlPointValue(trim));
    gateway.SetKnownValue(ControlPointAddress(kVGroup, kMute, 3), ControlPointValue(mute));
    gateway.SetKnownValue(kClip2, ControlPointValue(false));
    auto fader = std::make_unique<OrvVGroupBarDecibelFaderWidget>(false, &gateway, &pages, nullptr);
    fader->SetNormalizer(GetFaderLevelNormalizer());
    // The offset multiplies the page into the instance index: page 2 times (0, 0, 1), added to the
    // base input level, gives input level 2.
    fader->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
    fader->SetBaseAddress(ControlPointAddress(kInput, kLevel));
    pages.PageChanged(2, 0, 0);
    // The pixel checks depend on this size: columns 1 and 19 lie either side of the middle column
    // 10, and 145 is the height passed to ValueToPosition and ComputeBarPosition.
    fader->resize(21, 145);
    fader->show();
    // grab() paints synchronously, so the bar position and the image are current on return. The
    // next call overwrites the image, so check it before building another fader.
    image = fader->grab().toImage();
    return fader;
  }

  static void Press(QWidget& widget, int y) {
    // x stays at 10, the middle column; only y decides which part of the fader is hit. sendEvent
    // delivers at once, so callers can check the result on the next line.
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(10, y), widget.mapToGlobal(QPointF(10, y)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
  }

  // The faders get pointers to the gateway and the page controller. They are locals of the test
  // bodies and so are destroyed before these members.
  RecordingGateway gateway;
  SimplePageController pages;  // strip page 2: input 3
  QImage image;
};

TEST_F(OrvVGroupBarDecibelFaderWidgetTest, BarMarksTheSummedLevelInItsColour) {
  struct Case {
    const char* name;
    float channel, level, trim;
    bool mute;
    // The sum is written out by hand, so the expected position does not come from the widget's own
    // addition.
    float sum;
    QColor colour;
  };
  // The bar stands at channel plus level plus trim: -10 - 6 + 2 = -14, and -1 + 0.6 + 0.5 = 0.1.
  // The first and last rows share a sum and differ only in mute, which shows that mute decides the
  // colour there.
  const Case cases[] = {
      {"BelowZeroIsGreen", -10.0f, -6.0f, 2.0f, false, -14.0f, QColor(Qt::green)},
      {"AtATenthIsYellow", -1.0f, 0.6f, 0.5f, false, 0.1f, QColor(Qt::yellow)},
      {"MutedGroupIsRed", -10.0f, -6.0f, 2.0f, true, -14.0f, QColor(Qt::red)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fader = Fader(c.channel, c.level, c.trim, c.mute);
    const float position = GetFaderLevelNormalizer()->Normalize(ControlPointValue(c.sum)).GetFloat(-1.0f);
    // The hand-made sum takes the fader's own route from decibels through the normalizer to a
    // pixel row, so the bar must line up with where a thumb at that level would be.
    const int32_t b = fader->ValueToPosition(position, 145);
    EXPECT_EQ(fader->GetBarPosition(), b);
    EXPECT_EQ(QColor(image.pixel(1, b)), c.colour);
    // The right side is sampled one row lower, so the bar must be at least two rows thick with b
    // among them.
    EXPECT_EQ(QColor(image.pixel(19, b + 1)), c.colour);
    EXPECT_NE(QColor(image.pixel(10, b)), c.colour);  // the groove line shows through
  }
}

TEST_F(OrvVGroupBarDecibelFaderWidgetTest, UnassignedGroupsShowNoBarAndDropTheirSubscriptions) {
  auto fader = Fader(-10.0f, -6.0f, 2.0f, false);
  EXPECT_EQ(fader->GetGroupSubscriber(Role::kTrim, 0).GetSubscribedAddress(), ControlPointAddress(kVGroup, kTrim, 3));
  // A group without an assignment has nothing to listen to, and its subscriber holds a
  // default-constructed address.
  EXPECT_EQ(fader->GetGroupSubscriber(Role::kTrim, 1).GetSubscribedAddress(), ControlPointAddress());

  // Forgets the traffic from building the fader, so only calls caused by the new assignment are
  // counted.
  gateway.calls.clear();
  fader->GetGroupSubscriber(Role::kAssignment, 0).ControlPointValueUpdated(kAssignment0, ControlPointValue(int32_t(-1)));
  std::vector<ControlPointAddress> dropped;
  for (const auto& call : gateway.CallsOf("Unsubscribe")) dropped.insert(dropped.end(), call.addresses.begin(), call.addresses.end());
  // The order is part of the check. The assignment address is absent from the list: only the three
  // addresses that depended on VGroup 3 are given up.
  EXPECT_EQ(dropped, (std::vector<ControlPointAddress>{ControlPointAddress(kVGroup, kTrim, 3),
                                                       ControlPointAddress(kVGroup, kLevel, 3),
                                                       ControlPointAddress(kVGroup, kMute, 3)}));
  // A reported assignment must not be written back to the gateway.
  EXPECT_TRUE(gateway.CallsOf("Set").empty());
  bool muted = false;
  float sum = 0.0f;
  // -1 stands for no bar. The two output arguments are needed for the call but are not checked.
  EXPECT_EQ(fader->ComputeBarPosition(145, muted, sum), -1);

  // No normalizer, no bar.
  fader->GetGroupSubscriber(Role::kAssignment, 0).ControlPointValueUpdated(kAssignment0, ControlPointValue(int32_t(3)));
  // The bar has to be back first; otherwise the -1 below could come from the missing assignment
  // instead of the missing normalizer.
  EXPECT_GE(fader->ComputeBarPosition(145, muted, sum), 0);
  fader->SetNormalizer(ControlPointValueNormalizerRef());
  EXPECT_EQ(fader->ComputeBarPosition(145, muted, sum), -1);
}

TEST_F(OrvVGroupBarDecibelFaderWidgetTest, ClipLightBlinksTheThumbUntilAPressResetsIt) {
  auto fader = Fader(-10.0f, -6.0f, 2.0f, false);
  fader->GetClipSubscriber().ControlPointValueUpdated(kClip2, ControlPointValue(true));
  EXPECT_TRUE(fader->IsClipLit());
  EXPECT_TRUE(fader->IsBlinkOn());
  (void)fader->grab();
  QPixmap red;
  // Looks in the cache instead of at pixels: the red thumb's key exists only once the grab above
  // has painted it.
  EXPECT_TRUE(QPixmapCache::find(QStringLiteral("ipg_11x23_vfaderthumb_1_255_0_0"), &red));
  // qWaitFor runs the event loop, which lets the timer fire, and returns as soon as the condition
  // holds. The 10 seconds are only a ceiling for slow machines.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !fader->IsBlinkOn(); }, 10000));  // the 500 ms timer toggles it
  EXPECT_TRUE(QTest::qWaitFor([&] { return fader->IsBlinkOn(); }, 10000));

  // Refused: the fader press works, the light stays.
  gateway.permits = [](const ControlPointAddress& a) { return a != kClip2; };
  Press(*fader, 72);
  EXPECT_TRUE(fader->IsClipLit());
  for (const auto& call : gateway.CallsOf("Set")) EXPECT_NE(call.addresses[0], kClip2);

  gateway.permits = [](const ControlPointAddress&) { return true; };
  gateway.calls.clear();
  Press(*fader, 140);  // an end-zone press: the fader ignores it, the clip reset does not
  EXPECT_FALSE(fader->IsClipLit());
  EXPECT_FALSE(fader->IsBlinkOn());
  const auto sets = gateway.CallsOf("Set");
  // Exactly one Set shows that the end-zone press sent no level along with the reset. The
  // assertion is fatal because the next lines index the first call.
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].addresses[0], kClip2);
  EXPECT_EQ(sets[0].values[0], ControlPointValue(false));
}

TEST_F(OrvVGroupBarDecibelFaderWidgetTest, HiddenFaderSilencesItsExtraSubscribers) {
  auto fader = Fader(-10.0f, -6.0f, 2.0f, false);
  EXPECT_EQ(fader->GetClipSubscriber().GetSubscribedAddress(), kClip2);
  fader->hide();
  EXPECT_EQ(fader->GetClipSubscriber().GetSubscribedAddress(), ControlPointAddress());
  // Four roles times two groups make eight subscribers. The unassigned group 1 is included, so the
  // flag must be set even where there was no address to drop.
  for (Role role : {Role::kAssignment, Role::kTrim, Role::kLevel, Role::kMute}) {
    for (int32_t group = 0; group < 2; ++group) {
      EXPECT_NE(fader->GetGroupSubscriber(role, group).GetFlags() & 2, 0);
      EXPECT_EQ(fader->GetGroupSubscriber(role, group).GetSubscribedAddress(), ControlPointAddress());
    }
  }
  // Showing the fader must bring the subscriptions back without a new assignment or page change.
  fader->show();
  EXPECT_EQ(fader->GetGroupSubscriber(Role::kLevel, 0).GetSubscribedAddress(), ControlPointAddress(kVGroup, kLevel, 3));
  EXPECT_EQ(fader->GetClipSubscriber().GetSubscribedAddress(), kClip2);
}

}  // namespace
}  // namespace msgkit
