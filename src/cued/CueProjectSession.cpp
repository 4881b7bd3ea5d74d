// CueProjectSession.cpp — life cycle, command dispatch, batches and the change hook of the project session.
#include "cued/CueProjectSession.h"

#include "cued/CueCommandPrivileges.h"
#include "cued/CueProjectAutosave.h"
#include "cued/CueProjectMerge.h"
#include "cued/CueProjectPaths.h"
#include "db/ProjectTreeCheck.h"
#include "editors/script/TemplateEngine.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/TypeCodes.h"
#include "zebcpxd/SharedAllowedClientTable.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace msgkit {

namespace {

// Batch notices from the client sessions.
constexpr uint32_t kNoticeOpenBatch = MakeTypeCode("CdIo");
constexpr uint32_t kNoticeCloseBatch = MakeTypeCode("CdIp");
constexpr uint32_t kNoticeClientDetaching = MakeTypeCode("CdIs");
constexpr uint32_t kNoticeLogImport = MakeTypeCode("CdIt");

// Commands handled here.
constexpr uint32_t kCommandSetPayloads = MakeTypeCode("CueB");
constexpr uint32_t kCommandInsertChildren = MakeTypeCode("CueC");
constexpr uint32_t kCommandReorderIndex = MakeTypeCode("CueD");
constexpr uint32_t kCommandDuplicate = MakeTypeCode("CueF");
constexpr uint32_t kCommandRemove = MakeTypeCode("CueH");
constexpr uint32_t kCommandUploadSubtrees = MakeTypeCode("CueI");
constexpr uint32_t kCommandAddCueToLists = MakeTypeCode("CueM");
constexpr uint32_t kCommandListSubcues = MakeTypeCode("CueQ");
constexpr uint32_t kCommandDeliverToClients = MakeTypeCode("CueW");
constexpr uint32_t kCommandCueContents = MakeTypeCode("Cue`");
constexpr uint32_t kCommandRemoveTypedEntries = MakeTypeCode("Cuea");
constexpr uint32_t kCommandRecheckClients = MakeTypeCode("Cueq");
constexpr uint32_t kCommandUndo = MakeTypeCode("CueR");
constexpr uint32_t kCommandRedo = MakeTypeCode("CueS");
constexpr uint32_t kCommandClearHistory = MakeTypeCode("Cue[");
constexpr uint32_t kCommandLoadProject = MakeTypeCode("CueJ");
constexpr uint32_t kCommandSendProject = MakeTypeCode("CueK");
constexpr uint32_t kCommandMergeProject = MakeTypeCode("Cuee");

constexpr const char* kFieldUndoTitle = "undotitle";
constexpr const char* kFieldLogMessage = "logmessage";
constexpr const char* kFieldDeliverMessage = "msgs";
constexpr const char* kFieldDeliverAddress = "ip";
constexpr const char* kFieldServerId = "serverid";
constexpr const char* kFieldProjectFormat = "proj_format";
constexpr const char* kFieldProjectUndos = "proj_undos";
constexpr const char* kFieldProjectRedos = "proj_redos";

constexpr const char* kResetNotice =
    "Automation daemon (cued) has lost its connection to zebtpcomd and is now resetting itself!";

}  // namespace

CueProjectSession::CueProjectSession(const String& sharedMemoryKey, uint32_t serverIdLow, uint32_t serverIdHigh,
                                     Message& preservedProject, Message& preservedLog, const String& projectName,
                                     uint32_t options)
    : sharedMemoryKey_(sharedMemoryKey),
      serverId_((static_cast<uint64_t>(serverIdHigh) << 32) | serverIdLow),
      projectName_(projectName),
      preservedProject_(preservedProject),
      preservedLog_(preservedLog),
      options_(options) {
  // Results the session routes (index updates of its own tree) come back to it too.
  EnableReflectToSelf(true);
}

CueProjectSession::~CueProjectSession() {
  WaitForTemplateWork();  // the template thread may still use this session
  templateWorkPending_.store(false);  // so the engine stops here and now
  while (scriptEngineUsers_ > 0) ReleaseScriptEngine();
  // The steps count into this session's total: they go first.
  undoQueue_.RemoveAllItems();
  redoQueue_.RemoveAllItems();
}

// ---------------------------------------------------------------------------------------
// Life cycle

