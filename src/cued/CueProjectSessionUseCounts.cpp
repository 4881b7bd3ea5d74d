// CueProjectSessionUseCounts.cpp — how many references each cue, subcue and set has, kept on every change.
#include "cued/CueProjectSession.h"

#include "cued/CueProjectPaths.h"
#include "db/ReelixDeckEntry.h"
#include "db/SysexSubcueData.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace msgkit {

namespace {

// Turns every stored or removed project entry into reference-count changes, then writes the
// changed cue and subcue counts back onto their nodes. CountChange subtracts what the old payload
// refers to and adds what the new one does, through the Count methods, which all end in
// AdjustUseCount. That method updates a table and, for cues and subcues, also marks the id as
// pending. Outside a batch, CountChange then runs FlushUseCounts, which sets the payload of each
// pending node whose stored count is out of date, so that ApplyUseCount can write the field. Set
// counts stay in their tables, with no pending list here.
constexpr const char* kFieldUseCount = "o_uc";
constexpr const char* kFieldCueReference = "ce_cueid";
constexpr const char* kFieldSubcueReference = "se_scid";
constexpr const char* kFieldSetReference = "cps_ps";
constexpr const char* kFieldChannelSelections = "cps_cs";
constexpr const char* kFieldUsesIndexSet = "sss_iuh";
constexpr const char* kFieldIndexSetId = "sss_id";
constexpr const char* kSubcueDataName = "scd";

// The what-codes of externals and playback-deck data, old type code or new number.
bool IsExternalsData(uint32_t what) { return what == kSysexSubcueDataTypeCode || what == 1; }
bool IsDeckData(uint32_t what) { return what == kReelixDeckDataTypeCode || what == 3; }

// The length of a field name, for a look-up told apart by it alone.
constexpr uint32_t NameLength(const char* name) { return uint32_t(std::char_traits<char>::length(name)); }

// Gives the id a node or file name spells, or -1, which AdjustUseCount ignores, so callers need no
// check of their own.
int32_t IdFromName(const char* name) {
  uint32_t plain = 0;
  if (ReadPlainDecimal(name, plain)) return static_cast<int32_t>(plain);
  char* end = nullptr;
  const long id = strtol(name, &end, 10);
  // The whole name must be used up and hold at least one digit: in this fallback "+12" gives 12,
  // while "12a" and "" give -1. strtol returns its largest value on overflow, which the upper
  // bound turns away too.
  return (end != name && *end == '\0' && id >= 0 && id < 0x7FFFFFFF) ? static_cast<int32_t>(id) : -1;
}

}  // namespace

