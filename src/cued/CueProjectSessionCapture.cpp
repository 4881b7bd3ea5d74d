// CueProjectSessionCapture.cpp — 'CueL', 'CueT' and 'CueU': captured values into the subcues of cues, and finding subcues by their data.
#include "cued/CueProjectSession.h"

#include "cued/CueProgrammingInternal.h"
#include "db/OrvSubcueEntry.h"
#include "db/ReelixDeckData.h"
#include "db/SyncMapData.h"
#include "db/SysexSubcueData.h"
#include "msgkit/reflector/NodePathMatcher.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <cstring>

namespace msgkit {

namespace {

constexpr uint32_t kCaptureCommand = MakeTypeCode("CueL");
constexpr uint32_t kOverwriteCommand = MakeTypeCode("CueT");
constexpr uint32_t kUpdateFromMixerCommand = MakeTypeCode("CueU");
constexpr uint32_t kProgramByTypeCommand = MakeTypeCode("CueX");
constexpr uint32_t kProgramByTypeWithCueCommand = MakeTypeCode("CueY");
constexpr uint32_t kCancelProgrammingCommand = MakeTypeCode("CueZ");
constexpr uint32_t kIndividualizeCommand = MakeTypeCode("Cuen");
constexpr uint32_t kShareCommand = MakeTypeCode("Cueo");
constexpr uint32_t kBatchModifyCommand = MakeTypeCode("Cuep");

constexpr const char* kCaptureDataField = "capdata";
constexpr const char* kCaptureTypeField = "ststr";
constexpr const char* kCaptureEntryField = "entries";
constexpr const char* kUnifyMergeField = "unifymerge";
constexpr const char* kReplaceByTypeField = "replacesubbytype";
constexpr const char* kSubcueMatchField = "subcuematchstr";
constexpr const char* kUpdateSubcueField = "updatesubcue";
constexpr const char* kQuietField = "uquiet";
constexpr const char* kBlanksField = "ublanks";
// Merged data keeps the strongest compression: it is written once and read many times.
constexpr int32_t kMergedSubcueDataLevel = 9;

bool ReadFlag(const Message& msg, const char* name, bool fallback) {
  bool value = fallback;
  (void)msg.ReadBool(name, 0, value);  // absent: the fallback
  return value;
}

// The path of `node` relative to the session node ("svproj/…").
String RelativePath(const DataNode& node) {
  String path;
  if (node.BuildNodePath(path, 3) != 0) return String();
  return path;
}

// The type text of the subcue an entry points at, with its header; false when either is missing.
bool EntrySubcue(const DataNode* subcues, const DataNode& entry, int32_t& subcueId, OrvSubcueHeader& header,
                 const DataNode** subcue) {
  subcueId = -1;
  if (subcues == nullptr || !entry.GetPayload() ||
      entry.GetPayload()->ReadInt32(cueprog::kEntrySubcueField, 0, subcueId) != 0 || subcueId < 0) {
    return false;
  }
  *subcue = subcues->FindChild(cueprog::IdText(subcueId));
  return cueprog::ReadSubcueHeader(*subcue, header);
}

bool IsProgrammableType(int32_t type) { return type == kSubcueTypeMixerSettings || type == kSubcueTypePlaybackDeck; }

}  // namespace

bool CueProjectSession::DispatchProgrammingCommand(const MessageRef& msg) {
  const Message& command = *msg;
  switch (command.what) {
    case kCaptureCommand:
      CaptureIntoCues(command);
      return true;
    case kOverwriteCommand:
      OverwriteCapturedSubcues(command);
      return true;
    case kUpdateFromMixerCommand:
      UpdateFromMixer(command);
      return true;
    case kProgramByTypeCommand:
      ProgramSubcuesByType(command, false);
      return true;
    case kProgramByTypeWithCueCommand:
      ProgramSubcuesByType(command, true);
      return true;
    case kCancelProgrammingCommand:
      CancelProgramming(command);
      return true;
    case kIndividualizeCommand:
      IndividualizeSubcues(command);
      return true;
    case kShareCommand:
      ShareSubcues(command);
      return true;
    case kBatchModifyCommand:
      BatchModifyEntries(command);
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------
// 'CueL'

void CueProjectSession::CaptureIntoCues(const Message& msg) {
  String firstKey;
  if (msg.ReadString(kFieldKeys, 0, firstKey) != 0) return;
  const bool unify = ReadFlag(msg, kUnifyMergeField, false);
  const bool replaceByType = ReadFlag(msg, kReplaceByTypeField, true);
  String match("*");
  (void)msg.ReadString(kSubcueMatchField, 0, match);  // absent: every subcue may be reused
  // The pool sits beside the cues: "svproj/default/cues/3" gives "svproj/default/subcues/<match>/scd".
  const int32_t cuesAt = firstKey.FindText("cues");
  const String pool = (cuesAt >= 0 ? firstKey.GetRange(0, static_cast<uint32_t>(cuesAt)) : String()) + "subcues/" +
                      match + "/scd";
  const DataNode* subcues = FindNodeByPath(String("svproj/") + projectName_ + "/subcues");

  Queue<DataNodeRef> cues;
  cueprog::SelectNodes(*this, msg, cues);
  MessageRef captured;
  for (uint32_t i = 0; msg.ReadMessage(kCaptureDataField, i, captured) == 0; ++i) {
    String typeText;
    (void)msg.ReadString(kCaptureTypeField, i, typeText);  // absent: empty
    int32_t sharedId = -1;
    if (!unify) {
      sharedId = FindOrCreateSubcue(pool, captured, msg, typeText, nullptr);
      if (sharedId < 0) continue;
    }
    MessageRef entryTemplate;
    (void)msg.ReadMessage(kCaptureEntryField, i, entryTemplate);  // absent: a default entry
    for (uint32_t c = 0; c < cues.GetNumItems(); ++c) {
      const DataNode& cue = *cues[c];
      const String cuePath = RelativePath(cue);
      if (cuePath.Length() == 0) continue;
      subcues = FindNodeByPath(String("svproj/") + projectName_ + "/subcues");  // made by the first capture
      int32_t id = sharedId;
      if (unify) {
        MessageRef existing;
        String existingName;
        DataNode::ChildTable::Iterator it = cue.GetChildIterator();
        DataNodeRef* entry;
        while ((entry = it.NextValue()) != nullptr) {
          int32_t subcueId = -1;
          OrvSubcueHeader header;
          const DataNode* subcue = nullptr;
          if (!EntrySubcue(subcues, **entry, subcueId, header, &subcue) || !(header.GetTypeText() == typeText)) continue;
          const DataNode* data = subcue->FindChild(String(cueprog::kSubcueDataName));
          if (data == nullptr) continue;
          existing = data->GetPayload();
          existingName = header.GetName();
          break;
        }
        const MessageRef merged = MergeSubcueData(existing, captured);
        id = FindOrCreateSubcue(pool, merged, msg, typeText, existing ? &existingName : nullptr);
        if (id < 0) continue;
      }
      bool replaced = false;
      if (replaceByType) {
        DataNode::ChildTable::Iterator it = cue.GetChildIterator();
        DataNodeRef* entry;
        while ((entry = it.NextValue()) != nullptr) {
          int32_t subcueId = -1;
          OrvSubcueHeader header;
          const DataNode* subcue = nullptr;
          if (!EntrySubcue(subcues, **entry, subcueId, header, &subcue)) continue;
          if (!unify && !IsProgrammableType(header.GetSubcueType())) continue;
          if (!(header.GetTypeText() == typeText)) continue;
          MessageRef repointed = ObtainMessageCopyFromPool(*(*entry)->GetPayload());
          if (!repointed || repointed->OverwriteInt32(true, cueprog::kEntrySubcueField, 0, id) != 0) break;
          (void)MakeAutoName(RelativePath(**entry), repointed, false, nullptr, nullptr);  // a refusal is logged there
          replaced = true;
          break;
        }
      }
      if (replaced) continue;
      MessageRef entry;
      if (entryTemplate) {
        entry = ObtainMessageCopyFromPool(*entryTemplate);
      } else {
        OrvSubcueEntry defaults;
        entry = ObtainMessageFromPool(0);
        if (entry && defaults.SaveToMessage(*entry) != 0) entry.ReleaseItem();
      }
      if (!entry || entry->OverwriteInt32(true, cueprog::kEntrySubcueField, 0, id) != 0) continue;
      (void)MakeAutoName(cuePath + "/", entry, false, nullptr, nullptr);
    }
  }
  MarkHostDirty(CurrentRequester(), true);
}

// ---------------------------------------------------------------------------------------
// 'CueT'

void CueProjectSession::OverwriteCapturedSubcues(const Message& msg) {
  const String projectPath = String("svproj/") + projectName_;
  String firstKey;
  const DataNode* subcues = FindNodeByPath(projectPath + "/subcues");
  if (subcues == nullptr || msg.ReadString(kFieldKeys, 0, firstKey) != 0) return;
  MessageRef entryPattern = ObtainMessageFromPool(0);
  if (!entryPattern || entryPattern->AppendString(kFieldKeys, firstKey + "/*") != 0) return;
  Queue<DataNodeRef> entries;
  cueprog::SelectNodes(*this, *entryPattern, entries);

  MessageRef leftOver;  // the 'CueL' of the pairs that matched nothing
  String typeText;
  MessageRef captured;
  for (uint32_t i = 0; msg.ReadString(kCaptureTypeField, i, typeText) == 0 &&
                       msg.ReadMessage(kCaptureDataField, i, captured) == 0;
       ++i) {
    uint32_t updated = 0;
    Hashtable<int32_t, bool> written;  // a subcue shared by several entries is written once
    for (uint32_t e = 0; e < entries.GetNumItems(); ++e) {
      int32_t subcueId = -1;
      OrvSubcueHeader header;
      const DataNode* subcue = nullptr;
      if (!EntrySubcue(subcues, *entries[e], subcueId, header, &subcue)) continue;
      if (!IsProgrammableType(header.GetSubcueType()) || !(header.GetTypeText() == typeText)) continue;
      if (subcue->FindChild(String(cueprog::kSubcueDataName)) == nullptr) continue;
      ++updated;
      if (written.ContainsKey(subcueId) || written.PutValue(subcueId, true) != 0) continue;
      (void)StoreDataNode(projectPath + "/subcues/" + cueprog::IdText(subcueId) + "/" + cueprog::kSubcueDataName,
                          captured, true, false, false, false, nullptr);
    }
    if (updated > 0) {
      MarkHostDirty(CurrentRequester(), true);
      continue;
    }
    if (!leftOver) {
      leftOver = ObtainMessageCopyFromPool(msg);
      if (!leftOver) continue;  // logged by the pool
      leftOver->what = kCaptureCommand;
      (void)leftOver->DeleteField(kCaptureTypeField);
      (void)leftOver->DeleteField(kCaptureDataField);
    }
    if (leftOver->AppendString(kCaptureTypeField, typeText) != 0) continue;
    if (leftOver->AppendMessage(kCaptureDataField, captured) != 0) {
      // Keep the two arrays parallel: a type without its data would pair with the next data.
      (void)leftOver->DeleteFieldItem(kCaptureTypeField, leftOver->CountFieldItems(kCaptureTypeField) - 1);
    }
  }
  if (leftOver) CaptureIntoCues(*leftOver);
}

// ---------------------------------------------------------------------------------------
// 'CueU'

void CueProjectSession::UpdateFromMixer(const Message& msg) {
  const bool updateExisting = ReadFlag(msg, kUpdateSubcueField, false);
  const bool quiet = ReadFlag(msg, kQuietField, false);
  const bool blanks = ReadFlag(msg, kBlanksField, false);
  const String projectPath = String("svproj/") + projectName_;
  Queue<DataNodeRef> nodes;
  cueprog::SelectNodes(*this, msg, nodes);
  for (uint32_t i = 0; i < nodes.GetNumItems(); ++i) {
    const DataNode& node = *nodes[i];
    const DataNode* folder = node.GetParent();
    const int32_t id = cueprog::NodeId(node);
    if (folder == nullptr || folder->GetParent() == nullptr || id < 0) continue;
    if (!(RelativePath(*folder->GetParent()) == projectPath)) continue;
    if (folder->GetNodeName() == "subcues") {
      // A subcue with nothing to ask is skipped; the others still go.
      (void)RequestSubcueUpdate(id, -1, quiet ? -1 : -2, -1, nullptr, blanks);
    } else if (folder->GetNodeName() == "cues") {
      (void)UpdateCueFromMixer(id, updateExisting, !quiet, blanks);
    }
  }
  MarkHostDirty(CurrentRequester(), true);
}

// ---------------------------------------------------------------------------------------
// Finding subcues by data

int32_t CueProjectSession::FindOrCreateSubcue(const String& dataPattern, const MessageRef& data,
                                              const Message& request, const String& typeText, const String* name) {
  if (!data) return -1;
  const int32_t found = FindSubcueWithData(dataPattern, data, typeText);
  if (found >= 0) return found;

  Queue<DataNodeRef> targets;
  cueprog::SelectNodes(*this, request, targets);
  String displayName("???");
  if (targets.HasItems() && targets[0]->GetPayload()) {
    (void)targets[0]->GetPayload()->ReadString(cueprog::kObjectNameField, 0, displayName);  // none: "???"
  }
  String folderPath = dataPattern;
  if (folderPath.EndsWith(String("/") + cueprog::kSubcueDataName)) {
    folderPath = folderPath.GetRange(0, folderPath.Length() - 4);
  }
  const int32_t slash = folderPath.LastIndexOfChar('/');
  folderPath = slash >= 0 ? folderPath.GetRange(0, static_cast<uint32_t>(slash) + 1) : String();
  if (folderPath.Length() == 0) return -1;

  // The project's own subcue folder has indexes of its names and free ids; any other
  // folder is searched node by node.
  const bool ownFolder = folderPath == String("svproj/") + projectName_ + "/subcues/";
  const String baseName = displayName + ": " + (typeText.Length() > 0 ? typeText : String("???"));
  String subcueName;
  if (name != nullptr) {
    subcueName = *name;
    if (ownFolder) {
      subcueName = UniqueSubcueName(subcueName);
    } else {
      MakeUniqueName(folderPath + "*", subcueName);
    }
  } else {
    subcueName = ownFolder ? NextNumberedSubcueName(baseName) : NameWithNextNumber(folderPath + "*", baseName);
  }
  OrvSubcueHeader header;
  header.SetName(subcueName);
  header.SetTypeText(typeText);
  const int32_t type = cueprog::SubcueTypeOfData(data->what);
  header.SetSubcueType(type >= 0 ? type : static_cast<int32_t>(data->what));
  MessageRef payload = ObtainMessageFromPool(0);
  if (!payload || header.SaveToMessage(*payload) != 0) return -1;
  const int32_t freeId = ownFolder ? NextFreeSubcueId() : -1;
  const int32_t id = MakeAutoName(freeId >= 0 ? folderPath + cueprog::IdText(freeId) : folderPath, payload, false,
                                  nullptr, nullptr);
  if (id < 0) return -1;
  if (freeId >= 0) {
    // As a request for a new id would have: later tokens of the batch may name it.
    const int32_t first = folderPath.IndexOfChar('/');
    const String label = folderPath.GetRange(static_cast<uint32_t>(first) + 1, folderPath.Length() - 1);
    (void)lastGeneratedIds_.PutValue(label, static_cast<uint32_t>(id));  // out of memory: no token for it
  }
  (void)MakeAutoName(folderPath + cueprog::IdText(id) + "/" + cueprog::kSubcueDataName, data, false, nullptr,
                     nullptr);  // a refused data store is logged there; the subcue stays
  return id;
}

MessageRef CueProjectSession::MergeSubcueData(const MessageRef& existing, const MessageRef& added) {
  if (!existing || !added) return existing ? existing : added;
  const MessageRef left = DecompressMessage(existing);
  const MessageRef right = DecompressMessage(added);
  if (!left || !right) return existing;
  MessageRef merged = ObtainMessageFromPool(0);
  if (!merged) return existing;
  const int32_t kind = cueprog::SubcueTypeOfData(existing->what);
  int32_t status = -1;
  if (kind == kSubcueTypeMixerSettings) {
    MixerParameterSubcueData into;
    MixerParameterSubcueData from;
    bool changed = false;
    if (into.SetFromMessage(*left) == 0 && from.SetFromMessage(*right) == 0 &&
        into.MergeFrom(from, true, true, nullptr, &changed) == 0) {
      status = into.SaveToMessage(*merged);
    }
  } else if (kind == kSubcueTypeExternals) {
    SysexSubcueData into;
    SysexSubcueData from;
    if (into.SetFromMessage(*left) == 0 && from.SetFromMessage(*right) == 0) {
      status = 0;
      for (uint32_t i = 0; i < from.GetEntries().GetNumItems() && status == 0; ++i) {
        status = into.GetEntries().AppendItem(from.GetEntries()[i]);
      }
      if (status == 0) status = into.SaveToMessage(*merged);
    }
  } else if (kind == kSubcueTypeSyncMap) {
    SyncMapData into;
    SyncMapData from;
    if (into.SetFromMessage(*left) == 0 && from.SetFromMessage(*right) == 0) {
      status = 0;
      for (uint32_t i = 0; i < from.GetEntries().GetNumItems() && status == 0; ++i) {
        status = into.GetEntries().AppendItem(from.GetEntries()[i]);
      }
      if (status == 0) status = into.SaveToMessage(*merged);
    }
  } else if (kind == kSubcueTypePlaybackDeck) {
    ReelixDeckData into;
    ReelixDeckData from;
    if (into.SetFromMessage(*left) == 0 && from.SetFromMessage(*right) == 0 &&
        into.AddEntriesWithNewIDs(from.GetEntries()) == 0) {
      status = into.SaveToMessage(*merged);
    }
  }
  if (status != 0 || merged->GetNumFields() == 0) return existing;
  merged->what = static_cast<uint32_t>(kind);
  const MessageRef packed = CompressMessage(merged, kMergedSubcueDataLevel, true);
  return packed ? packed : existing;
}

}  // namespace msgkit
