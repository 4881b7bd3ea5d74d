// CueProjectSessionTransfer.cpp — sending, loading and merging whole projects.
#include "cued/CueProjectSession.h"

#include "cued/CueProjectMerge.h"
#include "cued/CueProjectPaths.h"
#include "cued/CueTemplateThread.h"
#include "db/ProjectTreeCheck.h"
#include "db/SysexSubcueData.h"
#include "msgkit/regex/PathMatcher.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

constexpr uint32_t kProjectReplyCode = MakeTypeCode("Creq");
constexpr uint32_t kMergeRefusalCode = 0x43726580u;  // "Cre" and 0x80
constexpr const char* kFieldMergeFormat = "proj_format";
constexpr const char* kFieldLoadRefusalReason = "reason";
constexpr const char* kFieldNotes = "notes";
constexpr const char* kMergeBoundary = "\n\n--- Project Merge Boundary ---\n\n";
constexpr int32_t kMergedDataCompressionLevel = 6;

// The folders whose objects a merge carries over.
constexpr const char* kMergedFolders[] = {"cues", "subcues", "cuelists", "csets", "psets",
                                          "stypes", "maps", "traj", "kmaps", "sfiles"};

// The match is by prefix, so a clause that merely begins with a listed name also passes. A folder
// missing from the table above is skipped by StoreMergedNode without a log line.
bool IsMergedFolder(const String& clause) {
  for (const char* folder : kMergedFolders) {
    if (clause.StartsWith(folder)) return true;
  }
  return false;
}

// The int32 reference fields of payloads and the folder each one names.
struct ReferenceField {
  const char* field;
  const char* folder;
};
// RefersToRemappedObject and RemapReferences both walk this table, so a field added here is found
// and rewritten alike. References to "csets" sit deeper, inside the "cps_cs" messages, and go
// through VisitIndexSetSlots instead.
constexpr ReferenceField kMergeReferenceFields[] = {
    {"se_scid", "subcues"}, {"ce_cueid", "cues"}, {"cps_ps", "psets"}};

// For project "Show", folder "cues" and id 12 this gives "svproj/Show/cues/12". The result has to
// match the keys of the merge's remap table character by character, because references are
// resolved by looking this path up there.
String ObjectPathIn(const String& project, const char* folder, int32_t id) {
  char text[48];
  snprintf(text, sizeof(text), "/%s/%" PRIi32, folder, id);
  return String("svproj/") + project + text;
}

String MergeIdText(uint32_t number) {
  char text[16];
  snprintf(text, sizeof(text), "%" PRIu32, number);
  return String(text);
}

// The id at the end of an object path, or -1.
int32_t IdOfObjectPath(const String& path) {
  const int32_t slash = path.LastIndexOfChar('/');
  if (slash < 0) return -1;
  const char* text = path.Cstr() + slash + 1;
  char* end = nullptr;
  const long id = strtol(text, &end, 10);
  // The whole tail must be a number: "svproj/Show/cues/12" gives 12, while "12a", an empty tail or
  // a negative number gives -1. An overflowing number fails too, since strtol then returns
  // LONG_MAX, which is not below the limit.
  return (end != text && *end == '\0' && id >= 0 && id < 0x7FFFFFFF) ? static_cast<int32_t>(id) : -1;
}

