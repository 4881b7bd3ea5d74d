// Zeb9CueProjectSession.h — the project session tied to the frame: frame operations for every change, delivery to processors, mixer link.
#pragma once

#include "controlpoints/Config.h"
#include "controlpoints/IAddressFilter.h"
#include "cued/CueProjectSession.h"
#include "cued/SendSupportFileSession.h"
#include "db/OrvDBObject.h"
#include "db/OrvSubcueEntry.h"
#include "db/MixerParameterSubcueData.h"
#include "db/ReelixDeckData.h"
#include "db/SysexSubcueData.h"
#include "support/TargetDSPSet.h"

#include <cstdint>

namespace msgkit {

/// Processors that run a project copy: signal processors 0..56, playback units 64..120.
constexpr int16_t kLastSignalProcessorId = 56;
constexpr int16_t kLastPlaybackUnitId = 120;
/// Quiet time after the last delivery request before the project goes out.
constexpr uint64_t kDeliveryDelayMicros = 4'000'000;
/// Interval between signature questions to processors that have not confirmed.
constexpr uint64_t kVerifyIntervalMicros = 2'000'000;

/// The cue server's project session for the frame. Every change of the project tree
/// becomes a call of one of the abstract frame operations below, addressed to the
/// current target set; the sysex session implements them, so this class is never used
/// alone. It also watches each processor's frame identity on the mixer daemon, delivers
/// the whole project to every processor that (re)starts and asks until it confirms,
/// filters wait/fade messages by the channels' isolate switches and upgrades old
/// project formats. Counted; loop thread only. Frame operations are not called while
/// the session detaches or while the base runs a bulk operation.
class Zeb9CueProjectSession : public CueProjectSession, public ILemurOnlineHandler {
 public:
  class IsolatesWatcher;
  /// A timer that is not running.
  static constexpr uint64_t kNeverMicros = ~uint64_t{0};

  Zeb9CueProjectSession(const String& sharedMemoryKey, uint32_t serverIdLow, uint32_t serverIdHigh,
                        Message& preservedProject, Message& preservedLog, const String& projectName,
                        uint32_t options);
  ~Zeb9CueProjectSession() override;

  /// The base's attach, then the isolates watcher and the Frame ID subscription; -1
  /// when either fails.
  [[nodiscard]] int32_t OnAttachedToServer() override;
  void AboutToDetachFromServer() override;
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  void NotifySubscribersNodeChanged(DataNode& node, const MessageRef& oldPayload, bool isBeingRemoved) override;
  void NotifySubscribersIndexChanged(DataNode& node, char op, uint32_t position, const char* childName) override;
  void ProjectLoadStarting() override;
  void ProjectLoadFinished() override;
  void MergeStored() override;
  void TemplateWorkStored() override;
  /// The base's clear (no frame operation for the removed nodes), then one project header.
  void ClearProjectDatabase() override;
  uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  // Mixer link.
  /// Frame ID updates: a processor that runs (non-zero int32) is queued for delivery;
  /// any other value forgets it.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  /// The base's handling, then active-cue answers ("CUTK…") update that cue from the mixer.
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override;
  /// The base's handling; when connected, the stored configuration goes to the mixer
  /// daemon inflated and marked "isautosent".
  void GatewayConnectionChanged() override;
  /// Asks the mixer for the active cue of `player`; its answer updates that cue with
  /// the three flags. 0, or -1 when the gateway refuses.
  [[nodiscard]] int32_t RequestActiveCueUpdate(uint8_t update, uint8_t flagB, uint8_t flagC, int32_t player);
  /// The configuration the mixer monitor session last received, or null.
  [[nodiscard]] ConfigRef GetMixerConfig();
  /// The gateway the session is registered with, else the process default.
  [[nodiscard]] IControlPointValueUpdateGateway& MixerGateway() const;

