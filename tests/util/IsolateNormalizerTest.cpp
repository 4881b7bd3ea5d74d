// IsolateNormalizerTest.cpp — isolate states shown as flags and flags stored as states.
#include "util/IsolateNormalizer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace msgkit {
namespace {

// Both the type and the sign count: a float or int64 one is off, because only an int32 above zero
// is on. Any positive state collapses to true, so 5 comes back as 1 after a round trip.
TEST(IsolateNormalizerTest, OnlyPositiveInt32StatesShowAsOn) {
  const struct {
    const char* name;
    ControlPointValue state;
    bool shown;
  } rows[] = {
      {"Positive", ControlPointValue(int32_t(5)), true},   {"Zero", ControlPointValue(int32_t(0)), false},
      {"Negative", ControlPointValue(int32_t(-1)), false}, {"FloatOne", ControlPointValue(1.0f), false},
      {"Int64One", ControlPointValue(int64_t(1)), false},  {"Unset", ControlPointValue(), false},
  };
  const IsolateNormalizer isolate;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(isolate.Normalize(row.state), ControlPointValue(row.shown));
  }
}

// The reverse direction accepts only a bool. An int32 1 or the text "true" stores 0, so a caller
// must convert its flag before storing it.
TEST(IsolateNormalizerTest, OnlyTrueStoresStateOne) {
  const IsolateNormalizer isolate;
  EXPECT_EQ(isolate.Denormalize(ControlPointValue(true)), ControlPointValue(int32_t(1)));
  EXPECT_EQ(isolate.Denormalize(ControlPointValue(false)), ControlPointValue(int32_t(0)));
  EXPECT_EQ(isolate.Denormalize(ControlPointValue(int32_t(1))), ControlPointValue(int32_t(0)));
  EXPECT_EQ(isolate.Denormalize(ControlPointValue("true")), ControlPointValue(int32_t(0)));
}

}  // namespace
}  // namespace msgkit
