// PanoscapeWindowShowTest.cpp — a Panoscape window on a whole Simframe instance: a map and a trajectory made in the window, played on bus 1 by the simulator, followed by the bus position.
#include "space/PanoscapeWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "db/OrvTrajectoryNode.h"
#include "e2e/SimframeInstanceSupport.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "space/MapGeometry.h"
#include "space/MapStorage.h"
#include "space/OrvBusPositionItem.h"
#include "space/PanoscapeBus.h"
#include "space/PanoscapeBusesView.h"
#include "space/PanoscapeGraphicsScene.h"
#include "space/TrajectoryTransportButton.h"
#include "support/ScopedRuntimeFolder.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/OrvMenuWidget.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using msgkit_test::WaitForGui;

// Starts the simframe program with these words after its path, gives it until the startall
// deadline to finish, and returns what it printed. The result of Finish is dropped, so a caller
// has to judge success by the text: SetUp looks for "is ready" in it, while TearDown ignores it.
std::string RunSimframe(const std::vector<std::string>& words) {
  std::vector<std::string> args{frame_link_test::SimframePath()};
  args.insert(args.end(), words.begin(), words.end());
  frame_link_test::ProcessRun run(args);
  (void)run.Finish(frame_link_test::kStartallDeadlineMillis);  // startall waits for the instance
  return run.Output();
}

// The instance's daemons log into its private folder; a failed run shows their last lines.
std::string LogTails(const std::string& runtime, uint32_t instance) {
  // A role whose log cannot be opened is skipped, so the text can hold fewer than four sections,
  // or none when the daemons never got as far as logging.
  std::string out;
  const std::string folder = runtime + "/sonavo/instance-" + std::to_string(instance) + "/";
  for (const char* role : {"ravozo", "zarudoduvo", "cued", "zebtcpcomd"}) {
    FILE* file = fopen((folder + role + ".log").c_str(), "r");
    if (file == nullptr) continue;
    std::vector<std::string> lines;
    char line[1024];
    while (fgets(line, sizeof(line), file) != nullptr) {
      lines.emplace_back(line);
      // The oldest entry goes as soon as the 41st arrives, which keeps the last 40. A log line
      // longer than 1023 characters comes from fgets in pieces and counts as several entries.
      if (lines.size() > 40) lines.erase(lines.begin());
    }
    fclose(file);
    out += std::string("---- ") + role + ".log\n";
    for (const std::string& text : lines) out += text;
  }
  return out;
}

// Gives each test its own Simframe instance with a window connected to it. SetUp ends with four
// configured Panoscape buses and two bus pages on screen. Members are destroyed in reverse order,
// so the window would go before the thread pool it uses, and the runtime folder goes after the
// reservation.
class PanoscapeWindowShowTest : public ::testing::Test {
 protected:
  static constexpr int16_t kShownBus = 1;

  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_FALSE(runtime_.Path().empty());
    reservation_ = simframe_instance::ReserveFreeInstance();
    instance_ = reservation_.Instance();
    // Instance number 0 means that nothing could be reserved.
    ASSERT_NE(instance_, 0u) << "no instance has all its ports free";
    key_ = "Simframe-" + std::to_string(instance_);
    // The memory key and the ports both come from the one instance number, so the window reaches
    // the daemons that startall launches under that key.
    ports_ = PortsForInstance(instance_);
    const std::string started = RunSimframe({"startall", "shmem=" + key_});
    ASSERT_NE(started.find("is ready"), std::string::npos) << started;

    window_ = std::make_unique<PanoscapeWindow>(Queue<String>(), 0xFFFFFFFFu);
    window_->SetConnectionMaster(&pool_);
    window_->SetPortBases(ports_.ravozo, ports_.cued);
    window_->SetHostDaemonPort(1);  // nobody there
    window_->InitializeWindow();
    // Two bus pages, so that bus 1 has one.
    MessageRef state = GetMessageFromPool(MakeTypeCode("ovw;"));
    MessageRef buses = GetMessageFromPool();
    MessageRef pager = GetMessageFromPool();
    // The page count travels as a window state: the pager message sits inside the buses message,
    // which sits inside the state. It is restored before the window connects.
    ASSERT_EQ(pager->AppendInt32("visiblecells", 2), 0);
    ASSERT_EQ(buses->AppendMessage("vpager", pager), 0);
    ASSERT_EQ(state->AppendMessage("pnw_buses", buses), 0);
    uint32_t mode = 0;
    ASSERT_EQ(window_->RestoreState(*state, mode), 0);
    window_->resize(1000, 900);
    window_->show();
    window_->ConnectTo(String("127.0.0.1"));
    // Both links are needed: the mixer takes the configuration and reports positions, and the
    // automation side stores the map and trajectory.
    ASSERT_TRUE(WaitForGui([&] { return window_->IsMixerConnected() && window_->IsAutomationConnected(); }))
        << LogTails(runtime_.Path(), instance_);

