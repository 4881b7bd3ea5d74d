// ControlPointAddress.h — the eight-component address of one control point.
#pragma once

#include "msgkit/util/String.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace msgkit {

class IAddressProtocolTranslator;

/// Names one control point: eight signed 16-bit components, name codes (-128 to -1)
/// first and indices (0 and up) after, as in Input Level 5. A plain value copied
/// freely; no operation allocates except the text ones. The flag byte rides along
/// with every copy but takes no part in equality, order, hash, text or byte forms.
/// Arithmetic wraps in 16 bits; division by a zero component leaves that component.
class ControlPointAddress {
 public:
  static constexpr uint32_t kNumComponents = 8;

  constexpr ControlPointAddress() = default;
  /// The leading components given; the rest 0, flag 0.
  constexpr explicit ControlPointAddress(int16_t c0, int16_t c1 = 0, int16_t c2 = 0,
                                         int16_t c3 = 0, int16_t c4 = 0)
      : components_{c0, c1, c2, c3, c4, 0, 0, 0} {}
  /// A copy of `other` shifted by `n` (see Shift).
  ControlPointAddress(const ControlPointAddress& other, int32_t n) : ControlPointAddress(other) {
    Shift(n);
  }
  constexpr ControlPointAddress(const ControlPointAddress&) = default;
  constexpr ControlPointAddress& operator=(const ControlPointAddress&) = default;

  /// Component `i` (0 to 7); out-of-range positions read as 0.
  [[nodiscard]] constexpr int16_t GetComponent(uint32_t i) const {
    return i < kNumComponents ? components_[i] : int16_t(0);
  }
  /// Out-of-range positions are ignored.
  constexpr void SetComponent(uint32_t i, int16_t value) {
    if (i < kNumComponents) components_[i] = value;
  }
  /// Unchecked: `i` must be below 8.
  [[nodiscard]] constexpr int16_t operator[](uint32_t i) const { return components_[i]; }
  [[nodiscard]] constexpr int16_t& operator[](uint32_t i) { return components_[i]; }
  /// The eight components in order, for code that reads them all at once.
  [[nodiscard]] constexpr const int16_t* GetComponents() const { return components_; }
  [[nodiscard]] constexpr uint8_t GetFlag() const { return flag_; }
  constexpr void SetFlag(uint8_t flag) { flag_ = flag; }

  // Equality, order and hash look at the eight components only.
  [[nodiscard]] bool operator==(const ControlPointAddress& other) const {
#if defined(__SSE2__)
    // All sixteen component bytes at once: table look-ups compare every key they meet.
    const __m128i mine = _mm_loadu_si128(reinterpret_cast<const __m128i*>(components_));
    const __m128i theirs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(other.components_));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(mine, theirs)) == 0xFFFF;
#else
    for (uint32_t i = 0; i < kNumComponents; ++i) {
      if (components_[i] != other.components_[i]) return false;
    }
    return true;
