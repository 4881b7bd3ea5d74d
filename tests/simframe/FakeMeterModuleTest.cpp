// FakeMeterModuleTest.cpp — the software meter module: its control id table, the IP buttons, and meter, LED and knob traffic through its controls.
#include "simframe/FakeMeterModule.h"

#include "simframe/ModuleLayoutTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace msgkit {
namespace {

using module_layout_test::ControlAt;
using module_layout_test::ControlRow;
using module_layout_test::ModuleWithDaemon;
using module_layout_test::PacketBytes;

TEST(FakeMeterModuleTest, EveryControlAnswersToItsIdOfTheTable) {
  (void)msgkit_test::TestApplication();
  FakeMeterModule meter;
  meter.show();
  EXPECT_EQ(meter.GetModuleKind(), 1);
  EXPECT_EQ(meter.GetSecondIdentityByte(), 1);
  EXPECT_STREQ(meter.GetModuleTypeName(), "meter");
  const ControlRow kRows[] = {
      // Strip 12: the second bank of meters, keys and knobs; LCDs count on.
      {"Strip12Meter", 2052, "meter"},
      {"Strip12Dyn", 2060, "color", "dyn"},
      {"Strip12Iso", 2068, "color", "iso"},
      {"Strip12Mute", 2076, "color", "mute"},
      {"Strip12GreenKnob", 2820, "knob"},
      {"Strip12BlueKnob", 2828, "knob"},
      {"Strip12Edit", 2836, "mono", "Edit"},
      {"Strip12UpperLCD", 1548, "lcd"},
      {"Strip12LowerLCD", 2316, "lcd"},
      // The ends of each range.
      {"Strip0Meter", 1792, "meter"},
      {"Strip7Meter", 1799, "meter"},
      {"Strip8Meter", 2048, "meter"},
      {"Strip15Edit", 2839, "mono", "Edit"},
      {"Strip0UpperLCD", 1536, "lcd"},
      {"Strip15UpperLCD", 1551, "lcd"},
      {"Strip15LowerLCD", 2319, "lcd"},
      {"Strip0GreenKnob", 2560, "knob"},
      {"Strip7BlueKnob", 2575, "knob"},
      // Between the banks nothing answers.
      {"AfterFirstMeterBank", 1824, "none"},
      {"BeforeSecondMeterBank", 2047, "none"},
      {"AfterSecondEditBank", 2840, "none"},
  };
  module_layout_test::ExpectControls(meter, kRows, std::size(kRows));

  // 16 strips x 9 controls, every id once.
  std::set<uint16_t> ids;
  for (uint32_t id = 1536; id < 2840; ++id) {
    if (meter.GetSubscriberOf(uint16_t(id)) != nullptr) ids.insert(uint16_t(id));
  }
  EXPECT_EQ(ids.size(), 16u * 9u);
  // Coarse push knobs over fine ones; 32 segments.
  auto* green = ControlAt<FakeKnobWidget>(meter, 2820);
  auto* blue = ControlAt<FakeKnobWidget>(meter, 2828);
  ASSERT_NE(green, nullptr);
  ASSERT_NE(blue, nullptr);
  EXPECT_FALSE(green->IsFine());
  EXPECT_TRUE(blue->IsFine());
  EXPECT_EQ(green->GetKnobColor(), QColor(Qt::green));
  EXPECT_EQ(blue->GetKnobColor(), QColor(Qt::blue));
  EXPECT_LT(green->y(), blue->y());
  auto* segments = ControlAt<FakeMeterWidget>(meter, 2052);
  ASSERT_NE(segments, nullptr);
  EXPECT_EQ(segments->GetSegmentCount(), 32);
  // At the packed size the program keeps, each segment has at least 3 pixels.
  meter.resize(meter.minimumSizeHint());
  QApplication::processEvents();  // the layout follows the resize
  EXPECT_GE(segments->height(), 3 * 32);
  // Its keys stay together beside the meter's top, not spread over its height.
  auto* mute = ControlAt<QWidget>(meter, 2076);
  EXPECT_LT(mute->y() + 2 * mute->height(), segments->y() + segments->height());
  // Strips run left to right, the upper LCD above the meter above the lower LCD.
  EXPECT_LT(ControlAt<QWidget>(meter, 1792)->x(), ControlAt<QWidget>(meter, 2055)->x());
  EXPECT_LT(ControlAt<QWidget>(meter, 1548)->y(), segments->y());
  EXPECT_LT(segments->y(), ControlAt<QWidget>(meter, 2316)->y());
}

TEST(FakeMeterModuleTest, FirstFourUpperLCDsAreTheIPButtons) {
  ModuleWithDaemon<FakeMeterModule> peer;
  ASSERT_TRUE(peer.SetUp());
  module_layout_test::ExpectIPButtons(peer, {1536, 1537, 1538, 1539}, 1540);
}

TEST(FakeMeterModuleTest, DaemonValuesReachTheStripsControlsAndTheKnobsTurnsReachTheDaemon) {
  ModuleWithDaemon<FakeMeterModule> peer;
  ASSERT_TRUE(peer.SetUp());
  ASSERT_TRUE(peer.Connect());
  // Meter 2052 gets FF 00, the Edit key of strip 12 LED 0x55, its lower LCD "13AB";
  // identify last, so its answer shows the packet has been handled.
  peer.Send({0xEF, 0xBE, 0x01, 0x00, 0x19, 0x00,  //
             0x05, 0x02, 0x04, 0x08, 0xFF, 0x00,        //
             0x03, 0x01, 0x14, 0x0B, 0x55,              //
             0x0A, 0x06, 0x0C, 0x09, 0x01, 0x03, 0x41, 0x00, 0x42, 0x00,  //
             0x01, 0x00, 0x00, 0x00});
  const PacketBytes identity = {0xEF, 0xBE, 0x01, 0x00, 0x08, 0x00, 0x00, 0x04, 0x01, 0x00, 0x01, 0x01, 0x02, 0x01};
  const PacketBytes got = peer.ReceiveUntil(identity);
  ASSERT_TRUE(ModuleWithDaemon<FakeMeterModule>::EndsWith(got, identity)) << got.size();
  auto* meter = ControlAt<FakeMeterWidget>(peer.module, 2052);
  ASSERT_NE(meter, nullptr);
  for (int32_t segment = 0; segment < 8; ++segment) EXPECT_EQ(meter->GetSegmentState(segment), segment < 4 ? 3 : 0) << segment;
  EXPECT_EQ(ControlAt<FakeMeterWidget>(peer.module, 2053)->GetSegmentState(0), 0);  // strip 13 untouched
  EXPECT_EQ(ControlAt<FakeButtonWidget>(peer.module, 2836)->GetCurrentColor(), QColor(Qt::green));  // lit green
  EXPECT_EQ(ControlAt<FakeLCDButtonWidget>(peer.module, 2316)->GetLine(1).toStdString(), "   AB ");

  // The blue knob of strip 12 fine: 3 pixels to the right are +3 for 2828.
  auto* knob = ControlAt<FakeKnobWidget>(peer.module, 2828);
  ASSERT_NE(knob, nullptr);
  module_layout_test::Mouse(knob, QEvent::MouseButtonPress, 2, 5, Qt::LeftButton);
  module_layout_test::Mouse(knob, QEvent::MouseMove, 5, 5, Qt::LeftButton);
  knob->Timeout();
  module_layout_test::Mouse(knob, QEvent::MouseButtonRelease, 5, 5, Qt::LeftButton);
  const PacketBytes turn = module_layout_test::Report(4, 2828, {0x03});
  EXPECT_TRUE(ModuleWithDaemon<FakeMeterModule>::EndsWith(peer.ReceiveUntil(turn), turn));
}

}  // namespace
}  // namespace msgkit
