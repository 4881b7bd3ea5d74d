// SysexZeb9CueProjectSession.h — the cue server's project session on the frame link: every
// frame operation as a frame sysex, frame batches and the published project signature.
#pragma once

#include "cued/MixerSubcueSysexCache.h"
#include "cued/Zeb9CueProjectSession.h"
#include "db/ReelixDeckData.h"
#include "msgkit/util/ByteBuffer.h"
#include "support/BatchSysexSender.h"
#include "support/IPAliasTable.h"
#include "support/TKSysexMessageIOGateway.h"

#include <cstdint>

namespace msgkit {

/// Batch stream ids: ordinary batches and whole-project batches, compressed or not.
constexpr uint8_t kCompressedBatchStream = 126;
constexpr uint8_t kPlainBatchStream = 116;
constexpr uint8_t kCompressedProjectStream = 124;
constexpr uint8_t kPlainProjectStream = 114;
/// What-code of a Message whose "rd" items are complete frame sysexes.
constexpr uint32_t kRawFrameSysexCode = MakeTypeCode("CPrd");

class SysexZeb9CueProjectSession;

/// Flash file types: the type byte of a read-back request and the stream id of an upload.
constexpr int32_t kFlashBootScript = 0;
constexpr int32_t kFlashProject = 1;
constexpr int32_t kFlashHtmlArchive = 2;
constexpr int32_t kFlashUnmanagedProject = 3;
/// The frame's local DSP, which keeps the flash files, and the address of all DSPs.
constexpr uint8_t kFrameFlashDevice = 59;
constexpr uint8_t kFrameAllProcessors = 63;
/// The device byte of a processor's report to the server (its number follows).
constexpr uint8_t kFrameReportDevice = 62;
/// Largest flash file read back or uploaded: the default and the ceiling of the setting
/// (the ceiling is the body limit of incoming messages).
constexpr uint32_t kDefaultMaxFlashFileBytes = 16u * 1024 * 1024;
constexpr uint32_t kMaxFlashFileLimit = 64u * 1024 * 1024;

/// The session's gateway to the frame link hub: raw frame sysexes both ways.
class SysexZeb9CueProjectIOGateway : public TKSysexMessageIOGateway {
 public:
  explicit SysexZeb9CueProjectIOGateway(SysexZeb9CueProjectSession& session) : session_(session) {}

  /// Checksummed sysexes go to `HandleFrameSysex`; other kinds are ignored. Always 0.
  [[nodiscard]] int32_t SysexToMessage(AbstractGatewayMessageReceiver& receiver, const uint8_t* payload,
                                       uint32_t length, uint32_t kind, const uint64_t* receiveTime) override;
  /// Executes one sysex the frame sent (`body`: the bytes between F0 and the checksum):
  /// log lines and hardware reports (system class) and the frame's requests to the
  /// server (commands 80-100). Every read stays within `length`; short or unknown
  /// sysexes are ignored.
  virtual void HandleFrameSysex(const uint8_t* body, uint32_t length);
  /// After a read pass that added log entries, the pending subscription updates go out
  /// at once.
  void EndSysexInput(AbstractGatewayMessageReceiver& receiver) override;
  /// A 'CPrd' Message queues each "rd" item unchanged as one sysex; others give nothing.
  /// -1 when a buffer could not be had (the rest are still tried) or queueing failed
  /// (the rest are not sent).
  [[nodiscard]] int32_t MessageToSysexes(const MessageRef& message) override;

 private:
  void HandleLogLine(const uint8_t* frame, uint32_t length);
  void HandleServerCommand(uint8_t command, const uint8_t* frame, uint32_t n);
  /// Commands 86-89: a flash file read back in chunks; 89 checks and hands it on.
  void HandleFlashReadBack(uint8_t command, const uint8_t* frame, uint32_t n);
  void FinishFlashReadBack(uint32_t receivedChecksum);

  SysexZeb9CueProjectSession& session_;
  bool logEntriesAdded_ = false;
  ByteBufferRef flashFileBuffer_;  // the read-back in progress
  int32_t flashFileType_ = -1;
};

/// Turns the project session's frame operations into frame sysexes for the current
/// target set; all of them pass through one batch sender. Loop thread only.
class SysexZeb9CueProjectSession : public Zeb9CueProjectSession, public ISysexSender {
 public:
  SysexZeb9CueProjectSession(const String& sharedMemoryKey, uint32_t serverIdLow, uint32_t serverIdHigh,
                             Message& preservedProject, Message& preservedLog, const String& projectName,
                             uint32_t options);
  ~SysexZeb9CueProjectSession() override;

