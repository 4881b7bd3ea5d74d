// MasterSectionToggleButtonsTest.cpp — master select of every configured channel, guarded and lockable masters, listen buttons by aux count.
#include "widgets/MasterSectionToggleButtons.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/MappingTestSupport.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "widgets/DelayFaderWidget.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

using testkit::Range;

// Inputs 0..47.
ControlPointValue InputsConfig() {
  ConfigRef config(new Config);
  // The range includes both ends, so 0 to 47 gives the 48 channels counted below. EXPECT is used
  // because ASSERT cannot appear in a function that returns a value.
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kInput), Range(0, 47)), 0);
  return ControlPointValue(config);
}

class MasterSectionToggleButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  static bool Press(QWidget& widget, Qt::MouseButton button) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(3, 3), widget.mapToGlobal(QPointF(3, 3)), button, button,
                      Qt::NoModifier);
    // Qt events start out accepted, so the flag is cleared first; a true result then means that
    // the press was taken.
    event.setAccepted(false);
    QCoreApplication::sendEvent(&widget, &event);
    return event.isAccepted();
  }
  RecordingGateway gateway;
};

TEST_F(MasterSectionToggleButtonsTest, MasterSelectSelectsEveryConfiguredChannel) {
  const ControlPointAddress master(kMaster, kInput, kSelect);
  // The button finds its channels through the configuration, so that is made known before the
  // button exists.
  gateway.SetKnownValue(FrameConfigAddress(), InputsConfig());
  MasterSelectToggleButtonWidget button(&gateway, QStringLiteral("Select"), &gateway, nullptr, nullptr);
  button.SetBaseAddress(master);
  button.show();
  button.click();
  auto sets = gateway.CallsOf("Set");
  // The first click sends two calls: one for the master alone and one that carries all 48 channel
  // addresses at once, from channel 0 to channel 47.
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].addresses, std::vector<ControlPointAddress>{master});
  ASSERT_EQ(sets[1].addresses.size(), 48u);
  EXPECT_EQ(sets[1].addresses.front(), ControlPointAddress(kInput, kSelect, 0));
  EXPECT_EQ(sets[1].addresses.back(), ControlPointAddress(kInput, kSelect, 47));
  EXPECT_EQ(sets[1].values.front(), ControlPointValue(true));
  EXPECT_EQ(sets[1].subscriber, nullptr);

  button.click();  // off: only the master
  sets = gateway.CallsOf("Set");
  // CallsOf returns the calls since the start, so a total of 3 means that the second click added
  // one.
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[2].addresses, std::vector<ControlPointAddress>{master});
}

TEST_F(MasterSectionToggleButtonsTest, GuardedMasterNeedsEveryChannelAndCanBeLocked) {
  const ControlPointAddress master(kMaster, kInput, kMute);
  const ControlPointAddress refused(kInput, kMute, 17);
  gateway.SetKnownValue(FrameConfigAddress(), InputsConfig());
  // One refused channel, 17 out of 0 to 47, is enough to disable the button.
  gateway.permits = [&](const ControlPointAddress& a) { return a != refused; };
  GuardedMasterToggleButtonWidget button(QStringLiteral("Mute"), &gateway, nullptr, nullptr);
  button.SetBaseAddress(master);
  button.show();
  EXPECT_FALSE(button.AreAllChannelsPermitted());
  EXPECT_FALSE(button.isEnabled());

  gateway.permits = [](const ControlPointAddress&) { return true; };
  // The test announces the new rule itself; the button is expected to ask for its channels again
  // on this call.
  button.AccessPoliciesChanged();
  EXPECT_TRUE(button.isEnabled());

  QSignalSpy lockChanges(&button, &GuardedMasterToggleButtonWidget::UserChangedMasterLockState);
  button.PopupMenuItemSelected(0, 0, -1);  // dismissed
  button.PopupMenuItemSelected(0, 0, 1);
  // The count covers both selections, so the dismissed menu with -1 sent no signal.
  ASSERT_EQ(lockChanges.count(), 1);
  EXPECT_TRUE(lockChanges.at(0).at(0).toBool());
  EXPECT_TRUE(Press(button, Qt::LeftButton));  // taken, but does nothing
  EXPECT_FALSE(button.isChecked());
  EXPECT_TRUE(gateway.CallsOf("Set").empty());
  button.resize(40, 20);
  const QImage image = button.grab().toImage();
  // Row 10 is half the height of 20; columns 0 and 1 show that the locked button's yellow edge is
  // at least two pixels wide.
  EXPECT_EQ(QColor(image.pixel(0, 10)), QColor(Qt::yellow));
  EXPECT_EQ(QColor(image.pixel(1, 10)), QColor(Qt::yellow));

  // The second argument decides whether the signal is sent, so the count stays at 1 although the
  // lock changes.
  button.SetMasterLocked(false, false);  // a restore: no signal
  EXPECT_EQ(lockChanges.count(), 1);
  EXPECT_FALSE(button.IsMasterLocked());
}

