// SyncMapData.cpp — archive, restore and debug texts of sync map content and its entries.
#include "db/SyncMapData.h"

#include "db/OrvDBObject.h"
#include "db/ReelixDeckInternal.h"
#include "util/TimeCodeConversions.h"

#include <cstdio>

namespace msgkit {

namespace {

using reelixinternal::Format;

constexpr const char* kGroupField = "smd_group";
constexpr const char* kOffsetField = "smd_offset";
constexpr const char* kSyncMapEnabledField = "smd_enabled";
constexpr const char* kSyncMapEntriesField = "smd_e";

constexpr const char* kEntryEnabledField = "sme_act";
constexpr const char* kShapingField = "sme_var";
constexpr const char* kMapsField = "sme_map";
constexpr const char* kDurationField = "sme_dur";
constexpr const char* kRepetitionsField = "sme_rep";
constexpr const char* kTimeField = "sme_time";
constexpr const char* kTrajectoryField = "sme_traj";
constexpr const char* kBusField = "sme_bus";

constexpr float kShapingDefaults[kSyncMapShapingValueCount] = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace

void SyncMapEntry::Reset() {
  enabled_ = true;
  time_ = 0;
  trajectory_ = 0;
  maps_[0] = 0;
  maps_[1] = -1;
  bus_ = 0;
  duration_ = -1;
  repetitions_ = 1;
  for (uint32_t i = 0; i < kSyncMapShapingValueCount; ++i) shaping_[i] = kShapingDefaults[i];
}

int32_t SyncMapEntry::SaveToMessage(Message& archive) const {
  if (!enabled_ && archive.AppendBool(kEntryEnabledField, false) != 0) return -1;
  for (float value : shaping_) {
    if (archive.AppendFloat(kShapingField, value) != 0) return -1;
  }
  for (int32_t map : maps_) {
    if (archive.AppendInt32(kMapsField, map) != 0) return -1;
  }
  if (archive.AppendInt32(kDurationField, duration_) != 0) return -1;
  if (archive.AppendInt32(kRepetitionsField, repetitions_) != 0) return -1;
  if (archive.AppendInt32(kTimeField, time_) != 0) return -1;
  if (archive.AppendInt32(kTrajectoryField, trajectory_) != 0) return -1;
  if (archive.AppendInt16(kBusField, bus_) != 0) return -1;
  return 0;
}

int32_t SyncMapEntry::SetFromMessage(const Message& archive) {
  Reset();
  // Each read leaves the default when its field or value is missing.
  (void)archive.ReadBool(kEntryEnabledField, enabled_);
  for (uint32_t i = 0; i < kSyncMapShapingValueCount; ++i) (void)archive.ReadFloat(kShapingField, i, shaping_[i]);
  for (uint32_t i = 0; i < 2; ++i) (void)archive.ReadInt32(kMapsField, i, maps_[i]);
  (void)archive.ReadInt32(kDurationField, duration_);
  (void)archive.ReadInt32(kRepetitionsField, repetitions_);
  (void)archive.ReadInt32(kTimeField, time_);
  (void)archive.ReadInt32(kTrajectoryField, trajectory_);
  (void)archive.ReadInt16(kBusField, bus_);
  return 0;
}

String SyncMapEntry::ToString(int32_t indent) const {
  String out = reelixinternal::Indent(indent);
  (void)out.AppendString(Format("enabled=%i time=", enabled_ ? 1 : 0));
  (void)out.AppendString(FrameCountToTimecodeString(time_));
  (void)out.AppendString(Format(" trj=%i map=%i/%i bus=%i dur=%i rep=%i", trajectory_, maps_[0], maps_[1],
                                int32_t(bus_), duration_, repetitions_));
  static const char* const kNames[kSyncMapShapingValueCount] = {"xScale", "yScale", "xOff", "yOff",
                                                                "rot",    "div",    "pan",  "lev"};
  for (uint32_t i = 0; i < kSyncMapShapingValueCount; ++i) {
    (void)out.AppendString(Format(" %s=%f", kNames[i], double(shaping_[i])));
  }
  return out;
}

bool SyncMapEntry::operator==(const SyncMapEntry& other) const {
  for (uint32_t i = 0; i < kSyncMapShapingValueCount; ++i) {
    if (!(shaping_[i] == other.shaping_[i])) return false;
  }
  return enabled_ == other.enabled_ && time_ == other.time_ && trajectory_ == other.trajectory_ &&
         maps_[0] == other.maps_[0] && maps_[1] == other.maps_[1] && bus_ == other.bus_ &&
         duration_ == other.duration_ && repetitions_ == other.repetitions_;
}

SyncMapData& SyncMapData::operator=(const SyncMapData& other) {
  if (this == &other) return *this;
  group_ = other.group_;
  offset_ = other.offset_;
  enabled_ = other.enabled_;
  entries_ = other.entries_;
  return *this;
}

int32_t SyncMapData::SaveToMessage(Message& archive) const {
  archive.what = kSyncMapDataTypeCode;
  if (archive.AppendInt16(kGroupField, group_) != 0) return -1;
  if (archive.AppendInt32(kOffsetField, offset_) != 0) return -1;
  if (archive.AppendBool(kSyncMapEnabledField, enabled_) != 0) return -1;
  for (uint32_t i = 0; i < entries_.GetNumItems(); ++i) {
    MessageRef entryArchive = ObtainMessageFromPool(0);
    if (!entryArchive || entries_[i].SaveToMessage(*entryArchive) != 0) return -1;
    if (archive.AppendMessage(kSyncMapEntriesField, entryArchive) != 0) return -1;
  }
  return 0;
}

int32_t SyncMapData::SetFromMessage(const Message& archive) {
  entries_.RemoveAllItems();
  group_ = 0;
  offset_ = 0;
  enabled_ = true;
  (void)archive.ReadInt16(kGroupField, group_);  // absent: the default stays
  (void)archive.ReadInt32(kOffsetField, offset_);
  (void)archive.ReadBool(kSyncMapEnabledField, enabled_);
  // One entry per sub-Message that is really there: the queue grows with the data.
  MessageRef entryArchive;
  for (uint32_t i = 0; archive.ReadMessage(kSyncMapEntriesField, i, entryArchive) == 0; ++i) {
    SyncMapEntry entry;
    if (entryArchive) (void)entry.SetFromMessage(*entryArchive);  // never fails
    if (entries_.AppendItem(entry) != 0) break;                    // out of memory, logged by the queue
  }
  return 0;
}

String SyncMapData::EntriesToString(int32_t indent) const {
  String out;
  for (uint32_t i = 0; i < entries_.GetNumItems(); ++i) {
    (void)out.AppendString(entries_[i].ToString(indent));
    (void)out.AppendChar('\n');
  }
  return out;
}

void SyncMapData::Print() const {
  printf("SyncMapData %p: offset=%s groupID=%u enabled=%i %u entries\n", static_cast<const void*>(this),
         FrameCountToTimecodeString(offset_).Cstr(), unsigned(int32_t(group_)), enabled_ ? 1 : 0,
         entries_.GetNumItems());
  for (uint32_t i = 0; i < entries_.GetNumItems(); ++i) {
    printf(" Entry %u: [%s]\n", i, entries_[i].ToString(0).Cstr());
  }
}

bool SyncMapData::operator==(const SyncMapData& other) const {
  return group_ == other.group_ && offset_ == other.offset_ && enabled_ == other.enabled_ &&
         entries_ == other.entries_;
}

}  // namespace msgkit
