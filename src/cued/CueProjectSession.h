// CueProjectSession.h — the cue server's project database: project tree, editing commands, ids, use counts, stamps, dirty marks and log.
#pragma once

#include "cued/CueProjectLogSink.h"
#include "cued/CueSession.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "cued/CueUndoOperation.h"
#include "db/MixerParameterSubcueData.h"
#include "db/OrvLogEntry.h"
#include "db/ReelixDeckData.h"
#include "db/SysexEntry.h"
#include "db/SysexSubcueData.h"
#include "editors/script/IPythonTemplateEditor.h"
#include "editors/script/TemplateCallBracket.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace msgkit {

class CueProjectAutosave;
class CueProjectInternalChange;
class NodePathMatcher;

struct CueProjectMerge;

// Option bits of the project session (the cue server's command line builds them).
constexpr uint32_t kCueOptionAutoSendProject = 0x01;
constexpr uint32_t kCueOptionBatchSendProject = 0x02;
constexpr uint32_t kCueOptionCompressBatches = 0x04;
constexpr uint32_t kCueOptionReprocessDebug = 0x08;
constexpr uint32_t kCueOptionStampModificationTimes = 0x10;

/// Format number of the project Message this session writes.
constexpr int32_t kCueProjectFormat = 9;
/// Deepest nesting of undo batches ('CdIo' inside 'CdIo'); deeper opens are refused.
constexpr int32_t kMaxCueBatchDepth = 64;
/// Deepest re-entry of the command handler (a command that feeds another one to it).
constexpr int32_t kMaxCueDispatchDepth = 8;
/// The undo history is trimmed (oldest first, newest always kept) above this estimate.
constexpr uint32_t kMaxUndoHistoryBytes = 102400;
/// The log grows to this many entries before the pulse trims it back to the next.
constexpr uint32_t kCueLogTrimAt = 1050;
constexpr uint32_t kCueLogKeep = 1000;

/// The project database of the cue server: one storage session inside the cue server's
/// loop that owns "svproj/default" (the show project) and "svproj/log" (the project
/// log). Client sessions forward cue-server commands ('Cue…') and batch notices ('CdI…')
/// to it as Messages from another session; it runs each one on its tree, answers the
/// requester, and every node change reaches subscribed clients as ordinary "!Pr2"/"!Pr4"
/// results. It keeps object ids, automatic names, use counts ("o_uc"), creation and
/// change stamps ("o_cdate"), per-host dirty marks and the log consistent. Counted;
/// loop thread only, except the log sink it registers. Commands that fail change nothing
/// or as little as the command says; a requester without the needed privilege gets
/// "!Pr6" and nothing changes.
class CueProjectSession : public CueSession, public IControlPointValueSubscriber, public IPythonTemplateEditor {
 public:
  /// `preservedProject` and `preservedLog` belong to the caller and must outlive the
  /// session: attach restores from them (and empties them), detach refills them.
  CueProjectSession(const String& sharedMemoryKey, uint32_t serverIdLow, uint32_t serverIdHigh,
                    Message& preservedProject, Message& preservedLog, const String& projectName, uint32_t options);
  ~CueProjectSession() override;

  [[nodiscard]] int32_t OnAttachedToServer() override;
  void AboutToDetachFromServer() override;
  /// The command entry point (see the command table in the source).
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  /// The session's connection (a derived session's link to the frame) is gone: the
  /// whole server loop ends, to be restarted with the preserved project.
  [[nodiscard]] bool OnConnectionClosed() override;
  [[nodiscard]] const char* TypeName() const override { return "Cue Project"; }
  /// What the storage framework would send to this session's client goes to the
  /// current requester; dropped without one. Always 0.
  [[nodiscard]] int32_t AddOutgoingMessage(const MessageRef& msg) override;
  /// Stores as the storage session does; a create refused at the node limit is logged.
  /// A quiet store tells no subscriber but keeps the subcue indexes (ids, names, data
  /// digests) true all the same.
  [[nodiscard]] int32_t StoreDataNode(const String& path, const MessageRef& payload, bool overwrite, bool create,
                                      bool quiet, bool addToIndex, const char* insertBefore) override;
  /// Removes as the storage session does; a quiet removal keeps the indexes true too.
  [[nodiscard]] int32_t DeleteMatchingNodes(const String& pattern, const ConstQueryFilterRef& filter,
                                            bool quiet) override;
  /// Replaces `node`'s payload without telling subscribers (a form of the same content,
  /// or fields derived from it), keeping the indexes true.
  void SetPayloadQuietly(DataNode& node, const MessageRef& payload);
  /// Keeps use counts, stamps and log sources in step with every change, then tells
  /// subscribers.
  void NotifySubscribersNodeChanged(DataNode& node, const MessageRef& oldPayload, bool isBeingRemoved) override;
  /// Records index changes of project nodes into the open undo step, then tells subscribers.
  void NotifySubscribersIndexChanged(DataNode& node, char op, uint32_t position, const char* childName) override;
  uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;
  /// The marks and log trim that this pass's edits left, done before its output leaves.
  void OnEndOfPass() override;

