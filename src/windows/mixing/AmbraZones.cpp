// AmbraZones.cpp — the Ambra early-reflection zone layouts, and the normalizer that picks a unit channel's input.
#include "windows/mixing/AmbraZones.h"

#include "controlpoints/IndexRangeSet.h"

#include <algorithm>

namespace msgkit {

namespace {

// Early-reflection matrix types that make zones: inputs 1-16 cross-coupled, zoned 8/8 and
// 4/4/4/4; outputs 16, 8/8 and zoned 4/4/4/4.
constexpr int32_t kInputsFull = 4;
constexpr int32_t kInputsZoned8 = 5;
constexpr int32_t kInputsZoned4 = 13;
constexpr int32_t kOutputsFull = 0;
constexpr int32_t kOutputsZoned8 = 2;
constexpr int32_t kOutputsZoned4 = 4;

}  // namespace

ERZoneLayout ERZoneLayoutFor(const ControlPointValue& input, const ControlPointValue& output) {
  // GetInt32's fallback of -1 equals none of the matrix constants, so such a value falls through
  // to the last return.
  const int32_t in = input.GetInt32(-1);
  const int32_t out = output.GetInt32(-1);
  // Full inputs make one zone whatever the outputs are; the output type only decides the name.
  // Types (4, 0) give {1, 0}, while (4, 2) give {1, 3}, one zone shown as custom.
  if (in == kInputsFull) return {1, out == kOutputsFull ? 0 : kERZoneChoiceCustom};
  if (in == kInputsZoned8) return out == kOutputsZoned8 ? ERZoneLayout{2, 1} : ERZoneLayout{1, kERZoneChoiceCustom};
  if (in == kInputsZoned4 && out == kOutputsZoned4) return {4, 2};
  return {1, kERZoneChoiceCustom};
}

// The inverse of ERZoneLayoutFor: choice 2 gives types 13 and 4, which read back as {4, 2}. When
// it returns false, `input` and `output` keep what the caller had in them.
bool ERZoneMatrices(int32_t choice, int32_t& input, int32_t& output) {
  switch (choice) {
    case 0: input = kInputsFull, output = kOutputsFull; return true;
    case 1: input = kInputsZoned8, output = kOutputsZoned8; return true;
    case 2: input = kInputsZoned4, output = kOutputsZoned4; return true;
    default: return false;
  }
}

// With no inputs the range is -1 to -1, so "no input" is the only position until SetInputs gets a
// set.
AmbraInputNormalizer::AmbraInputNormalizer() { SetInputs(nullptr); }

void AmbraInputNormalizer::SetInputs(const IndexRangeSet* inputs) {
  inputs_.clear();
  if (inputs != nullptr) {
    const Queue<IndexRange>& ranges = inputs->GetRanges();
    for (uint32_t r = 0; r < ranges.GetNumItems(); ++r) {
      const IndexRange& range = ranges.GetItemAt(r);
      if (range.IsNone()) continue;
      for (int32_t i = range.GetFirst(); i <= range.GetLast(); ++i) inputs_.push_back(int16_t(i));
    }
  }
  // Normalize's binary search needs ascending order, and a duplicate from overlapping ranges would
  // give one input two positions. Inputs 5, 1, 2, 2 become 1, 2, 5.
  std::sort(inputs_.begin(), inputs_.end());
  inputs_.erase(std::unique(inputs_.begin(), inputs_.end()), inputs_.end());
  // The range has one position more than there are inputs: three inputs make it -1 to 2.
  const int32_t status = SetRange(ControlPointValue(int32_t(-1)), ControlPointValue(int32_t(inputs_.size()) - 1),
                                  0.0f, 1.0f);
  (void)status;  // both ends are int32
}

ControlPointValue AmbraInputNormalizer::Normalize(const ControlPointValue& raw) const {
  const int32_t input = raw.GetInt32(0);
  const auto it = std::lower_bound(inputs_.begin(), inputs_.end(), input);
  // lower_bound may stop at a larger input, so equality is checked too. With inputs 1, 2, 5, raw 5
  // becomes position 2; raw 3 stops at 5 and becomes -1.
  const int32_t position = it != inputs_.end() && *it == input ? int32_t(it - inputs_.begin()) : -1;
  return LinearFloatControlPointValueNormalizer::Normalize(ControlPointValue(position));
}

ControlPointValue AmbraInputNormalizer::Denormalize(const ControlPointValue& userForm) const {
  const ControlPointValue position = LinearFloatControlPointValueNormalizer::Denormalize(userForm);
  // Any result that is not an int32 counts as "no input", and the bounds check below keeps a
  // position outside the list from indexing the vector.
  const int32_t p = position.GetType() == kValueTypeInt32 ? position.GetInt32() : -1;
  return ControlPointValue(p >= 0 && p < int32_t(inputs_.size()) ? int32_t(inputs_[size_t(p)]) : int32_t(-1));
}

}  // namespace msgkit