  /// The base's attach, then registration with the hub as the cue server and an
  /// identity request. -1 when the base fails.
  [[nodiscard]] int32_t OnAttachedToServer() override;
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;
  /// Expands the last-generated-id tokens of "!SnKy" first (a Message whose paths do not
  /// expand is dropped, logged), then runs it and publishes the signature.
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  void NotifySubscribersNodeChanged(DataNode& node, const MessageRef& oldPayload, bool isBeingRemoved) override;
  /// Recall, frame queries and flash commands; a project load advances the generation.
  [[nodiscard]] bool DispatchDerivedCommand(AbstractReflectSession& from, const MessageRef& msg) override;
  void TreeRestoreStarting(int32_t wholeProject) override;
  void TreeRestoreFinished() override;
  /// The base's handling, then waiting boot parameters go out and the signature is
  /// published again even when unchanged.
  void GatewayConnectionChanged() override;
  /// The earlier of the base's time and a delayed auto-start.
  [[nodiscard]] uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  /// The base's pulse, then a delayed auto-start that has come due.
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;
  /// The base's resend; then (not while capturing for flash) the first resend of the
  /// process asks the frame for its boot script, later ones send waiting boot parameters.
  void ResendProject(bool announce) override;

  /// Opens a (nested) frame batch; the outermost call fixes its targets and stream.
  void BeginFrameBatch(bool wholeProject);
  /// Closes one level; the outermost sends the batch, then publishes the signature.
  void EndFrameBatch();
  /// Sets the mixer daemon's Server Checksum when the signature changed (not inside a
  /// batch nor while the mixer link is down).
  void PublishProjectSignature();

  /// Sink of the batch sender: appended to the capture buffer while one is set (dropped,
  /// and the capture marked overflowed, past the flash file limit), else queued on the
  /// gateway (0 without a gateway).
  [[nodiscard]] int32_t SendSysex(const SysexWriter& writer) override;
  /// While set, finished sysexes collect here instead of going to the frame.
  void SetFlashCaptureBuffer(const ByteBufferRef& buffer) { flashCaptureBuffer_ = buffer; }
  [[nodiscard]] const BatchSysexSender& GetFrameSender() const { return frameSender_; }
  [[nodiscard]] int32_t GetProjectGeneration() const { return projectGeneration_; }
  void SetProjectGeneration(int32_t generation) { projectGeneration_ = generation % 20; }
  [[nodiscard]] int32_t GetLastProjectSignature() const { return lastProjectSignature_; }

  // Flash storage.
  /// Asks the frame's local DSP (59) for a flash file (0 boot script, 1 project).
  void RequestFlashFile(int32_t fileType);
  /// Managed: the project as saved, deflated, as file 1. Unmanaged (only with the mixer
  /// link up): the sysexes of a whole-project send to all DSPs as file 3, then 'ovtK'
  /// to the mixer daemon so it stores its own part.
  void UploadProjectToFlash(bool managed);
  /// A 'Cued' command (with its "filedata") as 'CdIw', file 2.
  void UploadHtmlArchive(const MessageRef& command);
  /// Flash files above this size are refused (read-back and unmanaged capture);
  /// clamped to kMaxFlashFileLimit.
  void SetMaxFlashFileBytes(uint32_t maxBytes);
  [[nodiscard]] uint32_t GetMaxFlashFileBytes() const { return maxFlashFileBytes_; }