int32_t CueProjectSession::OnAttachedToServer() {
  if (CueSession::OnAttachedToServer() != 0) return -1;
  MessageRef root = ObtainMessageFromPool(0);
  if (!root || root->AppendInt64(kFieldServerId, static_cast<int64_t>(serverId_)) != 0 ||
      StoreDataNode(String("svproj/") + projectName_, root, true, true, false, false, nullptr) != 0) {
    (void)WriteLogLine(kLogCritical, "CueProjectSession: couldn't create the project node!\n");
    return -1;
  }
  if (ListAsProjectSession() != 0) {
    (void)WriteLogLine(kLogCritical, "CueProjectSession: couldn't list the project session!\n");
    return -1;
  }
  if (preservedLog_.GetNumFields() > 0) {
    // The entries keep the times they had: this is no change of theirs.
    ++restoreDepth_;
    if (RestoreTreeFromMessage(preservedLog_, "svproj/log", true, false, -1) != 0) {
      (void)WriteLogLine(kLogError, "CueProjectSession: the preserved log could not be fully restored\n");
    }
    --restoreDepth_;
    preservedLog_.ClearFields();
  }
  if (preservedProject_.GetNumFields() > 0) {
    if (LoadProjectFromMessage(String(), preservedProject_, true) != 0) {
      (void)WriteLogLine(kLogError, "CueProjectSession: the preserved project could not be fully restored\n");
    }
    preservedProject_.ClearFields();
  }
  // Reported to the daemon's own log only: a missing template set is no project event.
  (void)CheckTemplatesFolderVersion(true);
  logSink_ = CueProjectLogSinkRef(NewObject<CueProjectLogSink>(this));
  if (!logSink_ || RegisterLogCallback(LogCallbackRef(logSink_.GetItem())) != 0) {
    // The project works without it; only the daemon's own lines miss the log.
    (void)WriteLogLine(kLogError, "CueProjectSession: couldn't register for log lines\n");
    logSink_.ReleaseItem();
  }
  if ((options_ & kCueOptionReprocessDebug) != 0) AcquireScriptEngine();
  return 0;
}

void CueProjectSession::AboutToDetachFromServer() {
  UnlistAsProjectSession();  // a leaving project takes no more commands
  WaitForTemplateWork();
  // Results not yet back on the loop are dropped with the results session: externals
  // reprocessed for a load keep their old data, and a waiting merge is not stored, nor
  // what waited behind it.
  templateWorkPending_.store(false);
  pendingReprocessing_ = 0;
  if (pendingMerge_) {
    merge_ = nullptr;
    pendingMerge_.reset();
    ReleaseScriptEngine();
  }
  waitingCommands_.RemoveAllItems();
  ++restoreDepth_;
  (void)AddLogEntry(OrvLogEntry(kLogCritical, String(kResetNotice), kCueLogSourceServer));
  if (logSink_) {
    (void)UnregisterLogCallback(LogCallbackRef(logSink_.GetItem()));
    logSink_->Detach();
    logSink_.ReleaseItem();
  }
  preservedProject_.ClearFields();
  if (SaveProjectToMessage(preservedProject_, true) != 0) {
    (void)WriteLogLine(kLogError, "CueProjectSession: couldn't preserve the project\n");
  } else if (autosave_ != nullptr && autosaveDue_) {
    SubmitAutosave(preservedProject_, CurrentRunTimeMicros());  // the last changes, even inside a batch
  }
  preservedLog_.ClearFields();
  const DataNode* log = FindNodeByPath("svproj/log");
  if (log != nullptr && SaveTreeToMessage(preservedLog_, *log, String("svproj/log"), true, 0xFFFFFFFF) != 0) {
    (void)WriteLogLine(kLogError, "CueProjectSession: couldn't preserve the log\n");
  }
  if ((options_ & kCueOptionReprocessDebug) != 0) ReleaseScriptEngine();
  // The tables go with the session: removing its nodes need not keep them.
  detaching_ = true;
  firstTouchedNode_.ReleaseItem();  // the kept stamp object goes with the tree
  CueSession::AboutToDetachFromServer();
  --restoreDepth_;
}

bool CueProjectSession::OnConnectionClosed() {
  const bool closing = CueSession::OnConnectionClosed();
  if (closing) EndServer();
  return closing;
}

int32_t CueProjectSession::AddOutgoingMessage(const MessageRef& msg) {
  AbstractReflectSession* requester = CurrentRequester();
  if (requester != nullptr && msg) requester->MessageReceivedFromSession(*this, msg, nullptr);
  return 0;
}