// Expects the node to hold its new payload already, with the replaced one passed in as oldPayload;
// either may be null. An entry that keeps its reference goes down by one and up again, so its
// count ends where it began.
void CueProjectSession::CountChange(DataNode& node, const MessageRef& oldPayload, bool isBeingRemoved) {
  // An entry at depth 7 under this session's project: its object and folder are its
  // parent and grandparent, named once for every test below.
  const DataNode* object = node.GetParent();
  const DataNode* folderNode = object != nullptr ? object->GetParent() : nullptr;
  if (folderNode == nullptr) return;
  using namespace std::string_view_literals;
  const String& folderName = folderNode->GetNodeName();
  const std::string_view folder(folderName.Cstr(), folderName.Length());
  const int32_t objectId = IdFromName(object->GetNodeName().Cstr());
  // On removal the node may still hold its payload; counting it as new would cancel the
  // subtraction and leave the references counted for good.
  const MessageRef newPayload = isBeingRemoved ? MessageRef() : node.GetPayload();
  const bool isCues = folder == "cues"sv;
  if (isCues || folder == "cuelists"sv || folder == "stypes"sv) {
    const ReferenceFolder kind =
        isCues ? ReferenceFolder::kCues : folder == "cuelists"sv ? ReferenceFolder::kCueLists : ReferenceFolder::kSubcueTypes;
    // Most entries hold none of the fields counted: their names' lengths tell, no call.
    const auto mayHold = [kind](const Message& payload) {
      // The test goes by length alone, so it can say yes for another field of the same length.
      // That costs only a wasted call, since the reads in CountReferenceFields go by the full
      // name.
      const MessageFieldTable& fields = payload.Fields();
      switch (kind) {
        case ReferenceFolder::kCueLists: return fields.MayHoldNameLength(NameLength(kFieldCueReference));
        case ReferenceFolder::kCues: return fields.MayHoldNameLength(NameLength(kFieldSubcueReference));
        case ReferenceFolder::kSubcueTypes:
          return fields.MayHoldNameLength(NameLength(kFieldSetReference)) ||
                 fields.MayHoldNameLength(NameLength(kFieldChannelSelections));
      }
      return true;
    };
    if (oldPayload && mayHold(*oldPayload)) CountReferenceFields(kind, *oldPayload, -1);
    if (newPayload && mayHold(*newPayload)) CountReferenceFields(kind, *newPayload, 1);
    if (isCues && objectId >= 0) {
      if (newPayload) CueEntryChanged(static_cast<uint16_t>(objectId), newPayload);
      if (oldPayload) CueEntryChanged(static_cast<uint16_t>(objectId), oldPayload);
    }
  } else if (folder == "subcues"sv && node.GetNodeName() == kSubcueDataName) {
    if (oldPayload) CountSubcueDataReferences(objectId, oldPayload, -1);
    if (newPayload) CountSubcueDataReferences(objectId, newPayload, 1);
  } else {
    // Entries of other folders, and subcue entries under other names, hold no counted references
    // and leave before the flush test.
    return;
  }
  // Most changes of an entry count no reference: nothing waits to be flushed.
  if (batchDepth_ == 0 && (!pendingCueCounts_.IsEmpty() || !pendingSubcueCounts_.IsEmpty())) FlushUseCounts();
}

// Counts every value, not every distinct id: an entry with ce_cueid values 5, 5 and 9 adds two to
// cue 5 and one to cue 9. The same payload must therefore be passed with -1 later for the counts
// to come back to where they were.
void CueProjectSession::CountReferenceFields(ReferenceFolder folder, const Message& payload, int32_t delta) {
  // Every stored entry passes here twice (old and new payload): names made once.
  static const String cueReference(kFieldCueReference);
  static const String subcueReference(kFieldSubcueReference);
  int32_t id = 0;
  if (folder == ReferenceFolder::kCueLists) {
    for (uint32_t i = 0; payload.ReadInt32(cueReference, i, id) == 0; ++i) {
      AdjustUseCount("cuelist", cueUseCounts_, &pendingCueCounts_, id, delta);
    }
  } else if (folder == ReferenceFolder::kCues) {
    for (uint32_t i = 0; payload.ReadInt32(subcueReference, i, id) == 0; ++i) {
      AdjustUseCount("cue", subcueUseCounts_, &pendingSubcueCounts_, id, delta);
    }
  } else {
    for (uint32_t i = 0; payload.ReadInt32(kFieldSetReference, i, id) == 0; ++i) {
      // A null pending table means the count is kept in memory only and no node is rewritten for
      // it.
      AdjustUseCount("stype pset", psetUseCounts_, nullptr, id, delta);
    }
    MessageRef selections;
    for (uint32_t i = 0; payload.ReadMessage(kFieldChannelSelections, i, selections) == 0; ++i) {
      if (!selections) continue;
      MessageFieldIterator it = selections->IterateFieldNames(kMessageTypeCode);
      const String* name;
      while ((name = it.NextName()) != nullptr) {
        MessageRef slot;
        for (uint32_t j = 0; selections->ReadMessage(*name, j, slot) == 0; ++j) {
          bool usesSet = false;
          // A slot counts only while its sss_iuh flag is true. An id left in a slot with the flag
          // off is no reference, so switching the flag changes the count through the old and new
          // payloads.
          if (slot && slot->ReadBool(kFieldUsesIndexSet, 0, usesSet) == 0 && usesSet &&
              slot->ReadInt32(kFieldIndexSetId, 0, id) == 0) {
            AdjustUseCount("cset", csetUseCounts_, nullptr, id, delta);
          }
        }
      }
    }
  }
}

