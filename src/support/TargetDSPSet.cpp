// TargetDSPSet.cpp — the set of frame devices one sysex is addressed to, and device names.
#include "support/TargetDSPSet.h"

#include "controlpoints/IndexRangeSet.h"

#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

// Ids of one device family (cards from 0, playback units from 64), 57 of them, as
// one-based ranges ("1-3,57"). The 57th of either family is an emulator and is named:
// the set {56} alone reads `emulatorName`, otherwise its number is replaced.
String DescribeFamily(const TargetDSPSet& set, uint8_t firstId, const char* pluralLabel,
                      const char* emulatorName) {
  constexpr int32_t kFamilyIdsShown = 57;
  IndexRangeSet ranges;
  int32_t runFirst = -1;
  // The loop takes one step past the last shown id. There `member` is false, so a run that reaches
  // index 56 is closed without extra code after the loop: ids {0, 1, 2, 56} give the runs 0-2 and
  // 56.
  for (int32_t i = 0; i <= kFamilyIdsShown; ++i) {
    const bool member = i < kFamilyIdsShown && set.IsMember(uint8_t(firstId + i));
    if (member && runFirst < 0) runFirst = i;
    if (!member && runFirst >= 0) {
      if (ranges.AppendRange(IndexRange(int16_t(runFirst), int16_t(i - 1))) != 0) return String();
      runFirst = -1;
    }
  }
  if (ranges.IsEmpty()) return String();
  String text = ranges.ToString(false, true);
  if (text == "57") return String(emulatorName);
  // The ids above read "1-3,57" one-based and come out as "DSPs #1-3,zarudoduvo". 57 is the
  // highest number shown, so no longer number can contain it.
  if (text.ReplaceOccurrences("57", emulatorName) < 0) return String();
  return String(pluralLabel) + text;
}

}  // namespace

// soleMember_ keeps its old value; it counts only while count_ is 1, and SetDSP rewrites it on the
// way there.
void TargetDSPSet::Clear() {
  count_ = 0;
  memset(bitmap_, 0, sizeof(bitmap_));
}

bool TargetDSPSet::IsMember(uint8_t id) const {
  if (id > kMaxTargetDeviceId) return false;
  // Id 70, for example, is bit 0 of byte 10.
  return (bitmap_[id / 7] & (1u << (id % 7))) != 0;
}

void TargetDSPSet::SetDSP(uint8_t id, bool member) {
  // Leaving early on an unchanged id keeps count_ equal to the number of bits set.
  if (id > kMaxTargetDeviceId || IsMember(id) == member) return;
  const uint8_t bit = uint8_t(1u << (id % 7));
  if (member) {
    bitmap_[id / 7] |= bit;
    if (++count_ == 1) soleMember_ = id;
    return;
  }
  bitmap_[id / 7] &= uint8_t(~bit);
  if (--count_ != 1) return;
  // The count alone does not tell which member is left, so the bitmap is searched: removing 3 from
  // {3, 70} finds 70.
  for (uint32_t i = 0; i <= kMaxTargetDeviceId; ++i) {
    if (IsMember(uint8_t(i))) {
      soleMember_ = uint8_t(i);
      break;
    }
  }
}

bool TargetDSPSet::operator==(const TargetDSPSet& other) const {
  // soleMember_ is not compared, since it may be stale when the count is not 1.
  return count_ == other.count_ && memcmp(bitmap_, other.bitmap_, sizeof(bitmap_)) == 0;
}

String TargetDSPSet::ToString() const {
  if (count_ == 0) return String("(No Targets)");
  if (count_ == 1) return GetTargetDeviceName(soleMember_);
  const String cards = DescribeFamily(*this, 0, "DSPs #", "zarudoduvo");
  const String units = DescribeFamily(*this, kFirstPlaybackDeviceId, "Tapxs #", "tapxemu");
  if (cards.Length() == 0) return units;
  if (units.Length() == 0) return cards;
  return cards + ", " + units;
}

String GetTargetDeviceName(uint8_t id) {
  if (id == kFrameSimulatorDeviceId) return String("zarudoduvo");
  if (id == kEmulatedPlaybackDeviceId) return String("tapxemu");
  char text[32];
  if (id < kFirstPlaybackDeviceId) {
    snprintf(text, sizeof(text), "%s #%u", "DSP", unsigned(id) + 1);
  } else {
    snprintf(text, sizeof(text), "%s #%u", "Tapx", unsigned(id) - kFirstPlaybackDeviceId + 1);
  }
  return String(text);
}

}  // namespace msgkit