int32_t CueProjectSession::StoreDataNode(const String& path, const MessageRef& payload, bool overwrite, bool create,
                                         bool quiet, bool addToIndex, const char* insertBefore) {
  if (merge_ != nullptr) return StoreMergedNode(path, payload, overwrite, create, quiet, addToIndex, insertBefore);
  if (quiet) {
    // No subscriber hears of it, but the indexes must: a stale one reuses ids and names.
    const int32_t result = CueSession::StoreDataNode(path, payload, overwrite, create, quiet, addToIndex, insertBefore);
    const DataNode* after = result == 0 && !addToIndex ? FindNodeByPath(path) : nullptr;
    if (after != nullptr) IndexChange(*after, false);
    if (result == 0 && addToIndex) RebuildSubcueIndexes();  // the new child's name is not known here
    return result;
  }
  const int32_t result = CueSession::StoreDataNode(path, payload, overwrite, create, quiet, addToIndex, insertBefore);
  if (result != 0 && create && GetNodeCount() >= GetMaxNodeCount()) {
    (void)WriteLogLine(kLogError, "CueProjectSession: node limit of %" PRIu32 " reached, [%s] not stored\n",
                       GetMaxNodeCount(), EscapeLogText(path).Cstr());
  }
  return result;
}

AbstractReflectSession* CueProjectSession::CurrentRequester() const {
  const Requester* top = requesterStack_.TailPointer();
  return top != nullptr ? top->session.GetItem() : nullptr;
}

CueSession* CueProjectSession::CurrentCueRequester() const {
  const Requester* top = requesterStack_.TailPointer();
  return top != nullptr ? top->cue : nullptr;
}

void CueProjectSession::SendToRequester(const MessageRef& msg) {
  AbstractReflectSession* requester = CurrentRequester();
  if (requester != nullptr && msg) requester->MessageReceivedFromSession(*this, msg, nullptr);
}

// ---------------------------------------------------------------------------------------
// Commands

void CueProjectSession::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void*) {
  if (!msg) return;
  if (dispatchDepth_ >= kMaxCueDispatchDepth) {
    (void)WriteLogLine(kLogError, "CueProjectSession: command nested deeper than %" PRIi32 " levels refused\n",
                       kMaxCueDispatchDepth);
    return;
  }
  if (IsWaitingForTemplates() && dispatchDepth_ == 0) {
    // A merge or a load's externals wait for their templates: what comes meanwhile runs
    // after them, in order.
    (void)waitingCommands_.AppendItem(WaitingCommand{AbstractReflectSessionRef(&from), msg});  // logged when it fails
    return;
  }
  const bool fromOther = &from != this;
  if (fromOther) {
    // A cue session handing over its client's command names itself; others are asked.
    CueSession* const cue = SendingCueSession() == &from ? SendingCueSession() : dynamic_cast<CueSession*>(&from);
    if (PushRequester(AbstractReflectSessionRef(&from), cue) != 0) return;  // logged by the queue
  }
  ++dispatchDepth_;
  Dispatch(fromOther, from, msg);
  --dispatchDepth_;
  if (batchDepth_ == 0) FlushStamps();
  if (fromOther) (void)requesterStack_.DropTailItem();
}

void CueProjectSession::Dispatch(bool fromOther, AbstractReflectSession& from, const MessageRef& msg) {
  const Message& command = *msg;
  switch (command.what) {
    case kNoticeOpenBatch:
      OpenBatch(from, command);
      return;
    case kNoticeCloseBatch:
      CloseBatch(from);
      return;
    case kNoticeClientDetaching:
      ClientDetaching(from);
      return;
    case kNoticeLogImport:
      ImportLog(command);
      return;
    default:
      break;
  }
  // Commands of the server's own sessions and of itself act for the server.
  if (fromOther && !RequesterMayRun(command)) {
    RejectMessage(kResultNoPrivilege, msg);
    return;
  }
  if (DispatchDerivedCommand(from, msg)) return;
  switch (command.what) {
    case kCommandSetPayloads:
      SetPayloads(msg);
      break;
    case kCommandInsertChildren:
      InsertChildren(msg);
      break;
    case kCommandReorderIndex:
      ReorderIndex(msg);
      break;
    case kCommandDuplicate:
      DuplicateMatching(command);
      break;
    case kCommandRemove:
      RemoveNodes(msg);
      break;
    case kCommandUploadSubtrees:
      UploadSubtrees(command);
      break;
    case kCommandAddCueToLists:
      AddNewCueToCueLists(command);
      break;
    case kCommandListSubcues:
      ListCueSubcues(command);
      break;
    case kCommandCueContents:
      ReturnCueContents(msg);
      break;
    case kCommandRemoveTypedEntries:
      RemoveTypedSubcueEntries(command);
      break;
    case kCommandDeliverToClients:
      DeliverToNewestClients(command);
      break;
    case kCommandUndo:
    case kCommandRedo:
      UndoOrRedo(from, msg, command.what == kCommandRedo);
      break;
    case kCommandLoadProject:
      LoadProject(from, msg);
      break;
    case kCommandSendProject:
      SendProject(command);
      break;
    case kCommandMergeProject:
      MergeProject(from, msg);
      break;
    case kCommandClearHistory:
      ClearUndoHistory();
      PublishUndoState(false);
      PublishUndoState(true);
      break;
    case kCommandRecheckClients:
      if (sharedMemoryKey_.Length() > 0) (void)EndSessionsNoLongerAllowed(sharedMemoryKey_, GetSessions());
      break;
    default:
      if (DispatchProgrammingCommand(msg)) break;
      // Not ours: back to the requester unchanged (a client session passes it on).
      CueSession::MessageReceivedFromSession(from, msg, nullptr);
      break;
  }
}

