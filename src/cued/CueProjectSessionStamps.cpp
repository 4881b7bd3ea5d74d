// CueProjectSessionStamps.cpp — change stamps, dirty marks, the project log and the pulse of the project session.
#include "cued/CueProjectSession.h"

#include "cued/CueProgrammingInternal.h"
#include "cued/CueProjectAutosave.h"
#include "msgkit/reflector/NodePathMatcher.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace msgkit {

namespace {

constexpr const char* kFieldDates = "o_cdate";
constexpr const char* kFieldLogSource = "le_src";

// The dates field's name, made once: every stored change reads it.
const String& DatesField() {
  static const String name(kFieldDates);
  return name;
}

// Item `index` of a dates array (null: no such field); false past its end.
bool ReadDate(const AbstractDataArray* dates, uint32_t index, int64_t& out) {
  const void* item = nullptr;
  if (dates == nullptr || index >= dates->GetNumItems() || dates->GetItemAddress(index, &item) != 0) return false;
  out = *static_cast<const int64_t*>(item);
  return true;
}

// Objects whose children's changes stamp the object itself.
bool StampsThroughChildren(std::string_view folder) {
  // Told apart by length first, then compared in place: every stored entry asks.
  const char* text = folder.data();
  switch (folder.size()) {
    case 4: return memcmp(text, "cues", 4) == 0;
    case 6: return memcmp(text, "stypes", 6) == 0;
    case 7: return memcmp(text, "subcues", 7) == 0;
    case 8: return memcmp(text, "policies", 8) == 0;
    default: return false;
  }
}

// A host text as one literal path clause ("::1" would read as a pattern).
String LiteralClause(const String& text) {
  String escaped = text;
  (void)EscapePatternCharacters(escaped);  // out of memory: the text as it was
  return escaped;
}

// The flattened bytes of one Message, for byte-wise comparison.
bool FlattenedEqual(const Message& a, const Message& b) {
  const uint32_t size = a.FlattenedSize();
  if (size != b.FlattenedSize()) return false;
  if (size == 0) return true;
  const std::unique_ptr<uint8_t[]> left(NewArray<uint8_t>(size));
  const std::unique_ptr<uint8_t[]> right(NewArray<uint8_t>(size));
  if (!left || !right) return false;  // out of memory: not provably the same
  a.Flatten(left.get());
  b.Flatten(right.get());
  return memcmp(left.get(), right.get(), size) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Stamps

uint64_t CueProjectSession::StampTime() const {
  return batchDepth_ > 0 ? batchTimeMicros_ : CurrentWallTimeMicros(kTimeZoneLocal);
}

bool CueProjectSession::StampingOn() const {
  return (options_ & kCueOptionStampModificationTimes) != 0 && restoreDepth_ == 0;
}

void CueProjectSession::StampChange(DataNode& node, bool isBeingRemoved, bool isProjectEntry) {
  if (!isProjectEntry && !IsOwnNode(node)) return;  // a project entry is below this session's node
  if (!isBeingRemoved && node.GetPayload()) {
    // Both dates are read before either is written: a write replaces the payload.
    int64_t created = -1;
    int64_t modified = 0;
    const AbstractDataArray* dates = node.GetPayload()->LookupFieldArray(DatesField(), kInt64TypeCode);
    const bool hasCreated = ReadDate(dates, 0, created);
    const bool hasModified = ReadDate(dates, 1, modified);
    // The clock is read only for a payload that has a date to write.
    const int64_t time = hasCreated || hasModified ? static_cast<int64_t>(StampTime()) : 0;
    if (hasCreated && created == 0) {
      // Creation time is filled in whatever the options: a new object must know its age.
      Message* payload = PrivatePayload(node);
      if (payload != nullptr) (void)payload->OverwriteInt64(false, DatesField(), 0, time);
    }
    if (StampingOn() && hasModified) {
      if (modified != time) {
        Message* payload = PrivatePayload(node);
        if (payload != nullptr) (void)payload->OverwriteInt64(false, DatesField(), 1, time);
      }
      return;
    }
  }
  if (!StampingOn() || !isProjectEntry) return;
  // An entry: its object and the object's folder are its parent and grandparent.
  DataNode* object = node.GetParent();
  const DataNode* folder = object != nullptr ? object->GetParent() : nullptr;
  if (folder == nullptr) return;
  const String& folderName = folder->GetNodeName();
  if (!StampsThroughChildren(std::string_view(folderName.Cstr(), folderName.Length()))) return;
  NoteTouchedObject(*object);
}

void CueProjectSession::NoteTouchedObject(DataNode& object) {
  if (!firstTouchedPending_) {
    // The first object since the last flush: the path kept from then is used again
    // while the same node is still there.
    if (!IsFirstTouchedStillThere(object)) {
      if (object.BuildNodePath(firstTouchedPath_, 0) != 0) return;
      firstTouchedNode_ = DataNodeRef(&object);
      firstTouchedSeenAt_ = 0;  // built, not yet found under the root
    }
    firstTouchedPending_ = true;
    return;
  }
  if (IsFirstTouchedStillThere(object)) return;  // waiting already
  String path;
  if (object.BuildNodePath(path, 0) != 0) return;
  if (path == firstTouchedPath_) {
    firstTouchedNode_ = DataNodeRef(&object);  // the newest node at a path, as the table keeps it
    firstTouchedSeenAt_ = 0;
    return;
  }
  (void)touchedNodes_.PutValue(path, DataNodeRef(&object));
}

bool CueProjectSession::IsFirstTouchedStillThere(const DataNode& node) {
  if (firstTouchedNode_.GetItem() != &node) return false;
  // No node anywhere has moved since it was last found there: it still is.
  const uint64_t generation = DataNode::GetTreeGeneration();
  if (firstTouchedSeenAt_ == generation) return true;
  if (!IsStillAt(node, firstTouchedPath_)) return false;
  firstTouchedSeenAt_ = generation;
  return true;
}

bool CueProjectSession::IsStillAt(const DataNode& node, const String& path) const {
  // The path was built from the node: it is still there when its chain of parents still
  // spells the path up to the root (nodes keep their names; a move detaches first).
  const char* const begin = path.Cstr();
  const char* end = begin + path.Length();
  const DataNode* at = &node;
  for (; at->GetParent() != nullptr; at = at->GetParent()) {
    const String& name = at->GetNodeName();
    const uint32_t length = name.Length();
    if (length == 0 || uint64_t(end - begin) < uint64_t(length) + 1) return false;  // a path walk skips empty names
    end -= length;
    // Node names are short: compared in place, not through a library call per level.
    const char* text = name.Cstr();
    for (uint32_t i = 0; i < length; ++i) {
      if (end[i] != text[i]) return false;
    }
    if (*--end != '/') return false;
  }
  return end == begin && at == GetRootNode();
}

void CueProjectSession::StampObject(DataNode* node, std::optional<int64_t>& time,
                                    std::optional<CueProjectInternalChange>& change) {
  const AbstractDataArray* dates =
      node != nullptr && node->GetPayload() ? node->GetPayload()->LookupFieldArray(DatesField(), kInt64TypeCode)
                                            : nullptr;
  if (dates == nullptr) return;
  if (!time) time = static_cast<int64_t>(StampTime());
  int64_t modified = 0;
  (void)ReadDate(dates, 1, modified);  // absent: 0
  if (modified == *time) return;
  MessageRef copy = ObtainMessageCopyFromPool(*node->GetPayload());
  if (!copy || copy->OverwriteInt64(true, DatesField(), 1, *time) != 0) return;  // logged by the pool
  if (!change) change.emplace(*this);
  node->SetPayload(copy, this, false);
}

void CueProjectSession::FlushStamps() {
  if (!firstTouchedPending_ && touchedNodes_.IsEmpty()) return;
  if (touchedNodes_.IsEmpty() && firstTouchedNode_ && IsFirstTouchedStillThere(*firstTouchedNode_)) {
    // Most flushes have the first object only, still where it was, and most objects hold
    // no dates: there is nothing to stamp, as StampObject would find.
    const MessageRef& payload = firstTouchedNode_->GetPayload();
    if (!payload || payload->LookupFieldArray(DatesField(), kInt64TypeCode) == nullptr) {
      firstTouchedPending_ = false;
      return;
    }
  }
  ++stampingDepth_;
  {
    // Raised before the first stamp is written: a flush that finds every stamp current
    // (or no dates at all) changes nothing, and needs no forced notifications.
    std::optional<CueProjectInternalChange> change;
    std::optional<int64_t> time;  // one for every object of the flush, read when first needed
    // The tables trade places and keep their storage: a flush per edit allocates nothing
    // for them. A flush inside a flush gets one of its own. Most flushes have the first
    // object only, and take no table at all.
    std::optional<Hashtable<String, DataNodeRef>> ownTable;
    Hashtable<String, DataNodeRef>* touched = nullptr;
    const bool wasFlushing = flushingStamps_;
    if (!touchedNodes_.IsEmpty()) {
      touched = wasFlushing ? &ownTable.emplace() : &flushingNodes_;
      touched->SwapContents(touchedNodes_);
    }
    flushingStamps_ = true;
    if (firstTouchedPending_) {
      firstTouchedPending_ = false;
      DataNode* first = firstTouchedNode_ && IsFirstTouchedStillThere(*firstTouchedNode_)
                            ? firstTouchedNode_.GetItem()
                            : FindNodeByPath(firstTouchedPath_);
      // Kept for the next edit only while it is the node there.
      if (first != firstTouchedNode_.GetItem()) {
        firstTouchedNode_ = DataNodeRef(first);
        firstTouchedSeenAt_ = 0;
      }
      StampObject(first, time, change);
    }
    if (touched != nullptr) {
      Hashtable<String, DataNodeRef>::Iterator it = touched->MakeIterator();
      const String* path;
      DataNodeRef* kept;
      while (it.GetNextKeyAndValue(path, kept) == 0) {
        StampObject(*kept && IsStillAt(**kept, *path) ? kept->GetItem() : FindNodeByPath(*path), time, change);
      }
      it = Hashtable<String, DataNodeRef>::Iterator();
      touched->Clear();
    }
    flushingStamps_ = wasFlushing;
  }
  --stampingDepth_;
}

// ---------------------------------------------------------------------------------------
// Dirty marks

void CueProjectSession::MarkHostDirty(const AbstractReflectSession* session, bool changed) {
  // One client's edits in a row: the newest mark is this session's already. A session's
  // host name is set before it is listed and changes the server's session table
  // generation: while that stays, the session names the host it named then.
  const ReflectServer* server = GetOwner();
  const uint64_t generation = server != nullptr ? server->GetSessionTableGeneration() : 0;
  if (generation != 0 && lastDirtyMark_.session == session && lastDirtyMark_.generation == generation &&
      lastDirtyMark_.changed == changed) {
    return;
  }
  lastDirtyMark_ = DirtyMark{};
  const String& host = session != nullptr ? session->PeerHostName() : EmptyString();
  const String* newest = dirtyHosts_.GetLastKey();
  if (newest == nullptr || *dirtyHosts_.GetLastValue() != changed || !(*newest == host)) {
    if (dirtyHosts_.PutValue(host, changed) != 0) return;  // logged by the table
    (void)dirtyHosts_.MoveToBack(host);
    MarkPulseTimeStale();  // due at once, should the end of this pass not come first
    RequestEndOfPassCall();
  }
  lastDirtyMark_ = DirtyMark{session, generation, changed};
}

const DataNode* CueProjectSession::DirtyMarksFolder() {
  static const String dirtyFolder("svproj/dirty");
  const uint64_t generation = DataNode::GetTreeGeneration();
  if (!dirtyFolderKnown_ || dirtyFolderSeenAt_ != generation) {
    dirtyFolder_ = DataNodeRef(FindNodeByPath(dirtyFolder));
    dirtyFolderSeenAt_ = generation;
    dirtyFolderKnown_ = true;
  }
  return dirtyFolder_.GetItem();
}

void CueProjectSession::MarkOtherHostsDirty() {
  // Runs after every pass with an edit, over every session: a host that has its mark
  // (most of them, and every session of it) costs one child lookup, no path built. A
  // walk that found every host marked holds until a session comes or goes or a node
  // moves (a mark removed, the folder replaced): up to then it is not walked again.
  static const String dirtyFolder("svproj/dirty");
  const ReflectServer* server = GetOwner();
  if (server == nullptr) return;  // no sessions to mark
  const uint64_t treeGeneration = DataNode::GetTreeGeneration();
  const uint64_t sessionGeneration = server->GetSessionTableGeneration();
  if (allMarkedTreeGeneration_ == treeGeneration && allMarkedSessionGeneration_ == sessionGeneration) return;
  bool allMarked = true;
  const DataNode* marks = DirtyMarksFolder();
  // The sessions of one host mostly come in a row: one found marked answers for them.
  AbstractReflectSessionRef lastMarked;
  SessionTable::Iterator it = GetSessions();
  AbstractReflectSessionRef* next;
  while ((next = it.NextValue()) != nullptr) {
    const String& host = next->GetItem()->PeerHostName();
    if (next->GetItem() == this || host.Length() == 0) continue;
    if (lastMarked && host == lastMarked->PeerHostName()) continue;
    // A mark that is there already stays as it is: clients need not hear of it again.
    if (marks != nullptr && marks->FindChild(host) != nullptr) {
      lastMarked = *next;
      continue;
    }
    allMarked = false;
    const bool stored =
        StoreDataNode(dirtyFolder + "/" + host, SharedEmptyMessage(), false, true, false, false, nullptr) == 0;
    marks = DirtyMarksFolder();  // made by the first mark
    if (stored) lastMarked = *next;
  }
  if (allMarked) {
    allMarkedTreeGeneration_ = treeGeneration;
    allMarkedSessionGeneration_ = sessionGeneration;
  }
}

void CueProjectSession::ApplyDirtyMarks() {
  bool changed = false;
  // The tables trade places and keep their storage: the first mark of the next pass
  // allocates nothing. Marks applied within this walk get a table of their own.
  std::optional<Hashtable<String, bool>> ownTable;
  Hashtable<String, bool>& marks = applyingDirtyMarks_ ? ownTable.emplace() : applyingDirtyHosts_;
  const bool wasApplying = applyingDirtyMarks_;
  applyingDirtyMarks_ = true;
  marks.SwapContents(dirtyHosts_);
  lastDirtyMark_ = DirtyMark{};  // the marks are applied: the next one is made again
  Hashtable<String, bool>::Iterator it = marks.MakeIterator();
  const String* host;
  bool* value;
  while (it.GetNextKeyAndValue(host, value) == 0) {
    if (*value) {
      changed = true;
    } else if (host->Length() > 0) {
      if (changed) MarkOtherHostsDirty();
      changed = false;
      (void)DeleteMatchingNodes(String("svproj/dirty/") + LiteralClause(*host), ConstQueryFilterRef(), false);
    } else {
      (void)DeleteMatchingNodes("svproj/dirty", ConstQueryFilterRef(), false);
      changed = false;
    }
  }
  it = Hashtable<String, bool>::Iterator();
  marks.Clear();
  applyingDirtyMarks_ = wasApplying;
  if (changed) MarkOtherHostsDirty();
}

// ---------------------------------------------------------------------------------------
// The project log

void CueProjectSession::NoteLogEntry(DataNode& node) {
  const AbstractReflectSession* requester = CurrentRequester();
  if (logImportDepth_ == 0 && requester != nullptr && node.GetPayload()) {
    int32_t source = -1;
    if (node.GetPayload()->ReadInt32(kFieldLogSource, 0, source) != 0 || source == -1) {
      Message* payload = PrivatePayload(node);
      const uint32_t address = ParseDottedIPAddress(requester->PeerHostName().Cstr());
      if (payload != nullptr) (void)payload->OverwriteInt32(true, kFieldLogSource, 0, static_cast<int32_t>(address));
    }
  }
  const DataNode* log = node.GetParent();
  if (!logTrimPending_ && log != nullptr && log->CountChildren() >= kCueLogTrimAt) {
    logTrimPending_ = true;
    MarkPulseTimeStale();
    RequestEndOfPassCall();
  }
}

void CueProjectSession::DrainQueuedLogEntries() {
  if (!logSink_ || !logSink_->HasEntries()) return;
  Queue<OrvLogEntry> entries;
  logSink_->TakeEntries(entries);
  // Lines that appending itself logs (a full tree, say) would come back here for ever.
  logSink_->SetSuppressed(true);
  for (uint32_t i = 0; i < entries.GetNumItems(); ++i) (void)AddLogEntry(entries[i]);
  logSink_->SetSuppressed(false);
}

void CueProjectSession::TrimLog() {
  FlushPendingUpdates();
  const DataNode* log = FindNodeByPath("svproj/log");
  while (log != nullptr && log->GetIndex() != nullptr && log->GetIndex()->GetNumItems() > kCueLogKeep) {
    const uint32_t before = log->GetIndex()->GetNumItems();
    const String oldest = (*log->GetIndex())[0];
    (void)DeleteMatchingNodes(String("svproj/log/") + LiteralClause(oldest), ConstQueryFilterRef(), false);
    if (log->GetIndex() == nullptr || log->GetIndex()->GetNumItems() >= before) break;  // no progress: give up
  }
  logTrimPending_ = false;
}

void CueProjectSession::ApplyDeferredChanges() {
  DrainQueuedLogEntries();
  const bool trimmed = logTrimPending_;
  if (trimmed) TrimLog();
  const bool marked = dirtyHosts_.HasItems();
  if (marked) ApplyDirtyMarks();
  if (trimmed || marked) FlushPendingUpdates();
}

void CueProjectSession::OnEndOfPass() {
  ApplyDeferredChanges();
  MarkPulseTimeStale();  // what is left due may have gone
}

uint64_t CueProjectSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  if (logSink_) logSink_->SetLoopThread(std::this_thread::get_id());
  if (logTrimPending_ || dirtyHosts_.HasItems() || (logSink_ && logSink_->HasEntries())) return 0;
  const uint64_t next = CueSession::NextPulseTime(nowMicros, previousResultMicros);
  if (!IsAutosaveWaiting()) return next;
  const uint64_t autosaveAt = lastAutosaveMicros_ + kCueAutosaveIntervalMicros;
  return autosaveAt < next ? autosaveAt : next;
}

void CueProjectSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  CueSession::OnPulse(nowMicros, scheduledMicros);
  ApplyDeferredChanges();
  if (IsAutosaveWaiting() && nowMicros >= lastAutosaveMicros_ + kCueAutosaveIntervalMicros) {
    Message project;
    if (SaveProjectToMessage(project, true) != 0) {
      (void)WriteLogLine(kLogError, "CueProjectSession: couldn't take the project to keep it on disk\n");
      lastAutosaveMicros_ = nowMicros;  // tried again a second later
      return;
    }
    SubmitAutosave(project, nowMicros);
  }
}

