// SysexZeb9CueProjectSession.h — the cue server's project session on the frame link: every
// frame operation as a frame sysex, frame batches and the published project signature.
#pragma once

#include "cued/Zeb9CueProjectSession.h"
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

/// The session's gateway to the frame link hub: raw frame sysexes both ways.
class SysexZeb9CueProjectIOGateway : public TKSysexMessageIOGateway {
 public:
  explicit SysexZeb9CueProjectIOGateway(SysexZeb9CueProjectSession& session) : session_(session) {}

  /// Checksummed sysexes go to `HandleFrameSysex`; other kinds are ignored. Always 0.
  [[nodiscard]] int32_t SysexToMessage(AbstractGatewayMessageReceiver& receiver, const uint8_t* payload,
                                       uint32_t length, uint32_t kind, const uint64_t* receiveTime) override;
  /// Executes one sysex the frame sent (`body`: the bytes between F0 and the checksum).
  /// Handled so far: the frame's log lines (into the project log) and its IP alias table;
  /// everything else is ignored.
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

  SysexZeb9CueProjectSession& session_;
  bool logEntriesAdded_ = false;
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

  /// Sink of the batch sender: appended to the capture buffer while one is set, else
  /// queued on the gateway (0 without a gateway).
  [[nodiscard]] int32_t SendSysex(const SysexWriter& writer) override;
  /// While set, finished sysexes collect here instead of going to the frame.
  void SetFlashCaptureBuffer(const ByteBufferRef& buffer) { flashCaptureBuffer_ = buffer; }
  [[nodiscard]] const BatchSysexSender& GetFrameSender() const { return frameSender_; }
  [[nodiscard]] int32_t GetProjectGeneration() const { return projectGeneration_; }
  void SetProjectGeneration(int32_t generation) { projectGeneration_ = generation % 20; }
  [[nodiscard]] int32_t GetLastProjectSignature() const { return lastProjectSignature_; }

  // Boot from flash and auto-start.
  /// Asks the frame's local DSP (59) for a flash file (0 boot script, 1 project).
  void RequestFlashFile(int32_t fileType);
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
  /// Boot scripts are not stored in the frame's flash yet; never while one that came
  /// from the frame is being stored.
  void UploadBootScript(const MessageRef& data) override;
  void SendProjectSignature(uint8_t dsp, uint32_t sequence, int32_t signature) override;
  void SendMessageToDSP(uint8_t dsp, const MessageRef& message) override;
  void GreetNewDSP(uint8_t dsp) override;
  /// subcues + 1,000 × cues + 100,000 × lists + 1,000,000 × maps + 10,000,000 ×
  /// trajectories + 100,000,000 × generation, in int32 arithmetic.
  [[nodiscard]] int32_t ComputeProjectSignature() override;
  /// Built for the current targets but sent as an 'ovt6' Message through the mixer
  /// daemon, in order with the values the track-from-top set.
  void SendTrackFromTopDone(int32_t player, int32_t cueListId, int32_t entryNumber, int32_t trackId) override;

 private:
  [[nodiscard]] int32_t CountProjectChildren(const char* folder) const;
  /// The flash storage and boot commands ('Cue]', 'Cueg', 'Cued', 'CdIu', 'CdIv',
  /// 'CdIw'): accepted and not acted on until flash storage exists.
  void HandleFlashCommand(AbstractReflectSession& from, const MessageRef& msg);

  MessageRef pendingBootScript_;  // asked for a managed boot; kept until the flash project loaded
  MessageRef bootParams_;         // waiting to go to the mixer daemon
  MessageRef autoStartSettings_;  // waiting for their start-up delay
  uint64_t autoStartTime_ = kNeverMicros;
  bool bootScriptUploadEnabled_ = true;  // false while a boot script from the frame is stored
  BatchSysexSender frameSender_;
  ByteBufferRef flashCaptureBuffer_;
  int32_t lastProjectSignature_ = -1;
  int32_t projectGeneration_ = 0;
  IPAliasTable ipAliases_;
};

}  // namespace msgkit