    // Four Panoscape buses and eight outputs.
    msgkit_test::MixerCard card;
    card.rows.emplace_back();
    for (int32_t n = 0; n < 8; ++n) card.rows.back().push_back({n});
    card.rows.emplace_back();
    for (int32_t n = 0; n < 8; ++n) card.rows.back().push_back({n, 0});
    ASSERT_EQ(window_->SendMessageToConnection(msgkit_test::MixerConfig({card}, 4, 1, 1), 0), 0);
    // Sending returns before the window knows the new configuration, so the test waits for its
    // effect. Four buses become valid while the strips stay at two, because the number of pages
    // follows the pager and not the buses.
    ASSERT_TRUE(WaitForGui([&] {
      return window_->GetValidPanoscapeBuses().size() == 4 && window_->GetBusesView()->GetNumStrips() == 2;
    })) << LogTails(runtime_.Path(), instance_);
  }
  // googletest calls this after a failed SetUp too, so a half-started instance is also stopped.
  // The window goes first, while the daemons it is connected to still run.
  void TearDown() override {
    window_.reset();
    (void)RunSimframe({"stopall", "shmem=" + key_});
    zebcpxd_test::RemoveInstanceAreas(key_);
  }
  // Finds the page by the bus it shows, not by its place in the view. The result is null when no
  // page shows bus 1.
  PanoscapeBus* BusPage() const {
    PanoscapeBusesView* view = window_->GetBusesView();
    for (uint32_t i = 0; i < view->GetNumStrips(); ++i) {
      PanoscapeBus* page = view->GetPage(i);
      if (page != nullptr && page->GetShownBus() == kShownBus) return page;
    }
    return nullptr;
  }
  std::string Logs() const { return LogTails(runtime_.Path(), instance_); }

  testkit::FrameTranslatorScope translator_;  // the daemon names the configuration's mappings by address text
  cued_process_test::ScopedRuntimeFolder runtime_;  // first of the instance's parts: outlives the processes
  simframe_instance::InstanceReservation reservation_;
  uint32_t instance_ = 0;
  std::string key_;
  InstancePorts ports_{};
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<PanoscapeWindow> window_;
};