// Calls `visit` for every index-set id of the "cps_cs" slots that use an index set;
// `visit` may rewrite the id through the pointer it gets (the slot is then a private copy).
template <typename Visit>
bool VisitIndexSetSlots(Message& payload, bool rewrite, Visit visit) {
  bool changed = false;
  MessageRef selections;
  for (uint32_t i = 0; payload.ReadMessage("cps_cs", i, selections) == 0; ++i) {
    if (!selections) continue;
    // The original message may be shared with other holders of the payload, so a rewriting pass
    // works on a copy. If no slot changes, the copy is dropped and the payload keeps the message
    // it had.
    MessageRef selectionsCopy = rewrite ? ObtainMessageCopyFromPool(*selections) : selections;
    if (!selectionsCopy) continue;
    bool selectionsChanged = false;
    MessageFieldIterator it = selectionsCopy->IterateFieldNames(kMessageTypeCode);
    const String* name;
    while ((name = it.NextName()) != nullptr) {
      MessageRef slot;
      for (uint32_t j = 0; selectionsCopy->ReadMessage(*name, j, slot) == 0; ++j) {
        bool usesSet = false;
        int32_t id = 0;
        if (!slot || slot->ReadBool("sss_iuh", 0, usesSet) != 0 || !usesSet || slot->ReadInt32("sss_id", 0, id) != 0) {
          continue;
        }
        int32_t newId = id;
        // The visitor returns false to leave a slot alone. When it maps id 5 to 9, the new id has
        // to be written back through three levels: the slot copy, the selections copy and finally
        // the payload. Without the last two writes the change would be lost with the copies.
        if (!visit(id, &newId) || !rewrite || newId == id) continue;
        MessageRef slotCopy = ObtainMessageCopyFromPool(*slot);
        if (slotCopy && slotCopy->OverwriteInt32(false, "sss_id", 0, newId) == 0 &&
            selectionsCopy->OverwriteMessage(false, *name, j, slotCopy) == 0) {
          selectionsChanged = true;
        }
      }
    }
    if (selectionsChanged && payload.OverwriteMessage(false, "cps_cs", i, selectionsCopy) == 0) changed = true;
  }
  return changed;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// 'CueK' and 'CueJ'

void CueProjectSession::SendProject(const Message& request) {
  const MessageRef reply = ObtainMessageCopyFromPool(request);
  if (reply) {
    // The reply starts as a copy of the request, so the fields the requester sent come back beside
    // the project. Only the code is replaced.
    reply->what = kProjectReplyCode;
    if (SaveProjectToMessage(*reply, true) == 0) {
      SendToRequester(reply);
    } else {
      (void)WriteLogLine(kLogError, "CueProjectSession: couldn't write the project for its requester\n");
    }
  }
  MarkHostDirty(CurrentRequester(), false);
}

void CueProjectSession::LoadProject(AbstractReflectSession& from, const MessageRef& projectRef) {
  const Message& project = *projectRef;
  // The whole tree is checked before the load starts, because a failure inside
  // LoadProjectFromMessage is only logged below and not rolled back here.
  const char* fault = FindProjectTreeFault(project, GetMaxNodeCount());
  if (fault != nullptr) {
    // Nothing is touched: the show, its history and its kept copy stay as they were.
    (void)WriteLogLine(kLogError, "CueProjectSession: the project from %s was not loaded: %s; the current project stays\n",
                       from.DescriptionText().Cstr(), fault);
    RejectLoad(projectRef, fault);
    return;
  }
  // A client is named by its host, while an action of this session itself has an empty owner.
  // UndoOrRedo builds its owner in the same way and compares it with the owner of the step.
  const String owner = &from != this ? from.PeerHostName() : String();
  if (LoadProjectFromMessage(owner, project, true) != 0) {
    (void)WriteLogLine(kLogError, "CueProjectSession: the project from %s was not fully loaded\n",
                       from.DescriptionText().Cstr());
  }
  MarkHostDirty(nullptr, false);  // the loaded project counts as saved
}

void CueProjectSession::RejectLoad(const MessageRef& command, const char* reason) {
  // The refusal names the command by its code alone: sent back whole, a project would
  // go the whole way back to a client that has it.
  const MessageRef reply = ObtainMessageFromPool(kResultUnsupported);
  const MessageRef rejected = ObtainMessageFromPool(command->what);
  if (!reply || !rejected || reply->AppendMessage(kFieldRejected, rejected) != 0 ||
      reply->AppendString(kFieldLoadRefusalReason, String(reason)) != 0) {
    return;  // logged by the pool
  }
  SendToRequester(reply);
}

// ---------------------------------------------------------------------------------------
// 'Cuee'

void CueProjectSession::MergeProject(AbstractReflectSession& from, const MessageRef& projectRef) {
  // A merge walks the same incoming project several times, and merge_->phase decides what
  // StoreMergedNode does with each node. The survey finds conflicts, the closure passes add
  // objects that refer to renumbered ones, the collecting pass gathers external entries, and
  // FinishMerge runs the pass that stores. The order is fixed, as each phase reads tables filled
  // by the ones before it.
  const Message& project = *projectRef;
  int32_t format = -1;
  if (project.ReadInt32(kFieldMergeFormat, 0, format) != 0 || format != kCueProjectFormat) {
    (void)WriteLogLine(kLogError,
                       "Merging old projects isn't supported -- please load in the old project to update it, save the "
                       "updated version, and merge that instead!\n");
    const MessageRef refusal = ObtainMessageFromPool(kMergeRefusalCode);
    if (refusal) SendToRequester(refusal);
    return;
  }
  if (merge_ != nullptr) return;  // a merge never starts another one
  pendingMerge_ = std::make_unique<CueProjectMerge>();
  // pendingMerge_ owns the state until FinishMerge resets it. merge_ only points at it while
  // passes run on the loop, and is null while the templates are being worked on.
  merge_ = pendingMerge_.get();
  merge_->project = projectRef;
  // The store pass may run long after this call returns, so the requester is kept by reference and
  // pushed again as the current one at that time.
  merge_->requester = AbstractReflectSessionRef(&from);
  // Externals entries follow renumbered objects through their templates; the engine is
  // held only for this merge.
  AcquireScriptEngine();
  const String owner = &from != this ? from.PeerHostName() : String();
  merge_->owner = owner;
  merge_->phase = CueProjectMerge::kSurvey;
  (void)LoadProjectFromMessage(owner, project, false);  // nothing is stored in this pass
  merge_->phase = CueProjectMerge::kClosure;
  // Each pass can only add entries and there are finitely many objects: this ends.
  do {
    // Suppose cue 3 gets a new id. An object with "ce_cueid" 3 then changes its content and needs
    // a new id as well, and so does whatever refers to that object. The passes repeat until one of
    // them adds nothing.
    merge_->closureCount = 0;
    (void)LoadProjectFromMessage(owner, project, false);
  } while (merge_->closureCount > 0);
  // Ids are chosen only now, when the set of objects to renumber is complete. The collecting pass
  // needs them, since it works out the target path of each node.
  ChooseMergeIds();
  merge_->phase = CueProjectMerge::kCollect;
  (void)LoadProjectFromMessage(owner, project, false);  // gathers the externals entries only
  CueTemplateResultsSession* results =
      merge_->externals.IsEmpty() ? nullptr : CueTemplateResultsSession::FindOrAdd(*this);
  if (results == nullptr) {
    // Nothing to regenerate, or no way back to the loop: here and now, entry by entry.
    merge_->externals.RemoveAllItems();
    // With the list emptied, RemapExternalsData finds no prepared result at any position and
    // regenerates each entry itself during the store pass.
    FinishMerge();
    return;
  }
  // The templates run off the loop; the tree is left alone until they are done.
  templateWorkPending_.store(true);
  // The job gets its own pointer because merge_ is cleared on the next line. The state it points
  // to stays in pendingMerge_, which must not be reset before the second function below has run.
  CueProjectMerge* merge = merge_;
  merge_ = nullptr;
  const std::weak_ptr<bool> alive = aliveToken_;
  results->Post(
      [this, merge] {
        for (uint32_t i = 0; i < merge->externals.GetNumItems(); ++i) {
          // The result goes into `entry` and `status`, while `before` keeps the entry as
          // collected. The store pass compares against `before` to tell whether a result belongs
          // to the entry it has reached.
          CueProjectMerge::Externals& job = merge->externals[i];
          // The engine runs for the merge; the merged project is of the current format.
          job.status = ReprocessSysexEntryOfFormat(job.subcueId, job.entry, false, kCueProjectFormat, &merge->remap);
        }
      },
      [this, alive] {
        // The session may have been destroyed while the templates ran, so the token has to be
        // tested before any member is touched.
        if (alive.expired()) return;
        // Other template work may still be running, and the flag must stay set for it.
        templateWorkPending_.store(pendingReprocessing_ > 0);
        merge_ = pendingMerge_.get();
        if (merge_ == nullptr) return;
        // This runs outside the command that began the merge, so the requester and the dispatch
        // depth are set up again around the store pass. The requester is popped only if the push
        // succeeded, or another one would be removed in its place.
        const bool outer = PushRequester(merge_->requester, dynamic_cast<CueSession*>(merge_->requester.GetItem())) == 0;
        ++dispatchDepth_;
        FinishMerge();
        --dispatchDepth_;
        if (batchDepth_ == 0) FlushStamps();
        if (outer) (void)requesterStack_.DropTailItem();
        // Held commands run last, when the merged objects are already in the tree.
        RunWaitingCommands();
      });
}

void CueProjectSession::FinishMerge() {
  merge_->phase = CueProjectMerge::kStore;
  // The store pass counts external entries from zero again, so that position n means the nth entry
  // collected.
  merge_->nextExternals = 0;
  (void)LoadProjectFromMessage(merge_->owner, *merge_->project, false);
  // Pairs with the AcquireScriptEngine call in MergeProject. It comes after the store pass, which
  // may still regenerate entries.
  ReleaseScriptEngine();
  merge_ = nullptr;
  pendingMerge_.reset();
  MergeStored();
}

void CueProjectSession::RunWaitingCommands() {
  WaitingCommand next;
  // The condition is tested again before each command, because a command run here can start new
  // template work. The remaining ones then stay queued in their order. A command whose sender is
  // gone is dropped.
  while (!IsWaitingForTemplates() && waitingCommands_.RemoveHeadItem(next) == 0) {
    AbstractReflectSession* from = next.from.GetItem();
    if (from != nullptr) MessageReceivedFromSession(*from, next.msg, nullptr);
  }
}

void CueProjectSession::WaitForTemplateWork() {
  if (templateWorkPending_.load()) RunOnTemplateThread([] {});  // queued behind that work
}

void CueProjectSession::ChooseMergeIds() {
  Hashtable<String, String>::Iterator it = merge_->remap.MakeIterator();
  const String* objectPath;
  String* newPath;
  while (it.GetNextKeyAndValue(objectPath, newPath) == 0) {
    // A filled entry already points to an equal existing object and needs no new id.
    if (newPath->Length() > 0) continue;
    // The folder prefix: the object path without its trailing digits.
    uint32_t cut = objectPath->Length();
    while (cut > 0 && objectPath->Cstr()[cut - 1] >= '0' && objectPath->Cstr()[cut - 1] <= '9') --cut;
    const String prefix = objectPath->GetRange(0, cut);
    uint32_t* next = merge_->nextIds.GetValuePointer(prefix);
    // The search resumes behind the last number given out in this folder, which spares testing the
    // same taken ids for each object.
    uint32_t number = next != nullptr ? *next : 0;
    for (;; ++number) {
      const String candidate = prefix + MergeIdText(number);
      // An id must be free both in the incoming project and in the current tree. With cues 0, 1
      // and 2 present and 1, 2 and 3 coming in, the first conflict gets 4 and the next search
      // starts at 5. Incoming ids count as taken even if their own objects are renumbered.
      if (!merge_->incoming.ContainsKey(candidate) && FindNodeByPath(candidate) == nullptr) break;
    }
    const String chosen = prefix + MergeIdText(number);
    *newPath = chosen;
    (void)merge_->incoming.PutValue(chosen, false);  // never handed out twice
    (void)merge_->nextIds.PutValue(prefix, number + 1);
  }
}

bool CueProjectSession::RefersToRemappedObject(const Message& payload) const {
  int32_t id = 0;
  for (const ReferenceField& ref : kMergeReferenceFields) {
    for (uint32_t i = 0; payload.ReadInt32(ref.field, i, id) == 0; ++i) {
      // It makes no difference whether the target gets a new id or is mapped to an equal existing
      // object: the stored reference changes in both cases.
      if (merge_->remap.ContainsKey(ObjectPathIn(projectName_, ref.folder, id))) return true;
    }
  }
  bool refers = false;
  Message& readable = const_cast<Message&>(payload);  // read only: `rewrite` is off
  (void)VisitIndexSetSlots(readable, false, [&](int32_t slotId, int32_t*) {
    if (merge_->remap.ContainsKey(ObjectPathIn(projectName_, "csets", slotId))) refers = true;
    return false;
  });
  return refers;
}

// The payload is overwritten in place, so callers pass a private copy. Each reference is looked up
// once and never followed further: with 3 mapped to 7 and 7 mapped to 9, a reference to 3 becomes
// 7.
bool CueProjectSession::RemapReferences(Message& payload) const {
  bool changed = false;
  int32_t id = 0;
  for (const ReferenceField& ref : kMergeReferenceFields) {
    for (uint32_t i = 0; payload.ReadInt32(ref.field, i, id) == 0; ++i) {
      const String* target = merge_->remap.GetValuePointer(ObjectPathIn(projectName_, ref.folder, id));
      const int32_t newId = target != nullptr ? IdOfObjectPath(*target) : -1;
      if (newId >= 0 && newId != id && payload.OverwriteInt32(false, ref.field, i, newId) == 0) changed = true;
    }
  }
  if (VisitIndexSetSlots(payload, true, [&](int32_t slotId, int32_t* newId) {
        const String* target = merge_->remap.GetValuePointer(ObjectPathIn(projectName_, "csets", slotId));
        if (target == nullptr || IdOfObjectPath(*target) < 0) return false;
        *newId = IdOfObjectPath(*target);
        return true;
      })) {
    changed = true;
  }
  return changed;
}

// An existing object of the folder whose node at the same relative position equals
// `payload`; empty when there is none.
String CueProjectSession::FindIdenticalObject(const String& path, const String& objectPath,
                                              const MessageRef& payload) const {
  const int32_t slash = objectPath.LastIndexOfChar('/');
  if (slash < 0) return String();
  const String folderPath = objectPath.GetRange(0, static_cast<uint32_t>(slash));
  // For the object "svproj/Show/subcues/4" and the path "svproj/Show/subcues/4/scd" the rest is
  // "/scd", so each neighbour is compared by its own "/scd" node. For the object node itself the
  // rest is empty.
  const String rest = path.Substring(objectPath.Length());
  const DataNode* folder = FindNodeByPath(folderPath);
  if (folder == nullptr) return String();
  DataNode::ChildTable::Iterator it = folder->GetChildIterator();
  const String* name;
  DataNodeRef* child;
  while (it.GetNextKeyAndValue(name, child) == 0) {
    const String candidate = folderPath + "/" + *name;
    const DataNode* node = FindNodeByPath(candidate + rest);
    // The first match in table order wins. Only this one node has been compared; the survey checks
    // whether the object's other conflicting nodes lead to the same candidate.
    if (node != nullptr && !PayloadsDiffer(node->GetPayload(), payload)) return candidate;
  }
  return String();
}

// A node that is left out still returns 0, because an error would end the restore of the whole
// tree.
int32_t CueProjectSession::StoreMergedNode(const String& path, const MessageRef& payload, bool overwrite, bool create,
                                           bool quiet, bool addToIndex, const char* insertBefore) {
  const String projectPath = String("svproj/") + projectName_;
  if (path == projectPath + "/notes") {
    // The notes are joined in the store pass alone; the earlier passes must leave the tree as it
    // is.
    if (merge_->phase != CueProjectMerge::kStore) return 0;
    String existing;
    String incoming;
    const DataNode* node = FindNodeByPath(path);
    if (node != nullptr && node->GetPayload()) (void)node->GetPayload()->ReadString(kFieldNotes, 0, existing);
    if (payload) (void)payload->ReadString(kFieldNotes, 0, incoming);
    String joined = existing;
    // The boundary goes only between two texts. If either side is empty, the other is stored by
    // itself.
    if (existing.Length() > 0 && incoming.Length() > 0) joined = joined + kMergeBoundary;
    joined = joined + incoming;
    const MessageRef copy = ObtainMessageCopyFromPool(payload ? *payload : Message());
    if (!copy || copy->OverwriteString(true, kFieldNotes, 0, joined) != 0) return -1;
    return CueSession::StoreDataNode(path, copy, overwrite, create, quiet, addToIndex, insertBefore);
  }
  // "svproj/Show/cues/12" has four clauses and clause 2, counted from zero, is "cues". The folder
  // node "svproj/Show/cues" has three and is skipped. The added slash keeps project "Show" from
  // matching "Show2".
  if (CountPathClauses(path.Cstr()) < 4 || !path.StartsWith(projectPath + "/") ||
      !IsMergedFolder(PathClauseString(2, path.Cstr()))) {
    return 0;  // the root, title, configuration, history: not merged
  }
  const String objectPath = GetObjectNodePath(path);
  switch (merge_->phase) {
    case CueProjectMerge::kSurvey: {
      const DataNode* existing = FindNodeByPath(path);
      // Only a node that exists here with other content is a conflict. An empty remap value means
      // that the object needs a new id, a filled one names the equal object that stands for it.
      if (existing != nullptr && PayloadsDiffer(existing->GetPayload(), payload)) {
        const String same = FindIdenticalObject(path, objectPath, payload);
        String* entry = merge_->remap.GetValuePointer(objectPath);
        // An object can have several conflicting nodes. If the first equals a node of object 5 and
        // a later one matches only object 8, no single object can replace it, so the entry goes
        // back to empty and a new id is chosen.
        if (entry == nullptr) {
          (void)merge_->remap.PutValue(objectPath, same);
          if (same.Length() > 0) (void)merge_->identical.PutValue(objectPath, true);
        } else if (same.Length() > 0 && !(*entry == same)) {
          *entry = String();
          (void)merge_->identical.RemoveEntry(objectPath);
        }
      }
      (void)merge_->incoming.PutValue(objectPath, existing != nullptr);
      return 0;
    }
    case CueProjectMerge::kClosure:
      // Objects already in the table are not counted again, which lets the count fall to zero. An
      // added object gets an empty value, as its rewritten references make it differ from the
      // object it had matched.
      if (!merge_->remap.ContainsKey(objectPath) && payload && RefersToRemappedObject(*payload)) {
        (void)merge_->remap.PutValue(objectPath, String());
        (void)merge_->identical.RemoveEntry(objectPath);
        ++merge_->closureCount;
      }
      return 0;
    default:
      break;
  }
  String target;
  const String* newObjectPath = merge_->remap.GetValuePointer(objectPath);
  const bool identical = merge_->identical.ContainsKey(objectPath);
  if (newObjectPath != nullptr) {
    // If subcue 4 becomes 12, "svproj/Show/subcues/4/scd" turns into "svproj/Show/subcues/12/scd".
    // The nodes below an object therefore move along with it.
    target = *newObjectPath + path.Substring(objectPath.Length());
    if (path == objectPath) {
      (void)WriteLogLine(identical ? kLogInfo : kLogWarning,
                         "PROJECT MERGE:  Re-%s [%s] as [%s] to resolve ID conflict.\n",
                         identical ? "mapped" : "identified", EscapeLogText(NodePathToDisplayName(path)).Cstr(),
                         EscapeLogText(NodePathToDisplayName(target)).Cstr());
    }
  } else {
    const bool* existed = merge_->incoming.GetValuePointer(objectPath);
    if (existed != nullptr && *existed) return 0;  // the existing, equal object stays
    target = path;
  }
  MessageRef toStore = payload;
  if (!identical) toStore = PrepareCopiedPayload(target, payload, false, String(), -1);
  // These nodes carry external entries, whose references are renewed through templates rather than
  // by overwriting fields. The id handed over is that of the target, not the incoming one.
  if (toStore && path.EndsWith("/scd")) {
    toStore = RemapExternalsData(IdOfObjectPath(GetObjectNodePath(target)), toStore);
  } else if (toStore) {
    const MessageRef copy = ObtainMessageCopyFromPool(*toStore);
    if (!copy) return 0;  // logged by the pool; the rest of the merge goes on
    if (RemapReferences(*copy)) toStore = copy;
  }
  // The collecting pass shares the path down to here with the store pass, so both meet the same
  // entries in the same order.
  if (!toStore || merge_->phase == CueProjectMerge::kCollect) return 0;  // out of memory (logged), or collecting
  if (CueSession::StoreDataNode(target, toStore, overwrite, create, quiet, addToIndex, insertBefore) != 0) {
    // The rest of the merge goes on: a refusal here would end the whole tree restore.
    (void)WriteLogLine(kLogError, "PROJECT MERGE:  [%s] could not be stored\n", EscapeLogText(target).Cstr());
  }
  return 0;
}

// Returns the payload it was given when no entry changed or the data can't be read or rebuilt. In
// the collecting pass nothing ever counts as changed.
MessageRef CueProjectSession::RemapExternalsData(int32_t subcueId, const MessageRef& payload) {
  if (!payload) return payload;
  const MessageRef plain = payload->HasField(kZlibFieldName) ? DecompressMessage(payload) : payload;
  if (!plain || plain->what != 1) return payload;
  SysexSubcueData data;
  (void)data.SetFromMessage(*plain);  // never fails
  uint32_t changed = 0;
  Queue<SysexEntryRef>& entries = data.GetEntries();
  // The table in use is saved and put back after the loop, so the loop must not be left by a
  // return.
  const Hashtable<String, String>* savedTable = remapTable_;
  remapTable_ = &merge_->remap;
  for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
    if (!entries[i]) continue;
    if (merge_->phase == CueProjectMerge::kCollect) {
      (void)merge_->externals.AppendItem(CueProjectMerge::Externals{subcueId, *entries[i], *entries[i], -1});
      continue;
    }
    // The store pass meets the entries in the order the collecting pass did.
    const uint32_t at = merge_->nextExternals++;
    // A prepared result is used only if its collected entry equals the one at hand; otherwise the
    // entry is regenerated on the spot. A result whose status is not 0 leaves the entry with its
    // old content.
    if (at < merge_->externals.GetNumItems() && merge_->externals[at].before == *entries[i]) {
      const CueProjectMerge::Externals& done = merge_->externals[at];
      if (done.status == 0) {
        *entries[i] = done.entry;
        ++changed;
      }
    } else if (ForceReprocessSysexEntries(subcueId, *entries[i], false) == 0) {
      ++changed;
    }
  }
  remapTable_ = savedTable;
  if (changed == 0) return payload;
  MessageRef rewritten = ObtainMessageFromPool(0);
  if (!rewritten || data.SaveToMessage(*rewritten) != 0) return payload;
  rewritten->what = plain->what;
  const MessageRef packed = CompressMessage(rewritten, kMergedDataCompressionLevel, false);
  (void)WriteLogLine(kLogWarning, "PROJECT MERGE:  Updated cue/subcue references in %lu external entries of %s.\n",
                     static_cast<unsigned long>(changed),
                     EscapeLogText(NodePathToDisplayName(ObjectPathIn(projectName_, "subcues", subcueId))).Cstr());
  return packed ? packed : rewritten;
}

}  // namespace msgkit
