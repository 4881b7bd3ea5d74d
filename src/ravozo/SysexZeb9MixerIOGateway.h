// SysexZeb9MixerIOGateway.h — the mixer daemon's sysex gateway on its link to the frame.
#pragma once

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/util/Hashtable.h"
#include "osc/OSCReceiveContext.h"
#include "ravozo/MixerProtocol.h"
#include "ravozo/ReceivingValuesRecord.h"
#include "support/IPAliasTable.h"
#include "zeb9/Zeb9SubscriptionScheduler.h"
#include "support/SysexBuffer.h"
#include "support/SysexValueHelpers.h"
#include "support/TKSysexMessageIOGateway.h"

#include <cstdint>

namespace msgkit {

class OSCUDPSession;

/// Control-point command types (the type byte of a command header).
constexpr uint8_t kFrameCommandSubscribe = 0;
constexpr uint8_t kFrameCommandUnsubscribe = 1;
constexpr uint8_t kFrameCommandClearSubscriptions = 2;
constexpr uint8_t kFrameCommandSetValues = 3;
constexpr uint8_t kFrameCommandRequestValues = 4;
constexpr uint8_t kFrameCommandCountAnnouncement = 9;
constexpr uint8_t kFrameCommandAdjustValues = 17;
constexpr uint8_t kFrameCommandAdjustNegative = 18;

/// Flag bits of a command header.
constexpr uint8_t kFrameCommandFlagTimes = 0x04;      // wait and fade times follow
constexpr uint8_t kFrameCommandFlagKindFive = 0x40;   // the command touches p0 = 5 addresses

/// Target bytes: DSPs below 64 (63 = all of them), playback unit n at 64 + n.
constexpr uint8_t kFirstPlaybackUnitTarget = 64;

/// What the receiving side of the frame gateway hands to its frame session. Implemented
/// by SysexZeb9MixerSession; tests use a recording fake. Server loop thread only.
class IFrameSysexSession {
 public:
  virtual ~IFrameSysexSession() = default;

  /// Opens / closes the session's incoming batch (values of one read reach subscribers
  /// in one burst).
  virtual void BeginIncomingFrameBatch() = 0;
  virtual void EndIncomingFrameBatch() = 0;
  /// Values the frame reported.
  virtual void FrameValuesReceived(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) = 0;
  /// Sets values as a client would (flags 0); the session's result.
  [[nodiscard]] virtual int32_t FrameSetControlPointValues(const IControlPointAddressSet& addresses,
                                                           const IControlPointValueSet& values) = 0;
  /// A target's status report (its words in order).
  virtual void ReportFrameOnline(uint8_t target, const Queue<uint16_t>& words) = 0;
  /// A target has not reported for too long.
  virtual void ReportFrameOffline(uint8_t target) = 0;
  virtual void ScheduleConfigResend(uint8_t target) = 0;
  virtual void CheckConfigReceipt(uint8_t target, uint32_t counter, uint32_t value) = 0;
  virtual void CreateDriveFileRecord(uint16_t tag, const ControlPointValue& value) = 0;
  /// The complete answer for a request id.
  virtual void DeliverRequestedValues(uint16_t requestId, const ReceivingValuesRecordRef& record) = 0;
  [[nodiscard]] virtual int32_t FrameRunScriptCommand(int16_t type, const String& text) = 0;
  /// The frame reported its system type (System Type; the virtual disks are forgotten).
  virtual void FrameTypeReported(int32_t systemType) = 0;
  virtual void FrameStopAllDecks() = 0;
  virtual void FrameRunDeckCommand(const Zeb9SubscriptionScheduler::DeckCommand& command) = 0;
  /// The target whose cue and subcue reports count (127: none).
  [[nodiscard]] virtual uint8_t GetPrimaryDSP() const = 0;
  /// Passes a message to every other session of the daemon, as from the frame session.
  virtual void ForwardToOtherSessions(const MessageRef& msg) = 0;
  /// Passes a message to the cue daemon's monitor session; -1 when there is none.
  [[nodiscard]] virtual int32_t ForwardToMixerMonitor(const MessageRef& msg) = 0;
  [[nodiscard]] virtual IPAliasTable& GetIPAliasTable() = 0;
  [[nodiscard]] virtual uint16_t GetOSCPort() const = 0;
  /// The session's run-time clock (microseconds); status reports are stamped with it.
  [[nodiscard]] virtual uint64_t GetFrameClockMicros() const = 0;
  /// Whether the daemon handles the console modules itself (class 0x32 sysexes).
  [[nodiscard]] virtual bool HandlesConsoleModules() const = 0;
  /// A console-control sysex (body from the 0x1F byte).
  virtual void HandleControlSysex(const uint8_t* body, uint32_t length) = 0;
};

/// The mixer daemon's gateway on its TCP link to the frame link hub. The sending side
/// turns control-point commands (subscribe, unsubscribe, clear, set, adjust, request)
/// into frame sysexes and queues them, value-changing ones on the priority lane.
/// The receiving side hands each frame sysex it reads to the session (`IFrameSysexSession`),
/// within one incoming batch per read, collecting request replies and fragments first.
/// Owned by the frame session through a `Ref`; server loop thread only. A command that
/// cannot be built or queued returns -1; sysexes queued before the failure stay queued.
class SysexZeb9MixerIOGateway : public TKSysexMessageIOGateway {
 public:
  /// The smallest buffer a command sysex starts with; cut to its length before sending.
  static constexpr uint32_t kMinSysexBytes = 384;
  /// Suggested longest time for one I/O call of this gateway.
  static constexpr uint64_t kMaxTimeSliceMicros = 20000;
  /// Skew logging threshold that turns the auxiliary-word check off.
  static constexpr int32_t kSkewLoggingOff = -1;