bool CueProjectSession::RequesterMayRun(const Message& command) {
  const CueSession* requester = CurrentCueRequester();
  if (requester == nullptr) return true;  // in-process, no cue session
  // Every command is checked: the list taken for the last one is used again (a check
  // within a check, should one come, takes a list of its own).
  std::optional<Queue<int32_t>> own;  // made for a check within a check only
  Queue<int32_t>& needed = checkingPrivileges_ ? own.emplace() : neededPrivileges_;
  const bool outer = !checkingPrivileges_;
  checkingPrivileges_ = true;
  // One client's edits of one object in a row need what the last one needed: the list
  // is kept while the command names the same paths. Whether they are held is asked anew.
  const bool kept = outer && NeedsKeptPrivileges(command);
  bool collected = kept;
  if (!collected) {
    needed.RemoveAllItems();
    collected = CollectRequiredPrivileges(command, needed) == 0;  // fail closed
    if (outer) {
      KeepPrivilegesShape(command, collected);
      neededObjectsKept_ = false;
    }
  }
  bool holds = collected && CueSessionHolds(*requester, needed, command.what);
  // A rule may name single objects: what the command reaches is looked up only while
  // some policy could refuse this client one.
  if (holds && requester->MayBeRefusedObjects()) {
    std::optional<Queue<ObjectPrivilege>> ownObjects;
    Queue<ObjectPrivilege>& objects = outer ? neededObjects_ : ownObjects.emplace();
    bool objectsCollected = kept && neededObjectsKept_;
    if (!objectsCollected) {
      objects.RemoveAllItems();
      objectsLookedUp_ = false;
      objectsCollected = CollectObjectPrivileges(command, objects) == 0;  // fail closed
      // Objects read from the paths alone serve the next command of the same paths;
      // those a pattern or a folder found in the tree may have changed by then.
      if (outer) neededObjectsKept_ = objectsCollected && !objectsLookedUp_ && keptPrivilegesWhat_ == command.what;
    }
    holds = objectsCollected && CueSessionHoldsObjects(*requester, objects, command.what);
  }
  if (outer) checkingPrivileges_ = false;
  return holds;
}

namespace {

// Commands whose privileges follow from the names of their sub-message fields alone.
bool NeedsFollowMessageFieldNames(uint32_t what) {
  return what == kCommandSetPayloads || what == kCommandUploadSubtrees;
}

}  // namespace

bool CueProjectSession::NeedsKeptPrivileges(const Message& command) const {
  if (keptPrivilegesWhat_ == 0 || command.what != keptPrivilegesWhat_) return false;
  const uint32_t count = keptPrivilegesNames_.GetNumItems();
  uint32_t i = 0;
  for (const MessageField& field : command.Fields()) {  // read only
    if (field.type != kMessageTypeCode) continue;
    if (i == count || !(field.name == keptPrivilegesNames_[i])) return false;
    ++i;
  }
  return i == count;
}

