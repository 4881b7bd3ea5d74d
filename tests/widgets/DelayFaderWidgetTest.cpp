// DelayFaderWidgetTest.cpp — the delay fader's travel follows the frame configuration per channel.
#include "widgets/DelayFaderWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

const ControlPointAddress kDelayBase(kInput, kDelay, 0);

IndexRangeSet Channels(int16_t first, int16_t last) {
  IndexRangeSet set;
  EXPECT_EQ(set.AppendRange(IndexRange(first, last)), 0);
  return set;
}

// Channels 0..3 delay up to 500 ms; 4..7 have an entry without "delay".
ConfigRef MakeConfig(int32_t delay = 500) {
  DoubleValueRangeMappingRef mapping(new DoubleValueRangeMapping);
  MessageRef limited = GetMessageFromPool();
  EXPECT_EQ(limited->AppendInt32(String("delay"), delay), 0);
  EXPECT_EQ(mapping->PutValue(Channels(0, 3), limited), 0);
  EXPECT_EQ(mapping->PutValue(Channels(4, 7), GetMessageFromPool()), 0);
  ConfigRef config(new Config);
  EXPECT_EQ(config->PutDoubleValueRangeMapping(kDelayBase, mapping), 0);
  return config;
}

class DelayFaderWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  // Shown on channel `channel` of the paged base address, raw value 250 ms known.
  void Show(DelayFaderWidget& fader, int16_t channel) {
    for (int16_t ch = 0; ch < 32; ++ch) {
      gateway.SetKnownValue(ControlPointAddress(kInput, kDelay, ch), ControlPointValue(250.0f));
    }
    fader.SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
    fader.SetBaseAddress(kDelayBase);
    fader.SetPageIndices(channel, 0, 0);
    fader.resize(21, 145);
    fader.show();
  }

  RecordingGateway gateway;
};

TEST_F(DelayFaderWidgetTest, TravelIsTheChannelsMaximumDelayOrTheDefault) {
  struct Case {
    int16_t channel;
    uint32_t channelComponent;
    int32_t maximum;
  };
  const Case cases[] = {
      {2, 2, 500},  // entry with "delay"
      {5, 2, -1},   // entry without the field
      {20, 2, -1},  // no entry holds the channel
      {2, 1, -1},   // the component names the parameter (negative): no look-up
  };
  gateway.SetKnownValue(FrameConfigAddress(), ControlPointValue(MakeConfig()));
  for (const Case& c : cases) {
    DelayFaderWidget fader(false, c.channelComponent, &gateway, nullptr, nullptr);
    Show(fader, c.channel);
    EXPECT_EQ(fader.GetMaximumDelay(), c.maximum) << c.channel;
    const float full = c.maximum >= 0 ? float(c.maximum) : 1360.0f;
    EXPECT_NEAR(fader.GetNormalizedValue().GetFloat(-1.0f), 250.0f / full, 1e-4f) << c.channel;
  }
}

TEST_F(DelayFaderWidgetTest, FollowsPagingAndConfigurationChanges) {
  DelayFaderWidget fader(true, 2, &gateway, nullptr, nullptr);
  Show(fader, 1);
  EXPECT_EQ(fader.GetMaximumDelay(), -1);  // no configuration yet

  // The configuration subscription was made once at construction, at this gateway.
  const auto adds = gateway.CallsOf("Subscribe");
  ASSERT_FALSE(adds.empty());
  ASSERT_EQ(adds.front().addresses.size(), 1u);
  EXPECT_TRUE(adds.front().addresses[0] == FrameConfigAddress());

  fader.ControlPointValueUpdated(FrameConfigAddress(), ControlPointValue(MakeConfig()));
  EXPECT_EQ(fader.GetMaximumDelay(), 500);
  EXPECT_NEAR(fader.GetNormalizedValue().GetFloat(-1.0f), 0.5f, 1e-4f);

  // The same range again keeps the normalizer; a new one replaces it.
  const IControlPointValueNormalizer* before = fader.GetNormalizer().GetItem();
  fader.ControlPointValueUpdated(FrameConfigAddress(), ControlPointValue(MakeConfig()));
  EXPECT_EQ(fader.GetNormalizer().GetItem(), before);
  fader.ControlPointValueUpdated(FrameConfigAddress(), ControlPointValue(MakeConfig(1000)));
  EXPECT_EQ(fader.GetMaximumDelay(), 1000);
  EXPECT_NEAR(fader.GetNormalizedValue().GetFloat(-1.0f), 0.25f, 1e-4f);

  // Paged to a channel without an entry: the default range.
  fader.SetPageIndices(12, 0, 0);
  EXPECT_EQ(fader.GetMaximumDelay(), -1);
  fader.SetPageIndices(0, 0, 0);
  EXPECT_EQ(fader.GetMaximumDelay(), 1000);

  // A configuration point carrying another type drops the configuration.
  fader.ControlPointValueUpdated(FrameConfigAddress(), ControlPointValue(3.0f));
  EXPECT_EQ(fader.GetMaximumDelay(), -1);
  EXPECT_NEAR(fader.GetNormalizedValue().GetFloat(-1.0f), 250.0f / 1360.0f, 1e-4f);
  EXPECT_EQ(fader.GetArchiveKey(), String("s24"));
}

TEST_F(DelayFaderWidgetTest, WithoutAGatewayKeepsTheDefaultRange) {
  DelayFaderWidget fader(false, 2, nullptr, nullptr, nullptr);
  EXPECT_EQ(fader.GetMaximumDelay(), -1);
  ASSERT_TRUE(fader.GetNormalizer());
  fader.SetBaseAddress(kDelayBase);
  fader.resize(21, 145);
  fader.show();
  (void)fader.grab();
  EXPECT_EQ(fader.GetMaximumDelay(), -1);
}

}  // namespace
}  // namespace msgkit