  // Track from top (Zeb9CueProjectSessionTrackFromTop.cpp).
  /// 'Cuej': stops the player, merges the subcues of the cue list's first entries up to
  /// "cueentryidx" into one recall for the mixer daemon, positions the player after them
  /// and answers the requester with the run's id ("tftc", -1 when nothing was tracked).
  void RunTrackFromTop(AbstractReflectSession& from, const Message& request);
  /// Merges the subcues of `ids` (a negative id: an earlier use of that subcue, whose
  /// externals alone count) into `mixer` and `externals`; sync maps are recalled at once.
  /// 0, or -1 with `errorCode` naming the failing id and step.
  [[nodiscard]] int32_t CreateTrackFromTopSet(MixerParameterSubcueData& mixer, SysexSubcueData& externals,
                                              const Queue<int32_t>& ids, int32_t& errorCode);
  /// The id of the last track-from-top run (1 … 16383; 666 before the first).
  [[nodiscard]] int32_t GetTrackFromTopId() const { return trackFromTopId_; }

  // Support files (Zeb9CueProjectSessionSupportFiles.cpp).
  /// The "sfd" payload of the enabled support file whose name matches the wildcard
  /// `pattern`, the first by name in byte order; null when none matches.
  [[nodiscard]] MessageRef FindSupportFileData(const char* pattern) const;

  /// 'Cuek': sends a support file (or the request's own "filedata") to a device by TCP,
  /// UDP or the Lemur upload, and for a Lemur keeps which cue or subcue it shows.
  void SendSupportFile(const Message& request);
  /// A Lemur that restarted has its file again: the cue or subcue it shows is recalled.
  void HandleLemurOnline(uint32_t address) override;
  /// Per Lemur address: (kind << 16) | id of what it shows (kind 1 cue, 2 subcue).
  [[nodiscard]] const Hashtable<uint32_t, uint32_t>& GetLemurTable() const { return lemurTable_; }

  // Project report (Zeb9CueProjectSessionReport.cpp).
  /// Appends the report: `dateLine` (the 24-character local time and a line feed, or
  /// empty), the version, title, notes, configuration, cue lists, the cue and subcue
  /// listings, and with deck subcues their files and send tables.
  void AppendProjectReport(String& report, const char* dateLine) const;

  // Playback-channel summaries (Zeb9CueProjectSessionSummaries.cpp).
  /// Per deck subcue its channel text (",<unit*256+channel>:<count>" per channel).
  [[nodiscard]] const Hashtable<int32_t, String>& GetDeckChannelTexts() const { return deckSubcueChannelTexts_; }
  /// Per file segment (the entry's key for the deck's lowest unit) the deck subcues using it.
  [[nodiscard]] const Hashtable<String, Queue<int32_t>>& GetDeckFileUsers() const { return deckFileUsers_; }
  /// Adds (or removes) `subcueId` to the users of each file segment `deck` plays.
  void RecordDeckFileUsers(int32_t subcueId, const ReelixDeckData& deck, bool add);

  // Delivery to processors.
  /// Queues the project for processor `dsp` (nothing when it already holds it for this
  /// identity `value`, unless `force`); sends go out 4 s after the last request.
  void ScheduleDelivery(uint8_t dsp, bool announce, bool force, uint32_t value);
  /// Queues a new delivery to a processor that had one; nothing for any other.
  void ScheduleResend(uint8_t dsp);
  /// A processor's answer to a signature question; answers carrying an old sequence
  /// number are ignored, a mismatch schedules a resend.
  void HandleProjectVerification(uint8_t dsp, uint32_t sequence, bool matches);
  /// The file that says, while it names this process, that every processor the project
  /// went to has confirmed it (startall waits for it); empty for none. Process-wide.
  static void SetProjectReadyMarker(const String& path);
  [[nodiscard]] bool IsProjectConfirmed() const { return projectConfirmed_; }
  /// Gives every processor of `table` a fresh sequence number to be verified.
  void MarkDeliveredForVerification(const Hashtable<uint8_t, uint32_t>& table);
  /// Sends the whole project to the current target set (nothing when it is empty).
  virtual void ResendProject(bool announce);
  /// ResendProject with `targets` as the current target set, the configuration kept
  /// from the mixer meanwhile.
  void ResendProjectToTargets(const TargetDSPSet& targets, bool announce);
  [[nodiscard]] const TargetDSPSet& GetCurrentTargets() const;
  /// Every processor the project was delivered to (the bottom of the target stack).
  [[nodiscard]] const TargetDSPSet& GetDeliveredTargets() const;
  [[nodiscard]] const Hashtable<uint8_t, uint32_t>& GetDeliveredProcessors() const { return deliveredProcessors_; }
  [[nodiscard]] const Hashtable<uint8_t, uint32_t>& GetPendingProcessors() const { return pendingProcessors_; }
  [[nodiscard]] const Hashtable<uint8_t, uint32_t>& GetUnverifiedProcessors() const { return unverifiedProcessors_; }
  [[nodiscard]] bool IsSendingConfigToMixer() const { return sendConfigToMixer_; }
  [[nodiscard]] const AddressFilterRef& GetIsolatesFilter() const { return isolatesFilter_; }