void CueProjectSession::KeepPrivilegesShape(const Message& command, bool collected) {
  keptPrivilegesWhat_ = 0;
  if (!collected || !NeedsFollowMessageFieldNames(command.what)) return;
  MessageFieldIterator it = command.IterateFieldNames(kMessageTypeCode, kHashtableIteratorNoRegister);  // read only
  uint32_t count = 0;
  const String* name;
  while ((name = it.NextName()) != nullptr) {
    if (count < keptPrivilegesNames_.GetNumItems()) {
      if (keptPrivilegesNames_[count].AssignMeasuredChars(name->Cstr(), name->Length()) != 0) return;  // logged by the String
    } else if (keptPrivilegesNames_.AppendItem(*name) != 0) {
      return;  // logged by the queue
    }
    ++count;
  }
  while (keptPrivilegesNames_.GetNumItems() > count) (void)keptPrivilegesNames_.DropTailItem();
  keptPrivilegesWhat_ = command.what;
}

bool CueProjectSession::RequesterHolds(const Queue<int32_t>& needed, uint32_t what) {
  const CueSession* requester = CurrentCueRequester();
  return requester == nullptr || CueSessionHolds(*requester, needed, what);
}

bool CueProjectSession::CueSessionHolds(const CueSession& requester, const Queue<int32_t>& needed, uint32_t what) {
  for (uint32_t i = 0; i < needed.GetNumItems(); ++i) {
    if (!requester.IsActionPermitted(needed[i])) {
      (void)WriteLogLine(kLogWarning, "CueProjectSession: %s lacks privilege %" PRIi32 " for '%c%c%c%c'; refused\n",
                         requester.DescriptionText().Cstr(), needed[i], static_cast<char>(what >> 24),
                         static_cast<char>(what >> 16), static_cast<char>(what >> 8), static_cast<char>(what));
      return false;
    }
  }
  return true;
}

void CueProjectSession::OpenBatch(AbstractReflectSession& from, const Message& msg) {
  if (batchDepth_ >= kMaxCueBatchDepth) {
    ++refusedBatchOpens_;
    (void)WriteLogLine(kLogError, "CueProjectSession: batch nested deeper than %" PRIi32 " levels refused (%s)\n",
                       kMaxCueBatchDepth, from.DescriptionText().Cstr());
    return;
  }
  if (batchDepth_++ > 0) return;
  String title;
  (void)msg.ReadString(kFieldUndoTitle, 0, title);  // none: an untitled batch
  batchTitle_ = title;
  batchOwner_ = &from != this ? from.PeerHostName() : String();
  batchOpener_ = AbstractReflectSessionRef(&from);
  batchTimeMicros_ = CurrentWallTimeMicros(kTimeZoneLocal);
  StartUndoStep(batchOwner_);
  UndoBatchBegun();
}

void CueProjectSession::CloseBatch(AbstractReflectSession& from) {
  if (refusedBatchOpens_ > 0) {
    --refusedBatchOpens_;
    return;
  }
  if (batchDepth_ == 0) {
    (void)WriteLogLine(kLogWarning, "CueProjectSession: batch close without an open batch from %s ignored\n",
                       from.DescriptionText().Cstr());
    return;
  }
  if (batchDepth_ > 1) {
    --batchDepth_;
    return;
  }
  // Still inside the batch: what is flushed now carries the batch's time.
  UndoBatchEnding();
  FlushUseCounts();
  FlushStamps();
  batchDepth_ = 0;
  lastGeneratedIds_.Clear();
  FinishUndoStep();
  batchTitle_ = String();
  batchOwner_ = String();
  batchOpener_.ReleaseItem();
  batchTimeMicros_ = 0;
}

void CueProjectSession::ClientDetaching(AbstractReflectSession& from) {
  if (&from == this) return;
  // A client that leaves inside its batch would keep it open for ever: counts and
  // stamps would never be written and tokens would stay valid for everyone.
  if (batchDepth_ > 0 && batchOpener_.GetItem() == &from) {
    (void)WriteLogLine(kLogWarning, "CueProjectSession: %s left inside its batch; batch closed\n",
                       from.DescriptionText().Cstr());
    refusedBatchOpens_ = 0;
    batchDepth_ = 1;
    CloseBatch(from);
  }
  // The leaving client is still counted: it was its host's last when it is the only one.
  if (CueClientsOfHost(from.PeerHostName()) <= 1) MarkHostDirty(&from, false);
}

void CueProjectSession::ImportLog(const Message& msg) {
  ++logImportDepth_;
  MessageRef line;
  for (uint32_t i = 0; msg.ReadMessage(kFieldLogMessage, i, line) == 0; ++i) {
    OrvLogEntry entry;
    if (line && entry.SetFromMessage(*line) == 0) (void)AddLogEntry(entry);
  }
  --logImportDepth_;
}