void CueProjectSession::CountSubcueDataReferences(int32_t subcueId, const MessageRef& payload, int32_t delta) {
  // The type code is read from the stored payload, before decompression, and chooses the parser
  // further down.
  if (!payload || (!IsExternalsData(payload->what) && !IsDeckData(payload->what))) return;
  const MessageRef plain = DecompressMessage(payload);
  if (!plain) return;  // damaged data holds no references we can count
  if (IsExternalsData(payload->what)) {
    SysexSubcueData data;
    (void)data.SetFromMessage(*plain);  // never fails
    const Queue<SysexEntryRef>& entries = data.GetEntries();
    for (uint32_t e = entries.GetNumItems(); e-- > 0;) {
      const SysexEntryRef& entry = entries[e];
      // Disabled entries are skipped for old and new payloads alike, so enabling one adds its
      // references and disabling it takes them away.
      if (!entry || !entry->IsEnabled()) continue;
      const SysexEntry::ReferenceTable& references = entry->GetReferences();
      const Queue<int32_t>* cues = references.GetValuePointer(String("cue"));
      const Queue<int32_t>* subcues = references.GetValuePointer(String("subcue"));
      // A missing reference list gives a count of zero, so the null pointer is never followed.
      for (uint32_t i = cues != nullptr ? cues->GetNumItems() : 0; i-- > 0;) {
        AdjustUseCount("sxcue", cueUseCounts_, &pendingCueCounts_, (*cues)[i], delta);
      }
      for (uint32_t i = subcues != nullptr ? subcues->GetNumItems() : 0; i-- > 0;) {
        AdjustUseCount("sxsubcue", subcueUseCounts_, &pendingSubcueCounts_, (*subcues)[i], delta);
      }
    }
  } else {
    ReelixDeckData deck;
    (void)deck.SetFromMessage(*plain);  // never fails
    CountDeckReferences(subcueId, deck, delta);
  }
}

void CueProjectSession::CountDeckReferences(int32_t, const ReelixDeckData& deck, int32_t delta) {
  ReelixDeckData::EntryTable::Iterator it = deck.GetEntries().MakeIterator();
  ReelixDeckEntryRef* entry;
  while ((entry = it.NextValue()) != nullptr) {
    if (!*entry || !(*entry)->IsEnabled()) continue;
    // For recall entries the file name is the number of the cue or subcue; a name that is no
    // number gives -1 and is not counted.
    const int32_t id = IdFromName((*entry)->GetFileName().Cstr());
    if ((*entry)->GetKind() == kReelixEntryRecallCue) {
      AdjustUseCount("rlcues", cueUseCounts_, &pendingCueCounts_, id, delta);
    } else if ((*entry)->GetKind() == kReelixEntryRecallSubcue) {
      AdjustUseCount("rlsubcues", subcueUseCounts_, &pendingSubcueCounts_, id, delta);
    }
  }
}

// A table holds only counts above zero: an id that is absent has the count 0, and readers rely on
// that. A sum below zero is logged and the id dropped, so counting starts again from 0.
void CueProjectSession::AdjustUseCount(const char* kind, CountTable& counts, PendingTable* pending, int32_t id,
                                       int32_t delta) {
  if (id < 0) return;
  const int32_t* current = counts.GetValuePointer(id);
  const int64_t count = current != nullptr ? *current : 0;
  const int64_t updated = count + delta;
  if (updated < 0) {
    (void)WriteLogLine(kLogError, "UseCount error on %s %li! (count=%li, delta=%li)\n", kind, static_cast<long>(id),
                       static_cast<long>(count), static_cast<long>(delta));
    (void)counts.RemoveEntry(id);
  } else if (updated == 0) {
    (void)counts.RemoveEntry(id);
  } else if (counts.PutValue(id, static_cast<int32_t>(updated)) != 0) {
    return;  // out of memory, logged by the table: the stored count stays as it was
  }
  // The table works as a set: an id changed many times in one batch is still handled once by the
  // flush.
  if (pending != nullptr) (void)pending->PutValue(id, true);  // out of memory: rewritten by a later change
}

