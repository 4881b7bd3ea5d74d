// ZebConfigGlobalsTest.cpp — the global counts clamp unsigned and default when absent.
#include "windows/frame/ZebConfigGlobals.h"

#include "msgkit/message/Message.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

// Checks how the global counts are limited, parsed from text and read from a configuration
// message. ZebGlobalCount selects the limits, the default and the field name that apply. Values
// are compared as unsigned, so a negative one counts as huge and ends at the upper limit, not the
// lower.
TEST(ZebConfigGlobalsTest, CountsClampAsUnsignedValues) {
  struct Row {
    ZebGlobalCount which;
    int32_t value;
    int32_t clamped;
  };
  // For players, -5 reads as 4294967291 and becomes 127, while 0 is raised to 1. Groups and
  // assigns accept 0.
  const Row rows[] = {
      {ZebGlobalCount::kBuses, 300, 256},    {ZebGlobalCount::kBuses, 255, 255},
      {ZebGlobalCount::kBuses, -1, 256},     {ZebGlobalCount::kVGroups, 256, 256},
      {ZebGlobalCount::kVGroups, 0, 0},      {ZebGlobalCount::kPlayers, 0, 1},
      {ZebGlobalCount::kPlayers, 128, 127},  {ZebGlobalCount::kPlayers, -5, 127},
      {ZebGlobalCount::kPlayers, 4, 4},      {ZebGlobalCount::kAssigns, -3, 16},
      {ZebGlobalCount::kAssigns, 15, 15},    {ZebGlobalCount::kAssigns, 0, 0},
  };
  for (const Row& row : rows) {
    // The testing:: qualifier is needed because plain Message means msgkit::Message here.
    SCOPED_TRACE(testing::Message() << int(row.which) << " " << row.value);
    EXPECT_EQ(ClampGlobalCount(row.which, row.value), row.clamped);
  }
}

TEST(ZebConfigGlobalsTest, FieldsReadLeadingDigitsAndMessagesDefaultMissingOrMistypedCounts) {
  EXPECT_EQ(ParseGlobalCount(QStringLiteral("48 buses")), 48);
  EXPECT_EQ(ParseGlobalCount(QStringLiteral("none")), 0);
  EXPECT_EQ(ParseGlobalCount(QStringLiteral("-3")), -3);
  // Digits beyond the int32 range saturate instead of wrapping round.
  EXPECT_EQ(ParseGlobalCount(QStringLiteral("99999999999999")), INT32_MAX);

  Message config;
  ASSERT_EQ(config.AppendString("numplayers", "4"), 0);  // text, not a count
  ASSERT_EQ(config.AppendInt32("numassigns", -3), 0);
  // Groups and buses have no field here and fall back to 32. The players field exists but holds
  // text, so it counts as missing and gives 1.
  EXPECT_EQ(ReadGlobalCount(config, ZebGlobalCount::kVGroups), 32);
  EXPECT_EQ(ReadGlobalCount(config, ZebGlobalCount::kBuses), 32);
  EXPECT_EQ(ReadGlobalCount(config, ZebGlobalCount::kPlayers), 1);
  EXPECT_EQ(ReadGlobalCount(config, ZebGlobalCount::kAssigns), 16);
  EXPECT_STREQ(GetGlobalCountFieldName(ZebGlobalCount::kBuses), "numbuses");
}

}  // namespace
}  // namespace msgkit