void CueProjectSession::DeliverToNewestClients(const Message& msg) {
  MessageRef deliver;
  if (msg.ReadMessage(kFieldDeliverMessage, 0, deliver) != 0 || !deliver) return;
  int32_t ip = 0;
  for (uint32_t i = 0; msg.ReadInt32(kFieldDeliverAddress, i, ip) == 0; ++i) (void)FindNewestGUIClient(ip, deliver);
}

void CueProjectSession::RaiseInternalChange() {
  if (internalChangeDepth_++ > 0) return;
  for (uint32_t i = 0; i < requesterStack_.GetNumItems(); ++i) {
    CueSession* session = requesterStack_[i].cue;
    if (session == nullptr || forcedNotifySessions_.AppendItem(CueSessionRef(session)) != 0) continue;
    session->IncrementForcedNotifyDepth();
  }
}

void CueProjectSession::LowerInternalChange() {
  if (internalChangeDepth_ <= 0 || --internalChangeDepth_ > 0) return;
  // Exactly the sessions that were raised, even if the stack changed meanwhile.
  for (uint32_t i = 0; i < forcedNotifySessions_.GetNumItems(); ++i) forcedNotifySessions_[i]->DecrementForcedNotifyDepth();
  forcedNotifySessions_.RemoveAllItems();
}

// ---------------------------------------------------------------------------------------
// The change hook

bool CueProjectSession::IsProjectNode(const DataNode& node, uint32_t depth, const char* level4,
                                      const char* level5) const {
  if (node.GetDepth() != depth || depth < 3 || !GetSessionNode()) return false;
  // Every change asks several times: one walk up to this session's node, taking the
  // names at depths 3 to 5 on the way.
  const char* names[6] = {};
  const DataNode* at = &node;
  for (; at != nullptr && at->GetDepth() > 2; at = at->GetParent()) {
    if (at->GetDepth() <= 5) names[at->GetDepth()] = at->GetNodeName().Cstr();
  }
  if (at != GetSessionNode().GetItem() || strcmp(names[3], "svproj") != 0) return false;
  if (level4 != nullptr && (depth < 4 || strcmp(names[4], level4) != 0)) return false;
  if (level5 != nullptr && (depth < 5 || strcmp(names[5], level5) != 0)) return false;
  return true;
}

bool CueProjectSession::IsProjectEntry(const DataNode& node) {
  // One client's edits of one entry ask about the same node again and again: the answer
  // holds while no node of the process has moved or been renamed since (a node that
  // takes the place of a freed one is attached, which counts as a move).
  const uint64_t generation = DataNode::GetTreeGeneration();
  const DataNode* sessionNode = GetSessionNode().GetItem();
  EntryAnswer& last = lastEntryAnswer_;
  if (last.node == &node && last.generation == generation && last.sessionNode == sessionNode) return last.isEntry;
  const bool isEntry = IsProjectNode(node, 7, projectName_.Cstr(), nullptr);
  last = EntryAnswer{&node, sessionNode, generation, isEntry};
  return isEntry;
}

void CueProjectSession::NotifySubscribersNodeChanged(DataNode& node, const MessageRef& oldPayload,
                                                     bool isBeingRemoved) {
  if (!detaching_ && node.GetDepth() >= 5 && node.GetDepth() <= 7) {
    const uint32_t depth = node.GetDepth();
    const char* project = projectName_.Cstr();
    if (depth == 6 && IsProjectNode(node, 6, project, "cues")) CueChanged(atoi(node.GetNodeName().Cstr()));
    bool projectEntry = depth == 7 && IsProjectEntry(node);
    const uint64_t placedAt = DataNode::GetTreeGeneration();
    if (projectEntry) CountChange(node, oldPayload, isBeingRemoved);
    IndexChange(node, isBeingRemoved);
    if (stampingDepth_ == 0 && loadingFormat_ < 0) {
      // The walk's answer holds while no node of the process has moved since.
      if (depth == 7 && placedAt != DataNode::GetTreeGeneration()) projectEntry = IsProjectEntry(node);
      StampChange(node, isBeingRemoved, projectEntry);
    }
    if (depth == 6 && !isBeingRemoved) {
      if (IsProjectNode(node, 6, project, "cues")) {
        ApplyUseCount(node, cueUseCounts_, pendingCueCounts_);
      } else if (IsProjectNode(node, 6, project, "subcues")) {
        ApplyUseCount(node, subcueUseCounts_, pendingSubcueCounts_);
      }
    }
    if (depth == 5 && !isBeingRemoved && IsProjectNode(node, 5, "log", nullptr)) NoteLogEntry(node);
  }
  NoteProjectChange(node);
  // Removal reports the payload the node still has; a change reports the one it had.
  if (IsUndoRecorded(node)) RecordUndoOp(CueUndoOp::kPayload, node, oldPayload);
  CueSession::NotifySubscribersNodeChanged(node, oldPayload, isBeingRemoved);
}