#endif
  }
  [[nodiscard]] bool operator!=(const ControlPointAddress& other) const { return !(*this == other); }
  [[nodiscard]] bool operator<(const ControlPointAddress& other) const { return Compare(*this, other) < 0; }
  [[nodiscard]] bool operator>(const ControlPointAddress& other) const { return Compare(*this, other) > 0; }
  /// c0 + 1009·c1 + 1013·c2 + 1019·c3 + 1021·c4 + 1031·c5 + 1033·c6 + 1039·c7, wrapping.
  /// Inline: every table keyed by address hashes its key at each look-up.
  [[nodiscard]] uint32_t HashCode() const {
#if defined(__SSE2__)
    // Products summed in pairs into 32-bit lanes, which no component can overflow
    // (32,768 · 1,039 · 2 < 2^31), then the four lanes added with wrapping.
    const __m128i components = _mm_loadu_si128(reinterpret_cast<const __m128i*>(components_));
    __m128i sums = _mm_madd_epi16(components, _mm_setr_epi16(1, 1009, 1013, 1019, 1021, 1031, 1033, 1039));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
    return uint32_t(_mm_cvtsi128_si32(sums));
#else
    constexpr int32_t kFactors[kNumComponents] = {1, 1009, 1013, 1019, 1021, 1031, 1033, 1039};
    uint32_t hash = 0;
    for (uint32_t i = 0; i < kNumComponents; ++i) hash += uint32_t(int32_t(components_[i]) * kFactors[i]);
    return hash;
#endif
  }

  /// -1, 0 or 1: the first differing component decides, as signed values.
  [[nodiscard]] static int32_t Compare(const ControlPointAddress& a, const ControlPointAddress& b);
  /// Compare as a queue sort callback.
  [[nodiscard]] static int32_t CompareByPointer(const ControlPointAddress* a,
                                                const ControlPointAddress* b, void* cookie);
  /// Components from `from` up to, not including, min(to, 8) are equal.
  [[nodiscard]] static bool ComponentsMatch(const ControlPointAddress& a, const ControlPointAddress& b,
                                            uint32_t from, uint32_t to);
  /// Both name prefixes have the same length and the same codes.
  [[nodiscard]] static bool HasSameNamePrefix(const ControlPointAddress& a, const ControlPointAddress& b);
  /// For two addresses of one kind: by the second index, then the first, ignoring later
  /// components; otherwise Compare.
  [[nodiscard]] static int32_t CompareWithinKind(const ControlPointAddress& a, const ControlPointAddress& b);
  /// Position by position through the current translator: names by their text (byte
  /// order), a name before a number, numbers as signed values.
  [[nodiscard]] static int32_t CompareByText(const ControlPointAddress& a, const ControlPointAddress& b);
  /// CompareByText of the GetIndicesFirst copies.
  [[nodiscard]] static int32_t CompareIndicesFirstByText(const ControlPointAddress& a,
                                                         const ControlPointAddress& b);

  /// Position of the first non-negative component; 8 when there is none.
  [[nodiscard]] uint32_t GetNamePrefixLength() const;
  /// Position of the last non-zero component plus one; 0 for the all-zero address.
  [[nodiscard]] uint32_t GetUsedLength() const;
  /// The n-th (from 0) non-negative component, or `defaultValue` when there are fewer.
  [[nodiscard]] int16_t GetIndex(uint32_t n, int16_t defaultValue = 0) const;
  /// Position of the n-th non-negative component, or -1 when there are fewer.
  [[nodiscard]] int16_t GetIndexPosition(uint32_t n) const;
  /// Position of the first component equal to `code`, or -1.
  [[nodiscard]] int32_t FindComponent(int16_t code) const;
  /// True for addresses that report state rather than hold a setting (meters, sizes,
  /// statuses, minimum and maximum …): value snapshots skip them when merging.
  [[nodiscard]] bool IsStatusAddress() const;

  // Component-wise arithmetic; results keep the left operand's flag.
  [[nodiscard]] ControlPointAddress operator+(const ControlPointAddress& rhs) const;
  [[nodiscard]] ControlPointAddress operator-(const ControlPointAddress& rhs) const;
  [[nodiscard]] ControlPointAddress operator*(const ControlPointAddress& rhs) const;
  [[nodiscard]] ControlPointAddress operator/(const ControlPointAddress& rhs) const;
  ControlPointAddress& operator+=(const ControlPointAddress& rhs);
  ControlPointAddress& operator-=(const ControlPointAddress& rhs);
  ControlPointAddress& operator*=(const ControlPointAddress& rhs);
  /// A zero divisor component leaves that component unchanged.
  ControlPointAddress& operator/=(const ControlPointAddress& rhs);
  /// A copy in which each component that is non-zero in `other` becomes that component
  /// times `factor`, truncated to 16 bits.
  [[nodiscard]] ControlPointAddress OverrideScaled(const ControlPointAddress& other, int32_t factor) const;

  /// n > 0 drops the first n components (zeros fill the end); n < 0 moves every
  /// component -n places back (zeros fill the front, the end falls off); |n| >= 8
  /// clears all. The flag stays.
  void Shift(int32_t n);
  /// A copy shifted by -n: n zero components in front.
  [[nodiscard]] ControlPointAddress GetShiftedRight(int32_t n) const;
  /// Names-first shape to display order: first name (two when it is a modifier), then
  /// index, name, index … (Input Aux Level 3 4 → Input 3 Aux 4 Level). Looks at the
  /// first `count` components (-1: up to the last non-zero one). Flag 0.
  [[nodiscard]] ControlPointAddress Regroup(int32_t count) const;
  /// The first `count` components (-1: up to the last non-zero one), names first, then
  /// indices, each group in order; the rest 0, flag 0.
  [[nodiscard]] ControlPointAddress SortNamesFirst(int32_t count) const;
  /// All eight components, indices (zeros included) first, then names; flag 0.
  [[nodiscard]] ControlPointAddress GetIndicesFirst() const;

  /// Fills `out` with the text form through `translator` (null: the process-wide one).
  String& ToString(String& out, bool oneBased, const IAddressProtocolTranslator* translator = nullptr) const;
  [[nodiscard]] String ToString(bool oneBased, const IAddressProtocolTranslator* translator = nullptr) const;
  /// Parses `text` into this address; -1 (address unchanged) for a token that is
  /// neither a name nor a number.
  [[nodiscard]] int32_t SetFromString(const String& text, bool oneBased,
                                      const IAddressProtocolTranslator* translator = nullptr);
  /// Writes "CPA <object address>: <text>" and a line feed to standard output.
  void PrintToStream(bool oneBased = false, const IAddressProtocolTranslator* translator = nullptr) const;

 private:
  int16_t components_[kNumComponents] = {};
  uint8_t flag_ = 0;
};

/// The process-wide all-zero address.
[[nodiscard]] const ControlPointAddress& GetEmptyControlPointAddress();

}  // namespace msgkit
