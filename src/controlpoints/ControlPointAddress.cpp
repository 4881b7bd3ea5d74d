// ControlPointAddress.cpp — order, hash, arithmetic, rearrangements and text of addresses.
#include "controlpoints/ControlPointAddress.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ComponentCodes.h"

#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

constexpr uint32_t kComponentCount = ControlPointAddress::kNumComponents;

// Differences of two int16 components lie within -65535 to 65535, so the int32 argument cannot
// overflow.
int32_t Sign(int32_t difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

// How many leading components a rearrangement looks at: -1 means up to the last
// non-zero one, anything else is clipped to 0..8.
uint32_t ComponentSpan(const ControlPointAddress& address, int32_t count) {
  // A trailing index 0 looks the same as an unused slot and is not counted: kInput, 0 has span 1.
  // The rearrangements still give the right result, because they start from an all-zero address.
  if (count < 0) return address.GetUsedLength();
  return uint32_t(count) < kComponentCount ? uint32_t(count) : kComponentCount;
}

}  // namespace

// Numeric order by the first differing component. Names are negative, so they sort before indices
// at the same position.
int32_t ControlPointAddress::Compare(const ControlPointAddress& a, const ControlPointAddress& b) {
  for (uint32_t i = 0; i < kComponentCount; ++i) {
    if (a.components_[i] != b.components_[i]) return a.components_[i] < b.components_[i] ? -1 : 1;
  }
  return 0;
}

int32_t ControlPointAddress::CompareByPointer(const ControlPointAddress* a, const ControlPointAddress* b,
                                              void* /*cookie*/) {
  return Compare(*a, *b);
}

bool ControlPointAddress::ComponentsMatch(const ControlPointAddress& a, const ControlPointAddress& b,
                                          uint32_t from, uint32_t to) {
  // A limit beyond the array is clipped, and an empty range (from at or above to) matches.
  if (to > kComponentCount) to = kComponentCount;
  for (uint32_t i = from; i < to; ++i) {
    if (a.components_[i] != b.components_[i]) return false;
  }
  return true;
}

// Equal lengths are required, so kInput, 3 and kInput, kMeter, 3 differ in kind. Two addresses
// that both begin with an index have empty prefixes and count as the same kind.
bool ControlPointAddress::HasSameNamePrefix(const ControlPointAddress& a, const ControlPointAddress& b) {
  const uint32_t length = a.GetNamePrefixLength();
  return length == b.GetNamePrefixLength() && ComponentsMatch(a, b, 0, length);
}

int32_t ControlPointAddress::CompareWithinKind(const ControlPointAddress& a, const ControlPointAddress& b) {
  const uint32_t p = a.GetNamePrefixLength();
  // Both index slots after the prefix must exist: with a prefix of 7 or 8 names there is no slot p
  // + 1 to read, and the plain order applies.
  if (p + 1 < kComponentCount && HasSameNamePrefix(a, b)) {
    // Second index first: the blocks of one kind then line up by column, so the
    // compaction finds neighbours that merge.
    if (a.components_[p + 1] != b.components_[p + 1]) {
      return Sign(int32_t(a.components_[p + 1]) - b.components_[p + 1]);
    }
    // Components after p + 1 are not looked at, so a result of 0 does not prove that two addresses
    // of one kind are equal. By this order kInput, 2, 1 comes before kInput, 1, 2, because 1 is
    // less than 2 in the second slot.
    return Sign(int32_t(a.components_[p]) - b.components_[p]);
  }
  return Compare(a, b);
}

int32_t ControlPointAddress::CompareByText(const ControlPointAddress& a, const ControlPointAddress& b) {
  // The order depends on the installed translator, so a list sorted this way must be sorted again
  // after the translator changes.
  const IAddressProtocolTranslator& translator = GetAddressProtocolTranslator();
  String nameA, nameB;
  for (uint32_t i = 0; i < kComponentCount; ++i) {
    const bool hasA = translator.GetComponentName(a.components_[i], nameA) == 0;
    const bool hasB = translator.GetComponentName(b.components_[i], nameB) == 0;
    int32_t result = 0;
    if (hasA && hasB) {
      // strcmp promises only the sign of its result, so it is brought to -1, 0 or 1 like the other
      // branches.
      result = Sign(std::strcmp(nameA.Cstr(), nameB.Cstr()));  // unsigned bytes
    } else if (hasA != hasB) {
      result = hasA ? -1 : 1;  // a name sorts before a number
    } else {
      result = Sign(int32_t(a.components_[i]) - b.components_[i]);
    }
    if (result != 0) return result;
  }
  return 0;
}

