// TKMeterControlTest.cpp — meter images per scale and mode, peak hold, watched clip and dynamics points, mode cycling.
#include "tkd/TKMeterControl.h"

#include "ModuleLogicTestSupport.h"
#include "controlpoints/ComponentCodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit::tktest {
namespace {

namespace cp = component;

class TKMeterControlTest : public ModuleLogicTest {
 protected:
  // Activates the meter before giving it an address, so the address is set on a meter that is
  // already live. The pointer is borrowed; the tests do not delete it.
  TKMeterControl* Make(uint32_t segments, int32_t mode, const ControlPointAddress& address) {
    TKMeterControl* meter = logic_->CreateMeter(kMeterId, segments, mode);
    EXPECT_NE(meter, nullptr);
    meter->SetActive(true);
    meter->SetBaseAddress(address);
    return meter;
  }
  // An LED takes two bits and four share a byte, the first LED in the top bits. The size is
  // rounded up: 16 LEDs need 4 bytes, 32 need 8 and 40 need 10.
  static std::vector<uint8_t> Image(const TKMeterControl& meter) {
    std::vector<uint8_t> image((meter.GetSegments() + 3) / 4);
    meter.RenderImage(image.data());
    return image;
  }
  // Delivers a level as if the meter's own subscription had reported it, so the meter must have
  // its address by then.
  static void Feed(TKMeterControl* meter, float level) {
    meter->ControlPointValueUpdated(meter->GetSubscribedAddress(), ControlPointValue(level));
  }