  // Requests of the frame.
  /// The clients named by a request's 12-character list (addresses or IP aliases).
  void ResolveFrameClients(const uint8_t* list, Queue<uint32_t>& out);
  /// `msg` (nothing when null) to the newest GUI client of each listed address.
  void SendToFrameClients(const uint8_t* list, const MessageRef& msg);
  /// The layout file matching `pattern` as "Cre" + 0x7F to the newest GUI client of
  /// `client`: 0 when one got it, -1 (logged when the file is missing) otherwise.
  [[nodiscard]] int32_t TellClientToOpenLayout(uint32_t client, bool moreLayout, bool loadPorts,
                                               const String& pattern);
  /// With cue list and entry known, issues 'Cuej' (entry - 1); otherwise asks the mixer
  /// daemon for the player's active list and next entry first ("TFT_" keys).
  void RequestTrackFromTop(int32_t player, int32_t cueList, int32_t entry);
  /// "TFT_" answers complete a track from top; other keys go to the base.
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override;
  /// A frame's hardware report as 'Cre{' to every session holding "wantshwconfig".
  /// 0, or -1 when it could not be built.
  [[nodiscard]] int32_t HandleHardwareReport(uint8_t frame, const uint8_t* data, uint32_t length);
  /// Writes a trained matrix into the first enabled "Voice Detect" externals entry of
  /// that kind in the subcue whose stored sysex can be rewritten; logs when none.
  void UpdateVoiceDetectMatrix(uint32_t subcueId, uint32_t kind, const String& text);
  /// Replaces the text after the last "voicematrix_<kind>" marker of a stored sysex
  /// (at most 256 bytes) by `text`, NUL, checksum and F7; false when not found.
  [[nodiscard]] static bool RewriteVoiceMatrixSysex(Queue<uint8_t>& bytes, uint32_t kind, const String& text);
  /// A playback unit's 'rlr0' (its copy of a deck subcue: channels and start offsets
  /// go into the stored deck) or 'rlr2' (length hints for decks on the same files).
  void HandlePlaybackUnitMessage(uint8_t unit, const MessageRef& msg);
  /// Copies the reported entries' length hints into the deck subcues that use the same
  /// file segment (`GetDeckFileUsers`, keyed by the lowest unit) and play it with the
  /// same play length and loop count; each changed deck is stored once (deflated,
  /// what-code 3).
  void PropagateLengthHints(const ReelixDeckData& reported);

  // Boot from flash and auto-start.
  /// A boot script read back from flash: stored in "svproj/bootscript" (not uploaded
  /// again); action 0 asks for the flash project once per process.
  void BootScriptReceived(const MessageRef& script);
  /// Sends waiting boot parameters to the mixer daemon inside a database ping, so that
  /// its answer comes back after everything it had to do; kept while the mixer link is
  /// down or no target is known.
  void SendBootParams();
  /// Recalls the start-up cue and cue list and shows the completion text. With a
  /// "startupdelay" above 0 and `now` false, it only arms the pulse timer.
  void AutoStart(const MessageRef& settings, bool now);
  /// Class 0x11 command 33 (nodelay) or 28: [cue:2] [player:1], to the current targets.
  [[nodiscard]] int32_t SendCueRecall(int32_t player, int32_t cueId, bool nodelay);
  /// Class 0x11 command 36: [cue list:2] [player:1], to the current targets.
  [[nodiscard]] int32_t SendCueListRecall(int32_t player, int32_t cueListId);
  void SetPendingBootScript(const MessageRef& script) { pendingBootScript_ = script; }
  [[nodiscard]] const MessageRef& GetPendingBootScript() const { return pendingBootScript_; }
  void SetBootParams(const MessageRef& params) { bootParams_ = params; }
  [[nodiscard]] const MessageRef& GetBootParams() const { return bootParams_; }
  [[nodiscard]] uint64_t GetAutoStartTime() const { return autoStartTime_; }
  void SetBootScriptUploadEnabled(bool enabled) { bootScriptUploadEnabled_ = enabled; }
  [[nodiscard]] bool IsBootScriptUploadEnabled() const { return bootScriptUploadEnabled_; }
  /// The frame's IP alias table (alias name to its address fields).
  [[nodiscard]] IPAliasTable& GetIPAliases() { return ipAliases_; }
  /// Once per process: the first project resend asks for the boot script, and only one
  /// managed boot from flash happens. Both start true.
  [[nodiscard]] static bool& FirstProjectResend();
  [[nodiscard]] static bool& FirstFlashBoot();