int32_t ControlPointAddress::CompareIndicesFirstByText(const ControlPointAddress& a,
                                                       const ControlPointAddress& b) {
  return CompareByText(a.GetIndicesFirst(), b.GetIndicesFirst());
}

uint32_t ControlPointAddress::GetNamePrefixLength() const {
  for (uint32_t i = 0; i < kComponentCount; ++i) {
    if (components_[i] >= 0) return i;
  }
  // Eight names in a row: the prefix fills the address and no index follows.
  return kComponentCount;
}

// Scans from the back, so zeros between other components count: kInput, 0, 5 has length 3, and the
// all-zero address has 0.
uint32_t ControlPointAddress::GetUsedLength() const {
  for (uint32_t i = kComponentCount; i > 0; --i) {
    if (components_[i - 1] != 0) return i;
  }
  return 0;
}

// n counts from 0 over all non-negative components, unused trailing zeros included. For kInput, 3
// index 0 is 3 and index 1 is 0; the default appears only when n reaches the number of
// non-negative slots.
int16_t ControlPointAddress::GetIndex(uint32_t n, int16_t defaultValue) const {
  const int16_t position = GetIndexPosition(n);
  return position < 0 ? defaultValue : components_[position];
}

int16_t ControlPointAddress::GetIndexPosition(uint32_t n) const {
  uint32_t seen = 0;
  for (uint32_t i = 0; i < kComponentCount; ++i) {
    // The sign test must stay first: `seen` then advances for indices only and names are not
    // counted.
    if (components_[i] >= 0 && seen++ == n) return int16_t(i);
  }
  return -1;
}

// Searching for 0 can find an unused trailing slot.
int32_t ControlPointAddress::FindComponent(int16_t code) const {
  for (uint32_t i = 0; i < kComponentCount; ++i) {
    if (components_[i] == code) return int32_t(i);
  }
  return -1;
}

bool ControlPointAddress::IsStatusAddress() const {
  using namespace component;
  const int16_t c0 = components_[0];
  if (c0 == kMinimum || c0 == kMaximum || c0 == kSet || c0 == kAverage) return true;
  const uint32_t p = GetNamePrefixLength();
  // Covers each address that starts with an index, the all-zero one included, and guarantees p - 1
  // below is a valid position.
  if (p == 0) return true;
  const int16_t last = components_[p - 1];
  switch (last) {
    case kSet: case kMeter: case kClip: case kLoopback: case kCount: case kDuration:
    case kSize: case kTickTime: case kTickPeriod: case kDSP: case kMemory: case kLink:
    case kControlLag: case kMixPoints: case kTemperature: case kVoltage: case kChecksum:
    case kUnknown:
      return true;
    default:
      break;
  }
  if (last == kConfig && p == 2 && c0 == kSystem) return true;
  if (last == kLabel && p >= 2 && components_[p - 2] == kTrack) return true;
  if (last == kPosition && p >= 2 && components_[p - 2] == kChannel) return true;
  return c0 == kFrame && components_[1] == kLowLevel && components_[2] == kInput;
}

ControlPointAddress ControlPointAddress::operator+(const ControlPointAddress& rhs) const {
  ControlPointAddress result(*this);
  return result += rhs;
}

ControlPointAddress ControlPointAddress::operator-(const ControlPointAddress& rhs) const {
  ControlPointAddress result(*this);
  return result -= rhs;
}

ControlPointAddress ControlPointAddress::operator*(const ControlPointAddress& rhs) const {
  ControlPointAddress result(*this);
  return result *= rhs;
}