  // Hooks for the frame-specific sessions; empty here unless said.
  virtual void ProjectLoadStarting() {}
  virtual void ProjectLoadFinished() {}
  /// Removes "svproj/default/*" and checks that the use counts followed it to zero.
  virtual void ClearProjectDatabase();
  virtual void TreeRestoreStarting(int32_t wholeProject) { (void)wholeProject; }
  virtual void TreeRestoreFinished() {}
  virtual void UndoBatchBegun() {}
  virtual void UndoBatchEnding() {}
  /// A merge has been stored (its templates done).
  virtual void MergeStored() {}
  /// Externals regenerated off the loop have been stored and sent, and nothing waits
  /// for templates any more.
  virtual void TemplateWorkStored() {}
  /// Counts the cue (kind 9) and subcue (kind 10) recalls of the enabled deck entries.
  virtual void CountDeckReferences(int32_t subcueId, const ReelixDeckData& deck, int32_t delta);
  virtual void CueEntryChanged(uint16_t cueId, const MessageRef& entry) {
    (void)cueId;
    (void)entry;
  }
  virtual void CueChanged(int32_t cueId) { (void)cueId; }

  // Capture and subcue programming (CueProjectSessionCapture.cpp, CueProgrammingRequests.cpp,
  // CueProjectSessionSubcues.cpp). Keyed requests go through the gateway the session is
  // registered with (IControlPointValueSubscriber::SetGateway), else the process default.
  /// The answer to a keyed request; answers to keys no longer pending change nothing.
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override;
  /// No answer comes for requests in flight: every pending request is forgotten.
  void GatewayConnectionChanged() override;
  /// Sends one keyed request and counts it as pending. 0, or -1 when the gateway refuses.
  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses);
  /// Asks the mixer for the current values of a mixer-settings or deck subcue's
  /// addresses (only the blank ones with `blanks`). -1 when there is nothing to ask.
  [[nodiscard]] int32_t RequestSubcueUpdate(int32_t subcueId, int32_t copyCue, int32_t summaryCue,
                                            int32_t replyClient, const String* programmingKey, bool blanks);
  /// Requests every subcue of the cue, then the cue's end marker. 0 when the cue has no
  /// subcue, else the end marker's result.
  [[nodiscard]] int32_t UpdateCueFromMixer(int32_t cueId, bool updateExisting, bool notQuiet, bool blanks);
  /// The subcue whose data (below `dataPattern`) equals `data` and whose type text is
  /// `typeText`, or a new one named after the request's first node. The id or -1.
  [[nodiscard]] int32_t FindOrCreateSubcue(const String& dataPattern, const MessageRef& data, const Message& request,
                                           const String& typeText, const String* name);
  /// `added` merged into `existing` by the data's kind, compressed; `existing` unchanged
  /// when the two cannot be merged; whichever is given when one is missing.
  [[nodiscard]] MessageRef MergeSubcueData(const MessageRef& existing, const MessageRef& added);
  /// Stores new mixer-settings data for a subcue, in place (`copyCue` < 0) or as the
  /// copy cue's own subcue; logs and counts as the summary cue says.
  void ApplyCapturedSubcueData(const char* label, const char* logText, const String& dataPath,
                               const MixerParameterSubcueData& data, int32_t subcueId, int32_t copyCue,
                               int32_t summaryCue);
  /// Number of keyed requests sent and not yet answered under `key` (0 when none).
  [[nodiscard]] int32_t GetPendingKeyedRequests(const String& key) const;
  [[nodiscard]] uint32_t CountPendingKeys() const { return pendingKeyedRequests_.GetNumItems(); }

  // Ids, paths and names.
  /// A child number of `parentPath` (made when missing) used neither as "n" nor "In",
  /// searched from the parent's counter. -1 (logged) when all are taken.
  [[nodiscard]] int32_t FindFreeChildID(const String& parentPath, uint32_t& outId);
  /// Expands the tokens of `path` and, when it ends in "/", appends a free id ("I"-prefixed
  /// when `ordered`). The object's id, or -1 (path unusable).
  [[nodiscard]] int32_t ResolveNewNodePath(String& path, bool ordered);
  /// Resolves `path`, names the payload from its "autoname" and stores it. The id or -1.
  [[nodiscard]] int32_t MakeAutoName(const String& path, const MessageRef& payload, bool ordered,
                                     const char* insertBefore, const char* nameSuffix);
  /// MakeAutoName for a caller that needs no id (an edit): a path that names its node,
  /// for a payload that asks for no name, is stored without its id read.
  void StoreEdit(const String& path, const MessageRef& payload);
  /// Restores `tree` (node-tree form) at the resolved `path`; nothing when it cannot be resolved.
  void StoreSubtreeAtNewPath(const String& path, const Message& tree);
  [[nodiscard]] bool IsNameInUse(const String& pattern, const String& name);
  /// Changes `name` (at least once) until no node matching `pattern` carries it.
  void MakeUniqueName(const String& pattern, String& name);
  [[nodiscard]] String NameWithNextNumber(const String& pattern, const String& baseName);
  /// Adds an entry for the cue made earlier in this batch to the cue list at `cueListPath`.
  void AppendCueToCueList(const String& cueListPath, const char* insertBefore);
  /// Sets `out` to `msg`, or to a copy of it whose "!SnKy" values have their generated-id
  /// tokens expanded; `msg` itself never changes. -1 at the first value that cannot be
  /// expanded, or out of memory.
  [[nodiscard]] int32_t ExpandKeyTokens(const MessageRef& msg, MessageRef& out);
  [[nodiscard]] static String GetObjectNodePath(const String& path);

  // Copies.
  /// Copies the node at `path` with its subtree under a free id of its parent, before
  /// the original in an ordered parent; payloads renamed and restamped when `prepare`.
  [[nodiscard]] int32_t DuplicateNode(const String& path, uint32_t& outNewId, bool prepare, int32_t cueId);
  /// A copy of `payload` fit for a new object (unique name, no "o_per", new creation
  /// time); `payload` itself when it is no database object.
  [[nodiscard]] MessageRef PrepareCopiedPayload(const String& copyPath, const MessageRef& payload, bool rename,
                                                const String& siblingPattern, int32_t cueId);

  // Bookkeeping.
  void FlushUseCounts();
  void FlushStamps();
  /// Records that `session`'s host changed (or saved) the project; null means every host.
  void MarkHostDirty(const AbstractReflectSession* session, bool changed);
  /// The folder of the dirty marks, looked up again only after a node of the process moved.
  [[nodiscard]] const DataNode* DirtyMarksFolder();
  void MarkOtherHostsDirty();
  /// Appends `entry` to "svproj/log" through the session's own 'CueC'. 0, or -1 out of memory.
  [[nodiscard]] int32_t AddLogEntry(const OrvLogEntry& entry);
  /// Hands `msg` to the newest GUI client of each host (of `ip` only, unless -1).
  /// The number of sessions reached, or -1.
  [[nodiscard]] int32_t FindNewestGUIClient(int32_t ip, const MessageRef& msg);

  // Subcue data.
  /// True when two "scd" payloads hold the same data: compressed bytes equal, or plain
  /// flattened bytes equal; a compressed and a plain one are compared inflated.
  [[nodiscard]] static bool AreSubcueDataIdentical(const MessageRef& a, const MessageRef& b);
  /// True when exactly one is missing, or the two differ apart from instance fields.
  [[nodiscard]] static bool PayloadsDiffer(const MessageRef& a, const MessageRef& b);

  // Project Message.
  [[nodiscard]] int32_t SaveProjectToMessage(Message& out, bool withHistory);
  [[nodiscard]] int32_t LoadProjectFromMessage(const String& owner, const Message& project, bool withHistory);

  // Undo history.
  /// Empties both queues and their byte total (the nodes are published by the caller).
  void ClearUndoHistory();
  /// Drops the oldest undo steps while more than one is left and the total is too large.
  void TrimUndoHistory();
  /// Rewrites (or removes, when its queue is empty) "undo" or "redo" from the newest step.
  void PublishUndoState(bool redo);
  [[nodiscard]] const Queue<CueUndoOperationRef>& GetUndoQueue() const { return undoQueue_; }
  [[nodiscard]] const Queue<CueUndoOperationRef>& GetRedoQueue() const { return redoQueue_; }
  [[nodiscard]] uint32_t GetUndoByteTotal() const { return undoByteTotal_; }

  // Script templates: engine use and the editor that templates drive while the server
  // regenerates externals entries (no widgets, only names and flags; values live in the
  // entry's GUI-state Message).
  /// The first user starts the engine and makes this session the active template editor.
  void AcquireScriptEngine();
  /// The last user stops the engine.
  void ReleaseScriptEngine();
  [[nodiscard]] int32_t GetScriptEngineUsers() const { return scriptEngineUsers_; }
  /// True while a merge or externals reprocessing waits for its templates (commands
  /// then wait behind it).
  [[nodiscard]] bool IsWaitingForTemplates() const { return pendingMerge_ != nullptr || pendingReprocessing_ > 0; }
  /// Regenerates `entry` through its template (references remapped through the current
  /// remap table, or every id below 100 moved up by one when `forced`). 0 when `entry`
  /// was replaced by a changed result; -1 on failure or when nothing changed.
  [[nodiscard]] int32_t ForceReprocessSysexEntries(int32_t subcueId, SysexEntry& entry, bool forced);
  /// Regenerates every entry of `data` (subcue `subcueId`, last first) as
  /// ForceReprocessSysexEntries does, on the template thread, and then runs `then` on
  /// the loop with the number of entries replaced; commands that come meanwhile wait.
  /// False when the work cannot be handed over (no engine, no way back to the loop):
  /// the caller regenerates them here and now.
  [[nodiscard]] bool ReprocessExternalsOffLoop(int32_t subcueId, const std::shared_ptr<SysexSubcueData>& data,
                                               bool forced, std::function<void(uint32_t)> then);
  /// Sets the table (old object path → new) that reprocessing passes to templates; null: none.
  void SetRemapTable(const Hashtable<String, String>* table) { remapTable_ = table; }
  /// The entry the host's SetValue and GetValue work on (tests and reprocessing).
  void SetCurrentSysexEntry(SysexEntry* entry) { currentSysexEntry_ = entry; }
  void ClearTemplateWidgets() { templateWidgets_.Clear(); }

  void AddWidget(const Message& args, TemplateCallResult& result) override;
  void RemoveWidget(const Message& args, TemplateCallResult& result) override;
  void SetLabel(const Message& args, TemplateCallResult& result) override;
  void SetValue(const Message& args, TemplateCallResult& result) override;
  void GetValue(const Message& args, TemplateCallResult& result) override;
  void SetEnabled(const Message& args, TemplateCallResult& result) override;
  void GetEnabled(const Message& args, TemplateCallResult& result) override;
  void SetVisible(const Message& args, TemplateCallResult& result) override;
  void GetVisible(const Message& args, TemplateCallResult& result) override;
  void ShowMessageBox(const Message& args, TemplateCallResult& result) override;
  void HasWidget(const Message& args, TemplateCallResult& result) override;
  void BeginTemplateCall(bool restricted) override;
  void EndTemplateCall(bool restricted) override;
  [[nodiscard]] bool IsRestricted() const override;

  /// Keeps the project in `autosave` (borrowed; may be null) at most once a second after
  /// committed changes, and at detach when a change is still unwritten.
  void SetAutosave(CueProjectAutosave* autosave) { autosave_ = autosave; }

  // State for the frame-specific sessions and for tests.
  [[nodiscard]] int32_t GetBatchDepth() const { return batchDepth_; }
  [[nodiscard]] int32_t GetLoadingFormat() const { return loadingFormat_; }
  [[nodiscard]] uint32_t GetOptions() const { return options_; }
  [[nodiscard]] const String& GetProjectName() const { return projectName_; }
  [[nodiscard]] const String& GetSharedMemoryKey() const { return sharedMemoryKey_; }
  [[nodiscard]] uint64_t GetServerId() const { return serverId_; }
  /// The use count of an object (0 without entry); `folder` is "cues", "subcues",
  /// "psets" or "csets".
  [[nodiscard]] int32_t GetUseCount(const char* folder, int32_t id) const;
  [[nodiscard]] const Hashtable<int32_t, int32_t>& GetSubcueUseCounts() const { return subcueUseCounts_; }

 protected:
  /// The session whose command is being processed, or null.
  [[nodiscard]] AbstractReflectSession* CurrentRequester() const;
  /// The same session when it is a cue session, or null.
  [[nodiscard]] CueSession* CurrentCueRequester() const;
  /// Hands `msg` to the requester as a Message from this session.
  void SendToRequester(const MessageRef& msg);
  /// Runs a command of a derived session after the requester's privileges were checked;
  /// true when it was handled. None here.
  [[nodiscard]] virtual bool DispatchDerivedCommand(AbstractReflectSession& from, const MessageRef& msg) {
    (void)from;
    (void)msg;
    return false;
  }
  /// Sets the format the tree's changes are read as (a whole-project send reads the
  /// stored tree as the current format); -1 outside a load.
  void SetLoadingFormat(int32_t format) { loadingFormat_ = format; }

 private:
  friend class CueProjectInternalChange;
  using CountTable = Hashtable<int32_t, int32_t>;
  using PendingTable = Hashtable<int32_t, bool>;

  // Dispatch (CueProjectSession.cpp).
  void Dispatch(bool fromOther, AbstractReflectSession& from, const MessageRef& msg);
  void OpenBatch(AbstractReflectSession& from, const Message& msg);
  void CloseBatch(AbstractReflectSession& from);
  void ClientDetaching(AbstractReflectSession& from);
  void ImportLog(const Message& msg);
  void DeliverToNewestClients(const Message& msg);
  [[nodiscard]] bool RequesterMayRun(const Message& msg);
  /// True when `command` needs what neededPrivileges_ holds: of the kind kept, naming
  /// the same sub-message fields in the same order.
  [[nodiscard]] bool NeedsKeptPrivileges(const Message& command) const;
  /// Notes which commands neededPrivileges_ (just collected for `command`) serves.
  void KeepPrivilegesShape(const Message& command, bool collected);
  /// True when the requester holds every privilege of `needed` (logged refusal otherwise).
  [[nodiscard]] bool RequesterHolds(const Queue<int32_t>& needed, uint32_t what);
  [[nodiscard]] static bool CueSessionHolds(const CueSession& requester, const Queue<int32_t>& needed, uint32_t what);

  // Privileges on single objects (CueProjectSessionObjectPrivileges.cpp).
  /// Appends what `command` needs for each object of the project it would change or
  /// recall, as the policies' rules name objects; -1 when memory runs out.
  [[nodiscard]] int32_t CollectObjectPrivileges(const Message& command, Queue<ObjectPrivilege>& out);
  /// Appends the objects of the nodes `matcher` reaches from the session node; with
  /// `duplicate` a whole object reached needs nothing (its copy is a new object).
  [[nodiscard]] int32_t AddMatchedObjects(const NodePathMatcher& matcher, bool useFilters, NodeReach reach,
                                          bool duplicate, Queue<ObjectPrivilege>& out);
  /// The same for the nodes one path names (a pattern, a folder or the project).
  [[nodiscard]] int32_t AddPathObjects(const String& path, NodeReach reach, Queue<ObjectPrivilege>& out);
  /// True when `requester` holds every privilege of `objects` for its object; a refusal
  /// is logged with the privilege and the object.
  [[nodiscard]] static bool CueSessionHoldsObjects(const CueSession& requester, const Queue<ObjectPrivilege>& objects,
                                                   uint32_t what);
  void RaiseInternalChange();
  void LowerInternalChange();

  // Undo and redo (CueProjectSessionUndo.cpp).
  [[nodiscard]] CueUndoOperationRef NewUndoStep(const String& owner, const String& title);
  void StartUndoStep(const String& owner);
  void FinishUndoStep();
  [[nodiscard]] bool IsUndoRecorded(const DataNode& node) const;
  void RecordUndoOp(int32_t opcode, const DataNode& node, const MessageRef& payload);
  void UndoOrRedo(AbstractReflectSession& from, const MessageRef& msg, bool redo);
  void ApplyUndoOps(const CueUndoOperation& step);
  [[nodiscard]] int32_t SaveUndoQueue(Message& out, const char* field, const Queue<CueUndoOperationRef>& queue) const;
  [[nodiscard]] int32_t RestoreUndoQueue(const String& owner, const Message& in, const char* field,
                                         Queue<CueUndoOperationRef>& queue);

  // Template host and reprocessing (CueProjectSessionTemplates.cpp).
  void SetWidgetFlag(const Message& args, TemplateCallResult& result, uint32_t bit);
  void GetWidgetFlag(const Message& args, TemplateCallResult& result, uint32_t bit) const;
  [[nodiscard]] int32_t ConvertConsoleSpecifiers(int32_t subcueId, SysexEntry& entry);
  /// ForceReprocessSysexEntries for an engine known to run, a project of `format` and the
  /// remap table `remap` (null: none); on the template thread or the loop. Work handed
  /// to the thread passes its own table: the loop may set the session's meanwhile.
  [[nodiscard]] int32_t ReprocessSysexEntryOfFormat(int32_t subcueId, SysexEntry& entry, bool forced, int32_t format,
                                                    const Hashtable<String, String>* remap);
  [[nodiscard]] int32_t ReprocessSysexEntry(int32_t subcueId, const SysexEntry& stored, SysexEntry& working,
                                            const Hashtable<String, String>* remap);

  // Project transfer and merge (CueProjectSessionTransfer.cpp).
  void SendProject(const Message& request);
  /// 'CueJ': replaces the project with `project`, whose tree is checked first; one that
  /// does not restore changes nothing and is answered with a refusal.
  void LoadProject(AbstractReflectSession& from, const MessageRef& project);
  /// Answers the requester of a refused load: "!Pr3" with the command's code in "!Rjct"
  /// and `reason` in "reason".
  void RejectLoad(const MessageRef& command, const char* reason);
  /// Surveys, chooses ids and collects the externals entries to regenerate; their
  /// templates run on the template thread while the loop goes on, and the merge is
  /// stored when they are done (FinishMerge). Commands that come meanwhile wait.
  void MergeProject(AbstractReflectSession& from, const MessageRef& project);
  void FinishMerge();
  /// Runs the commands that waited for a merge, in order, until none is left or one
  /// starts another merge.
  void RunWaitingCommands();
  /// Waits for template work handed to the template thread (none: at once).
  void WaitForTemplateWork();
  void ChooseMergeIds();
  [[nodiscard]] bool RefersToRemappedObject(const Message& payload) const;
  [[nodiscard]] bool RemapReferences(Message& payload) const;
  [[nodiscard]] String FindIdenticalObject(const String& path, const String& objectPath,
                                           const MessageRef& payload) const;
  [[nodiscard]] int32_t StoreMergedNode(const String& path, const MessageRef& payload, bool overwrite, bool create,
                                        bool quiet, bool addToIndex, const char* insertBefore);
  /// Externals data with its entries reprocessed through the merge's remapping; the
  /// payload itself when no entry changed, null on out of memory.
  [[nodiscard]] MessageRef RemapExternalsData(int32_t subcueId, const MessageRef& payload);

  // Editing commands (CueProjectSessionEditing.cpp).
  void SetPayloads(const MessageRef& msg);
  void InsertChildren(const MessageRef& msg);
  void ReorderIndex(const MessageRef& msg);
  void DuplicateMatching(const Message& msg);
  void UploadSubtrees(const Message& msg);
  void AddNewCueToCueLists(const Message& msg);
  void CopyOnWriteSubcue(const String& spec, const String& cowKey);
  void RaiseLogIndicators(const Message& msg);

  // Capture and subcue programming.
  /// Runs the capture and programming commands; false for any other code.
  [[nodiscard]] bool DispatchProgrammingCommand(const MessageRef& msg);
  void CaptureIntoCues(const Message& msg);
  void OverwriteCapturedSubcues(const Message& msg);
  void UpdateFromMixer(const Message& msg);
  void ProgramSubcuesByType(const Message& msg, bool withCue);
  void CancelProgramming(const Message& msg);
  void BatchModifyEntries(const Message& msg);
  void IndividualizeSubcues(const Message& msg);
  void ShareSubcues(const Message& msg);
  void LogSubcueUpdate(const DataNode* subcue, const char* label, int32_t oldId, int32_t newId);
  /// Keeps the subcue indexes (ids, names, data digests) in step with a change of
  /// `node`: the part of the change hook that runs for quiet changes too.
  void IndexChange(const DataNode& node, bool isBeingRemoved);
  /// Rebuilds the subcue indexes from the subcue folder (after a quiet removal).
  void RebuildSubcueIndexes();
  /// Keeps the digest index of subcue data in step with a change of an "scd" node.
  void IndexSubcueData(const DataNode& node, bool isBeingRemoved);
  [[nodiscard]] int32_t FindSubcueWithData(const String& dataPattern, const MessageRef& data, const String& typeText);
  /// Keeps the name index and the lowest free id of the subcue folder in step with a
  /// change of a subcue node.
  void IndexSubcueObject(const DataNode& node, bool isBeingRemoved);
  /// NameWithNextNumber and MakeUniqueName over the subcue folder, from the name index.
  [[nodiscard]] String NextNumberedSubcueName(const String& base) const;
  [[nodiscard]] String UniqueSubcueName(const String& name) const;
  /// The id FindFreeChildID would give in the subcue folder, without its walk; -1 when
  /// the folder's counter is not at its start (FindFreeChildID is asked then).
  [[nodiscard]] int32_t NextFreeSubcueId();

  // Deletion and queries (CueProjectSessionDeletion.cpp, CueProjectSessionQueries.cpp).
  void RemoveNodes(const MessageRef& msg);
  void ListCueSubcues(const Message& msg);
  void ReturnCueContents(const MessageRef& msg);
  void RemoveTypedSubcueEntries(const Message& msg);

  // Use counts (CueProjectSessionUseCounts.cpp).
  void CountChange(DataNode& node, const MessageRef& oldPayload, bool isBeingRemoved);
  /// The folders whose entries reference other objects.
  enum class ReferenceFolder : uint8_t { kCueLists = 0, kCues = 1, kSubcueTypes = 2 };
  void CountReferenceFields(ReferenceFolder folder, const Message& payload, int32_t delta);
  void CountSubcueDataReferences(int32_t subcueId, const MessageRef& payload, int32_t delta);
  void AdjustUseCount(const char* kind, CountTable& counts, PendingTable* pending, int32_t id, int32_t delta);
  void ApplyUseCount(DataNode& node, const CountTable& counts, PendingTable& pending);

  // Stamps, dirty marks and the log (CueProjectSessionStamps.cpp).
  /// `isProjectEntry`: the node is an entry (depth 7) of this session's project.
  void StampChange(DataNode& node, bool isBeingRemoved, bool isProjectEntry);
  /// Queues `object` (whose child changed) for its modification stamp.
  void NoteTouchedObject(DataNode& object);
  /// Writes `time` as `node`'s modification stamp when it has dates and another one;
  /// raises `change` before the first write.
  /// `time`: the flush's stamp, read from the clock by the first object that takes one.
  void StampObject(DataNode* node, std::optional<int64_t>& time, std::optional<CueProjectInternalChange>& change);
  /// Whether `node` is the node at `path`, which was built from it.
  [[nodiscard]] bool IsStillAt(const DataNode& node, const String& path) const;
  /// Whether `node` is the first touched node, still at its kept path.
  [[nodiscard]] bool IsFirstTouchedStillThere(const DataNode& node);
  void NoteLogEntry(DataNode& node);
  [[nodiscard]] uint64_t StampTime() const;
  [[nodiscard]] bool StampingOn() const;
  void DrainQueuedLogEntries();
  void TrimLog();
  void ApplyDirtyMarks();
  /// Queued log entries, a due log trim and the dirty marks, each done once for all the
  /// edits that left them; then their notifications.
  void ApplyDeferredChanges();
  /// Replaces the node's payload by a private copy before it is edited in place, so no
  /// other node or Message that shares it changes too. Null when memory runs out.
  [[nodiscard]] Message* PrivatePayload(DataNode& node);

  /// True when `node` lies in this session's "svproj" subtree at `depth` below the root
  /// and its ancestor at depth 4 and 5 are named `level4` and `level5` (null: any).
  [[nodiscard]] bool IsProjectNode(const DataNode& node, uint32_t depth, const char* level4,
                                   const char* level5) const;
  /// IsProjectNode(node, 7, <this project>, null): an entry of one of the project's objects.
  [[nodiscard]] bool IsProjectEntry(const DataNode& node);

  String sharedMemoryKey_;
  uint64_t serverId_ = 0;
  String projectName_;
  Message& preservedProject_;
  Message& preservedLog_;
  uint32_t options_ = 0;

  int32_t batchDepth_ = 0;
  int32_t refusedBatchOpens_ = 0;  // 'CdIo' past the nesting limit; their 'CdIp' are swallowed
  String batchTitle_;
  String batchOwner_;
  AbstractReflectSessionRef batchOpener_;  // the session whose 'CdIo' opened the outermost batch
  uint64_t batchTimeMicros_ = 0;
  Hashtable<String, uint32_t> lastGeneratedIds_;
  // The sessions whose commands are being processed, innermost last, each with what it
  // is as a cue session (null for none), found once when it is pushed.
  struct Requester {
    AbstractReflectSessionRef session;
    CueSession* cue = nullptr;
  };
  [[nodiscard]] int32_t PushRequester(AbstractReflectSessionRef session, CueSession* cue) {
    return requesterStack_.AppendItem(Requester{std::move(session), cue});
  }
  Queue<Requester> requesterStack_;
  // The privileges of the command being checked, kept with their slots for the next one;
  // those it needs for single objects beside them, kept with them when no pattern or
  // tree lookup made them.
  Queue<int32_t> neededPrivileges_;
  Queue<ObjectPrivilege> neededObjects_;
  bool neededObjectsKept_ = false;
  bool objectsLookedUp_ = false;  // the objects just collected came from the tree
  // The command those serve: its what-code (0: none) and its sub-message field names.
  uint32_t keptPrivilegesWhat_ = 0;
  Queue<String> keptPrivilegesNames_;
  // The node IsProjectEntry was last asked about (only compared, never used), under
  // which session node and tree generation, and the answer.
  struct EntryAnswer {
    const DataNode* node = nullptr;
    const DataNode* sessionNode = nullptr;
    uint64_t generation = 0;
    bool isEntry = false;
  };
  EntryAnswer lastEntryAnswer_;
  bool checkingPrivileges_ = false;
  int32_t dispatchDepth_ = 0;
  int32_t logImportDepth_ = 0;
  int32_t internalChangeDepth_ = 0;
  Queue<CueSessionRef> forcedNotifySessions_;
  int32_t stampingDepth_ = 0;
  int32_t restoreDepth_ = 0;
  int32_t loadingFormat_ = -1;

  CueProjectMerge* merge_ = nullptr;  // set only while a merge runs
  std::unique_ptr<CueProjectMerge> pendingMerge_;  // a merge waiting for its templates
  struct WaitingCommand {
    AbstractReflectSessionRef from;
    MessageRef msg;
  };
  Queue<WaitingCommand> waitingCommands_;  // what came while a merge waited
  std::atomic<bool> templateWorkPending_{false};
  int32_t pendingReprocessing_ = 0;  // externals reprocessing handed to the template thread
  std::shared_ptr<bool> aliveToken_ = std::make_shared<bool>(true);
  Hashtable<String, uint32_t> templateWidgets_;  // name → disabled 1, hidden 2, temporary 4
  SysexEntry* currentSysexEntry_ = nullptr;       // borrowed for one entry's reprocessing
  const Hashtable<String, String>* remapTable_ = nullptr;
  int32_t scriptEngineUsers_ = 0;
  TemplateCallBracket templateCalls_{*this};  // held active while the engine is in use
  Queue<CueUndoOperationRef> undoQueue_;
  Queue<CueUndoOperationRef> redoQueue_;
  uint32_t undoByteTotal_ = 0;
  int32_t undoTokenCounter_ = 0;

  CountTable cueUseCounts_;
  CountTable subcueUseCounts_;
  CountTable psetUseCounts_;
  CountTable csetUseCounts_;
  PendingTable pendingCueCounts_;
  PendingTable pendingSubcueCounts_;

  // Capture and programming state.
  Hashtable<String, int32_t> pendingKeyedRequests_;  // key -> requests sent and not answered
  Hashtable<int32_t, int32_t> pendingCueUpdates_;    // cue -> subcues updated so far
  Hashtable<int32_t, uint64_t> subcueDataDigests_;   // subcue -> digest of its inflated data
  Hashtable<uint64_t, Queue<int32_t>> subcuesByDigest_;
  Hashtable<String, String> subcueNames_;  // subcue node name -> its "o_name"
  Queue<String> sortedSubcueNames_;        // every subcue "o_name", sorted, repeats kept
  uint32_t lowestFreeSubcueId_ = 0;        // every id below it is taken

  // Objects whose children changed: path, and the node that was there. The first of a
  // flush waits apart, and its path and node are kept after it (while the node is still
  // there), so edits in a row to one object neither build nor hash a path.
  DataNodeRef firstTouchedNode_;
  String firstTouchedPath_;
  uint64_t firstTouchedSeenAt_ = 0;  // the tree generation it was last found there at; 0: not yet
  bool firstTouchedPending_ = false;
  Hashtable<String, DataNodeRef> touchedNodes_;
  Hashtable<String, DataNodeRef> flushingNodes_;  // touchedNodes_ while a flush walks them
  bool flushingStamps_ = false;
  Hashtable<String, bool> dirtyHosts_;
  // The newest of dirtyHosts_ as MarkHostDirty made it: by this session (its host), while
  // the server's session table had this generation (0: none kept).
  struct DirtyMark {
    const AbstractReflectSession* session = nullptr;
    uint64_t generation = 0;
    bool changed = false;
  };
  DirtyMark lastDirtyMark_;
  Hashtable<String, bool> applyingDirtyHosts_;  // dirtyHosts_ while they are applied
  bool applyingDirtyMarks_ = false;
  // "svproj/dirty" (null: none) as found while the tree generation was dirtyFolderSeenAt_.
  DataNodeRef dirtyFolder_;
  uint64_t dirtyFolderSeenAt_ = 0;
  bool dirtyFolderKnown_ = false;
  // Every other host had its mark at the last walk, made while the tree and the server's
  // session table had these generations: while both stay, a walk would find the same.
  uint64_t allMarkedTreeGeneration_ = 0;
  uint64_t allMarkedSessionGeneration_ = 0;
  bool logTrimPending_ = false;
  bool detaching_ = false;  // the base detach removes the nodes: no bookkeeping then
  CueProjectLogSinkRef logSink_;

  // Keeping the project on disk (CueProjectSessionAutosave.cpp).
  void NoteProjectChange(const DataNode& node);
  [[nodiscard]] bool IsAutosaveWaiting() const { return autosave_ != nullptr && autosaveDue_ && batchDepth_ == 0; }
  void SubmitAutosave(const Message& project, uint64_t nowMicros);
  CueProjectAutosave* autosave_ = nullptr;
  bool autosaveDue_ = false;           // a change not yet handed to the writer
  uint64_t lastAutosaveMicros_ = 0;    // when a project was last handed over
};

using CueProjectSessionRef = Ref<CueProjectSession>;

/// Raises the internal change depth of a project session for its lifetime.
class CueProjectInternalChange {
 public:
  explicit CueProjectInternalChange(CueProjectSession& session) : session_(session) { session_.RaiseInternalChange(); }
  ~CueProjectInternalChange() { session_.LowerInternalChange(); }
  CueProjectInternalChange(const CueProjectInternalChange&) = delete;
  CueProjectInternalChange& operator=(const CueProjectInternalChange&) = delete;

 private:
  CueProjectSession& session_;
};

}  // namespace msgkit
