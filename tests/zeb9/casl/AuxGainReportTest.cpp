// AuxGainReportTest.cpp — the simulator's back end reports the aux gains the mixer hands it while a dump is pending.
#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace msgkit::engine;
using engine_test::Bytes;

TEST(AuxGainReportTest, PendingDumpSendsEachAudibleAuxGain) {
  IOPoints points;
  ASSERT_TRUE(points.Init(56));
  MIDISubSystemManager manager;
  engine_test::LinkCapture link;
  manager.Setup(56, &link, &engine_test::LinkCapture::Output, nullptr);
  ASSERT_TRUE(CreatePlugInManagerFake(&points, &manager));
  InputAuxGains list;
  list.input = 2;
  list.count = 2;
  list.channels[0] = 3;
  list.gains[0] = 0.5f;
  list.channels[1] = 4;
  list.gains[1] = 0.00005f;  // inaudible: not reported
  GetPlugInManager()->SetInputAuxGains(list);
  EXPECT_TRUE(link.writes.empty());  // no dump asked for
  GetPlugInManager()->RequestMatrixDump();
  GetPlugInManager()->SetInputAuxGains(list);
  // Class 125 command 96: input, kind 2, channel, and 0.5f (0x3F000000) in five 7-bit groups.
  const Bytes expected = engine_test::Framed(
      {0x1F, 0x7E, 0x7D, 0x3E, 0x38, 0x60, 0x0A, 0x02, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x78, 0x03});
  ASSERT_EQ(link.writes.size(), 1u);
  EXPECT_EQ(link.writes[0], expected);
  DestroyPlugInManager();
}

}  // namespace