void CueProjectSession::IndexChange(const DataNode& node, bool isBeingRemoved) {
  if (detaching_ || node.GetDepth() < 6 || node.GetDepth() > 7) return;
  const char* project = projectName_.Cstr();
  if (node.GetDepth() == 7 && node.GetNodeName() == "scd" && IsProjectNode(node, 7, project, "subcues")) {
    IndexSubcueData(node, isBeingRemoved);
  }
  if (node.GetDepth() == 6 && IsProjectNode(node, 6, project, "subcues")) IndexSubcueObject(node, isBeingRemoved);
}

void CueProjectSession::SetPayloadQuietly(DataNode& node, const MessageRef& payload) {
  node.SetPayload(payload, nullptr, false);
  IndexChange(node, false);
}

int32_t CueProjectSession::DeleteMatchingNodes(const String& pattern, const ConstQueryFilterRef& filter, bool quiet) {
  const int32_t result = CueSession::DeleteMatchingNodes(pattern, filter, quiet);
  // Nodes removed quietly passed no hook: the subcue indexes are read again. Quiet
  // removals are rare; the walk is over the subcue folder only.
  if (quiet) RebuildSubcueIndexes();
  return result;
}

Message* CueProjectSession::PrivatePayload(DataNode& node) {
  const MessageRef copy = ObtainMessageCopyFromPool(node.GetPayload() ? *node.GetPayload() : Message());
  if (!copy) return nullptr;  // logged by the pool
  node.SetPayload(copy, nullptr, false);  // quiet: the caller's notification reports it
  return copy.GetItem();
}

// ---------------------------------------------------------------------------------------
// Database clearing and the project Message

void CueProjectSession::ClearProjectDatabase() {
  ++restoreDepth_;
  if (DeleteMatchingNodes(String("svproj/") + projectName_ + "/*", ConstQueryFilterRef(), false) != 0) {
    (void)WriteLogLine(kLogError, "CueProjectSession: couldn't clear the project\n");
  }
  --restoreDepth_;
  if (cueUseCounts_.HasItems()) {
    (void)WriteLogLine(kLogError, "%lu cue use-count records remained after clearing database!\n",
                       static_cast<unsigned long>(cueUseCounts_.GetNumItems()));
    cueUseCounts_.Clear();
  }
  if (subcueUseCounts_.HasItems()) {
    (void)WriteLogLine(kLogError, "%lu subcue use-count records remained after clearing database!\n",
                       static_cast<unsigned long>(subcueUseCounts_.GetNumItems()));
    subcueUseCounts_.Clear();
  }
  pendingCueCounts_.Clear();
  pendingSubcueCounts_.Clear();
}

int32_t CueProjectSession::SaveProjectToMessage(Message& out, bool withHistory) {
  const DataNode* project = FindNodeByPath(String("svproj/") + projectName_);
  if (project == nullptr) return -1;
  // The tree without the project node's own payload (its server id stays with the server).
  MessageRef whole = ObtainMessageFromPool(0);
  if (!whole || SaveTreeToMessage(*whole, *project, String("svproj/") + projectName_, true, 0xFFFFFFFF) != 0) return -1;
  MessageRef part;
  if (whole->ReadMessage(kTreeFieldKids, 0, part) == 0 && out.AppendMessage(kTreeFieldKids, part) != 0) return -1;
  if (whole->ReadMessage(kTreeFieldIndex, 0, part) == 0 && out.AppendMessage(kTreeFieldIndex, part) != 0) return -1;
  if (withHistory && (SaveUndoQueue(out, kFieldProjectUndos, undoQueue_) != 0 ||
                      SaveUndoQueue(out, kFieldProjectRedos, redoQueue_) != 0)) {
    return -1;
  }
  return out.OverwriteInt32(true, kFieldProjectFormat, 0, kCueProjectFormat);
}

