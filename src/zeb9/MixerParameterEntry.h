// MixerParameterEntry.h — one parameter change of a mixer-parameter subcue, over a range of indices.
#pragma once

#include "controlpoints/IndexRangeSet.h"
#include "zeb9/RingQueue.h"

#include <cstdint>
#include <memory>

namespace msgkit::engine {

/// What every entry kind holds: the parameter (class × 128 + number indexes the cue
/// engine's tables), wait and fade in tenths of a second, the value and an optional text
/// the entry owns. A copy holds its own copy of the text; when that copy cannot be
/// allocated the target keeps its previous text. Two entries are equal when their times
/// are, and either both texts are (values then ignored) or neither has a text and the
/// values are.
class MixerParameterEntry {
 public:
  MixerParameterEntry() = default;
  MixerParameterEntry(const MixerParameterEntry& other) { CopyFrom(other); }
  MixerParameterEntry(MixerParameterEntry&& other) noexcept = default;
  MixerParameterEntry& operator=(const MixerParameterEntry& other);
  MixerParameterEntry& operator=(MixerParameterEntry&& other) noexcept = default;
  virtual ~MixerParameterEntry() = default;

  bool operator==(const MixerParameterEntry& other) const;
  bool operator!=(const MixerParameterEntry& other) const { return !(*this == other); }

  /// The text, or null when the entry has none.
  const char* GetText() const { return text_.get(); }
  /// Stores a copy of `text`; null drops the text. False (previous text kept) when the
  /// copy cannot be allocated.
  [[nodiscard]] bool SetText(const char* text);

  uint8_t parameterClass = 0;
  uint8_t parameterNumber = 0;
  int32_t waitTime = 0;
  int32_t fadeTime = 0;
  int32_t value = 0;

 private:
  void CopyFrom(const MixerParameterEntry& other);

  std::unique_ptr<char[]> text_;
};

/// An entry over the first of `ranges` by the second.
class SingleMixerParameterEntry : public MixerParameterEntry {
 public:
  IndexRange ranges[2];

  bool operator==(const SingleMixerParameterEntry& other) const {
    return MixerParameterEntry::operator==(other);
  }
};

/// An entry over every range of `rangeList` paired with `fixedRange`: the list serves the
/// second dimension when `listIsSecond` is set, the first otherwise.
class LinearMixerParameterEntry : public MixerParameterEntry {
 public:
  uint8_t listIsSecond = 0;
  IndexRange fixedRange;
  IndexRangeQueue rangeList{3};

  bool operator==(const LinearMixerParameterEntry& other) const {
    return MixerParameterEntry::operator==(other);
  }
};

/// An entry over every pair of a range of the first list and a range of the second.
class PlanarMixerParameterEntry : public MixerParameterEntry {
 public:
  IndexRangeQueue rangeLists[2] = {IndexRangeQueue(3), IndexRangeQueue(3)};

  bool operator==(const PlanarMixerParameterEntry& other) const {
    return MixerParameterEntry::operator==(other);
  }
};

using SingleMixerParameterEntryQueue = RingQueue<SingleMixerParameterEntry>;
using LinearMixerParameterEntryQueue = RingQueue<LinearMixerParameterEntry>;
using PlanarMixerParameterEntryQueue = RingQueue<PlanarMixerParameterEntry>;

}  // namespace msgkit::engine
