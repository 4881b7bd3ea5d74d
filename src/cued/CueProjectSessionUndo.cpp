// CueProjectSessionUndo.cpp — the project session's undo and redo history: recording, applying, trimming, publishing.
#include "cued/CueProjectSession.h"

#include "cued/CueCommandPrivileges.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/OutOfMemory.h"

#include <cinttypes>
#include <cstring>

namespace msgkit {

namespace {

constexpr const char* kFieldUndoToken = "undotoken";
constexpr const char* kFieldUndoOwner = "undoowner";
constexpr const char* kFieldUndoStepTitle = "undotitle";

}  // namespace

// Every step takes the next token and the address of the shared byte total that TrimUndoHistory
// reads. The result is null when memory runs out, so callers have to test it.
CueUndoOperationRef CueProjectSession::NewUndoStep(const String& owner, const String& title) {
  CueUndoOperationRef step(NewObject<CueUndoOperation>(&undoByteTotal_, undoTokenCounter_++, owner, title));
  if (!step) MSGKIT_WARN_OUT_OF_MEMORY;
  return step;
}

void CueProjectSession::StartUndoStep(const String& owner) {
  if (redoQueue_.HasItems()) {
    // Any new change discards what could be redone.
    redoQueue_.RemoveAllItems();
    PublishUndoState(true);
  }
  // The step is queued while still empty, because RecordUndoOp adds to whatever step is at the
  // tail. FinishUndoStep removes it again if a titled batch recorded nothing.
  const CueUndoOperationRef step = NewUndoStep(owner, batchTitle_);
  if (!step || undoQueue_.AppendItem(step) != 0) {
    (void)WriteLogLine(kLogCritical, "ERROR--OUT OF MEMORY!  (%s:%i)\n", __FILE__, __LINE__);
  }
}

void CueProjectSession::FinishUndoStep() {
  if (batchTitle_.Length() == 0) return;  // an untitled step stays, unpublished
  const CueUndoOperationRef* newest = undoQueue_.TailPointer();
  if (newest != nullptr && (*newest)->GetOps().IsEmpty()) {
    // Nothing changed: no step, and the published one stays as it is.
    (void)undoQueue_.DropTailItem();
    return;
  }
  TrimUndoHistory();
  PublishUndoState(false);
}

bool CueProjectSession::IsUndoRecorded(const DataNode& node) const {
  if (batchDepth_ <= 0 || undoQueue_.IsEmpty() || detaching_) return false;
  // In "svproj/Show/cues", "svproj" lies at depth 3, the project at 4 and the folder at 5. The
  // minimum depth ensures that the ancestors read below exist.
  if (node.GetDepth() < 5 || !IsOwnNode(node)) return false;
  const char* svproj = node.AncestorAtDepth(3);
  if (svproj == nullptr || strcmp(svproj, "svproj") != 0 || strcmp(node.AncestorAtDepth(4), projectName_.Cstr()) != 0) {
    return false;  // the log, dirty marks and indicators are no project content
  }
  const char* folder = node.AncestorAtDepth(5);
  // PublishUndoState writes these two folders itself. Recording them would turn the publishing of
  // a step into a change to be undone.
  return strcmp(folder, "undo") != 0 && strcmp(folder, "redo") != 0;
}

// Callers check IsUndoRecorded first, since the tail is used here without a test for an empty
// queue. The path starts at depth 3, which gives "svproj/Show/cues/12", the form ApplyUndoOps
// looks up and RestoreUndoQueue checks.
void CueProjectSession::RecordUndoOp(int32_t opcode, const DataNode& node, const MessageRef& payload) {
  String path;
  if (node.BuildNodePath(path, 3) != 0 || undoQueue_.Tail()->AddOp(opcode, path, payload) != 0) {
    (void)WriteLogLine(kLogError, "CueProjectSession:  Couldn't add undo op!\n");
  }
}

void CueProjectSession::NotifySubscribersIndexChanged(DataNode& node, char op, uint32_t position,
                                                      const char* childName) {
  NoteProjectChange(node);
  if (IsUndoRecorded(node)) {
    // The operation is kept as a message with a single int32 field: its name is the child and its
    // value the position. ApplyUndoOps reads it back in the same way.
    MessageRef entry = ObtainMessageFromPool(0);
    if (!entry || entry->AppendInt32(childName, static_cast<int32_t>(position)) != 0) {
      (void)WriteLogLine(kLogError, "CueProjectSession:  Couldn't add undo op!\n");
    } else {
      RecordUndoOp(op == 'i' ? CueUndoOp::kIndexInserted : CueUndoOp::kIndexRemoved, node, entry);
    }
  }
  CueSession::NotifySubscribersIndexChanged(node, op, position, childName);
}

void CueProjectSession::UndoOrRedo(AbstractReflectSession& from, const MessageRef& command, bool redo) {
  const Message& msg = *command;
  const AbstractReflectSession* requester = CurrentRequester();
  if (batchDepth_ > 0) {
    (void)WriteLogLine(kLogError, "Can't undo or redo from within a batch!\n");
    MarkHostDirty(requester, true);
    return;
  }
  Queue<CueUndoOperationRef>& source = redo ? redoQueue_ : undoQueue_;
  Queue<CueUndoOperationRef>& target = redo ? undoQueue_ : redoQueue_;
  const String owner = &from != this ? from.PeerHostName() : String();
  int32_t token = 0;
  const CueUndoOperationRef* newest = source.TailPointer();
  // Only the newest step can be undone, and only by its owner with the matching token. If a client
  // still shows token 7 while the newest step has 8, the request is refused instead of undoing
  // something the client didn't mean.
  if (newest == nullptr || !((*newest)->GetOwner() == owner) || msg.ReadInt32(kFieldUndoToken, 0, token) != 0 ||
      token != (*newest)->GetToken()) {
    MarkHostDirty(requester, true);
    return;
  }
  // This reference keeps the step alive after it leaves the queue; `newest` points into the queue
  // and must not be used once that changes.
  const CueUndoOperationRef old = *newest;
  // Undoing or redoing an edit is that edit again: it needs the same privileges.
  Queue<int32_t> needed;
  // Privileges are gathered for all operations before the first is applied, so a step is never
  // half undone for lack of one.
  for (uint32_t i = 0; i < old->GetOps().GetNumItems(); ++i) {
    if (CollectPathEditPrivileges(old->GetOps()[i].path, needed) != 0) {
      MarkHostDirty(requester, true);
      return;
    }
  }
  bool holds = RequesterHolds(needed, msg.what);
  const CueSession* cueRequester = CurrentCueRequester();
  if (holds && cueRequester != nullptr && cueRequester->MayBeRefusedObjects()) {
    // The objects its changes lie in, as the rules name them.
    Queue<ObjectPrivilege> objects;
    for (uint32_t i = 0; holds && i < old->GetOps().GetNumItems(); ++i) {
      int32_t privilege = -1;
      int16_t id = 0;
      if (ReadPathObject(old->GetOps()[i].path, projectName_, &privilege, &id) == PathObjects::kObject &&
          objects.AppendItem(ObjectPrivilege{privilege, id}) != 0) {
        holds = false;  // out of memory: fail closed
      }
    }
    holds = holds && CueSessionHoldsObjects(*cueRequester, objects, msg.what);
  }
  if (!holds) {
    RejectMessage(kResultNoPrivilege, command);
    MarkHostDirty(requester, true);
    return;
  }
  (void)source.DropTailItem();
  // The new step goes to the undo queue even for a redo, because recording writes to that queue's
  // tail. With steps A and B, undoing B leaves A and the new step; applying B fills the new one
  // with the reverse changes, and it then moves to the redo queue.
  const CueUndoOperationRef fresh = NewUndoStep(owner, old->GetTitle());
  if (!fresh || undoQueue_.AppendItem(fresh) != 0) {
    (void)WriteLogLine(kLogCritical, "ERROR--OUT OF MEMORY!  (%s:%i)\n", __FILE__, __LINE__);
    (void)source.AppendItem(old);  // put back: nothing was changed
    MarkHostDirty(requester, true);
    return;
  }
  // IsUndoRecorded refuses to record outside a batch, so the depth is raised while the operations
  // are applied.
  ++batchDepth_;
  ++restoreDepth_;
  ApplyUndoOps(*old);
  FlushUseCounts();
  --restoreDepth_;
  --batchDepth_;
  // The recording went into `fresh`, the newest undo step; it moves to the other side.
  (void)undoQueue_.RemoveFirstEqualItem(fresh);
  if (target.AppendItem(fresh) != 0) (void)WriteLogLine(kLogError, "CueProjectSession:  Couldn't add undo op!\n");
  PublishUndoState(false);
  PublishUndoState(true);
  MarkHostDirty(requester, true);
}

void CueProjectSession::ApplyUndoOps(const CueUndoOperation& step) {
  const Queue<CueUndoOp>& ops = step.GetOps();
  // Operations are undone from last to first, because each position was valid only in the state
  // left by the earlier ones. After inserts at 2 and then at 0, the entry at 0 has to go before
  // the one at 2 is in its place again.
  for (uint32_t i = ops.GetNumItems(); i-- > 0;) {
    const CueUndoOp& op = ops[i];
    // The operation holds the payload to bring back. A null payload means that the node has to go.
    if (op.opcode == CueUndoOp::kPayload) {
      if (op.payload) {
        (void)StoreDataNode(op.path, op.payload, true, true, false, false, nullptr);
      } else {
        (void)DeleteMatchingNodes(op.path, ConstQueryFilterRef(), false);
      }
      continue;
    }
    DataNode* node = FindNodeByPath(op.path);
    if (node == nullptr || !op.payload) continue;
    MessageFieldIterator it = op.payload->IterateFieldNames(kInt32TypeCode);
    const String* name;
    while ((name = it.NextName()) != nullptr) {
      int32_t position = 0;
      // A negative position is skipped, as the cast below would turn it into a huge index.
      if (op.payload->ReadInt32(*name, 0, position) != 0 || position < 0) continue;
      // Each index change is answered by its opposite: a removed entry is put back at its old
      // position and an inserted one is dropped.
      if (op.opcode == CueUndoOp::kIndexRemoved) {
        (void)node->PutIndexEntryAt(static_cast<uint32_t>(position), this, name->Cstr());
      } else {
        (void)node->DropIndexEntryAt(static_cast<uint32_t>(position), this);
      }
    }
  }
}

void CueProjectSession::ClearUndoHistory() {
  undoQueue_.RemoveAllItems();
  redoQueue_.RemoveAllItems();
  undoByteTotal_ = 0;
}

// The oldest steps go first. The newest one stays even if it exceeds the limit by itself, so the
// latest change can still be undone.
void CueProjectSession::TrimUndoHistory() {
  while (undoQueue_.GetNumItems() > 1 && undoByteTotal_ > kMaxUndoHistoryBytes) (void)undoQueue_.RemoveFirstItem();
}

void CueProjectSession::PublishUndoState(bool redo) {
  const Queue<CueUndoOperationRef>& queue = redo ? redoQueue_ : undoQueue_;
  const String path = String("svproj/") + projectName_ + (redo ? "/redo" : "/undo");
  // Only the newest step is published, being the only one UndoOrRedo accepts. An empty queue
  // removes the node, and the token in the state is the one a client has to send back.
  const CueUndoOperationRef* newest = queue.TailPointer();
  if (newest == nullptr) {
    if (FindNodeByPath(path) != nullptr) (void)DeleteMatchingNodes(path, ConstQueryFilterRef(), false);
    return;
  }
  MessageRef state = ObtainMessageFromPool(0);
  if (!state || state->AppendString(kFieldUndoStepTitle, (*newest)->GetTitle()) != 0 ||
      state->AppendInt32(kFieldUndoToken, (*newest)->GetToken()) != 0 ||
      state->AppendString(kFieldUndoOwner, (*newest)->GetOwner()) != 0 ||
      MakeAutoName(path, state, false, nullptr, nullptr) < 0) {
    (void)WriteLogLine(kLogError, "CueProjectSession: couldn't publish the %s state\n", redo ? "redo" : "undo");
  }
}

// Steps are written from oldest to newest and RestoreUndoQueue appends them in that order, so the
// tail is the newest step again.
int32_t CueProjectSession::SaveUndoQueue(Message& out, const char* field, const Queue<CueUndoOperationRef>& queue) const {
  for (uint32_t i = 0; i < queue.GetNumItems(); ++i) {
    MessageRef step = ObtainMessageFromPool(0);
    if (!step || queue[i]->SaveToMessage(*step) != 0 || out.AppendMessage(field, step) != 0) return -1;
  }
  return 0;
}

// The restored steps belong to the given owner when created. Steps queued before a failure stay in
// the queue when -1 is returned.
int32_t CueProjectSession::RestoreUndoQueue(const String& owner, const Message& in, const char* field,
                                            Queue<CueUndoOperationRef>& queue) {
  // The closing slash keeps paths of a project "Show2" from passing as part of "Show".
  const String projectPrefix = String("svproj/") + projectName_ + "/";
  MessageRef stored;
  for (uint32_t i = 0; in.ReadMessage(field, i, stored) == 0; ++i) {
    const CueUndoOperationRef step = NewUndoStep(owner, String());
    if (!step || !stored || step->SetFromMessage(*stored) != 0) return -1;
    // A project file names what undo would change: only nodes of this project, each by
    // its exact path (a pattern would remove whatever it matches, the log included).
    const Queue<CueUndoOp>& ops = step->GetOps();
    for (uint32_t j = 0; j < ops.GetNumItems(); ++j) {
      // The range test relies on kPayload being the lowest opcode and kIndexInserted the highest,
      // so a new opcode has to fit between them or move these bounds.
      if (!ops[j].path.StartsWith(projectPrefix) || ContainsWildcardCharacters(ops[j].path.Cstr()) ||
          ops[j].opcode < CueUndoOp::kPayload || ops[j].opcode > CueUndoOp::kIndexInserted) {
        (void)WriteLogLine(kLogError, "CueProjectSession: undo step \"%s\" names [%s], outside the project\n",
                           EscapeLogText(step->GetTitle()).Cstr(), EscapeLogText(ops[j].path).Cstr());
        return -1;
      }
    }
    if (queue.AppendItem(step) != 0) return -1;
  }
  return 0;
}

}  // namespace msgkit