  /// `session` (borrowed; may be null in tests of the sending side) receives what the
  /// frame sends.
  explicit SysexZeb9MixerIOGateway(IFrameSysexSession* session = nullptr);
  ~SysexZeb9MixerIOGateway() override;

  /// Sends one command about `addresses` to `target`: a count sysex first (commands
  /// other than set and adjust, DSP targets, with addresses), then entries of frame
  /// addresses (a run of consecutive addresses that share one value becomes one block
  /// entry), then a header-only trailer for set, request and adjust commands and for
  /// every command without addresses. `values` (set and adjust only) pairs value n with
  /// address n; a null `addresses` sends the trailer alone. Addresses the frame does not
  /// know are skipped. 0 when every sysex was queued, -1 otherwise.
  [[nodiscard]] int32_t SendControlPointCommand(uint8_t target, uint8_t type,
                                                const ControlPointAddressSetRef& addresses,
                                                const ControlPointValueSetRef& values, uint16_t requestId,
                                                uint8_t flags);
  /// Queues the sysex data of an 'ovt6' Message, one sysex per "d" item in order, without
  /// priority: sent as they are with "vb" true, else framed and checksummed here. Other
  /// what-codes send nothing. -1 when any item could not be queued (the rest still go).
  [[nodiscard]] int32_t ConvertMessageToSysexes(const MessageRef& message);

  /// Wait and fade times (seconds) written into the next set command with the times flag.
  void SetWaitAndFadeTimes(float waitSeconds, float fadeSeconds) {
    waitSeconds_ = waitSeconds;
    fadeSeconds_ = fadeSeconds;
  }
  /// Milliseconds of skew that a value's time-stamp word may show before it is logged;
  /// kSkewLoggingOff (the default) skips the check.
  void SetClockSkewThreshold(int32_t thresholdMs) { skewThresholdMs_ = thresholdMs; }
  [[nodiscard]] uint64_t GetMaxTimeSliceMicros() const { return kMaxTimeSliceMicros; }