// ---------------------------------------------------------------------------------------
// GUI clients

int32_t CueProjectSession::FindNewestGUIClient(int32_t ip, const MessageRef& msg) {
  SessionRefTable found;
  if (!msg || FindSessionsMatchingPath("guiclient", ConstQueryFilterRef(), found, false, 0xFFFFFFFF) != 0) return -1;
  Hashtable<uint32_t, CueSessionRef> newest;
  SessionRefTable::Iterator it = found.MakeIterator();
  AbstractReflectSessionRef* next;
  while ((next = it.NextValue()) != nullptr) {
    CueSession* session = dynamic_cast<CueSession*>(next->GetItem());
    if (session == nullptr || !session->IsCueClient()) continue;
    const uint32_t address = ParseDottedIPAddress(session->PeerHostName().Cstr());
    if (ip != -1 && address != static_cast<uint32_t>(ip)) continue;
    const CueSessionRef* kept = newest.GetValuePointer(address);
    if (kept == nullptr || session->GetLastMessageTime() > (*kept)->GetLastMessageTime()) {
      if (newest.PutValue(address, CueSessionRef(session)) != 0) return -1;
    }
  }
  int32_t reached = 0;
  Hashtable<uint32_t, CueSessionRef>::Iterator kept = newest.MakeIterator();
  CueSessionRef* session;
  while ((session = kept.NextValue()) != nullptr) {
    (*session)->MessageReceivedFromSession(*this, msg, nullptr);
    ++reached;
  }
  return reached;
}

// ---------------------------------------------------------------------------------------
// Subcue data identity

bool CueProjectSession::AreSubcueDataIdentical(const MessageRef& a, const MessageRef& b) {
  if (!a || !b) return false;
  const bool aPacked = a->HasField(kZlibFieldName);
  const bool bPacked = b->HasField(kZlibFieldName);
  if (aPacked && bPacked) {
    // Same compressor, same level: equal data gives equal bytes, no need to inflate.
    return a->what == b->what && FlattenedEqual(*a, *b);
  }
  if (!aPacked && !bPacked) return FlattenedEqual(*a, *b);
  const MessageRef left = DecompressMessage(a);
  const MessageRef right = DecompressMessage(b);
  return left && right && FlattenedEqual(*left, *right);
}

bool CueProjectSession::PayloadsDiffer(const MessageRef& a, const MessageRef& b) {
  if (!a && !b) return false;
  if (!a || !b) return true;
  Message left(*a);
  Message right(*b);
  cueprog::StripInstanceFields(left, true, kMaxCueBatchDepth);
  cueprog::StripInstanceFields(right, true, kMaxCueBatchDepth);
  return !left.EqualsMessage(right);
}

}  // namespace msgkit