  void SendVersionToDSP(uint8_t dsp) override;
  void SendProjectHeader() override;
  void SendTrajectoryCreated(int32_t trajectoryId, const MessageRef& data) override;
  void SendTrajectoryChanged(int32_t trajectoryId, const MessageRef& data) override;
  void SendTrajectoryCleared(int32_t trajectoryId) override;
  void SendTrajectoryNode(int32_t trajectoryId, int32_t nodeNumber, int32_t position, const MessageRef& data) override;
  void SendTrajectoryIndexChanged(int32_t trajectoryId, int32_t nodeNumber, int32_t position,
                                  const MessageRef& data) override;
  void SendPanoscapeMapCreated(int32_t mapId, const MessageRef& data) override;
  void SendPanoscapeMapChanged(int32_t mapId, const MessageRef& data) override;
  void SendPanoscapeNodeCreated(int32_t mapId, int32_t nodeId, const MessageRef& data) override;
  void SendPanoscapeNodeChanged(int32_t mapId, int32_t nodeId, const MessageRef& data) override;
  void SendPanoscapeLinkChanged(int32_t mapId, int32_t nodeId, int32_t linkId, const MessageRef& data) override;
  void SendPanoscapeTrisetChanged(int32_t mapId, int32_t setId, const MessageRef& data) override;
  void SendCueListCreated(int32_t cueListId, const MessageRef& data) override;
  void SendCueListChanged(int32_t cueListId, const MessageRef& data) override;
  void SendCueListEntryChanged(int32_t cueListId, int32_t entryNumber, const MessageRef& data) override;
  void SendCueListIndexChanged(int32_t cueListId, int32_t entryNumber, char op, int32_t position,
                               const MessageRef& data) override;
  void SendCueCreated(int32_t cueId, const MessageRef& data) override;
  void SendCueChanged(int32_t cueId, const MessageRef& data) override;
  void SendCueEntryChanged(int32_t cueId, int32_t entryId, const MessageRef& data) override;
  /// The subcue's data, brought up to date, to the current targets.
  void SendSubcueData(int32_t subcueId, const MessageRef& data) override;
  void SendSubcueName(int32_t subcueId, const MessageRef& subcue) override;
  /// As 'CdIu', file 0; never while one that came from the frame is being stored.
  void UploadBootScript(const MessageRef& data) override;
  void SendProjectSignature(uint8_t dsp, uint32_t sequence, int32_t signature) override;
  void SendMessageToDSP(uint8_t dsp, const MessageRef& message) override;
  void GreetNewDSP(uint8_t dsp) override;
  /// subcues + 1,000 × cues + 100,000 × lists + 1,000,000 × maps + 10,000,000 ×
  /// trajectories + 100,000,000 × generation, in int32 arithmetic. Only subcues whose
  /// data the frame gets are counted: the frame counts what it holds.
  [[nodiscard]] int32_t ComputeProjectSignature() override;
  /// Built for the current targets but sent as an 'ovt6' Message through the mixer
  /// daemon, in order with the values the track-from-top set.
  void SendTrackFromTopDone(int32_t player, int32_t cueListId, int32_t entryNumber, int32_t trackId) override;

 private:
  [[nodiscard]] int32_t CountProjectChildren(const char* folder) const;
  /// The subcues of the project that carry data of a kind the frame is sent.
  [[nodiscard]] int32_t CountSentSubcues() const;
  /// True when a change of `node` may change that count: the project's subcues folder,
  /// one of its subcues, a subcue's data node, or a node above the folder's level.
  [[nodiscard]] bool MayChangeSentSubcues(const DataNode& node) const;
  /// Sends the frame sender's held (failed) uploads again at the next pulse a second on.
  void ScheduleHeldUploadRetry();
  /// The flash storage and boot commands: 'Cue]', 'Cueg', 'Cued' upload; 'CdIu' (a
  /// boot script read back), 'CdIv' (boot parameters back from the mixer daemon: the
  /// auto-start), 'CdIw' (an HTML archive read back: ignored).
  void HandleFlashCommand(AbstractReflectSession& from, const MessageRef& msg);
  void UploadToFlash(const ByteBufferRef& data, uint8_t fileType, const char* what);
  void UploadUnmanagedProjectToFlash();

  MessageRef pendingBootScript_;  // asked for a managed boot; kept until the flash project loaded
  MessageRef bootParams_;         // waiting to go to the mixer daemon
  MessageRef autoStartSettings_;  // waiting for their start-up delay
  uint64_t autoStartTime_ = kNeverMicros;
  uint64_t heldUploadRetryMicros_ = kNeverMicros;  // when failed batch uploads go again
  bool bootScriptUploadEnabled_ = true;  // false while a boot script from the frame is stored
  BatchSysexSender frameSender_;
  MixerSubcueSysexCache mixerSysexCache_;  // encodings reused by resends to other processors
  ByteBufferRef flashCaptureBuffer_;
  bool flashCaptureOverflow_ = false;
  uint32_t maxFlashFileBytes_ = kDefaultMaxFlashFileBytes;
  int32_t lastProjectSignature_ = -1;
  // CountSentSubcues's last count; -1 once a change may have altered it. The folder's
  // depth when it was counted.
  mutable int32_t sentSubcues_ = -1;
  mutable uint32_t subcuesFolderDepth_ = 0;
  // Subcues whose data is of a kind the frame takes but could not be read when it was
  // last sent: the frame does not hold them.
  Hashtable<int32_t, bool> unsentSubcues_;
  int32_t projectGeneration_ = 0;
  IPAliasTable ipAliases_;
};

}  // namespace msgkit