  [[nodiscard]] int32_t MessageToSysexes(const MessageRef& message) override {
    return ConvertMessageToSysexes(message);
  }
  /// Hands one received frame sysex to the session (value reports, request replies,
  /// status reports, cue reports, receipts, fragments …). 0 when handled or ignored
  /// (short, foreign or misaddressed sysexes), -1 when its data could not be parsed.
  [[nodiscard]] int32_t SysexToMessage(AbstractGatewayMessageReceiver& receiver, const uint8_t* payload,
                                       uint32_t length, uint32_t kind, const uint64_t* receiveTime) override;
  /// Closes the incoming batch that the read's sysexes opened.
  void EndSysexInput(AbstractGatewayMessageReceiver& receiver) override;

  // Limits on what the frame link can make the receiving side hold.
  /// Largest sysex reassembled from fragments; a larger bytes-left is refused.
  static constexpr uint32_t kMaxFragmentBytes = 1u << 20;
  /// Sources reassembling at once; a new one beyond this drops the oldest unfinished one.
  static constexpr uint32_t kMaxFragmentSources = 8;
  /// Reassembled sysexes that are themselves fragments, nested at most this deep.
  static constexpr uint32_t kMaxFragmentNesting = 4;
  /// Request ids with a partial answer kept; a new one beyond this drops the oldest.
  static constexpr uint32_t kMaxRequestRecords = 4096;

  /// The packet bytes of `count` nybbles (high nybble first) into `out` (count / 2 bytes;
  /// an odd last nybble is dropped); the number of bytes written.
  static uint32_t DecodeNybbles(const uint8_t* nybbles, uint32_t count, uint8_t* out);
  /// Whether the frame asked for warnings about unknown OSC controls.
  [[nodiscard]] bool GetUnknownOSCControlWarnings() const { return ::msgkit::GetUnknownOSCControlWarnings(); }
  /// Request ids whose answer is still being collected.
  [[nodiscard]] uint32_t GetNumRequestRecords() const { return requestRecords_.GetNumItems(); }

  /// Reports off line every target whose last status report is older than
  /// `silenceMicros`, removing it from the table of heard targets.
  void SweepFrameTable(uint64_t nowMicros, uint64_t silenceMicros);
  /// Target 56 when it has been heard, else the target heard most recently, else 127.
  [[nodiscard]] uint8_t PickReportingDSP() const;
  /// Drops the partial answer collected for `requestId`.
  void ForgetRequestRecord(uint16_t requestId);
  /// The session detaches from the gateway before it goes.
  void DetachSession() { session_ = nullptr; }

  /// Bytes of a command header for `target`, `type` and `flags`: 6, 8 with a request id,
  /// 10 with wait and fade times, plus 8 for a playback unit's prefix.
  [[nodiscard]] static uint32_t GetCommandHeaderLength(uint8_t target, uint8_t type, uint8_t flags);
  /// Time in tenths of a second as the frame takes it: clamped to 0..16383, rounded half
  /// up; NaN gives 0.
  [[nodiscard]] static uint16_t TimeToTenths(float seconds);

 private:
  // Writes the run of pending blocks that share `value` (null: no value) as entries.
  [[nodiscard]] int32_t FlushValueGroup(const ControlPointValue* value, uint8_t target, uint8_t type,
                                        uint16_t requestId, uint8_t flags);
  // Cuts the open sysex to its written length and queues it; -1 when queueing fails.
  [[nodiscard]] int32_t FinishAndQueueSysex(bool priority);
  // Opens a buffer of `capacity` payload bytes and writes the header; -1 on out of memory.
  [[nodiscard]] int32_t OpenSysex(uint32_t capacity, uint8_t target, uint8_t type, uint16_t requestId,
                                  uint8_t flags);
  // Writes the header at `out`; returns the position of the flags byte.
  uint32_t WriteCommandHeader(uint8_t* out, uint8_t target, uint8_t type, uint16_t requestId, uint8_t flags) const;
  // Queues a sysex holding exactly `bytes`.
  [[nodiscard]] int32_t QueueBody(const uint8_t* bytes, uint32_t length, bool priority);
  // Adds one frame address to the pending list, extending the last block when it can.
  [[nodiscard]] int32_t AddPendingAddress(const ControlPointAddress& frameAddress);
  void NoteFrameAddress(const ControlPointAddress& frameAddress);
  void CheckClockSkew(int32_t word) const;

