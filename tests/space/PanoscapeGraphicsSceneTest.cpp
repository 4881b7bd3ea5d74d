// PanoscapeGraphicsSceneTest.cpp — the scene's subscriptions, node updates in any order, display flags, bus positions, editability and selection.
#include "space/PanoscapeGraphicsScene.h"

#include "space/OrvBusPositionItem.h"
#include "space/OrvSpaceLinkItem.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/OrvSpacePicItem.h"
#include "space/OrvTrajectoryNodeItem.h"
#include "space/OrvTrisetItem.h"
#include "space/SceneTestSupport.h"
#include "support/LogCapture.h"

#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using component::kBus;
using msgkit_test::LinkArchive;
using msgkit_test::NodeArchive;
using msgkit_test::OwnerArchive;
using msgkit_test::PictureArchive;
using msgkit_test::TrajectoryNodeArchive;
using msgkit_test::TrisetArchive;

// Fixture for what the scene shows and follows. Data enters through Burst or the node and index
// callbacks, and bus values through ControlPointValueUpdated. Items are kept as soon as they
// arrive, in any order, and NodeUpdatesDone then lays them out and decides what is visible. The
// tests look at the items by id and at the subscriptions that the automation_ and values_ objects
// recorded.
class PanoscapeGraphicsSceneTest : public msgkit_test::SceneFixture {
 protected:
  // Picks the node subscriptions out of the recorded calls and keeps their order, so a test also
  // sees that the old map is left before the new one is followed.
  std::vector<std::string> NodeCalls() const {
    std::vector<std::string> out;
    for (const std::string& call : automation_.calls) {
      if (call.rfind("Subscribe ", 0) == 0 || call.rfind("Unsubscribe ", 0) == 0) out.push_back(call);
    }
    return out;
  }
};