  // Project objects and orderings.
  [[nodiscard]] int32_t LoadCueList(int32_t cueListId, OrvDBObject& object) const;
  [[nodiscard]] int32_t LoadCueListEntry(int32_t cueListId, int32_t entryNumber, OrvDBObject& object) const;
  [[nodiscard]] int32_t LoadCue(int32_t cueId, OrvDBObject& object) const;
  [[nodiscard]] int32_t LoadSubcueEntry(int32_t cueId, int32_t entryId, OrvDBObject& object) const;
  [[nodiscard]] int32_t LoadSubcue(int32_t subcueId, OrvDBObject& object) const;
  /// Replaces the node's Message by its deflated form, telling nobody (same content).
  void AutoCompressNode(DataNode& node);
  /// Replaces `oldText` by `newText` in the file names of the deck data at `node` and
  /// stores it back when any changed. The node's depth, so a walk goes on.
  int32_t ReplaceDeckFileReferences(DataNode& node, const String& oldText, const String& newText);
  /// "o_per" of `message`; -1 (every bit) when null or absent.
  [[nodiscard]] static int32_t GetPermissionBits(const Message* message);
  [[nodiscard]] static int32_t CompareNodeNamesNumerically(const String& a, const String& b);
  [[nodiscard]] static int32_t CompareNodesByObjectName(const DataNode& a, const DataNode& b);
  [[nodiscard]] static int32_t CompareStringsIgnoreCase(const String& a, const String& b);
  [[nodiscard]] static int32_t CompareSubcueEntriesByWait(const OrvSubcueEntry& a, const OrvSubcueEntry& b);
  [[nodiscard]] static int32_t CompareSysexEntriesByWait(const SysexEntry& a, const SysexEntry& b);
  /// The name, then " {comment}" when the comment is not empty.
  [[nodiscard]] static String GetObjectLabel(const OrvDBObject& object);

  // Frame operations: implemented by the sysex session; each addresses the current
  // target set. Data is the node's Message, null for a removal.
  virtual void SendVersionToDSP(uint8_t dsp) = 0;
  virtual void SendProjectHeader() = 0;
  virtual void SendTrajectoryCreated(int32_t trajectoryId, const MessageRef& data) = 0;
  virtual void SendTrajectoryChanged(int32_t trajectoryId, const MessageRef& data) = 0;
  virtual void SendTrajectoryCleared(int32_t trajectoryId) = 0;
  virtual void SendTrajectoryNode(int32_t trajectoryId, int32_t nodeNumber, int32_t position,
                                  const MessageRef& data) = 0;
  virtual void SendTrajectoryIndexChanged(int32_t trajectoryId, int32_t nodeNumber, int32_t position,
                                          const MessageRef& data) = 0;
  virtual void SendPanoscapeMapCreated(int32_t mapId, const MessageRef& data) = 0;
  virtual void SendPanoscapeMapChanged(int32_t mapId, const MessageRef& data) = 0;
  virtual void SendPanoscapeNodeCreated(int32_t mapId, int32_t nodeId, const MessageRef& data) = 0;
  virtual void SendPanoscapeNodeChanged(int32_t mapId, int32_t nodeId, const MessageRef& data) = 0;
  virtual void SendPanoscapeLinkChanged(int32_t mapId, int32_t nodeId, int32_t linkId, const MessageRef& data) = 0;
  virtual void SendPanoscapeTrisetChanged(int32_t mapId, int32_t setId, const MessageRef& data) = 0;
  virtual void SendCueListCreated(int32_t cueListId, const MessageRef& data) = 0;
  virtual void SendCueListChanged(int32_t cueListId, const MessageRef& data) = 0;
  virtual void SendCueListEntryChanged(int32_t cueListId, int32_t entryNumber, const MessageRef& data) = 0;
  virtual void SendCueListIndexChanged(int32_t cueListId, int32_t entryNumber, char op, int32_t position,
                                       const MessageRef& data) = 0;
  virtual void SendCueCreated(int32_t cueId, const MessageRef& data) = 0;
  virtual void SendCueChanged(int32_t cueId, const MessageRef& data) = 0;
  virtual void SendCueEntryChanged(int32_t cueId, int32_t entryId, const MessageRef& data) = 0;
  virtual void SendSubcueData(int32_t subcueId, const MessageRef& data) = 0;
  virtual void SendSubcueName(int32_t subcueId, const MessageRef& subcue) = 0;
  virtual void UploadBootScript(const MessageRef& data) = 0;
  virtual void SendProjectSignature(uint8_t dsp, uint32_t sequence, int32_t signature) = 0;
  virtual void SendMessageToDSP(uint8_t dsp, const MessageRef& message) = 0;
  virtual void GreetNewDSP(uint8_t dsp) = 0;
  [[nodiscard]] virtual int32_t ComputeProjectSignature() = 0;
  virtual void SendTrackFromTopDone(int32_t player, int32_t cueListId, int32_t entryNumber, int32_t trackId) = 0;