int32_t CueProjectSession::LoadProjectFromMessage(const String& owner, const Message& project, bool withHistory) {
  if (withHistory) {
    // The project is replaced only by one whose tree restores: cleared first for a
    // Message without one, the show would be gone, and its kept copy with it.
    const char* fault = FindProjectTreeFault(project, GetMaxNodeCount());
    if (fault != nullptr) {
      (void)WriteLogLine(kLogError, "CueProjectSession: a project load was refused (%s); the current project stays\n",
                         fault);
      return -1;
    }
    ClearProjectDatabase();
    ClearUndoHistory();
  }
  int32_t format = 0;
  (void)project.ReadInt32(kFieldProjectFormat, 0, format);  // missing: format 0
  if (format < 0) format = 0;
  loadingFormat_ = format;
  if (format < kCueProjectFormat) {
    (void)WriteLogLine(kLogWarning, "Importing old project file format v%li (current file format version is v%li)\n",
                       static_cast<long>(format), static_cast<long>(kCueProjectFormat));
  } else if (format > kCueProjectFormat) {
    (void)WriteLogLine(kLogWarning,
                       "Unknown project file format version v%li!!  This server was built to expect versions up to "
                       "v%li.  You may be running out-of-date servers, beware of data loss!\n",
                       static_cast<long>(format), static_cast<long>(kCueProjectFormat));
  }
  ProjectLoadStarting();
  if ((options_ & kCueOptionBatchSendProject) != 0) TreeRestoreStarting(1);
  // The project node keeps its own payload: each folder is restored with its data, the
  // node itself without (a "data" the message may carry is not applied).
  int32_t status = 0;
  const String base = String("svproj/") + projectName_;
  MessageRef kids;
  if (project.ReadMessage(kTreeFieldKids, 0, kids) == 0 && kids) {
    Hashtable<String, bool> restored;
    MessageRef index;
    String name;
    for (uint32_t i = 0; project.ReadMessage(kTreeFieldIndex, 0, index) == 0 && index &&
                         index->ReadString(kFieldKeys, i, name) == 0;
         ++i) {
      MessageRef child;
      if (kids->ReadMessage(name, 0, child) != 0 || !child) continue;
      if (RestoreTreeFromMessage(*child, base + "/" + name, true, true, -1) != 0) status = -1;
      (void)restored.PutValue(name, true);
    }
    MessageFieldIterator it = kids->IterateFieldNames(kMessageTypeCode);
    const String* next;
    while ((next = it.NextName()) != nullptr) {
      MessageRef child;
      if (restored.ContainsKey(*next) || kids->ReadMessage(*next, 0, child) != 0 || !child) continue;
      if (RestoreTreeFromMessage(*child, base + "/" + *next, true, false, -1) != 0) status = -1;
    }
  }
  if ((options_ & kCueOptionBatchSendProject) != 0) TreeRestoreFinished();
  if (withHistory && status == 0 && owner.Length() > 0 &&
      (RestoreUndoQueue(owner, project, kFieldProjectUndos, undoQueue_) != 0 ||
       RestoreUndoQueue(owner, project, kFieldProjectRedos, redoQueue_) != 0)) {
    (void)WriteLogLine(kLogError, "CueProjectSession: the project's undo history could not be restored\n");
    ClearUndoHistory();
  }
  ProjectLoadFinished();
  loadingFormat_ = -1;
  if (withHistory) {
    TrimUndoHistory();
    PublishUndoState(false);
    PublishUndoState(true);
  }
  return status;
}

int32_t CueProjectSession::AddLogEntry(const OrvLogEntry& entry) {
  MessageRef payload = ObtainMessageFromPool(0);
  MessageRef command = ObtainMessageFromPool(kCommandInsertChildren);
  if (!payload || !command || entry.SaveToMessage(*payload) != 0 ||
      command->AppendString(kFieldKeys, String("svproj/log")) != 0 || command->AppendMessage("append", payload) != 0) {
    return -1;
  }
  MessageReceivedFromSession(*this, command, nullptr);
  return 0;
}

int32_t CueProjectSession::GetUseCount(const char* folder, int32_t id) const {
  const CountTable* table = nullptr;
  if (strcmp(folder, "cues") == 0) table = &cueUseCounts_;
  if (strcmp(folder, "subcues") == 0) table = &subcueUseCounts_;
  if (strcmp(folder, "psets") == 0) table = &psetUseCounts_;
  if (strcmp(folder, "csets") == 0) table = &csetUseCounts_;
  const int32_t* count = table != nullptr ? table->GetValuePointer(id) : nullptr;
  return count != nullptr ? *count : 0;
}

String CueProjectSession::GetObjectNodePath(const String& path) { return ObjectNodePathOf(path); }

}  // namespace msgkit