// The steps build on one another: each starts with the map and trajectory the previous one left.
// The id -1 means none, so 0 has to be handled as a real map.
TEST_F(PanoscapeGraphicsSceneTest, SubscriptionsFollowTheMapAndTrajectoryIds) {
  EXPECT_EQ(NodeCalls(), std::vector<std::string>{"Subscribe default -"});  // the project root
  const struct {
    const char* what;
    // Chooses the setter: true sets the map id, false the trajectory id.
    bool map;
    int32_t id;
    std::vector<std::string> calls;
  } steps[] = {
      {"map 3", true, 3,
       {"Subscribe default/maps/3 -", "Subscribe default/maps/3/*/* -", "Subscribe default/maps/3/*/*/* -"}},
      {"the same map again does nothing", true, 3, {}},
      {"map 0 is a real map", true, 0,
       {"Unsubscribe default/maps/3 -", "Unsubscribe default/maps/3/*/* -", "Unsubscribe default/maps/3/*/*/* -",
        "Subscribe default/maps/0 -", "Subscribe default/maps/0/*/* -", "Subscribe default/maps/0/*/*/* -"}},
      {"trajectory 5", false, 5, {"Subscribe default/traj/5 -", "Subscribe default/traj/5/* -"}},
      {"no map", true, -1,
       {"Unsubscribe default/maps/0 -", "Unsubscribe default/maps/0/*/* -", "Unsubscribe default/maps/0/*/*/* -"}},
      {"no trajectory", false, -1, {"Unsubscribe default/traj/5 -", "Unsubscribe default/traj/5/* -"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // Leaves just this step's calls, so an empty list proves that repeating the same id does
    // nothing.
    automation_.Clear();
    if (step.map) {
      scene_->SetPanoscapeID(step.id);
    } else {
      scene_->SetTrajectoryID(step.id);
    }
    EXPECT_EQ(NodeCalls(), step.calls);
  }
}

TEST_F(PanoscapeGraphicsSceneTest, NoMapClearsMapItemsButKeepsBusPositions) {
  LoadMapAndTrajectory();
  Burst({{"default/maps/3/nodes/1", NodeArchive(0, 0)}, {"default/maps/3/sets/0", TrisetArchive(1, 1, 1)}});
  // Bus positions belong to the buses and not to the map, so this one has to survive the change
  // below.
  scene_->UpdateBusPosition(2, ControlPointValue(Point(100, 100)), false);
  ASSERT_EQ(scene_->GetNumNodes(), 1u);
  scene_->SetPanoscapeID(-1);
  EXPECT_EQ(scene_->GetNumNodes(), 0u);
  EXPECT_EQ(scene_->GetNumTrisets(), 0u);
  EXPECT_EQ(scene_->GetNumBusPositions(), 1u);
}

TEST_F(PanoscapeGraphicsSceneTest, SubscribesItsBusAddressesInOneCall) {
  const auto subscriptions = values_.CallsOf("Subscribe");
  // The comparison is exact in content and order, and the map address is the one for slot A, this
  // scene's slot.
  const std::vector<ControlPointAddress> expected{
      ControlPointAddress(kBus, component::kPosition, 2),
      ControlPointAddress(kBus, component::kTrajectory, component::kID, 2),
      ControlPointAddress(kBus, component::kPanoscape, kMapSlotA, 2),
      ControlPointAddress(kBus, component::kLabel, 2),
  };
  // Other subscriptions may have been recorded too, so it is enough that one call carries exactly
  // this list.
  const bool found = std::any_of(subscriptions.begin(), subscriptions.end(),
                                 [&](const testkit::GatewayCall& call) { return call.addresses == expected; });
  EXPECT_TRUE(found);
}

// The cases run on one scene and keep what came before: after slot B's value the map is still 7.
// The last case gives 0, which is a map id and not the -1 for none.
TEST_F(PanoscapeGraphicsSceneTest, BusValuesChooseMapAndTrajectoryForTheirSlotOnly) {
  const struct {
    const char* what;
    ControlPointAddress address;
    ControlPointValue value;
    int32_t map;
    int32_t trajectory;
  } cases[] = {
      {"slot A's map", ControlPointAddress(kBus, component::kPanoscape, kMapSlotA, 2), ControlPointValue(int32_t(7)), 7,
       -1},
      {"slot B's map is another scene's", ControlPointAddress(kBus, component::kPanoscape, kMapSlotB, 2),
       ControlPointValue(int32_t(9)), 7, -1},
      {"the trajectory", ControlPointAddress(kBus, component::kTrajectory, component::kID, 2),
       ControlPointValue(int32_t(4)), 7, 4},
      {"a value that is no number means 0", ControlPointAddress(kBus, component::kPanoscape, kMapSlotA, 2),
       ControlPointValue("x"), 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scene_->ControlPointValueUpdated(c.address, c.value);
    EXPECT_EQ(scene_->GetPanoscapeID(), c.map);
    EXPECT_EQ(scene_->GetTrajectoryID(), c.trajectory);
  }
}

TEST_F(PanoscapeGraphicsSceneTest, ItemsStayHiddenUntilWhatTheyNeedArrives) {
  LoadMapAndTrajectory();
  // A link, a triset and a trajectory node ahead of what they depend on.
  Burst({{"default/maps/3/nodes/1/0", LinkArchive(2)},
         {"default/maps/3/sets/4", TrisetArchive(1, 2, 3)},
         {"default/traj/5/I6", TrajectoryNodeArchive(0, 0)},
         {"default/maps/3/nodes/1", NodeArchive(-500, -500)}});
  // The item exists although its target node has not arrived. It is kept and hidden, not thrown
  // away.
  ASSERT_NE(scene_->FindLinkFromTo(1, 0), nullptr);
  EXPECT_FALSE(scene_->FindLinkFromTo(1, 0)->isVisible());
  EXPECT_FALSE(scene_->FindTriset(4)->isVisible());
  EXPECT_FALSE(scene_->FindTrajectoryNode(6)->isVisible());

  // With these two nodes the link has both ends and the triset has its three corners.
  Burst({{"default/maps/3/nodes/2", NodeArchive(500, -500)}, {"default/maps/3/nodes/3", NodeArchive(0, 500)}});
  // A trajectory node needs its place in the order as well as its data, and the data came first
  // here.
  scene_->IndexEntryInserted(String("default/traj/5"), 0, String("I6"));
  scene_->NodeUpdatesDone();
  EXPECT_TRUE(scene_->FindLinkFromTo(1, 0)->isVisible());
  EXPECT_TRUE(scene_->FindTriset(4)->isVisible());
  EXPECT_TRUE(scene_->FindTrajectoryNode(6)->isVisible());
  // The link runs between its nodes' scene positions (250, 250) and (750, 250).
  const OrvSpaceLinkItem* link = scene_->FindLinkFromTo(1, 0);
  // The line is stored in the item's own coordinates, so it is mapped before it is compared.
  EXPECT_EQ(link->mapToScene(link->line().p1()), QPointF(250, 250));
  EXPECT_EQ(link->mapToScene(link->line().p2()), QPointF(750, 250));
  // The triset sits at the centre of its corners: scene (250, 250), (750, 250) and (500, 750)
  // average to (500, 416.67).
  EXPECT_EQ(scene_->FindTriset(4)->pos(), QPointF(500, 1250.0 / 3.0));

  // A removed node leaves its link and triset hidden until they are removed too.
  Burst({{"default/maps/3/nodes/2", MessageRef()}});
  // An update with an empty message removes the node, and that takes away the link's target.
  EXPECT_FALSE(scene_->FindLinkFromTo(1, 0)->isVisible());
  EXPECT_FALSE(scene_->FindTriset(4)->isVisible());
}

// Layout is put off until the end of a burst, so its cost does not grow with the number of updates
// in it.
TEST_F(PanoscapeGraphicsSceneTest, LaysOutOncePerBurstOfTwoThousandUpdates) {
  LoadMapAndTrajectory();
  const uint32_t before = scene_->GetLayoutCount();
  scene_->NodeUpdatesBegin();
  for (int32_t i = 0; i < 1000; ++i) {
    // Places the nodes in rows of 100, 20 map units apart, which keeps x between -990 and 990.
    scene_->NodeDataUpdated(String(("default/maps/3/nodes/" + std::to_string(i)).c_str()),
                            NodeArchive(float(i % 100) * 20 - 990, float(i / 100) * 20 - 990));
    // Each node links to the next one, which has not arrived yet, and node 999 links back to node
    // 0.
    scene_->NodeDataUpdated(String(("default/maps/3/nodes/" + std::to_string(i) + "/0").c_str()),
                            LinkArchive((i + 1) % 1000));
  }
  // Two thousand updates are in and no layout has run so far.
  EXPECT_EQ(scene_->GetLayoutCount(), before);
  scene_->NodeUpdatesDone();
  EXPECT_EQ(scene_->GetLayoutCount(), before + 1);
  EXPECT_EQ(scene_->GetNumNodes(), 1000u);
  EXPECT_EQ(scene_->GetNumLinks(), 1000u);
  // The link that closes the ring also found its target.
  EXPECT_TRUE(scene_->FindLinkFromTo(999, 0)->isVisible());
}

// Every item kind is sent an object of the wrong type. The scene must log an error that names the
// path and go on with the item it has.
TEST_F(PanoscapeGraphicsSceneTest, AnObjectThatDoesNotRestoreKeepsTheOldItem) {
  LoadMapAndTrajectory();
  Burst({{"default/maps/3/nodes/1", NodeArchive(-500, -500)},
         {"default/maps/3/nodes/2", NodeArchive(500, -500)},
         {"default/maps/3/nodes/3", NodeArchive(0, 500)},
         {"default/maps/3/nodes/1/0", LinkArchive(2)},
         {"default/maps/3/sets/4", TrisetArchive(1, 2, 3)},
         {"default/maps/3/pics/1", PictureArchive(-100, -100, 100, 100)},
         {"default/traj/5/I6", TrajectoryNodeArchive(0, 0)}});
  const MessageRef foreign = ObtainMessageFromPool(kOrvPanoscapeTypeCode);  // a map object, not an item's
  const struct {
    const char* path;
    const char* line;
    // Gives the item's address as a plain pointer, so one table can hold five different item
    // types. It looks the item up on each call and would notice a replacement.
    std::function<const void*()> item;
  } cases[] = {
      {"default/maps/3/sets/4", "Couldn't restore triset [default/maps/3/sets/4]",
       [&] { return static_cast<const void*>(scene_->FindTriset(4)); }},
      {"default/maps/3/pics/1", "Couldn't restore background image [default/maps/3/pics/1]",
       [&] { return static_cast<const void*>(scene_->FindPicture(1)); }},
      {"default/maps/3/nodes/1", "Couldn't restore spacenode [default/maps/3/nodes/1]",
       [&] { return static_cast<const void*>(scene_->FindNode(1)); }},
      {"default/maps/3/nodes/1/0", "Couldn't restore spacelink [default/maps/3/nodes/1/0]",
       [&] { return static_cast<const void*>(scene_->FindLinkFromTo(1, 0)); }},
      {"default/traj/5/I6", "Couldn't restore trajectory node [default/traj/5/I6]",
       [&] { return static_cast<const void*>(scene_->FindTrajectoryNode(6)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const void* old = c.item();
    ASSERT_NE(old, nullptr);
    // Set up per case, so the first captured line belongs to this path.
    msgkit_test::LogCapture log(kLogError);
    Burst({{c.path, foreign}});
    // The same address shows that the old item was neither removed nor rebuilt.
    EXPECT_EQ(c.item(), old);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.front().find(c.line), std::string::npos) << log.lines.front();
  }
}

TEST_F(PanoscapeGraphicsSceneTest, HighlightTakesAndLosesTheIdOfItsTriset) {
  LoadMapAndTrajectory();
  Burst({{"default/maps/3/nodes/1", NodeArchive(-500, -500)},
         {"default/maps/3/nodes/2", NodeArchive(500, -500)},
         {"default/maps/3/nodes/3", NodeArchive(0, 500)}});
  OrvTrisetItem proposal(nullptr, -1);
  // The corners are given as 3, 1, 2, while the stored triset lists 1, 2, 3, so the match has to
  // ignore the order.
  proposal.SetNodeID(0, 3);
  proposal.SetNodeID(1, 1);
  proposal.SetNodeID(2, 2);
  scene_->ShowHilightTriset(&proposal);
  ASSERT_TRUE(scene_->GetHilightTriset()->isVisible());
  Burst({{"default/maps/3/sets/8", TrisetArchive(1, 2, 3)}});  // the same nodes, another order
  EXPECT_EQ(scene_->GetHilightTriset()->GetId(), 8);
  Burst({{"default/maps/3/sets/8", MessageRef()}});
  // The stored triset is gone, and the highlight falls back to -1, the id of a proposal that is
  // not stored.
  EXPECT_EQ(scene_->GetHilightTriset()->GetId(), -1);
}

// The order comes from the index and not from the ids, which is why the ids 4, 2, 9 are not
// sorted. Segments and the total duration follow that order.
TEST_F(PanoscapeGraphicsSceneTest, TrajectoryOrderLinksSegmentsAndSumsDurations) {
  LoadMapAndTrajectory();
  QSignalSpy durations(scene_.get(), &PanoscapeGraphicsScene::TrajectoryDurationChanged);
  LoadTrajectory({{4, Point(0, 0)}, {2, Point(200, 0)}, {9, Point(200, 200)}}, 250.0f);
  EXPECT_EQ(scene_->GetTrajectoryNodeOrder(), (std::vector<int32_t>{4, 2, 9}));
  ASSERT_GE(durations.count(), 1);
  // Three nodes of 250 ms each.
  EXPECT_FLOAT_EQ(durations.last().at(0).toFloat(), 750.0f);
  // I4's segment runs to I2 (100 scene units to the right); the last has none.
  EXPECT_EQ(scene_->FindTrajectoryNode(4)->GetSegmentLine()->line().p2(), QPointF(100, 0));
  // Nothing follows the last node, so its segment is a null line.
  EXPECT_TRUE(scene_->FindTrajectoryNode(9)->GetSegmentLine()->line().isNull());
  // Removing the middle entry relinks I4 to I9 and hides I2.
  scene_->IndexEntryRemoved(String("default/traj/5"), 1, String("I2"));
  // The index change takes effect on layout, so the update has to be closed before anything is
  // checked.
  scene_->NodeUpdatesDone();
  EXPECT_EQ(scene_->GetTrajectoryNodeOrder(), (std::vector<int32_t>{4, 9}));
  // The index entry was removed but not the node's data, so the item still exists and is hidden.
  EXPECT_FALSE(scene_->FindTrajectoryNode(2)->isVisible());
  // From map (0, 0) to (200, 200) is (100, 100) in scene units, measured from node 4.
  EXPECT_EQ(scene_->FindTrajectoryNode(4)->GetSegmentLine()->line().p2(), QPointF(100, 100));
  EXPECT_FLOAT_EQ(durations.last().at(0).toFloat(), 500.0f);
  // Names other than "I" and a number are no trajectory nodes.
  scene_->IndexEntryInserted(String("default/traj/5"), 0, String("X3"));
  // A minus sign after the "I" makes this no valid id.
  scene_->IndexEntryInserted(String("default/traj/5"), 0, String("I-3"));
  EXPECT_EQ(scene_->GetTrajectoryNodeOrder(), (std::vector<int32_t>{4, 9}));
  // Another node's index orders nothing here.
  scene_->IndexEntryInserted(String("default/traj/6"), 0, String("I7"));
  // The name matches a node in the order, but the path belongs to something else.
  scene_->IndexEntryRemoved(String("default/cuelists/1"), 0, String("I4"));
  // This path begins with the text of "default/traj/5", so comparing just the start would wipe the
  // order.
  scene_->IndexCleared(String("default/traj/50"));
  EXPECT_EQ(scene_->GetTrajectoryNodeOrder(), (std::vector<int32_t>{4, 9}));
}

TEST_F(PanoscapeGraphicsSceneTest, DisplayBitsShowAndHideEachKind) {
  LoadMapAndTrajectory();
  Burst({{"default/maps/3/nodes/1", NodeArchive(-500, -500)},
         {"default/maps/3/nodes/2", NodeArchive(500, -500)},
         {"default/maps/3/nodes/3", NodeArchive(0, 500)},
         {"default/maps/3/nodes/1/0", LinkArchive(2)},
         {"default/maps/3/sets/4", TrisetArchive(1, 2, 3)},
         {"default/maps/3/pics/1", PictureArchive(-100, -100, 100, 100)}});
  LoadTrajectory({{1, Point(0, 0)}});
  // These lambdas look up their item when called, so each check reads the current state.
  const auto node = [&] { return scene_->FindNode(1)->isVisible(); };
  const auto triset = [&] { return scene_->FindTriset(4)->isVisible(); };
  const auto filled = [&] { return scene_->FindTriset(4)->IsFilled(); };
  const auto link = [&] { return scene_->FindLinkFromTo(1, 0)->isVisible(); };
  const auto trajectory = [&] { return scene_->FindTrajectoryNode(1)->isVisible(); };
  const auto picture = [&] { return scene_->FindPicture(1)->isVisible(); };
  const auto nodeLabel = [&] { return scene_->FindNode(1)->IsLabelVisible(); };
  const struct {
    const char* what;
    // The default flags contain every bit in this table, which is why each case can start out
    // shown.
    uint32_t bit;
    std::function<bool()> shown;
  } cases[] = {
      {"bit 1 nodes", 0x2, node},        {"bit 2 trisets", 0x4, triset},          {"bit 3 fill", 0x8, filled},
      {"bit 4 links", 0x10, link},       {"bit 5 trajectory", 0x20, trajectory}, {"bit 6 labels", 0x40, nodeLabel},
      {"bit 10 pictures", 0x400, picture},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scene_->SetDisplayFlags(kDefaultMapDisplayFlags);
    EXPECT_TRUE(c.shown());
    // Clears this one bit and leaves the others set, so the change belongs to it alone.
    scene_->SetDisplayFlags(kDefaultMapDisplayFlags & ~c.bit);
    EXPECT_FALSE(c.shown());
    scene_->SetDisplayFlags(kDefaultMapDisplayFlags);
    EXPECT_TRUE(c.shown());
  }
}

TEST_F(PanoscapeGraphicsSceneTest, GridShowsWithEitherGridBitAndAMap) {
  const struct {
    // Bit 0 is the cartesian grid and bit 15 the polar one. Either is enough, but without a map
    // even both show nothing.
    uint32_t flags;
    int32_t map;
    bool visible;
  } cases[] = {
      {0x1, 3, true}, {0x8000, 3, true}, {0x0, 3, false}, {0x8001, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    scene_->SetPanoscapeID(c.map);
    scene_->SetDisplayFlags(c.flags);
    EXPECT_EQ(scene_->IsGridVisible(), c.visible);
    // Bit 1 is no grid bit, so the grid is off before the next case and has to be switched on by
    // its own flags.
    scene_->SetDisplayFlags(0x2);
  }
}

// The steps form one history. A first (0, 0) counts as not placed yet, while the same value after
// a real point is a position like any other.
TEST_F(PanoscapeGraphicsSceneTest, BusPositionsShowAfterTheirFirstRealPoint) {
  const ControlPointAddress own(kBus, component::kPosition, 2);
  const struct {
    const char* what;
    ControlPointValue value;
    bool visible;
    QPointF at;
  } steps[] = {
      {"a first (0, 0) stays hidden", ControlPointValue(Point(0, 0)), false, QPointF(0, 0)},
      {"a real point shows it", ControlPointValue(Point(-1000, 1000)), true, QPointF(0, 1000)},
      {"a later (0, 0) is shown", ControlPointValue(Point(0, 0)), true, QPointF(500, 500)},
      {"a name keeps it", ControlPointValue("Vox"), true, QPointF(500, 500)},
      {"another kind of value hides it", ControlPointValue(1.5f), false, QPointF(500, 500)},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    // A string is sent as the bus label, and any other value as the position, so one table can mix
    // both kinds.
    scene_->ControlPointValueUpdated(s.value.GetType() == kValueTypeString
                                         ? ControlPointAddress(kBus, component::kLabel, 2)
                                         : own,
                                     s.value);
    const OrvBusPositionItem* item = scene_->FindBusPosition(2);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->isVisible(), s.visible);
    // The place matters only while the item is shown, so it is not compared for hidden steps.
    if (s.visible) EXPECT_EQ(item->pos(), s.at);
  }
}

TEST_F(PanoscapeGraphicsSceneTest, BusLabelsShowTheNameWithBitEleven) {
  scene_->ControlPointValueUpdated(ControlPointAddress(kBus, component::kPosition, 2), ControlPointValue(Point(5, 5)));
  scene_->ControlPointValueUpdated(ControlPointAddress(kBus, component::kLabel, 2), ControlPointValue("Vox"));
  const OrvBusPositionItem* item = scene_->FindBusPosition(2);
  ASSERT_NE(item, nullptr);
  // The label counts from 1, so bus index 2 reads as 3.
  EXPECT_EQ(item->GetLabelItem()->text(), QStringLiteral("3. Vox"));
  scene_->SetDisplayFlags(kDefaultMapDisplayFlags & ~display_bit::kBusNames);
  EXPECT_EQ(item->GetLabelItem()->text(), QStringLiteral("3"));
}

TEST_F(PanoscapeGraphicsSceneTest, FollowsOtherBusesOnlyWithBitSeven) {
  const uint32_t allBuses = kDefaultMapDisplayFlags | display_bit::kAllBuses;
  // Drops the subscriptions made in set-up, so the list below holds what the flag alone caused.
  values_.calls.clear();
  scene_->SetDisplayFlags(allBuses);
  auto subscribed = values_.CallsOf("Subscribe");
  ASSERT_EQ(subscribed.size(), 1u);
  EXPECT_EQ(subscribed[0].addresses.size(), 8u);  // position and label of the four valid buses
  scene_->ControlPointValueUpdated(ControlPointAddress(kBus, component::kPosition, 1), ControlPointValue(Point(5, 5)));
  scene_->ControlPointValueUpdated(ControlPointAddress(kBus, component::kPosition, 2), ControlPointValue(Point(5, 5)));
  // Bus 1 and the scene's own bus 2 now each have an item.
  ASSERT_EQ(scene_->GetNumBusPositions(), 2u);
  // A changed configuration follows the window's new table.
  host_.buses = {0, 1};
  values_.calls.clear();
  Q_EMIT host_.notifier.ConfigChanged();
  subscribed = values_.CallsOf("Subscribe");
  ASSERT_EQ(subscribed.size(), 1u);
  // Two buses with a position and a label each make four addresses.
  EXPECT_EQ(subscribed[0].addresses.size(), 4u);
  // Bit 7 off drops the other buses' items and follows none of them.
  values_.calls.clear();
  scene_->SetDisplayFlags(kDefaultMapDisplayFlags);
  // Bus 1's item is dropped, and the scene's own bus stays because it does not depend on the flag.
  EXPECT_EQ(scene_->GetNumBusPositions(), 1u);
  EXPECT_NE(scene_->FindBusPosition(2), nullptr);
  EXPECT_TRUE(values_.CallsOf("Subscribe").empty());
}

TEST_F(PanoscapeGraphicsSceneTest, ALostConnectionClearsTheMapAndGreysTheBackground) {
  LoadMapAndTrajectory();
  Burst({{"default/maps/3/nodes/1", NodeArchive(0, 0)}});
  LoadTrajectory({{1, Point(0, 0)}});
  // Connects first, so that the step to disconnected is a real change.
  automation_.SetConnected(true);
  EXPECT_EQ(scene_->backgroundBrush().color(), QApplication::palette().color(QPalette::Active, QPalette::Base));
  automation_.SetConnected(false);
  EXPECT_EQ(scene_->GetNumNodes(), 0u);
  EXPECT_EQ(scene_->GetNumTrajectoryNodes(), 0u);
  // The disabled palette colour marks the view as offline.
  EXPECT_EQ(scene_->backgroundBrush().color(), QApplication::palette().color(QPalette::Disabled, QPalette::Base));
  // The items come back only with node updates.
  automation_.SetConnected(true);
  // Reconnecting restores nothing by itself.
  EXPECT_EQ(scene_->GetNumNodes(), 0u);
  Burst({{"default/maps/3/nodes/1", NodeArchive(0, 0)}});
  EXPECT_EQ(scene_->GetNumNodes(), 1u);
}

// Adds nothing to the base fixture and gives the tests on locks and selection a suite name of
// their own.
class SceneEditabilityTest : public msgkit_test::SceneFixture {};

// Map and trajectory are judged separately, and each needs both its own permission bit and the
// matching action. Losing one of them must not lock the other object.
TEST_F(SceneEditabilityTest, EditingNeedsTheObjectBitAndTheAction) {
  const struct {
    const char* what;
    bool mapBit;
    bool trajectoryBit;
    std::set<int32_t> denied;
    bool mapEditable;
    bool trajectoryEditable;
  } cases[] = {
      {"both editable", true, true, {}, true, true},
      {"map o_per bit 1 clear", false, true, {}, false, true},
      {"trajectory o_per bit 1 clear", true, false, {}, true, false},
      {"action 30 denied", true, true, {kActionEditPanoscapes}, false, true},
      {"action 31 denied", true, true, {kActionEditTrajectories}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the objects arrive, so the denial is in place when they load.
    automation_.denied = c.denied;
    scene_->SetPanoscapeID(3);
    scene_->SetTrajectoryID(5);
    Burst({{"default/maps/3", OwnerArchive<OrvPanoscape>(c.mapBit)},
           {"default/traj/5", OwnerArchive<OrvTrajectory>(c.trajectoryBit)}});
    EXPECT_EQ(!scene_->IsMapEditingLocked(), c.mapEditable);
    EXPECT_EQ(!scene_->IsTrajectoryEditingLocked(), c.trajectoryEditable);
    // Back to no map and no trajectory. Both count as locked then, so each case starts from the
    // locked state.
    scene_->SetPanoscapeID(-1);
    scene_->SetTrajectoryID(-1);
    EXPECT_TRUE(scene_->IsMapEditingLocked());
    EXPECT_TRUE(scene_->IsTrajectoryEditingLocked());
  }
}

TEST_F(SceneEditabilityTest, SelectAllTakesOnlyWhatMayBeEdited) {
  const struct {
    const char* what;
    std::set<int32_t> denied;
    size_t selectedNodes;
    size_t selectedTrajectoryNodes;
  } cases[] = {
      {"everything editable", {}, 2, 2},
      {"map editing denied", {kActionEditPanoscapes}, 0, 2},
      {"trajectory editing denied", {kActionEditTrajectories}, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh scene, so that no selection or lock from the previous case remains.
    MakeScene();
    automation_.denied = c.denied;
    LoadMapAndTrajectory();
    Burst({{"default/maps/3/nodes/1", NodeArchive(-500, -500)}, {"default/maps/3/nodes/2", NodeArchive(500, -500)}});
    LoadTrajectory({{1, Point(0, 0)}, {2, Point(10, 10)}});
    // The result is 0 in the denied cases too, where part of the items is skipped.
    ASSERT_EQ(scene_->SelectAll(), 0);
    size_t nodes = 0;
    size_t trajectoryNodes = 0;
    for (QGraphicsItem* item : scene_->selectedItems()) {
      // Adds one for each item of the kind, since the comparison converts to 0 or 1.
      nodes += GetItemKind(item) == MapItemKind::kSpaceNode;
      trajectoryNodes += GetItemKind(item) == MapItemKind::kTrajectoryNode;
    }
    EXPECT_EQ(nodes, c.selectedNodes);
    EXPECT_EQ(trajectoryNodes, c.selectedTrajectoryNodes);
    // Deselecting ignores the locks.
    (void)scene_->SelectItems(scene_->items(), false, false);
    EXPECT_TRUE(scene_->selectedItems().isEmpty());
  }
}

// Losing the edit permission in the middle of work has to undo what depended on it: the selection,
// the running recording and its line.
TEST_F(SceneEditabilityTest, TrajectoryLockedByAnotherClientDeselectsAndStopsRecording) {
  LoadMapAndTrajectory();
  LoadTrajectory({{1, Point(0, 0)}, {2, Point(10, 10)}});
  scene_->SetEditingMode(kEditModeRecord, false);
  // Starts the recording directly, without going through the mouse.
  scene_->RecordNode(Point(100, 100));
  ASSERT_TRUE(scene_->IsRecording());
  (void)scene_->SelectItems({scene_->FindTrajectoryNode(1)}, true, false);
  ASSERT_TRUE(scene_->FindTrajectoryNode(1)->isSelected());
  // Created after the selection above, so it counts just the announcement of the deselection.
  QSignalSpy announced(scene_.get(), &PanoscapeGraphicsScene::TrajectoryNodeSelectionChanged);
  Burst({{"default/traj/5", OwnerArchive<OrvTrajectory>(false)}});
  EXPECT_FALSE(scene_->FindTrajectoryNode(1)->isSelected());
  EXPECT_FALSE(scene_->IsRecording());
  EXPECT_FALSE(scene_->GetRecordLine()->isVisible());
  EXPECT_EQ(announced.count(), 1);
}

TEST_F(SceneEditabilityTest, TheTrajectoryEditorsSelectionIsTakenOnlyWhileEditable) {
  LoadMapAndTrajectory();
  LoadTrajectory({{1, Point(0, 0)}, {2, Point(10, 10)}, {3, Point(20, 20)}});
  QSignalSpy announced(scene_.get(), &PanoscapeGraphicsScene::TrajectoryNodeSelectionChanged);
  // Maps node ids to trajectory nodes, the form in which the editor hands over its selection.
  Hashtable<int32_t, OrvTrajectoryNode*> chosen;
  ASSERT_EQ(chosen.PutValue(1, scene_->FindTrajectoryNode(1)), 0);
  ASSERT_EQ(chosen.PutValue(3, scene_->FindTrajectoryNode(3)), 0);
  scene_->SetSelectedTrajectoryNodes(chosen);
  EXPECT_TRUE(scene_->FindTrajectoryNode(1)->isSelected());
  EXPECT_FALSE(scene_->FindTrajectoryNode(2)->isSelected());
  EXPECT_TRUE(scene_->FindTrajectoryNode(3)->isSelected());
  EXPECT_EQ(announced.count(), 0);  // nothing is announced back
  // Locks the trajectory, so the second selection below has to be ignored.
  Burst({{"default/traj/5", OwnerArchive<OrvTrajectory>(false)}});
  Hashtable<int32_t, OrvTrajectoryNode*> second;
  ASSERT_EQ(second.PutValue(2, scene_->FindTrajectoryNode(2)), 0);
  scene_->SetSelectedTrajectoryNodes(second);
  EXPECT_FALSE(scene_->FindTrajectoryNode(2)->isSelected());
}

TEST_F(SceneEditabilityTest, ANewTrisetNeedsExactlyThreeSelectedNodes) {
  LoadMapAndTrajectory();
  Burst({{"default/maps/3/nodes/1", NodeArchive(-500, -500)},
         {"default/maps/3/nodes/2", NodeArchive(500, -500)},
         {"default/maps/3/nodes/3", NodeArchive(0, 500)},
         {"default/maps/3/nodes/4", NodeArchive(0, 0)},
         {"default/maps/3/sets/9", TrisetArchive(3, 1, 2)}});
  int32_t a = -1;
  int32_t b = -1;
  int32_t c = -1;
  (void)scene_->SelectItems({scene_->FindNode(1), scene_->FindNode(2)}, true, false);
  // Two selected nodes are not enough, so no triple is returned.
  EXPECT_EQ(scene_->GetSelectedNodeTriple(a, b, c), -1);
  (void)scene_->SelectItems({scene_->FindNode(4)}, true, false);
  // Selecting node 4 added to the first two and did not replace them, so there are three now.
  ASSERT_EQ(scene_->GetSelectedNodeTriple(a, b, c), 0);
  // Sorted, because the triple comes back in no promised order.
  std::vector<int32_t> ids{a, b, c};
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 4}));
  EXPECT_TRUE(scene_->IsNewTrisetValid(OrvTriset(1, 2, 4)));
  EXPECT_FALSE(scene_->IsNewTrisetValid(OrvTriset(2, 1, 3)));  // triset 9 has those nodes
  // Triset 9 was stored as 3, 1, 2. It is found by its set of nodes, whatever their order.
  EXPECT_EQ(scene_->FindTrisetWithNodes(OrvTriset(2, 3, 1)), 9);
  EXPECT_FALSE(scene_->IsNewTrisetValid(OrvTriset(1, 2, 8)));  // no node 8
}

TEST_F(SceneEditabilityTest, LockedMapItemsCannotBeSelected) {
  LoadMapAndTrajectory();
  Burst({{"default/maps/3/nodes/1", NodeArchive(-500, -500)}});
  Burst({{"default/maps/3", OwnerArchive<OrvPanoscape>(false)}});
  // The false result reports that nothing could be selected, and the next line checks the item
  // itself.
  EXPECT_FALSE(scene_->SelectItems({scene_->FindNode(1)}, true, false));
  EXPECT_FALSE(scene_->FindNode(1)->isSelected());
}

}  // namespace
}  // namespace msgkit