  // Receiving side (SysexZeb9MixerIOGatewayReceive.cpp). `data` is the command's data
  // (after the command byte), `dataLength` = body length - 4.
  [[nodiscard]] int32_t HandleFrameSysex(const uint8_t* body, uint32_t length, uint32_t depth);
  [[nodiscard]] int32_t HandleFrameCommand(uint8_t source, uint8_t command, const uint8_t* data,
                                           uint32_t dataLength, uint32_t depth);
  void SetIncomingBatchOpen(bool open);
  void HandleStatusReport(uint8_t unit, const uint8_t* data, uint32_t dataLength);
  [[nodiscard]] int32_t HandleValueReport(const uint8_t* data, uint32_t dataLength);
  [[nodiscard]] int32_t HandleRequestReply(const uint8_t* data, uint32_t dataLength);
  void HandleCueReport(uint8_t source, bool cues, const uint8_t* data, uint32_t dataLength);
  void HandleDriveFileRecord(const uint8_t* data, uint32_t dataLength);
  [[nodiscard]] int32_t HandleFragment(uint8_t source, const uint8_t* data, uint32_t dataLength, uint32_t depth);
  void HandleBroadcastCorrection(const uint8_t* data);
  void HandleMapOSCControls(const uint8_t* data, uint32_t dataLength, uint32_t bodyLength);
  void ParseOSCMapEntries(OSCUDPSession& osc, uint32_t address, uint16_t port, const uint8_t* data, uint32_t length);
  void HandleRawDataSend(const uint8_t* data, uint32_t dataLength);
  // OSC packets, aliases and resends for the OSC UDP session (SysexZeb9MixerIOGatewayOSC.cpp).
  void HandleSendOSCPacket(const uint8_t* data, uint32_t dataLength, uint32_t bodyLength);
  void HandleSetOSCAliases(const uint8_t* data, uint32_t dataLength);
  void HandleResendOSCValues(const uint8_t* data);
  void HandleDeckCommand(const uint8_t* data, uint32_t dataLength);
  // The record collecting the answer to `requestId`, made when absent; null on out of memory.
  [[nodiscard]] ReceivingValuesRecordRef ObtainRequestRecord(uint16_t requestId);

  // A sysex being put together from fragments: its buffer and the bytes copied so far.
  struct FragmentAssembly {
    SysexBufferRef buffer;
    uint32_t receivedBytes = 0;
  };

  IFrameSysexSession* session_;  // not owned
  Queue<BlockAddressSetRef> pendingBlocks_;
  Queue<BlockAddressSetRef> mergedBlocks_;
  Queue<BlockAddressSet> blockScratch_;
  ControlPointAddress frameAddresses_[4];
  ControlPointValue convertedValue_;
  ControlPointValue previousValue_;
  ControlPointValue currentValue_;
  int32_t previousAuxiliaryWord_ = 0;
  float waitSeconds_ = 0.0f;
  float fadeSeconds_ = 0.0f;
  bool kindFiveForNextSysex_ = false;
  bool kindFiveForTrailer_ = false;
  int32_t flagsPosition_ = -1;
  int32_t skewThresholdMs_ = kSkewLoggingOff;

  // The sysex being built: its buffer, bytes written, type and whether the current
  // group's value is already in it.
  SysexBufferRef openSysex_;
  uint32_t openLength_ = 0;
  uint8_t openType_ = 0;
  bool valueWritten_ = false;

  // Receiving side.
  Hashtable<uint8_t, uint64_t> frameTable_;  // unit id → last status report (µs)
  Hashtable<uint16_t, ReceivingValuesRecordRef> requestRecords_;
  Hashtable<uint8_t, FragmentAssembly> fragments_;  // by source id
  bool incomingBatchOpen_ = false;
  ListAddressSet reportAddresses_;
  ListValueSet reportValues_;
};

using SysexZeb9MixerIOGatewayRef = Ref<SysexZeb9MixerIOGateway>;

}  // namespace msgkit