ControlPointAddress ControlPointAddress::operator/(const ControlPointAddress& rhs) const {
  ControlPointAddress result(*this);
  return result /= rhs;
}

ControlPointAddress& ControlPointAddress::operator+=(const ControlPointAddress& rhs) {
  // The sum is made in int and then cut to 16 bits, so 32767 + 1 wraps to -32768. Names take part
  // like numbers: kInput + 1 is kOutput, while a 0 in `rhs` leaves the component alone.
  for (uint32_t i = 0; i < kComponentCount; ++i) components_[i] = int16_t(uint16_t(components_[i] + rhs.components_[i]));
  return *this;
}

ControlPointAddress& ControlPointAddress::operator-=(const ControlPointAddress& rhs) {
  for (uint32_t i = 0; i < kComponentCount; ++i) components_[i] = int16_t(uint16_t(components_[i] - rhs.components_[i]));
  return *this;
}

ControlPointAddress& ControlPointAddress::operator*=(const ControlPointAddress& rhs) {
  for (uint32_t i = 0; i < kComponentCount; ++i) {
    // Two int16 factors give at most 2^30, which fits int32, and only the low 16 bits are kept:
    // 300 * 300 = 90000 becomes 24464.
    components_[i] = int16_t(uint16_t(int32_t(components_[i]) * int32_t(rhs.components_[i])));
  }
  return *this;
}

ControlPointAddress& ControlPointAddress::operator/=(const ControlPointAddress& rhs) {
  for (uint32_t i = 0; i < kComponentCount; ++i) {
    if (rhs.components_[i] == 0) continue;  // no division by zero: keep the component
    // Division truncates toward zero, so -7 / 2 is -3. Dividing in int32 keeps -32768 / -1
    // defined; the 32768 then wraps back to -32768.
    components_[i] = int16_t(uint16_t(int32_t(components_[i]) / int32_t(rhs.components_[i])));
  }
  return *this;
}

ControlPointAddress ControlPointAddress::OverrideScaled(const ControlPointAddress& other,
                                                        int32_t factor) const {
  ControlPointAddress result(*this);
  for (uint32_t i = 0; i < kComponentCount; ++i) {
    // A 0 in `other` means keep, so this method cannot set a component to 0 by passing 0.
    // Overriding kInput, 4, 7 with 0, 2, 0 and factor 3 gives kInput, 6, 7.
    if (other.components_[i] != 0) {
      // `factor` can be any int32, so the product is made unsigned, where overflow wraps instead
      // of being undefined.
      result.components_[i] = int16_t(uint16_t(uint32_t(int32_t(other.components_[i])) * uint32_t(factor)));
    }
  }
  return result;
}

void ControlPointAddress::Shift(int32_t n) {
  if (n == 0) return;
  // Besides clearing the address, this bound keeps i + n below from overflowing.
  if (n >= int32_t(kComponentCount) || n <= -int32_t(kComponentCount)) {
    for (int16_t& component : components_) component = 0;
    return;
  }
  // A positive n moves components toward the front: kInput, 3, 5 shifted by 1 becomes 3, 5, and by
  // -1 it becomes 0, kInput, 3, 5. The separate buffer is needed because moving toward the back in
  // place would overwrite components not yet read.
  int16_t shifted[kComponentCount] = {};
  for (int32_t i = 0; i < int32_t(kComponentCount); ++i) {
    const int32_t from = i + n;
    if (from >= 0 && from < int32_t(kComponentCount)) shifted[i] = components_[from];
  }
  std::memcpy(components_, shifted, sizeof(components_));
}

ControlPointAddress ControlPointAddress::GetShiftedRight(int32_t n) const {
  ControlPointAddress result(*this);
  // -INT32_MIN would overflow; anything that large clears the address anyway.
  result.Shift(n == INT32_MIN ? INT32_MAX : -n);
  return result;
}

