// MixerParameterAddressesEntry.cpp — archive, restore and texts of one mixer-settings entry and its target.
#include "db/MixerParameterAddressesEntry.h"

#include "controlpoints/AddressClassifier.h"
#include "controlpoints/ComponentCodes.h"
#include "db/MixerParameterEntryPacking.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/OutOfMemory.h"
#include "util/DisplayNormalizerForCategory.h"

#include <cstdio>

namespace msgkit {

namespace {

// Saves, restores and prints an entry that pairs an address pattern with a target of value, wait,
// fade and enabled flag. SaveToMessage writes the pattern first, then one raw item: an eight-byte
// header with both times, followed by the flattened value. SetFromMessage reads the same layout
// back, and the name of the field it finds tells whether the target is enabled. The text methods
// take the pattern's first address to decide how the value and times are shown.
constexpr const char* kEnabledTargetField = "ae_t";
constexpr const char* kDisabledTargetField = "ae_d";
constexpr uint32_t kTargetHeaderBytes = 8;
// Texts of a value are made for the 30 fps time-code format, as typed.
constexpr int32_t kTextTimeCodeFormat = 5;

// " <name>=<seconds>s", or "" when `address` is given and its kind has no such time.
String TimeTerm(const ControlPointAddress* address, int16_t code, uint32_t millis, const char* name) {
  if (address != nullptr) {
    // Shifting by one component frees slot 0 for the time's code, so the classifier is asked about
    // that time on this same address.
    ControlPointAddress timed = address->GetShiftedRight(1);
    timed[0] = code;
    if (ClassifyControlPointAddress(timed, nullptr) < 0) return String();
  }
  // The leading space separates joined terms: 1500 ms under "wt" gives " wt=1.50s".
  return String(" %1=%2s").FillArgument(name).FillArgument(double(millis) / 1000.0, "%.02f");
}

String ValueText(const ControlPointValue& value, const ControlPointAddress* address) {
  if (address != nullptr) {
    int32_t category = -1;
    if (ClassifyControlPointAddress(*address, &category) >= 0) {
      const ControlPointValueNormalizerRef display =
          GetDisplayNormalizerForCategory(category, kTextTimeCodeFormat, false);
      if (display) {
        const ControlPointValue text = display->Normalize(value);
        // A normalizer that yields no string gives empty text; the debug form below serves only
        // when no address, category or normalizer applies.
        return text.GetType() == kValueTypeString ? String(text.GetString()) : String();
      }
    }
  }
  return value.ToDebugString();
}

}  // namespace

int32_t MixerParameterTarget::Compare(const MixerParameterTarget& a, const MixerParameterTarget& b,
                                      bool compareValues) {
  // Disabled sorts before enabled, then fade outranks wait: fade 0 with wait 500 comes before fade
  // 100 with wait 0. Without compareValues, targets that differ only in value compare equal.
  if (a.enabled != b.enabled) return a.enabled ? 1 : -1;
  if (a.fade != b.fade) return a.fade < b.fade ? -1 : 1;
  if (a.wait != b.wait) return a.wait < b.wait ? -1 : 1;
  return compareValues ? CompareControlPointValues(a.value, b.value) : 0;
}

String MixerParameterTarget::ToString(const ControlPointAddress* address) const {
  String times = TimeTerm(address, component::kWaitTime, wait, "wt");
  (void)times.AppendString(TimeTerm(address, component::kFadeTime, fade, "ft"));
  if (!enabled) (void)times.AppendChars(" (DISABLED)");
  if (times.Length() > 0) {
    // Trimming drops the first term's leading space: " wt=1.50s ft=0.50s" becomes " (wt=1.50s
    // ft=0.50s)".
    String wrapped(" (");
    (void)wrapped.AppendString(times.TrimmedCopy());
    (void)wrapped.AppendChar(')');
    times = wrapped;
  }
  if (!hasValue) return times;
  String text = ValueText(value, address);
  (void)text.AppendString(times);
  return text;
}

int32_t MixerParameterAddressesEntry::CopyFrom(const MixerParameterAddressesEntry& other) {
  if (this == &other) return 0;
  // The target is replaced before the addresses can fail, so after -1 the entry is no longer what
  // it was; NewEntryCopy discards such a copy.
  target_ = other.target_;
  return SetAddresses(other.addresses_);
}

int32_t MixerParameterAddressesEntry::SetAddresses(const IndexedBlockAddressSet& addresses) {
  if (&addresses == &addresses_) return 0;
  addresses_ = addresses;
  // A queue that runs out of memory keeps its former items: compare to find out.
  return addresses_ == addresses ? 0 : -1;
}

int32_t MixerParameterAddressesEntry::SaveToMessage(Message& message) const {
  if (addresses_.SaveToMessage(message) != 0) return -1;
  const uint32_t valueBytes = target_.value.FlattenedSize();
  ByteBufferRef buffer = ObtainByteBufferFromPool(kTargetHeaderBytes + valueBytes);
  if (!buffer) return -1;
  uint8_t* bytes = buffer->GetBuffer();
  // Fixed little-endian order, wait before fade, keeps the bytes independent of the host;
  // SetFromMessage relies on the same offsets.
  WriteLittle32(bytes, target_.wait);
  WriteLittle32(bytes + 4, target_.fade);
  target_.value.Flatten(bytes + kTargetHeaderBytes);
  // The enabled flag is not in the bytes; the choice of field name is its only record.
  return message.AppendFlatReference(target_.enabled ? kEnabledTargetField : kDisabledTargetField, buffer);
}

int32_t MixerParameterAddressesEntry::SetFromMessage(const Message& message) {
  addresses_.Clear();
  // A pattern that does not read whole names nothing rather than part of what it named.
  if (addresses_.SetFromMessage(message) != 0) addresses_.Clear();
  // Starting from defaults keeps an earlier target's times or value from surviving the early
  // returns below.
  target_ = MixerParameterTarget();
  const void* data = nullptr;
  uint32_t size = 0;
  if (message.LocateItemData(kEnabledTargetField, kRawTypeCode, 0, data, &size) != 0) {
    // The enabled field wins if both are present. With neither, the target stays disabled and
    // without a value, and the result is still 0.
    target_.enabled = false;
    if (message.LocateItemData(kDisabledTargetField, kRawTypeCode, 0, data, &size) != 0) return 0;
  }
  // This check also keeps the size subtraction below from wrapping: a 20-byte item leaves 12 bytes
  // for the value.
  if (data == nullptr || size < kTargetHeaderBytes) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  target_.wait = ReadLittle32(bytes);
  target_.fade = ReadLittle32(bytes + 4);
  // A value that does not read stays unset; the times still hold.
  (void)target_.value.Unflatten(bytes + kTargetHeaderBytes, size - kTargetHeaderBytes);
  target_.hasValue = true;
  return 0;
}

String MixerParameterAddressesEntry::ToString(uint32_t indent) const {
  String text = String().PaddedCopy(indent);
  (void)text.AppendString(addresses_.ToString(true, true));
  (void)text.AppendChars(" -> ");
  // One address stands for the whole pattern, so its kind alone picks the value's display form and
  // which times appear.
  const ControlPointAddress first = addresses_.GetFirstAddress();
  (void)text.AppendString(target_.ToString(&first));
  return text;
}

void MixerParameterAddressesEntry::PrintToStream() const {
  const ControlPointAddress first = addresses_.GetFirstAddress();
  // Named strings keep the Cstr() pointers valid until printf returns.
  const String pattern = addresses_.ToString(true, true);
  const String target = target_.ToString(&first);
  std::printf(" this=%p [%s] -> [%s]\n", static_cast<const void*>(this), pattern.Cstr(), target.Cstr());
}

String MixerParameterAddressesEntry::GetNormalizedAddressText() const {
  if (addresses_.GetSize() == 0) return String();
  // Fitting works on a copy, leaving the entry's own pattern as it was. A failure returns the same
  // empty text as an empty pattern.
  IndexedBlockAddressSet fitted(addresses_);
  IndexedBlockAddressSet display;
  if (FitComponentCount(fitted) != 0 || fitted.GetCanonicalOrder(display) != 0) return String();
  return display.ToString(true, true);
}

ControlPointAddress MixerParameterAddressesEntry::GetLeadingAddress() const {
  ControlPointAddress address;
  const Queue<IndexRangeSet>& components = addresses_.GetComponents();
  for (uint32_t i = 0; i < components.GetNumItems() && i < ControlPointAddress::kNumComponents; ++i) {
    // Skipped components keep their position at 0, and GetRanges()[0] is read only where a range
    // exists. Components 2-5, empty, 7 give 2, 0, 7.
    if (components[i].IsEmpty() || components[i].IsNone()) continue;
    address[i] = components[i].GetRanges()[0].GetFirst();
  }
  return address;
}

MixerParameterAddressesEntryRef NewEntryCopy(const MixerParameterAddressesEntry& entry) {
  MixerParameterAddressesEntryRef copy(NewObject<MixerParameterAddressesEntry>());
  if (!copy) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return copy;
  }
  // A partly filled copy is never handed out: callers get a complete entry or null.
  if (copy->CopyFrom(entry) != 0) return MixerParameterAddressesEntryRef();
  return copy;
}

ControlPointAddress GetNamePrefixAddress(const ControlPointAddress& address) {
  ControlPointAddress prefix;
  // Name codes are negative, so the first zero or positive component ends the prefix, even if
  // names follow: -5, -7, 3, -9 gives -5, -7 and zeros.
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents && address[i] < 0; ++i) prefix[i] = address[i];
  return prefix;
}

}  // namespace msgkit