TEST_F(MasterSectionToggleButtonsTest, ListenButtonsCountTheConfiguredListenAuxes) {
  struct Aux {
    int16_t first, last;
    uint32_t type;
  };
  struct Case {
    const char* name;
    std::vector<Aux> auxes;
    uint8_t afterFade;
    int16_t index;
    bool enabled;
  };
  // One counted aux enables index 0 but not index 1, which needs two, as in the row with auxes 0
  // and 1. The four auxes of type 7 count for nothing before the fade, so there the type and not
  // the number keeps the button disabled.
  const Case cases[] = {
      {"OnePflMonoForIndex0", {{0, 0, 4}}, 0, 0, true},
      {"OnePflSideForIndex0", {{0, 0, 5}}, 0, 0, true},
      {"MonoAloneIsTwoNotEnoughForIndex1", {{0, 0, 4}}, 0, 1, false},
      {"MonoAndSideForIndex1", {{0, 0, 4}, {1, 1, 5}}, 0, 1, true},
      {"AflDoesNotCountPreFade", {{0, 3, 7}}, 0, 0, false},
      {"AflCountsAfterFade", {{0, 0, 8}}, 1, 0, true},
      {"PaflCountsForBoth", {{0, 0, 10}}, 1, 0, true},
      {"PaflCountsPreFadeToo", {{0, 0, 11}}, 0, 0, true},
      {"PlainAuxesNeverCount", {{0, 7, 1}}, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoubleValueRangeMappingRef mapping(new DoubleValueRangeMapping);
    // The aux type travels as the what-code of an otherwise empty message, stored for the whole
    // range of auxes.
    for (const Aux& a : c.auxes) ASSERT_EQ(mapping->PutValue(Range(a.first, a.last), GetMessageFromPool(a.type)), 0);
    ConfigRef config(new Config);
    ASSERT_EQ(config->PutDoubleValueRangeMapping(ControlPointAddress(kAux, kType), mapping), 0);
    // A gateway of its own keeps each row's configuration from reaching the next.
    RecordingGateway g;
    g.SetKnownValue(FrameConfigAddress(), ControlPointValue(config));
    PFLToggleButtonWidget button(QStringLiteral("PFL"), false, c.afterFade, c.index, &g, nullptr, nullptr);
    button.SetBaseAddress(ControlPointAddress(kAux, kListen, c.index));
    button.show();
    EXPECT_EQ(button.IsAllowedByConfiguration(), c.enabled);
    EXPECT_EQ(button.isEnabled(), c.enabled);
  }
}

TEST_F(MasterSectionToggleButtonsTest, VGroupListenMarksWatchingListenButtons) {
  const ControlPointAddress vgroupListen(kMaster, kVGroup, kListen, kEnable);
  // The second argument is true here and false in the listen test above; the constructor makes two
  // subscriptions, the second for the vgroup address.
  PFLToggleButtonWidget button(QStringLiteral("PFL"), true, 0, 0, &gateway, nullptr, nullptr);
  const auto subscribed = gateway.CallsOf("Subscribe");
  ASSERT_EQ(subscribed.size(), 2u);
  EXPECT_EQ(subscribed[1].addresses[0], vgroupListen);
  button.ControlPointValueUpdated(vgroupListen, ControlPointValue(true));
  EXPECT_EQ(button.text(), QStringLiteral("*"));
  EXPECT_EQ(button.palette().color(QPalette::Button), QColor(Qt::darkGray));
  // Sending false after true shows that the mark is undone and the button's own text comes back.
  button.ControlPointValueUpdated(vgroupListen, ControlPointValue(false));
  EXPECT_EQ(button.text(), QStringLiteral("PFL"));
}

}  // namespace
}  // namespace msgkit