// Interleaves names and indices, each group keeping its order: kInput, kMeter, 3, 5 becomes
// kInput, 3, kMeter, 5. Components beyond the span are dropped, and the output cannot outgrow the
// address because each component is placed once.
ControlPointAddress ControlPointAddress::Regroup(int32_t count) const {
  const uint32_t span = ComponentSpan(*this, count);
  int16_t names[kComponentCount], indices[kComponentCount];
  uint32_t numNames = 0, numIndices = 0;
  for (uint32_t i = 0; i < span; ++i) {
    if (components_[i] < 0) {
      names[numNames++] = components_[i];
    } else {
      indices[numIndices++] = components_[i];
    }
  }
  ControlPointAddress result;
  uint32_t out = 0, nextName = 0, nextIndex = 0;
  if (numNames > 0) {
    result.components_[out++] = names[nextName++];
    // A leading modifier keeps the next name beside it: kMaximum, kInput, kMeter, 3, 5 becomes
    // kMaximum, kInput, 3, kMeter, 5.
    if (component::IsModifier(names[0]) && nextName < numNames) {
      result.components_[out++] = names[nextName++];
    }
  }
  bool indexTurn = true;
  while (nextName < numNames || nextIndex < numIndices) {
    // Takes turns while both groups last; once one is used up, the rest of the other follows
    // without a break.
    const bool takeIndex = nextIndex < numIndices && (indexTurn || nextName >= numNames);
    result.components_[out++] = takeIndex ? indices[nextIndex++] : names[nextName++];
    indexTurn = !takeIndex;
  }
  return result;
}

// Two passes keep the order inside each group: kInput, 3, kMeter, 5 becomes kInput, kMeter, 3, 5.
// Components beyond the span come out as 0.
ControlPointAddress ControlPointAddress::SortNamesFirst(int32_t count) const {
  const uint32_t span = ComponentSpan(*this, count);
  ControlPointAddress result;
  uint32_t out = 0;
  for (uint32_t i = 0; i < span; ++i) {
    if (components_[i] < 0) result.components_[out++] = components_[i];
  }
  for (uint32_t i = 0; i < span; ++i) {
    if (components_[i] >= 0) result.components_[out++] = components_[i];
  }
  return result;
}

// Uses all eight slots, so unused zeros count as indices and move ahead of the names: kInput, 3
// becomes 3, six zeros, then kInput. This gives CompareIndicesFirstByText a fixed layout for
// addresses with equally many names.
ControlPointAddress ControlPointAddress::GetIndicesFirst() const {
  ControlPointAddress result;
  uint32_t out = 0;
  for (uint32_t i = 0; i < kComponentCount; ++i) {
    if (components_[i] >= 0) result.components_[out++] = components_[i];
  }
  for (uint32_t i = 0; i < kComponentCount; ++i) {
    if (components_[i] < 0) result.components_[out++] = components_[i];
  }
  return result;
}

String& ControlPointAddress::ToString(String& out, bool oneBased,
                                      const IAddressProtocolTranslator* translator) const {
  const IAddressProtocolTranslator& used = translator ? *translator : GetAddressProtocolTranslator();
  // Out of memory leaves `out` as it was; the String has logged it.
  (void)used.AddressToString(out, oneBased, *this);
  return out;
}

// Starts from an empty text, so a failed translation returns an empty String with no other sign of
// the failure.
String ControlPointAddress::ToString(bool oneBased, const IAddressProtocolTranslator* translator) const {
  String text;
  ToString(text, oneBased, translator);
  return text;
}

// `oneBased` and the translator must match those the text was written with, or the indices and
// names read back differently.
int32_t ControlPointAddress::SetFromString(const String& text, bool oneBased,
                                           const IAddressProtocolTranslator* translator) {
  const IAddressProtocolTranslator& used = translator ? *translator : GetAddressProtocolTranslator();
  return used.StringToAddress(text, oneBased, *this);
}

void ControlPointAddress::PrintToStream(bool oneBased, const IAddressProtocolTranslator* translator) const {
  const String text = ToString(oneBased, translator);
  std::printf("CPA %p: %s\n", static_cast<const void*>(this), text.Cstr());
}

const ControlPointAddress& GetEmptyControlPointAddress() {
  // Built at the first call and shared by all callers, so the reference stays valid after the call
  // returns.
  static const ControlPointAddress empty;
  return empty;
}

}  // namespace msgkit
