// MixerParameterAddressesEntry.h — one entry of a mixer-settings subcue: an address pattern and its target.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// What a mixer-settings entry does to each of its control points: the value, a wait
/// and a fade in milliseconds, and whether the entry takes part in a recall. hasValue
/// is the entry's changed mark, off by default: set when a value is given, edited or
/// converted, and by every restore (so never stored); copied but never compared. A
/// plain record.
struct MixerParameterTarget {
  uint32_t wait = 0;
  uint32_t fade = 0;
  ControlPointValue value;
  bool hasValue = false;
  bool enabled = true;

  /// Enabled flags, fades, waits and values all equal.
  [[nodiscard]] bool operator==(const MixerParameterTarget& other) const {
    return enabled == other.enabled && fade == other.fade && wait == other.wait && value == other.value;
  }
  [[nodiscard]] bool operator!=(const MixerParameterTarget& other) const { return !(*this == other); }
  /// Sort order: disabled first, then fade, wait (unsigned) and value ascending
  /// (the value only when `compareValues`). -1, 0 or 1.
  [[nodiscard]] static int32_t Compare(const MixerParameterTarget& a, const MixerParameterTarget& b,
                                       bool compareValues = true);
  /// The same comparison as `==` without the values.
  [[nodiscard]] bool HasSameTimes(const MixerParameterTarget& other) const {
    return enabled == other.enabled && fade == other.fade && wait == other.wait;
  }

  /// The value's text (by the display normalizer of `address`'s category when there is
  /// one, else its debug text; nothing without a value), then in parentheses the wait
  /// and fade terms (" wt=1.50s ft=2.00s"; only those the address's kind has when an
  /// address is given) and " (DISABLED)".
  [[nodiscard]] String ToString(const ControlPointAddress* address) const;
};

/// One entry of a mixer-settings subcue: an address pattern (names, indices and
/// wildcards, held by value) and the one target all its addresses share. Counted and
/// shared between copies of a subcue's data; one thread at a time. The readers never
/// fail: missing or short fields leave their defaults.
class MixerParameterAddressesEntry : public RefCountable {
 public:
  MixerParameterAddressesEntry() = default;
  MixerParameterAddressesEntry(const MixerParameterAddressesEntry& other)
      : RefCountable(), addresses_(other.addresses_), target_(other.target_) {}
  MixerParameterAddressesEntry& operator=(const MixerParameterAddressesEntry&) = delete;
  ~MixerParameterAddressesEntry() override = default;

  /// Copies the other's component sets and target: 0, or -1 when the sets could not be
  /// copied (out of memory, logged; the entry may then be part-copied).
  [[nodiscard]] int32_t CopyFrom(const MixerParameterAddressesEntry& other);
  /// Replaces the component sets only; -1 as CopyFrom.
  [[nodiscard]] int32_t SetAddresses(const IndexedBlockAddressSet& addresses);

  [[nodiscard]] IndexedBlockAddressSet& GetAddresses() { return addresses_; }
  [[nodiscard]] const IndexedBlockAddressSet& GetAddresses() const { return addresses_; }
  [[nodiscard]] MixerParameterTarget& GetTarget() { return target_; }
  [[nodiscard]] const MixerParameterTarget& GetTarget() const { return target_; }

  /// Sets the what-code to 'csi5' and adds "cpas" (the pattern) and, under "ae_t" when
  /// enabled or "ae_d" when not, one raw item: wait and fade (uint32, little-endian)
  /// and the flattened value. -1 when a field cannot be added.
  [[nodiscard]] int32_t SaveToMessage(Message& message) const;
  /// Restores the pattern from "cpas" and the target from "ae_t" (enabled) or else
  /// "ae_d" (disabled); an item of at least 8 bytes gives wait, fade and the value and
  /// sets hasValue. Always 0.
  [[nodiscard]] int32_t SetFromMessage(const Message& message);

  /// `indent` blanks, the pattern's one-based text, " -> " and the target's text.
  [[nodiscard]] String ToString(uint32_t indent) const;
  /// " this=%p [<pattern>] -> [<target>]" on standard output.
  void PrintToStream() const;
  /// The pattern fitted to its kind's component count (trailing sets dropped or {0}
  /// added) in display order, one-based; "" for a pattern that names no address.
  [[nodiscard]] String GetNormalizedAddressText() const;

  /// The address made of each component set's first value (0 for a wildcard): the
  /// first address of a concrete pattern, and the kind of a wildcard one.
  [[nodiscard]] ControlPointAddress GetLeadingAddress() const;
  /// True when the pattern names no concrete address as it stands (a wildcard or
  /// "None" component, or no component at all): such entries pass through packing.
  [[nodiscard]] bool NamesNoAddress() const { return addresses_.GetSize64() == 0; }

 private:
  IndexedBlockAddressSet addresses_;
  MixerParameterTarget target_;
};

using MixerParameterAddressesEntryRef = Ref<MixerParameterAddressesEntry>;

/// A new entry holding copies of `entry`'s component sets and target; null when memory
/// runs out (logged).
[[nodiscard]] MixerParameterAddressesEntryRef NewEntryCopy(const MixerParameterAddressesEntry& entry);

/// A copy of `address` whose components from the first index on are all 0: the kind
/// (Input 5 Level gives Input).
[[nodiscard]] ControlPointAddress GetNamePrefixAddress(const ControlPointAddress& address);

}  // namespace msgkit
