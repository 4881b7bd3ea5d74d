// PanoscapeWindowMixerWriteProcessTest.cpp — a value a Panoscape window writes on the real mixer daemon reaches another mixer client, and the frame's report of it follows, without a second write.
#include "space/PanoscapeWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "platform/UniqueDescriptor.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "space/MapGeometry.h"
#include "space/PanoscapeBus.h"
#include "space/PanoscapeBusesView.h"
#include "space/PanoscapeGraphicsScene.h"
#include "widgets/MixerChainTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace msgkit {
namespace {

using msgkit_test::WaitForGui;

// The echoing fake frame, the hub and the mixer daemon; a shown Panoscape window on them
// with a page for each of four buses. The cue server takes the connection and never answers.
class PanoscapeWindowMixerWriteProcessTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_TRUE(run_.Started()) << run_.Output();
    uint16_t cuePort = 0;
    cueServer_ = platform::UniqueDescriptor(CreateListeningSocket(0, 4, &cuePort, kLoopbackIPAddress));
    ASSERT_TRUE(cueServer_.IsValid());
    window_ = std::make_unique<PanoscapeWindow>(Queue<String>(), 0xFFFFFFFFu);
    window_->SetConnectionMaster(&pool_);
    window_->SetPortBases(run_.mixerPort, cuePort);
    window_->SetHostDaemonPort(1);  // nobody there
    window_->InitializeWindow();
    MessageRef state = GetMessageFromPool(MakeTypeCode("ovw;"));
    MessageRef buses = GetMessageFromPool();
    MessageRef pager = GetMessageFromPool();
    ASSERT_EQ(pager->AppendInt32("visiblecells", 4), 0);
    ASSERT_EQ(buses->AppendMessage("vpager", pager), 0);
    ASSERT_EQ(state->AppendMessage("pnw_buses", buses), 0);
    uint32_t mode = 0;
    ASSERT_EQ(window_->RestoreState(*state, mode), 0);
    window_->resize(1200, 900);
    window_->show();
    window_->ConnectTo(String("127.0.0.1"));
    ASSERT_TRUE(WaitForGui([&] { return window_->IsMixerConnected(); })) << run_.Output();
    // Eight inputs, eight outputs, four Panoscape buses.
    msgkit_test::MixerCard card;
    card.rows.emplace_back();
    for (int32_t n = 0; n < 8; ++n) card.rows.back().push_back({n});
    card.rows.emplace_back();
    for (int32_t n = 0; n < 8; ++n) card.rows.back().push_back({n, 0});
    ASSERT_EQ(window_->SendMessageToConnection(msgkit_test::MixerConfig({card}, 4, 1, 1), 0), 0);
    ASSERT_TRUE(WaitForGui([&] { return window_->GetBusesView()->GetNumStrips() == 4; })) << run_.Output();
  }

  PanoscapeBus* PageOf(int16_t bus) const {
    PanoscapeBusesView* view = window_->GetBusesView();
    for (uint32_t i = 0; i < view->GetNumStrips(); ++i) {
      PanoscapeBus* page = view->GetPage(i);
      if (page != nullptr && page->GetShownBus() == bus) return page;
    }
    return nullptr;
  }
  /// Bus mode on the page of `bus`, showing map 0, and one press at `at`.
  void PressInBusMode(int16_t bus, const Point& at) {
    PanoscapeBus* page = PageOf(bus);
    ASSERT_NE(page, nullptr);
    PanoscapeGraphicsScene* scene = page->GetScene(0);
    scene->SetPanoscapeID(0);
    scene->SetEditingMode(kEditModeBusPosition, false);
    scene->HandleSceneMouse(1, Qt::LeftButton, ToSceneCoordinates(at));
  }
  /// One value written through the window's mixer chain, as its faders write.
  void WriteThroughChain(const ControlPointAddress& address, const ControlPointValue& value) {
    ASSERT_EQ(window_->GetMixerGateway().SetControlPointValues(SingleAddressSet(address), SingleValueSet(value),
                                                               nullptr, 0),
              0);
  }

  testkit::FrameTranslatorScope translator_;  // the daemon names the configuration's mappings by address text
  msgkit_test::MixerChain run_;
  platform::UniqueDescriptor cueServer_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<PanoscapeWindow> window_;
};

// The other client hears the written value from the daemon, then the frame's report of
// the same value; both must come while the window writes nothing more. When the frame's
// report waited for the daemon's next command, each report of a stream of writes came
// after the next write and set every other client back to the value before.
TEST_F(PanoscapeWindowMixerWriteProcessTest, OneWriteAndTheFramesReportOfItReachAnotherClient) {
  struct Row {
    const char* name;
    const char* watched;  // address components as the watching client takes them
    std::function<void(PanoscapeWindowMixerWriteProcessTest&)> write;
    const char* heard;  // the line the watching client prints for the value
  };
  const Row rows[] = {
      {"BusPositionFromBusModeOnBusOnesPage", "-110,-65,1",
       [](PanoscapeWindowMixerWriteProcessTest& t) { t.PressInBusMode(1, Point(-300, 40)); },
       "VALUE -110,-65,1 5 (-300.0, 40.0)"},
      {"InputLevelThroughTheWindowsChain", "-114,-94,2",
       [](PanoscapeWindowMixerWriteProcessTest& t) {
         t.WriteThroughChain(ControlPointAddress(component::kInput, component::kLevel, 2), ControlPointValue(-12.5f));
       },
       "VALUE -114,-94,2 2 -12.5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    msgkit_test::PythonPeer client(msgkit_test::MixerClientScript(), "watch", run_.mixerPort, {row.watched});
    ASSERT_TRUE(client.Started());
    ASSERT_TRUE(client.WaitForLine("READY")) << client.Output() << run_.Output();
    const size_t ready = client.Output().size();
    row.write(*this);
    ASSERT_TRUE(client.WaitForLineFrom(ready, row.heard)) << client.Output();
    const size_t first = client.Output().find(row.heard, ready);
    ASSERT_NE(first, std::string::npos);
    EXPECT_TRUE(client.WaitForLineFrom(client.Output().find('\n', first) + 1, row.heard))
        << "the frame's report did not come without a second write\n"
        << client.Output();
  }
}

}  // namespace
}  // namespace msgkit