 protected:
  /// The run-time clock; tests drive their own.
  [[nodiscard]] virtual uint64_t CurrentTimeMicros() const;
  /// The project report sent in answer to 'Cuec', dated now.
  [[nodiscard]] virtual String BuildProjectReport();
  /// Keeps the plain copy of the support file at `node` in the support-files folder:
  /// written (replaced whole) while it is enabled and its data expands, deleted
  /// otherwise. Names that would leave the folder touch nothing.
  virtual void MirrorSupportFile(DataNode& node, bool isBeingRemoved);
  /// The base's counting, then the deck subcue's channel text, file users and unit/deck mark.
  void CountDeckReferences(int32_t subcueId, const ReelixDeckData& deck, int32_t delta) override;
  void CueEntryChanged(uint16_t cueId, const MessageRef& entry) override;
  void CueChanged(int32_t cueId) override;
  /// Stores the name and type-text marks that waited for the batch's end.
  void UndoBatchEnding() override;
  /// The frame session's own commands; a derived session runs its own first.
  [[nodiscard]] bool DispatchDerivedCommand(AbstractReflectSession& from, const MessageRef& msg) override;

 private:
  using DspTable = Hashtable<uint8_t, uint32_t>;

  // Where a node below a project folder sits: the folder, the object's number and the
  // names of the levels below the object (null above them).
  struct NodePlace {
    bool inProject = false;  // under this session's delivered project
    const char* folder = nullptr;
    int32_t id = 0;
    const char* child = nullptr;
    const char* grandchild = nullptr;
  };

  // Change dispatch (Zeb9CueProjectSession.cpp).
  void DispatchNodeChange(DataNode& node, const MessageRef& oldData, bool isBeingRemoved);
  // A node at object depth or below whose place in the project is known.
  void DispatchObjectChange(DataNode& node, const NodePlace& place, const MessageRef& oldData, bool isBeingRemoved);
  void DispatchIndexChange(DataNode& node, char op, uint32_t position, const char* key);
  void DispatchObjectIndexChange(DataNode& node, const char* folder, char op, uint32_t position, const char* key);
  // The project node this session delivers: at project depth, its own, under "svproj".
  [[nodiscard]] bool IsDeliveredProject(const DataNode& node) const;
  // Dispatches `node` as new, then its index entries as inserted, then its children,
  // walking the tree once.
  void SendSubtree(DataNode& node, NodePlace place);
  void DispatchSubcueChange(DataNode& node, int32_t id, const MessageRef& data, const MessageRef& oldData,
                            bool isBeingRemoved);
  void SendConfigToMixer(DataNode& node, const MessageRef& data);
  void RenumberUnverifiedProcessors();
  void FlushFrameOutput();
  [[nodiscard]] bool IsDispatching() const;

  // Delivery (Zeb9CueProjectSessionDelivery.cpp).
  void ForgetProcessor(uint8_t dsp);
  /// Writes or removes the ready marker as the delivery state changes.
  void UpdateProjectConfirmed();
  void DeliverPendingProjects();
  void VerifyDeliveredProjects(uint64_t nowMicros);
  void RunWithoutConfigToMixer(bool announce);

