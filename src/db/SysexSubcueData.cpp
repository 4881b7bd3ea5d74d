// SysexSubcueData.cpp — archive, restore and texts of externals subcue content.
#include "db/SysexSubcueData.h"

#include "db/OrvDBObject.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstdio>

namespace msgkit {

namespace {

constexpr const char* kSysexEntriesField = "ssd_ext";

}  // namespace

int32_t SysexSubcueData::SaveToMessage(Message& archive) const {
  archive.what = kSysexSubcueDataTypeCode;
  for (uint32_t i = 0; i < entries_.GetNumItems(); ++i) {
    const SysexEntryRef& entry = entries_[i];
    if (!entry) return -1;
    MessageRef entryArchive = ObtainMessageFromPool(0);
    if (!entryArchive || entry->SaveToMessage(*entryArchive) != 0) return -1;
    if (archive.AppendMessage(kSysexEntriesField, entryArchive) != 0) return -1;
  }
  return 0;
}

int32_t SysexSubcueData::SetFromMessage(const Message& archive) {
  entries_.RemoveAllItems();
  // One entry per sub-Message the archive really holds: the list grows with the data.
  MessageRef entryArchive;
  for (uint32_t i = 0; archive.ReadMessage(kSysexEntriesField, i, entryArchive) == 0; ++i) {
    SysexEntryRef entry(NewObject<SysexEntry>());
    if (!entry) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      continue;
    }
    if (entryArchive) (void)entry->SetFromMessage(*entryArchive);  // never fails
    if (entries_.AppendItem(entry) != 0) continue;                  // out of memory (logged by the queue)
  }
  return 0;
}

String SysexSubcueData::ToString(int32_t indent) const {
  String text;
  for (uint32_t i = 0; i < entries_.GetNumItems(); ++i) {
    if (!entries_[i]) continue;
    (void)text.AppendString(entries_[i]->ToString(indent));
    (void)text.AppendChar('\n');
  }
  return text;
}

void SysexSubcueData::PrintToStream() const {
  const String text = ToString(0);
  fputs(text.Cstr(), stdout);
}

String SysexSubcueData::GetDescription() const {
  for (uint32_t i = 0; i < entries_.GetNumItems(); ++i) {
    if (entries_[i] && entries_[i]->GetCommand().Length() > 0) return entries_[i]->GetCommand();
  }
  return "Externals";
}

}  // namespace msgkit
