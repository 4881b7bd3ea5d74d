// ExtrasFrameTest.cpp — an EQ column's delay and dynamics frames are enabled only for channels that have the unit.
#include "windows/mixing/ExtrasFrame.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "util/SimplePageController.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using namespace component;

// Input 0 has a delay and dynamics units 0 and 1; input 1 dynamics unit 0 only; input 2 neither.
ControlPointValue SomeInputsWithUnits() {
  ConfigRef config(new Config);
  DoubleMappingRef delays(new DoubleMapping);
  // The first range set holds the channels and the second the units those channels have, so this
  // line gives input 0 the delay unit 0.
  EXPECT_EQ(delays->PutValue(IndexRangeSet(IndexRange(0, 0)), IndexRangeSet(IndexRange(0, 0))), 0);
  EXPECT_EQ(config->PutDoubleMapping(ControlPointAddress(kInput, kDelay), delays), 0);
  DoubleMappingRef dynamics(new DoubleMapping);
  // The two inputs have different units, so they need separate entries: input 0 maps to units 0
  // and 1, input 1 to unit 0. Input 2 is in neither mapping.
  EXPECT_EQ(dynamics->PutValue(IndexRangeSet(IndexRange(0, 0)), IndexRangeSet(IndexRange(0, 1))), 0);
  EXPECT_EQ(dynamics->PutValue(IndexRangeSet(IndexRange(1, 1)), IndexRangeSet(IndexRange(0, 0))), 0);
  EXPECT_EQ(config->PutDoubleMapping(ControlPointAddress(kInput, kDynamics), dynamics), 0);
  return ControlPointValue(config);
}

TEST(ExtrasFrameTest, EnablesOnlyForChannelsThatHaveTheUnit) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  testkit::RecordingGateway gateway;
  SimplePageController page;
  // The number after the title is the unit the frame stands for. All three frames share one
  // gateway and one page controller.
  ExtrasFrame delay(QStringLiteral("Delay Control Points"), 0, ControlPointAddress(kInput, kDelay), &gateway, &page,
                    nullptr);
  ExtrasFrame unit0(QStringLiteral("Dynamics Control Points"), 0, ControlPointAddress(kInput, kDynamics), &gateway,
                    &page, nullptr);
  ExtrasFrame unit1(QStringLiteral("Dynamics Control Points"), 1, ControlPointAddress(kInput, kDynamics), &gateway,
                    &page, nullptr);
  // Qt disables the children of a disabled widget, so this button shows that controls placed
  // inside a frame follow it.
  auto* inside = new QPushButton(&unit1);
  // Before any configuration every frame is off, whatever the page.
  page.PageChanged(0, 0, 0);
  EXPECT_FALSE(delay.isEnabled());
  EXPECT_FALSE(unit0.isEnabled());

  // The configuration is handed to each frame directly. The next PageChanged in the loop is then
  // judged against it.
  delay.ControlPointValueUpdated(ControlPointAddress(kSystem, kConfig), SomeInputsWithUnits());
  unit0.ControlPointValueUpdated(ControlPointAddress(kSystem, kConfig), SomeInputsWithUnits());
  unit1.ControlPointValueUpdated(ControlPointAddress(kSystem, kConfig), SomeInputsWithUnits());
  struct Row {
    const char* name;
    int16_t channel;
    int16_t empty;
    bool delay, unit0, unit1;
  };
  // The last row uses channel 0, which has every unit, so the empty flag alone must turn the
  // frames off.
  const Row rows[] = {
      {"delay and both units", 0, 0, true, true, true},
      {"dynamics unit 0 only", 1, 0, false, true, false},
      {"no unit at all", 2, 0, false, false, false},
      {"empty page", 0, 1, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows run on the same frames, so they also check that a frame goes off again after it was
    // on: unit1 is enabled by the first row and disabled by the second.
    page.PageChanged(row.channel, 0, row.empty);
    EXPECT_EQ(delay.isEnabled(), row.delay);
    EXPECT_EQ(unit0.isEnabled(), row.unit0);
    EXPECT_EQ(unit1.isEnabled(), row.unit1);
    EXPECT_EQ(inside->isEnabled(), row.unit1);
  }
}

}  // namespace
}  // namespace msgkit