  // Commands (Zeb9CueProjectSessionCommands.cpp).
  void RecallSubcues(const Message& msg);
  void RecallCues(const Message& msg);
  void ClearToFactoryDefault(AbstractReflectSession& from);
  void PassToMixer(const Message& msg);
  void ReplaceInDeckFileNames(const Message& msg);
  void MoveCueToPlaybackChannel(AbstractReflectSession& from, const Message& msg);
  void SendDecksToUnits(const Message& msg);
  // Zeb9CueProjectSessionSubcueTypes.cpp
  void NewSubcueByType(AbstractReflectSession& from, const Message& msg);

  // Track from top (Zeb9CueProjectSessionTrackFromTop.cpp): a deck subcue's data as the
  // value of Reelix Deck Media of its units and decks, and its name as their Label,
  // appended to `combined` with the deck's selections.
  [[nodiscard]] static int32_t AppendDeckMedia(MixerParameterSubcueData& combined, const ReelixDeckData& deck,
                                               const MessageRef& stored, const String* name);
  // Appends the entries and selections of `settings` (later ones win at the merge).
  [[nodiscard]] static int32_t AppendSettings(MixerParameterSubcueData& combined,
                                              const MixerParameterSubcueData& settings);

  // Support files (Zeb9CueProjectSessionSupportFiles.cpp): the copy under the name the
  // file had before `node`'s change, when the name changed.
  void RemoveRenamedMirror(const MessageRef& oldHeader, const DataNode& node);

  // Report sections (Zeb9CueProjectSessionReport.cpp).
  void AppendCueListTable(String& report, const DataNode& listNode) const;
  /// Cues by id, then by name with their subcues.
  void AppendCueListings(String& report) const;
  /// Subcues by id, then by name with their data; counts the files of deck subcues and
  /// keeps each subcue's data read as a deck (null when it is none) by id.
  void AppendSubcueListings(String& report, Hashtable<String, uint32_t>& fileCounts,
                            Hashtable<int32_t, ReelixDeckDataRef>& decks) const;
  void AppendReferencedFiles(String& report, Hashtable<String, uint32_t>& fileCounts) const;
  /// `decks` holds subcues read before (see AppendSubcueListings); the rest are added.
  void AppendSendAssignments(String& report, Hashtable<int32_t, ReelixDeckDataRef>& decks) const;

  // Summaries (Zeb9CueProjectSessionSummaries.cpp).
  void QueueDeckMarkUpdate(int32_t subcueId, const ReelixDeckData& deck);
  void SummariseCues();

  // Format upgrade (Zeb9CueProjectSessionUpgrade.cpp).
  void UpgradeAnalogScales();
  void CreateChannelSet(const char* name, const ControlPointAddress& category, const char* ranges);

  [[nodiscard]] int32_t LoadObject(const String& path, OrvDBObject& object) const;
  [[nodiscard]] String ProjectPath() const { return String("svproj/") + GetProjectName(); }

  Hashtable<uint8_t, bool> seenProcessors_;
  DspTable deliveredProcessors_;
  DspTable pendingProcessors_;
  DspTable unverifiedProcessors_;
  uint32_t deliverySequence_ = 0;
  uint64_t nextDeliveryTimeMicros_ = kNeverMicros;
  uint64_t nextVerifyTimeMicros_ = kNeverMicros;
  Queue<TargetDSPSet> targetSets_;  // a stack: the tail is the current target
  bool sendConfigToMixer_ = true;
  bool projectConfirmed_ = false;  // the ready marker written for this session's delivery
  bool detaching_ = false;
  bool templateContextEntered_ = false;
  int32_t bulkDepth_ = 0;
  AddressFilterRef isolatesFilter_;
  int32_t trackFromTopId_ = 666;
  Hashtable<uint32_t, uint32_t> lemurTable_;
  Hashtable<int32_t, String> deckSubcueChannelTexts_;
  Hashtable<int32_t, bool> deckSubcuesChanged_;
  Hashtable<int32_t, bool> cuesToSummarise_;
  Hashtable<String, Queue<int32_t>> deckFileUsers_;
  Hashtable<String, MessageRef> pendingNodeUpdates_;  // path -> payload, stored at the batch's end
};

using Zeb9CueProjectSessionRef = Ref<Zeb9CueProjectSession>;

}  // namespace msgkit
