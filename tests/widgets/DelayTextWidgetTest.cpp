// DelayTextWidgetTest.cpp — the delay cell's range follows the frame configuration; typed delays are clamped to it.
#include "widgets/DelayTextWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/FloatControlPointValueNormalizer.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "widgets/DelayFaderWidget.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Typed delays are checked against a maximum that depends on the channel, taken from a frame
// configuration published as a control point. The helper builds a configuration limiting the first
// four channels; the tests then page a cell to a channel inside or outside that range, commit a
// text and read what was sent. A cell without a gateway must fall back to the default range.
const ControlPointAddress kDelayCellBase(kInput, kDelay, 0);

// Channels 0..3 delay up to 500 ms.
ConfigRef MakeDelayCellConfig() {
  // The range includes both ends, so channels 0, 1, 2 and 3 are limited and 4 is not.
  IndexRangeSet channels;
  EXPECT_EQ(channels.AppendRange(IndexRange(0, 3)), 0);
  DoubleValueRangeMappingRef mapping(new DoubleValueRangeMapping);
  MessageRef limited = GetMessageFromPool();
  EXPECT_EQ(limited->AppendInt32(String("delay"), 500), 0);
  EXPECT_EQ(mapping->PutValue(channels, limited), 0);
  ConfigRef config(new Config);
  EXPECT_EQ(config->PutDoubleValueRangeMapping(kDelayCellBase, mapping), 0);
  return config;
}

TEST(DelayTextWidgetTest, TypedDelaysAreClampedToTheChannelsMaximum) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  RecordingGateway gateway;
  gateway.SetKnownValue(FrameConfigAddress(), ControlPointValue(MakeDelayCellConfig()));
  struct Case {
    int16_t channel;
    int32_t maximum;
    float sent;
  };
  // Typing 900 on channel 2 is cut to its limit of 500. Channel 9 has no entry, reports -1 and
  // uses the default range up to 1360, so 900 passes unchanged.
  for (const Case c : {Case{2, 500, 500.0f}, Case{9, -1, 900.0f}}) {
    SCOPED_TRACE(c.channel);
    gateway.calls.clear();
    DelayTextWidget cell(2, &gateway, nullptr, nullptr);
    // The offset has a 1 in the channel component, so page index 9 turns channel 0 into 0 + 9 × 1
    // = 9. The constructor's 2 is the zero-based place of that same component.
    cell.SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
    cell.SetBaseAddress(kDelayCellBase);
    cell.SetPageIndices(c.channel, 0, 0);
    cell.show();
    EXPECT_EQ(cell.GetMaximumDelay(), c.maximum);
    // The sizing text stays at the default maximum even on the channel limited to 500, so the
    // cell's width does not depend on the channel.
    EXPECT_EQ(cell.GetSizingText(), QStringLiteral("1360.0ms"));
    cell.SetEditTextAndCommit(QStringLiteral("900"), true);
    const auto sets = gateway.CallsOf("Set");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_NEAR(sets[0].values[0].GetFloat(-1.0f), c.sent, 1e-3f);
  }
}

TEST(DelayTextWidgetTest, WithoutAGatewayKeepsTheDefaultRange) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  DelayTextWidget cell(2, nullptr, nullptr, nullptr);
  EXPECT_EQ(cell.GetMaximumDelay(), -1);
  ASSERT_NE(cell.GetValueNormalizer(), nullptr);
  // -1 says only that no configured limit applies; the normalizer still has a real upper bound.
  EXPECT_EQ(cell.GetValueNormalizer()->GetMaximum(), ControlPointValue(1360.0f));
  cell.SetBaseAddress(kDelayCellBase);
  cell.show();
  (void)cell.grab();
  EXPECT_EQ(std::string(cell.GetArchiveKey().Cstr()), "s24");
}

}  // namespace
}  // namespace msgkit
