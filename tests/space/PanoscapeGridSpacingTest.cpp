// PanoscapeGridSpacingTest.cpp — grid spacing values, their stored and text forms.
#include "space/PanoscapeGridSpacing.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/TypeCodes.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

// Checks the grid spacing as a plain value of four numbers, two per axis: defaults, comparison,
// text, and copying the first axis over the second. In a Message it is stored as int8 items in one
// field, named by the caller's prefix plus "_gs", and restoring replaces as many values as the
// field holds.
TEST(PanoscapeGridSpacingTest, DefaultsAndComparison) {
  const PanoscapeGridSpacing spacing;
  EXPECT_EQ(spacing.ToString(), QStringLiteral("20, 5, 20, 5"));
  EXPECT_EQ(spacing, PanoscapeGridSpacing(20, 5, 20, 5));
  for (uint32_t i = 0; i < PanoscapeGridSpacing::kNumValues; ++i) {
    PanoscapeGridSpacing other;
    // 7 differs from both defaults, 20 and 5, so changing any single value has to break equality.
    other.Set(i, 7);
    EXPECT_NE(other, spacing) << "value " << i;
    EXPECT_EQ(other[i], 7) << "value " << i;
  }
  // Index 4 is one past the last value and reads as 0.
  EXPECT_EQ(spacing[4], 0);
  EXPECT_EQ(PanoscapeGridSpacing(255, 255, 0, 1).ToString(), QStringLiteral("255, 255, 0, 1"));
}

TEST(PanoscapeGridSpacingTest, MakeDualCopiesTheFirstAxis) {
  PanoscapeGridSpacing spacing(8, 3, 40, 2);
  spacing.MakeDual();
  EXPECT_EQ(spacing, PanoscapeGridSpacing(8, 3, 8, 3));
}

TEST(PanoscapeGridSpacingTest, SavesFourBytesAndRestoresWhatIsThere) {
  Message saved;
  ASSERT_EQ(PanoscapeGridSpacing(200, 4, 10, 2).SaveToMessage(saved, "cart"), 0);
  // The field type is signed, so 200 is held as 200 - 256 = -56 and has to be read back as an
  // unsigned byte.
  EXPECT_EQ(saved.CountFieldItems("cart_gs", kInt8TypeCode), 4u);

  PanoscapeGridSpacing restored;
  restored.RestoreFromMessage(saved, "cart");
  EXPECT_EQ(restored, PanoscapeGridSpacing(200, 4, 10, 2));  // 200 survives the signed byte

  const struct {
    const char* what;
    int values;
    PanoscapeGridSpacing expected;
  } partial[] = {
      {"no field", 0, PanoscapeGridSpacing(1, 2, 3, 4)},
      {"two values", 2, PanoscapeGridSpacing(9, 8, 3, 4)},
      {"four values", 4, PanoscapeGridSpacing(9, 8, 7, 6)},
  };
  for (const auto& c : partial) {
    Message message;
    const int8_t values[] = {9, 8, 7, 6};
    for (int i = 0; i < c.values; ++i) ASSERT_EQ(message.AppendInt8("polar_gs", values[i]), 0);
    // Starting from 1, 2, 3, 4 shows which values were left alone: with two items stored, 9 and 8
    // replace the first two while 3 and 4 stay.
    PanoscapeGridSpacing spacing(1, 2, 3, 4);
    spacing.RestoreFromMessage(message, "polar");
    EXPECT_EQ(spacing, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace msgkit
