// OrvSelectWatcherTest.cpp — select states from channel and master values, widget colouring, and the two-watcher text cell.
#include "widgets/OrvSelectWatcher.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "widgets/SelectWatcherTextWidget.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Feeds master and channel values by hand into select watchers built on a recording gateway, and
// checks the state they derive: 0 while the master is not on, 1 for selected, 2 for unselected.
// WatchAddress sets up the subscriptions, and ControlPointValueUpdated then carries each value in.
// The same state goes on to colour a plain widget and, merged from two watchers, a text cell.
const ControlPointAddress kInputSelect(kInput, kSelect);
const ControlPointAddress kInputMaster(kMaster, kInput, kSelect);

// Counts calls of the change hook, which shows updates that leave the state number as it was.
class CountingWatcher : public OrvSelectWatcher {
 public:
  using OrvSelectWatcher::OrvSelectWatcher;
  void SelectStateChanged() override { ++changes; }
  int changes = 0;
};

class OrvSelectWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // The fixture outlives the locals of a test body, so the watchers that point to this gateway are
  // destroyed first.
  RecordingGateway gateway;
};

TEST_F(OrvSelectWatcherTest, WatchesTheMasterAndPagesTheChannel) {
  CountingWatcher watcher(&gateway, nullptr, 0);
  watcher.WatchAddress(kInputSelect, 0);
  const auto subscribed = gateway.CallsOf("Subscribe");
  // Guards the indexing below: one subscription for the master and at least one for the channel,
  // with the master's coming first.
  ASSERT_GE(subscribed.size(), 2u);
  EXPECT_EQ(subscribed[0].addresses, std::vector<ControlPointAddress>{kInputMaster});
  EXPECT_EQ(watcher.GetSubscribedAddress(), ControlPointAddress(kInput, kSelect, 0));
  watcher.SetPageIndices(5, 0, 0);  // the offset steps the component after the given ones
  EXPECT_EQ(watcher.GetSubscribedAddress(), ControlPointAddress(kInput, kSelect, 5));
}

TEST_F(OrvSelectWatcherTest, StateFollowsMasterAndChannel) {
  struct Step {
    const char* name;
    bool master;  // which address the value goes to
    ControlPointValue value;
    int32_t state;
    int changes;
  };
  // The rows share one watcher, so their order matters. The count follows the stored inputs, not
  // the state: the first row stays at 0 yet counts 1, and a repeated master value adds nothing. An
  // int32 of 1 is not a bool, so it turns the master off.
  const Step steps[] = {
      {"ChannelAloneShowsNothing", false, ControlPointValue(true), 0, 1},
      {"MasterOnAndSelected", true, ControlPointValue(true), 1, 2},
      {"ChannelOffIsUnselected", false, ControlPointValue(false), 2, 3},
      {"SameMasterAgainIsNoChange", true, ControlPointValue(true), 2, 3},
      {"NonBoolMasterCountsAsOff", true, ControlPointValue(int32_t(1)), 0, 4},
      {"ChannelIgnoredWhileOff", false, ControlPointValue(true), 0, 5},
  };
  CountingWatcher watcher(&gateway, nullptr, 0);
  watcher.WatchAddress(kInputSelect, 0);
  EXPECT_EQ(watcher.GetSelectState(), 0);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    watcher.ControlPointValueUpdated(s.master ? kInputMaster : ControlPointAddress(kInput, kSelect, 0), s.value);
    EXPECT_EQ(watcher.GetSelectState(), s.state);
    EXPECT_EQ(watcher.changes, s.changes);
  }
}

TEST_F(OrvSelectWatcherTest, ColoursTheWidgetByState) {
  UpdateWidgetSelectWatcher orphan(&gateway, nullptr, 0, nullptr);
  orphan.WatchAddress(kInputSelect, 0);
  orphan.ControlPointValueUpdated(kInputMaster, ControlPointValue(true));  // no widget: nothing to colour

  QWidget strip;
  // Taken before a watcher touches the palette, to compare with once the master goes off.
  const QColor plain = strip.palette().color(QPalette::Window);
  UpdateWidgetSelectWatcher watcher(&gateway, nullptr, 0, &strip);
  watcher.WatchAddress(kInputSelect, 0);
  // The channel hasn't reported yet and counts as unselected, hence the light colour.
  watcher.ControlPointValueUpdated(kInputMaster, ControlPointValue(true));
  EXPECT_EQ(strip.palette().color(QPalette::Window), QColor(Qt::lightGray).lighter(115));
  watcher.ControlPointValueUpdated(ControlPointAddress(kInput, kSelect, 0), ControlPointValue(true));
  EXPECT_EQ(strip.palette().color(QPalette::Window), QColor(Qt::darkGray));
  EXPECT_TRUE(strip.autoFillBackground());
  // Switching the master off must restore both the palette and the background fill flag, although
  // the channel is still true.
  watcher.ControlPointValueUpdated(kInputMaster, ControlPointValue(false));
  EXPECT_EQ(strip.palette().color(QPalette::Window), plain);
  EXPECT_FALSE(strip.autoFillBackground());
}

TEST_F(OrvSelectWatcherTest, TextCellCombinesTwoWatchersAndStopsWhileHidden) {
  RecordingGateway watcherGateway;
  SelectWatcherTextWidget cell(&gateway, &watcherGateway, nullptr, nullptr);
  cell.GetFirstWatcher().WatchAddress(kInputSelect, 0);
  cell.GetSecondWatcher().WatchAddress(ControlPointAddress(kAux, kSelect), 1);
  // Bit 2 of the flags is what silences a watcher. show() has to clear it on both watchers and
  // hide() has to set it again.
  EXPECT_NE(cell.GetFirstWatcher().GetFlags() & 2, 0);  // hidden: silent

  cell.resize(40, 16);
  cell.show();
  EXPECT_EQ(cell.GetFirstWatcher().GetFlags() & 2, 0);
  EXPECT_EQ(cell.GetSecondWatcher().GetFlags() & 2, 0);
  EXPECT_EQ(cell.GetFirstWatcher().GetSubscribedAddress(), ControlPointAddress(kInput, kSelect, 0));

  const QColor base = cell.GetBaseColor();
  QColor fill, background;
  cell.GetFirstWatcher().ControlPointValueUpdated(kInputMaster, ControlPointValue(true));
  // Both values are needed for state 1: the master turns the display on, the channel selects.
  // Selected darkens the base colour, unselected lightens it.
  cell.GetFirstWatcher().ControlPointValueUpdated(ControlPointAddress(kInput, kSelect, 0), ControlPointValue(true));
  EXPECT_EQ(cell.GetCombinedSelectState(), 1);
  cell.GetColors(fill, background);
  EXPECT_EQ(background, base.darker(120));

  // The second watcher unselected (state 2) outweighs the first one's selection.
  cell.GetSecondWatcher().ControlPointValueUpdated(ControlPointAddress(kMaster, kAux, kSelect), ControlPointValue(true));
  EXPECT_EQ(cell.GetCombinedSelectState(), 2);
  cell.GetColors(fill, background);
  EXPECT_EQ(background, base.lighter(120));

  cell.hide();
  EXPECT_NE(cell.GetFirstWatcher().GetFlags() & 2, 0);
  EXPECT_NE(cell.GetSecondWatcher().GetFlags() & 2, 0);
}

}  // namespace
}  // namespace msgkit
