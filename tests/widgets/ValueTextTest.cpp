// ValueTextTest.cpp — a float value's text is exactly Qt's "%.02f" form, for edge values and a sweep over every float magnitude.
#include "widgets/ValueText.h"

#include <gtest/gtest.h>

#include <QString>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

namespace msgkit {
namespace {

// The reference text. The float is widened to double, which loses nothing and is the type a
// variadic "%f" takes.
QString QtForm(float value) { return QString::asprintf("%.02f", double(value)); }

TEST(ValueTextTest, FloatTextMatchesQtsFixedTwoDecimalsForm) {
  const float edges[] = {0.0f,
                         -0.0f,
                         0.004f,
                         -0.004f,
                         0.005f,
                         -0.005f,
                         0.015f,
                         0.125f,  // exactly half way: the binary value decides
                         0.375f,
                         1.0f,
                         -1.0f,
                         -40.0f,
                         99.995f,
                         123456.789f,
                         16777216.0f,
                         1e20f,
                         -3.4e38f,
                         std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::lowest(),
                         std::numeric_limits<float>::min(),
                         std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(),
                         -std::numeric_limits<float>::quiet_NaN()};
  for (const float value : edges) {
    SCOPED_TRACE(std::to_string(value));
    // The empty normalizer reference leaves the value unscaled, so the result can be compared with
    // the raw float's text.
    EXPECT_EQ(FormatControlValue(ControlPointValue(value), ControlPointValueNormalizerRef()), QtForm(value));
  }
  // Bit patterns spread over every exponent and both signs.
  uint32_t state = 12345;
  // Ends the sweep after five failures, so a general formatting error does not flood the log with
  // up to 20000 messages.
  int mismatches = 0;
  for (int i = 0; i < 20000 && mismatches < 5; ++i) {
    // A linear congruential step in unsigned arithmetic, which wraps at 32 bits by definition. The
    // fixed start gives the same values on each run, and an odd increment with a multiplier of the
    // form 4k + 1 means no state repeats within the loop.
    state = state * 1664525u + 1013904223u;
    // Takes the bits as they are instead of converting the number, so NaNs, infinities and
    // denormals can come up as well.
    const float value = std::bit_cast<float>(state);
    const QString text = FormatControlValue(ControlPointValue(value), ControlPointValueNormalizerRef());
    if (text != QtForm(value)) {
      ++mismatches;
      // Prints the bit pattern, from which the failing float can be rebuilt exactly.
      ADD_FAILURE() << "bits " << state << ": " << text.toStdString() << " != " << QtForm(value).toStdString();
    }
  }
}

}  // namespace
}  // namespace msgkit
