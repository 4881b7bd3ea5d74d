// SysexZeb9CueProjectSession.h — the cue server's project session on the frame link: every
// frame operation as a frame sysex, frame batches and the published project signature.
#pragma once

#include "cued/Zeb9CueProjectSession.h"
#include "msgkit/util/ByteBuffer.h"
#include "support/BatchSysexSender.h"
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

/// The session's gateway to the frame link hub: raw frame sysexes both ways.
class SysexZeb9CueProjectIOGateway : public TKSysexMessageIOGateway {
 public:
  explicit SysexZeb9CueProjectIOGateway(SysexZeb9CueProjectSession& session) : session_(session) {}

  /// Frame sysexes are not handled yet: non-zero (dropped).
  [[nodiscard]] int32_t SysexToMessage(AbstractGatewayMessageReceiver& receiver, const uint8_t* payload,
                                       uint32_t length, uint32_t kind, const uint64_t* receiveTime) override;
  /// A 'CPrd' Message queues each "rd" item unchanged as one sysex; others give nothing.
  /// -1 when a buffer could not be had (the rest are still tried) or queueing failed
  /// (the rest are not sent).
  [[nodiscard]] int32_t MessageToSysexes(const MessageRef& message) override;

 private:
  SysexZeb9CueProjectSession& session_;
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
  /// The base's handling, then the signature is published again even when unchanged.
  void GatewayConnectionChanged() override;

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
  /// Boot scripts are not stored in the frame's flash yet.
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
  /// The flash storage and boot commands ('Cue\\', 'Cue]', 'Cueg', 'Cued', 'CdIu',
  /// 'CdIv', 'CdIw'): accepted and not acted on until flash storage exists.
  void HandleFlashCommand(AbstractReflectSession& from, const MessageRef& msg);

  BatchSysexSender frameSender_;
  ByteBufferRef flashCaptureBuffer_;
  int32_t lastProjectSignature_ = -1;
  int32_t projectGeneration_ = 0;
};

}  // namespace msgkit
