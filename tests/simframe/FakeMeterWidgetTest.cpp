// FakeMeterWidgetTest.cpp — the module's segment meter: state bytes from the daemon to lit segments, colours by state or by place, and the reset on a connection change.
#include "simframe/FakeMeterWidget.h"

#include "qtsupport/QtTestApplication.h"
#include "simframe/HostTestModule.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

constexpr int16_t kMeterId = 0x0804;

// The colour of each segment on screen, one letter per segment: K black, G green,
// Y yellow, R red (a vertical meter of 10 px segments).
std::string SegmentsShown(FakeMeterWidget& meter, int32_t count) {
  const QImage shown = meter.grab().toImage();
  std::string letters;
  for (int32_t g = 0; g < count; ++g) {
    const QColor colour = shown.pixelColor(shown.width() / 2, g * 10 + 5);
    letters += colour == QColor(Qt::black)    ? 'K'
               : colour == QColor(Qt::green)  ? 'G'
               : colour == QColor(Qt::yellow) ? 'Y'
               : colour == QColor(Qt::red)    ? 'R'
                                              : '?';
  }
  return letters;
}

TEST(FakeMeterWidgetTest, StateBytesLightSegmentsFromTheTop) {
  (void)msgkit_test::TestApplication();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* shown;  // the first 12 of 32 segments
  };
  const Case kCases[] = {
      {"FF00LightsTheFirstFourRed", {0xFF, 0x00}, "RRRRKKKKKKKK"},
      {"EachState", {0x1B}, "KGYRKKKKKKKK"},
      {"ThirdByte", {0x00, 0x00, 0x40}, "KKKKKKKKGKKK"},
      {"Empty", {}, "KKKKKKKKKKKK"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    HostTestModule module;
    FakeMeterWidget meter(true, 32, &module, nullptr);
    meter.resize(20, 320);
    meter.SetSegmentStates(row.bytes.data(), uint32_t(row.bytes.size()));
    EXPECT_EQ(SegmentsShown(meter, 12), row.shown);
  }
}

TEST(FakeMeterWidgetTest, HardColouredSegmentsTakeTheColourOfTheirPlace) {
  (void)msgkit_test::TestApplication();
  HostTestModule module;
  HardColoredFakeMeterWidget meter(true, 8, 2, 3, &module, nullptr);
  meter.resize(20, 80);
  const uint8_t allLit[2] = {0x5F, 0xD5};  // states 1 1 3 3 3 1 1 1
  meter.SetSegmentStates(allLit, 2);
  EXPECT_EQ(SegmentsShown(meter, 8), "RRYYYGGG");
  const uint8_t someOut[2] = {0x10, 0x01};  // only segments 1 and 7
  meter.SetSegmentStates(someOut, 2);
  EXPECT_EQ(SegmentsShown(meter, 8), "KRKKKKKG");
}

TEST(FakeMeterWidgetTest, DaemonCommandFiveReachesTheMeterAndAConnectionChangeClearsIt) {
  (void)msgkit_test::TestApplication();
  HostTestModule module;
  auto* meter = new FakeMeterWidget(true, 44, &module, module.centralWidget());
  meter->SetBaseAddress(ControlPointAddress{kMeterId});
  module.show();
  meter->resize(20, 440);
  ASSERT_EQ(module.GetSubscriberOf(uint16_t(kMeterId)), meter);
  // Twelve bytes: the twelfth lies past the 44 segments and is not taken.
  const uint8_t data[12] = {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0xFF};
  module.HandleModuleCommand(5, uint16_t(kMeterId), data, sizeof(data));
  EXPECT_EQ(SegmentsShown(*meter, 8), "RRRRKKKK");
  EXPECT_EQ(meter->GetSegmentState(43), 3);
  EXPECT_EQ(meter->GetSegmentState(44), 0);  // no such segment
  meter->GatewayConnectionChanged();
  EXPECT_EQ(SegmentsShown(*meter, 8), "KKKKKKKK");
  EXPECT_EQ(meter->GetSegmentState(43), 0);
}

}  // namespace
}  // namespace msgkit