// Brings the count field of one node in line with the table and takes its id off the pending list.
// A count of 0 is stored as no field at all, which reads back as 0.
void CueProjectSession::ApplyUseCount(DataNode& node, const CountTable& counts, PendingTable& pending) {
  const int32_t id = IdFromName(node.GetNodeName().Cstr());
  const int32_t* entry = counts.GetValuePointer(id);
  const int32_t count = entry != nullptr ? *entry : 0;
  int32_t stored = 0;
  if (node.GetPayload()) (void)node.GetPayload()->ReadInt32(kFieldUseCount, 0, stored);  // absent: 0
  // Asking for a private payload only when the numbers differ leaves nodes that are already right
  // untouched.
  if (stored != count) {
    Message* payload = PrivatePayload(node);
    if (payload != nullptr) {
      if (count == 0) {
        (void)payload->DeleteField(kFieldUseCount);
      } else {
        (void)payload->OverwriteInt32(true, kFieldUseCount, 0, count);  // out of memory: fixed by the next change
      }
    }
  }
  (void)pending.RemoveEntry(id);
}

// Example: cue 12 stores a count of 1 and a new cue list entry refers to it. The table then says
// 2, 12 is pending, the stored 1 differs, and the node's payload is set again.
void CueProjectSession::FlushUseCounts() {
  if (pendingCueCounts_.IsEmpty() && pendingSubcueCounts_.IsEmpty()) return;
  ++stampingDepth_;
  {
    // The inner block ends the life of this object before stampingDepth_ is lowered, so its
    // destructor still runs under the raised depth.
    CueProjectInternalChange change(*this);
    const char* folders[2] = {"cues", "subcues"};
    // The three arrays run in parallel: index 0 is cues, index 1 subcues.
    PendingTable* tables[2] = {&pendingCueCounts_, &pendingSubcueCounts_};
    const CountTable* counts[2] = {&cueUseCounts_, &subcueUseCounts_};
    for (int32_t t = 0; t < 2; ++t) {
      // The ids first: rewriting a node takes its id out of the table being walked.
      Queue<int32_t> ids;
      PendingTable::Iterator it = tables[t]->MakeIterator();
      const int32_t* id;
      while ((id = it.NextKey()) != nullptr) (void)ids.AppendItem(*id);
      for (uint32_t i = 0; i < ids.GetNumItems(); ++i) {
        // Sixteen bytes are enough for any 32-bit number with its sign and terminator, at most
        // twelve.
        char idText[16];
        snprintf(idText, sizeof(idText), "%li", static_cast<long>(ids[i]));
        DataNode* node = FindNodeByPath(String("svproj/") + projectName_ + "/" + folders[t] + "/" + idText);
        // A reference may name an object that does not exist; its count stays in the table
        // although no node can show it.
        if (node == nullptr) continue;
        const int32_t* count = counts[t]->GetValuePointer(ids[i]);
        int32_t stored = 0;
        if (node->GetPayload()) (void)node->GetPayload()->ReadInt32(kFieldUseCount, 0, stored);
        // An object whose stored count is already right need not be sent again.
        if (stored == (count != nullptr ? *count : 0)) continue;
        node->SetPayload(node->GetPayload(), this, false);  // the change hook writes the count
      }
      // Drops the ids passed over above, which no rewrite has taken out; left in, they would make
      // every later change flush again.
      tables[t]->Clear();
    }
  }
  --stampingDepth_;
}

}  // namespace msgkit