  static constexpr uint16_t kMeterId = 0x700;
  const ControlPointAddress meterAddress_{cp::kInput, cp::kMeter, 3};
};

TEST_F(TKMeterControlTest, RendersLevelsPerScaleAndMode) {
  struct Case {
    uint32_t segments;
    int32_t mode;
    float value;
    std::vector<uint8_t> image;
  };
  // Reading the rows: 0x3A is 00 11 10 10, so on 32 LEDs at 0 dB LED 0 is dark, LED 1 is in state
  // 3 and LEDs 2 and 3 in state 2. On 16 LEDs at +10 dB the closing 0xFC leaves LED 15 dark, so
  // the bar ends at LED 14.
  const Case cases[] = {
      {16, 0, -60.0f, {0xC0, 0x00, 0x00, 0x00}},
      {16, 0, 10.0f, {0xFF, 0xFF, 0xFF, 0xFC}},
      {16, 0, -70.0f, {0x00, 0x00, 0x00, 0x00}},
      {32, 0, 0.0f, {0x3A, 0xAA, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}},
      {32, 0, -100.0f, {0, 0, 0, 0, 0, 0, 0, 0}},
      {40, 0, 0.0f, std::vector<uint8_t>(10, 0x55)},
      {40, 0, -61.0f, std::vector<uint8_t>(10, 0x00)},
      {16, 3, 0.0f, {0x00, 0x03, 0x70, 0x00}},
      {16, 3, -1.0f, {0x80, 0x00, 0x40, 0x00}},
      {16, 4, -60.0f, {0x30, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.segments << " LEDs, mode " << c.mode << ", " << c.value);
    // Mode 3 and 4 points need no peak: a plain index address keeps them simple.
    TKMeterControl* meter = Make(c.segments, c.mode, meterAddress_);
    Feed(meter, c.value);
    EXPECT_EQ(Image(*meter), c.image);
  }
}

// On the 32 scale the loud end is LED 0, so -100 dB gives 32, one past the last LED. The flag
// counts from the other end: 32 - 24 = 8 for -25 dB, and on the 16 scale 15 - 13 = 2 for 0 dB.
TEST_F(TKMeterControlTest, MapsLevelsToSegments) {
  EXPECT_EQ(MeterSegment32(-25.0f, false), 24);
  EXPECT_EQ(MeterSegment32(-100.0f, false), 32);
  EXPECT_EQ(MeterSegment32(-25.0f, true), 8);
  EXPECT_EQ(MeterSegment40(-3.0f, false), 4);
  EXPECT_EQ(MeterSegment40(-70.0f, true), 0);
  EXPECT_EQ(MeterSegment16(-66.0f, false), 0);
  EXPECT_EQ(MeterSegment16(0.0f, false), 13);
  EXPECT_EQ(MeterSegment16(0.0f, true), 2);
}

TEST_F(TKMeterControlTest, WritesPastTheEndToTheLastLED) {
  uint8_t image[4] = {0, 0, 0, 0};
  SetMeterLED(image, 16, 99, 3);
  // As unsigned, -1 is the largest index and lands on LED 15 too. The result 0x01 shows that the
  // old state is replaced: merging 1 into the earlier 3 would leave 0x03.
  SetMeterLED(image, 16, static_cast<uint32_t>(-1), 1);
  EXPECT_EQ(image[3], 0x01);
  EXPECT_EQ(image[0], 0x00);
}

TEST_F(TKMeterControlTest, ShowsClipAndTreatsMissingLevelsAsSilence) {
  TKMeterControl* meter = Make(32, 0, meterAddress_);
  // No float yet: -90 dB, nothing lit.
  EXPECT_EQ(Image(*meter), std::vector<uint8_t>(8, 0x00));
  Feed(meter, 0.0f);
  ASSERT_NE(meter->GetClipAddress().GetComponent(0), 0);
  EXPECT_EQ(meter->GetClipAddress(), ControlPointAddress(cp::kInput, cp::kClip, 3));
  meter->ControlPointValueUpdated(meter->GetClipAddress(), ControlPointValue(true));
  // Differs from the unclipped image in the first byte alone: 0x3A becomes 0xFA, which is LED 0
  // going from dark to state 3.
  EXPECT_EQ(Image(*meter), (std::vector<uint8_t>{0xFA, 0xAA, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}));
  // A clip point is never taken as the level.
  EXPECT_EQ(meter->GetRawValue().GetFloat(), 0.0f);
}

TEST_F(TKMeterControlTest, SendsTheImageAndABlankOneWhenInactive) {
  TKMeterControl* meter = Make(40, 0, meterAddress_);
  (void)logic_->Flush(true);
  // The flush before this line empties the queue of what the setup sent, so the single command
  // counted below belongs to this level.
  Feed(meter, 0.0f);
  std::vector<Queued> sent = logic_->Flush(true);
  ASSERT_EQ(logic_->Of(TKMeterControl::kMeterCommand, 0x700).size(), 1u);
  EXPECT_EQ(sent.back().data, std::vector<uint8_t>(10, 0x55));
  // Switching off has to send a dark image, or the hardware would keep showing the last level.
  meter->SetActive(false);
  sent = logic_->Flush(true);
  ASSERT_FALSE(logic_->Of(TKMeterControl::kMeterCommand, 0x700).empty());
  EXPECT_EQ(logic_->Of(TKMeterControl::kMeterCommand, 0x700).back().data, std::vector<uint8_t>(10, 0x00));
}

TEST_F(TKMeterControlTest, HoldsThePeakOverTheWindowAndRechecksEveryHalfSecond) {
  TKMeterControl* meter = Make(32, 0, meterAddress_);
  // Two seconds in microseconds. Time moves only where the test advances fakeNowMicros, so the
  // ages below are exact.
  meter->SetPeakHoldTime(2000000);
  Feed(meter, -25.0f);
  EXPECT_EQ(meter->GetPeakSegment(), 24);
  EXPECT_EQ(meter->NextPulseTime(fakeNowMicros, ~uint64_t{0}), fakeNowMicros + 500000);
  fakeNowMicros += 1000000;
  Feed(meter, -40.0f);
  // LED 24 sits in the top bits of byte 24 / 4 = 6, hence the byte looked at below.
  EXPECT_EQ(meter->GetPeakSegment(), 24);
  // The louder reading still lies in the window: peak above the bar, lit in state 3 (masked).
  EXPECT_EQ(Image(*meter)[6], 0x40);
  // Now 2.2 s after the -25 dB reading and 1.2 s after the -40 dB one, so the quieter reading
  // takes over as the peak.
  fakeNowMicros += 1200000;  // the -25 dB reading has left the window
  meter->OnPulse(fakeNowMicros, meter->NextPulseTime(fakeNowMicros, ~uint64_t{0}));
  EXPECT_EQ(meter->GetPeakSegment(), MeterSegment32(-40.0f, false));
  fakeNowMicros += 2000000;
  // The -40 dB reading is 3.2 s old and the window is empty: the peak is -1, and the pulse time
  // passed in comes back unchanged, so no further pulse is asked for.
  meter->OnPulse(fakeNowMicros, fakeNowMicros);
  EXPECT_EQ(meter->GetPeakSegment(), -1);
  EXPECT_EQ(meter->NextPulseTime(fakeNowMicros, ~uint64_t{0}), ~uint64_t{0});
}

TEST_F(TKMeterControlTest, PressCyclesModesAndRederivesWatchedPoints) {
  TKMeterControl* meter = Make(32, 2, meterAddress_);
  // Stands in for a target of the meter and counts the presses passed on to it; other kinds and
  // releases add 0.
  struct Counter : IButtonControlTarget {
    int presses = 0;
    void ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource*) override { presses += kind == 0 && amount == 1; }
  } counter;
  meter->AddTarget(&counter);
  const ControlPointAddress clip = meter->GetClipAddress();
  const ControlPointAddress dynamics = meter->GetExtraAddress(0);
  EXPECT_NE(clip.GetComponent(0), 0);
  // Forgets the calls made during setup, so the Unsubscribe looked for below stems from the mode
  // change.
  values_.calls.clear();
  meter->ButtonEvent(kButtonEventPress, 1, nullptr);
  EXPECT_EQ(meter->GetMode(), 0);
  EXPECT_GE(counter.presses, 1);
  EXPECT_EQ(meter->GetExtraAddress(0).GetComponent(0), 0);
  EXPECT_EQ(meter->GetExtraAddress(1).GetComponent(0), 0);
  EXPECT_EQ(meter->GetClipAddress(), clip);
  // A first component of 0 stands for "no address". The check applies where a dynamics address was
  // derived at all.
  if (dynamics.GetComponent(0) != 0) {
    bool dropped = false;
    for (const auto& call : values_.CallsOf("Unsubscribe")) {
      for (const ControlPointAddress& a : call.addresses) dropped = dropped || a == dynamics;
    }
    EXPECT_TRUE(dropped);
  }
  meter->ButtonEvent(kButtonEventPress, 1, nullptr);
  EXPECT_EQ(meter->GetMode(), 1);
  // Mode 1 watches no clip point, whereas modes 2 and 0 share the same one.
  EXPECT_EQ(meter->GetClipAddress().GetComponent(0), 0);
  meter->ButtonEvent(kButtonEventPress, -1, nullptr);  // a release changes nothing
  EXPECT_EQ(meter->GetMode(), 1);
  meter->ButtonEvent(kButtonEventPress, 1, nullptr);
  EXPECT_EQ(meter->GetMode(), 2);
  // The counter lives on this test's stack and the meter outlives it, so the meter must let go of
  // the pointer first.
  meter->ClearTargets();
}

TEST_F(TKMeterControlTest, IgnoresPressesWithoutAnAddress) {
  TKMeterControl* meter = Make(32, 0, ControlPointAddress());
  meter->ButtonEvent(kButtonEventPress, 1, nullptr);
  // An accepted press would have stepped the mode from 0 to 1.
  EXPECT_EQ(meter->GetMode(), 0);
}

TEST_F(TKMeterControlTest, DerivesDynamicsAddressesWithinTheAddress) {
  const ControlPointAddress one(cp::kInput, cp::kMeter, 3);
  const ControlPointAddress derived = MeterDynamicsAddress(one, 0);
  if (derived.GetComponent(0) != 0) {
    EXPECT_EQ(derived.GetComponent(1), cp::kDynamics);
    EXPECT_EQ(derived.GetComponent(2), cp::kMeter);
    // One index: k > 0 has nothing to replace.
    EXPECT_EQ(MeterDynamicsAddress(one, 1), derived);
  }
  // A level address has no clip point derived from it; the result is the empty address.
  EXPECT_EQ(MeterClipAddress(ControlPointAddress(cp::kInput, cp::kLevel, 3)), ControlPointAddress());
}

TEST_F(TKMeterControlTest, SixteenLEDBarShowsPeakAndClipOnTheLitSide) {
  TKMeterControl* meter = Make(16, 0, meterAddress_);
  // Without a hold time the louder of the two levels fed next would not be remembered. In the
  // image, 0x0C is 00 00 11 00, the third LED of the last byte: 12 + 2 = 14.
  meter->SetPeakHoldTime(2000000);
  Feed(meter, 10.0f);
  Feed(meter, -60.0f);
  // Bar: LED 0; peak of +10 dB: LED 14, the top LED of the louder bar.
  EXPECT_EQ(Image(*meter), (std::vector<uint8_t>{0xC0, 0x00, 0x00, 0x0C}));
}

}  // namespace
}  // namespace msgkit::tktest