// Builds a map and a two-node trajectory, then plays, pauses, resumes and stops it. The positions
// sampled on the way are collected in one list and checked together at the end.
TEST_F(PanoscapeWindowShowTest, PlayMovesTheBusAlongTheSegmentPauseHoldsItStopEndsIt) {
  PanoscapeBus* page = BusPage();
  ASSERT_NE(page, nullptr);
  PanoscapeGraphicsScene* scene = page->GetScene(0);

  // New map and new trajectory from the page's menus: each becomes the bus's choice.
  auto* mapMenu = qobject_cast<OrvMenuWidget*>(page->GetMapMenuButton(0)->menu());
  auto* trajectoryMenu = qobject_cast<OrvMenuWidget*>(page->GetTrajectoryMenuButton()->menu());
  ASSERT_NE(mapMenu, nullptr);
  ASSERT_NE(trajectoryMenu, nullptr);
  // Both requests are answered later. An ID of 0 or more tells that the scene has its object, and
  // the trajectory is requested only once the map is there.
  mapMenu->NewObjectRequested();
  ASSERT_TRUE(WaitForGui([&] { return scene->GetPanoscapeID() >= 0; })) << Logs();
  trajectoryMenu->NewObjectRequested();
  ASSERT_TRUE(WaitForGui([&] { return scene->GetTrajectoryID() >= 0; })) << Logs();
  // Having an ID is not enough to store nodes; the editing lock must be gone as well.
  ASSERT_TRUE(WaitForGui([&] { return !scene->IsTrajectoryEditingLocked(); })) << Logs();

  // Two nodes, 3 s apart, stored as the window's trajectory edits store them.
  const Point from(-600, 0);
  const Point to(600, 0);
  IAutomationUpdateGateway* automation = &window_->GetAutomationGateway();
  automation->BeginBatch("Add Trajectory Nodes");
  // The duration belongs to the stretch after a node, so the last node has 0. The way is 1200 map
  // units in 3000 ms, which at an even speed is 400 units a second.
  for (const auto& [at, millis] : {std::pair{from, 3000.0f}, std::pair{to, 0.0f}}) {
    OrvTrajectoryNode node;
    node.SetPosition(at);
    node.SetDuration(millis);
    ASSERT_EQ(StoreTrajectoryNode(automation, scene->GetTrajectoryID(), -1, -1, &node), 0);
  }
  ASSERT_EQ(automation->EndBatch(), 0);
  ASSERT_TRUE(WaitForGui([&] { return scene->GetTrajectoryNodeOrder().size() == 2; })) << Logs();

  const auto busPoint = [&]() -> std::optional<Point> {
    const OrvBusPositionItem* item = scene->FindBusPosition(kShownBus);
    if (item == nullptr) return std::nullopt;
    return ToMapCoordinates(item->pos());
  };
  // Adds the distances on both axes: (-600, 0) and (-599, 0.5) give 1.5 and count as the same
  // place.
  const auto near = [](const Point& a, const Point& b) { return std::fabs(a.X() - b.X()) + std::fabs(a.Y() - b.Y()) < 2; };
  ASSERT_TRUE(WaitForGui([&] { return busPoint() && near(*busPoint(), from); })) << Logs();
  // An empty result means that no Boolean is cached yet. It equals neither true nor false, so the
  // waits below cannot take a missing value for "off".
  const auto enable = [&]() -> std::optional<bool> {
    const ControlPointValue* v =
        window_->GetMixerGateway().GetCachedValue(ControlPointAddress(kBus, kTrajectory, kEnable, kShownBus));
    if (v == nullptr || v->GetType() != kValueTypeBool) return std::nullopt;
    return v->GetBool();
  };

  // Play on the page: the simulator runs the player and the mixer reports the positions,
  // which the bus position item follows along the segment.
  TrajectoryTransportButton* play = page->GetTransportButton(kTransportPlay);
  TrajectoryTransportButton* pause = page->GetTransportButton(kTransportPause);
  TrajectoryTransportButton* stop = page->GetTransportButton(kTransportStop);
  ASSERT_NE(play, nullptr);
  ASSERT_NE(pause, nullptr);
  ASSERT_NE(stop, nullptr);
  // Qt ignores click() on a disabled button, so an early click would be lost without a trace.
  ASSERT_TRUE(WaitForGui([&] { return play->isEnabled(); })) << Logs();
  std::vector<Point> seen;
  // Samples the bus at each poll until it passes beyondX, for at most 30 seconds. A position is
  // recorded only if it is not near the last one, so a resting bus does not fill the list.
  const auto follow = [&](float beyondX) {
    return WaitForGui(
        [&] {
          const std::optional<Point> p = busPoint();
          if (p && (seen.empty() || !near(seen.back(), *p))) seen.push_back(*p);
          return p && p->X() > beyondX;
        },
        30000);
  };
  const auto seenText = [&] {
    std::string text = "bus positions seen:";
    for (const Point& p : seen) text += " (" + std::to_string(p.X()) + "," + std::to_string(p.Y()) + ")";
    return text + "\n";
  };
  play->click();
  ASSERT_TRUE(follow(from.X() + 300)) << seenText() << Logs();

  // Pause holds the bus; Play goes on from there instead of starting over.
  pause->click();
  ASSERT_TRUE(WaitForGui([&] { return enable() == false; })) << Logs();
  const float pausedX = busPoint()->X();
  // Leaves room for the next goal: paused at 499, the bus must pass 599, just short of the end at
  // 600.
  ASSERT_LT(pausedX, to.X() - 100) << seenText();
  // Samples from this index on were taken after the resume.
  const size_t beforeResume = seen.size();
  play->click();
  ASSERT_TRUE(WaitForGui([&] { return enable() == true; })) << Logs();
  ASSERT_TRUE(follow(pausedX + 100)) << seenText() << Logs();

  // Stop: the player is off and the bus no longer moves on.
  stop->click();
  ASSERT_TRUE(WaitForGui([&] { return enable() == false; })) << Logs();

  for (size_t i = 0; i < seen.size(); ++i) {
    const Point& p = seen[i];
    EXPECT_LE(std::fabs(p.Y()), 20.0f) << p.X() << "," << p.Y();  // on the segment's line
    EXPECT_GE(p.X(), from.X() - 2) << p.X();
    EXPECT_LE(p.X(), to.X() + 2) << p.X();
    // With a pause at -280 the limit is -320, so a restart from the first node at -600 is caught
    // while small steps back are tolerated.
    if (i >= beforeResume) EXPECT_GE(p.X(), pausedX - 40) << "resumed from the start: " << seenText();
  }
}

}  // namespace
}  // namespace msgkit
