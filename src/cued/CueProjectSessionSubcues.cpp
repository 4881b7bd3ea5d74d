// CueProjectSessionSubcues.cpp — 'Cuep' batch edits of mixer-settings entries, 'Cuen' individualizing and 'Cueo' sharing of subcues.
#include "cued/CueProjectSession.h"

#include "cued/CueProgrammingInternal.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/Log.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <cstdint>

namespace msgkit {

namespace {

constexpr const char* kBatchOperationField = "fcpop";
constexpr const char* kBatchInvertField = "fcnot";
constexpr const char* kBatchValueField = "fcval";
constexpr const char* kBatchTimeCodeField = "fcsmpte";
constexpr const char* kBatchBasesField = "ibases";
constexpr int32_t kDefaultTimeCodeFormat = 5;
constexpr const char* kBatchLabel = "Batch-Updated";
// A subcue losing its last user is removed only when it may be deleted and edited.
constexpr int32_t kRemovableBits = 0x2 | 0x8;

}  // namespace

// ---------------------------------------------------------------------------------------
// 'Cuep'

void CueProjectSession::BatchModifyEntries(const Message& msg) {
  int32_t operation = 0;
  bool invert = false;
  String operand;
  int32_t timeCodeFormat = kDefaultTimeCodeFormat;
  (void)msg.ReadInt32(kBatchOperationField, 0, operation);  // absent fields keep their defaults
  (void)msg.ReadBool(kBatchInvertField, 0, invert);
  (void)msg.ReadString(kBatchValueField, 0, operand);
  (void)msg.ReadInt32(kBatchTimeCodeField, 0, timeCodeFormat);
  // Grown one restored set at a time: the count of values is never reserved up front.
  Queue<IndexedBlockAddressSet> bases;
  MessageRef archive;
  for (uint32_t i = 0; msg.ReadMessage(kBatchBasesField, i, archive) == 0; ++i) {
    IndexedBlockAddressSet base;
    IndexedBlockAddressSet canonical;
    // Entries are matched in canonical order (names and indices interleaved, as typed);
    // a set sent names-first matches the same addresses once put in that order.
    if (!archive || base.SetFromMessage(*archive) != 0 || base.GetCanonicalOrder(canonical) != 0 ||
        bases.AppendItem(canonical) != 0) {
      (void)WriteLogLine(kLogError, "DoFilterCPs:  Error restoring IndexedBlockAddressSet %lu\n",
                         static_cast<unsigned long>(i));
      return;
    }
  }
  if (bases.IsEmpty()) return;

  const String projectPath = String("svproj/") + projectName_;
  cueprog::SubcueSelection selection;
  cueprog::CollectSelection(*this, msg, projectPath, selection);
  if (FindNodeByPath(projectPath + "/subcues") != nullptr) {
    cueprog::ExpandSelection(*this, projectPath, false, selection);
  }

  // One edit of one subcue, for a cue (or none).
  auto modify = [&](int32_t subcueId, int32_t cueId) {
    const String subcuePath = projectPath + "/subcues/" + cueprog::IdText(subcueId);
    const String dataPath = subcuePath + "/" + cueprog::kSubcueDataName;
    const DataNode* data = FindNodeByPath(dataPath);
    OrvSubcueHeader header;
    if (data == nullptr || !data->GetPayload() || !cueprog::ReadSubcueHeader(data->GetParent(), header) ||
        header.GetSubcueType() != kSubcueTypeMixerSettings) {
      return;
    }
    const MessageRef plain = DecompressMessage(data->GetPayload());
    MixerParameterSubcueData settings;
    if (!plain || settings.SetFromMessage(*plain) != 0 ||
        settings.ApplyBatchOperation(static_cast<uint32_t>(operation), invert, bases, operand, timeCodeFormat,
                                     nullptr) != 0) {
      return;  // nothing matched, or the edit failed: nothing is stored
    }
    const bool inPlace = cueId < 0 || GetUseCount("subcues", subcueId) < 2;
    ApplyCapturedSubcueData(kBatchLabel, kBatchLabel, dataPath, settings, subcueId, inPlace ? -1 : cueId, -2);
  };
  for (uint32_t i = 0; i < selection.subcues.GetNumItems(); ++i) modify(selection.subcues[i], -1);
  for (uint32_t i = 0; i < selection.uses.GetNumItems(); ++i) modify(selection.uses[i].subcue, selection.uses[i].cue);
}

// ---------------------------------------------------------------------------------------
// 'Cuen'

void CueProjectSession::IndividualizeSubcues(const Message& msg) {
  const String projectPath = String("svproj/") + projectName_;
  cueprog::SubcueSelection selection;
  cueprog::CollectSelection(*this, msg, projectPath, selection);
  cueprog::ExpandSelection(*this, projectPath, true, selection);
  for (uint32_t i = 0; i < selection.uses.GetNumItems(); ++i) {
    const cueprog::SubcueUse& use = selection.uses[i];
    const String subcuePath = projectPath + "/subcues/" + cueprog::IdText(use.subcue);
    if (FindNodeByPath(subcuePath) == nullptr || GetUseCount("subcues", use.subcue) < 2) continue;
    uint32_t copyId = 0;
    if (DuplicateNode(subcuePath, copyId, true, use.cue) != 0) continue;
    const String entryPath = projectPath + "/cues/" + cueprog::IdText(use.cue) + "/" + cueprog::IdText(use.entry);
    const DataNode* entry = FindNodeByPath(entryPath);
    if (entry == nullptr || !entry->GetPayload()) continue;
    MessageRef moved = ObtainMessageCopyFromPool(*entry->GetPayload());
    if (!moved || moved->OverwriteInt32(true, cueprog::kEntrySubcueField, 0, static_cast<int32_t>(copyId)) != 0) {
      continue;
    }
    (void)StoreDataNode(entryPath, moved, true, false, false, false, nullptr);
  }
}

// ---------------------------------------------------------------------------------------
// 'Cueo'

void CueProjectSession::ShareSubcues(const Message& msg) {
  const String projectPath = String("svproj/") + projectName_;
  cueprog::SubcueSelection selection;
  cueprog::CollectSelection(*this, msg, projectPath, selection);
  cueprog::ExpandSelection(*this, projectPath, true, selection);
  for (uint32_t i = 0; i < selection.uses.GetNumItems(); ++i) {
    const cueprog::SubcueUse& use = selection.uses[i];
    const String subcuesPath = projectPath + "/subcues/";
    const DataNode* subcue = FindNodeByPath(subcuesPath + cueprog::IdText(use.subcue));
    if (subcue == nullptr) continue;
    // The counts as they stand before this entry moves.
    int32_t chosen = use.subcue;
    const int32_t chosenBefore = GetUseCount("subcues", use.subcue);
    int32_t usersBefore = chosenBefore;
    String typeText;
    const DataNode* data = subcue->FindChild(String(cueprog::kSubcueDataName));
    uint64_t digest = 0;
    const Queue<int32_t>* candidates = nullptr;
    if (subcue->GetPayload() && subcue->GetPayload()->ReadString("sc_tstr", 0, typeText) == 0 && data != nullptr &&
        cueprog::DigestSubcueData(data->GetPayload(), digest)) {
      candidates = subcuesByDigest_.GetValuePointer(digest);
    }
    int32_t bestScore = INT32_MIN;
    for (uint32_t c = 0; candidates != nullptr && c < candidates->GetNumItems(); ++c) {
      const int32_t id = (*candidates)[c];
      const DataNode* other = FindNodeByPath(subcuesPath + cueprog::IdText(id));
      const DataNode* otherData = other != nullptr ? other->FindChild(String(cueprog::kSubcueDataName)) : nullptr;
      String otherType;
      if (otherData == nullptr || !other->GetPayload() || other->GetPayload()->ReadString("sc_tstr", 0, otherType) != 0 ||
          !(otherType == typeText)) {
        continue;
      }
      if (!AreSubcueDataIdentical(otherData->GetPayload(), data->GetPayload()) &&
          !cueprog::SameSubcueData(otherData->GetPayload(), data->GetPayload())) {
        continue;
      }
      // The subcue itself counts one less: its use is the one that moves.
      const int32_t score = GetUseCount("subcues", id) - (id == use.subcue ? 1 : 0);
      if (score >= bestScore) {
        bestScore = score;
        chosen = id;
        usersBefore = GetUseCount("subcues", id);
      }
    }
    const String cuePath = projectPath + "/cues/" + cueprog::IdText(use.cue);
    if (chosen != use.subcue) {
      const String entryPath = cuePath + "/" + cueprog::IdText(use.entry);
      const DataNode* entry = FindNodeByPath(entryPath);
      MessageRef moved = entry != nullptr && entry->GetPayload() ? ObtainMessageCopyFromPool(*entry->GetPayload())
                                                                 : MessageRef();
      if (!moved || moved->OverwriteInt32(true, cueprog::kEntrySubcueField, 0, chosen) != 0 ||
          StoreDataNode(entryPath, moved, true, false, false, false, nullptr) != 0) {
        continue;
      }
      int32_t permissions = kRemovableBits;
      const DataNode* old = FindNodeByPath(subcuesPath + cueprog::IdText(use.subcue));
      if (old != nullptr && old->GetPayload()) {
        (void)old->GetPayload()->ReadInt32(cueprog::kPermissionsField, 0, permissions);  // absent: removable
      }
      if (old != nullptr && GetUseCount("subcues", use.subcue) == 0 &&
          (permissions & kRemovableBits) == kRemovableBits) {
        String pattern = subcuesPath + cueprog::IdText(use.subcue);
        (void)EscapePatternCharacters(pattern);
        (void)DeleteMatchingNodes(pattern, ConstQueryFilterRef(), false);
      }
    }
    if (usersBefore > 1) continue;
    // Used by this entry alone: it is named after the cue.
    const String chosenPath = subcuesPath + cueprog::IdText(chosen);
    const DataNode* kept = FindNodeByPath(chosenPath);
    if (kept == nullptr || !kept->GetPayload()) continue;
    const MessageRef renamed = PrepareCopiedPayload(String(), kept->GetPayload(), true, String(), use.cue);
    String before;
    String after;
    (void)kept->GetPayload()->ReadString(cueprog::kObjectNameField, 0, before);
    if (!renamed || renamed->ReadString(cueprog::kObjectNameField, 0, after) != 0 || after == before) continue;
    (void)StoreDataNode(chosenPath, renamed, true, false, false, false, nullptr);
  }
}

}  // namespace msgkit
