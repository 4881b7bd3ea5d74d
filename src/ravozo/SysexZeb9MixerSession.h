// SysexZeb9MixerSession.h — the mixer daemon's frame session on its link to the frame link hub.
#pragma once

#include "controlpoints/IAddressFilter.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/system/TimeUtility.h"
#include "ravozo/FrameCueCommands.h"
#include "ravozo/FrameValueRequestTable.h"
#include "ravozo/HeldConfigRecord.h"
#include "ravozo/SysexZeb9MixerIOGateway.h"
#include "ravozo/Zeb9MixerSession.h"
#include "support/BatchSysexSender.h"
#include "support/IPAliasTable.h"
#include "support/TKControlLogic.h"
#include "support/TargetDSPSet.h"
#include "tkd/TKSessionMaster.h"

#include <cstdint>
#include <memory>

namespace msgkit {

class IUDPGateway;

/// Bits of the mixer daemon's option word.
constexpr uint32_t kRavozoFlagAutoConfig = 0x01;
constexpr uint32_t kRavozoFlagBatchConfig = 0x02;
constexpr uint32_t kRavozoFlagCompressConfig = 0x04;
constexpr uint32_t kRavozoFlagConsoleModules = 0x08;
constexpr uint32_t kRavozoFlagFakeMeters = 0x10;
constexpr uint32_t kRavozoFlagReducer = 0x20;
constexpr uint32_t kRavozoFlagOSC = 0x40;
constexpr uint32_t kRavozoFlagUDPMetering = 0x80;
/// The default option word: -57 in the daemon's eight bits (every bit but 0x08, 0x10
/// and 0x20); the extension bits above them (inline scripts, 0x100) are clear.
constexpr uint32_t kRavozoDefaultOptions = 0xFFFFFEC7u;

/// The frame session of the mixer daemon: the one Zeb9MixerSession that holds the TCP
/// link to the frame link hub. It registers as a client of the hub, polls the frame's
/// targets, follows them on line and off line by status reports and boot IDs, sends
/// them the configuration (automatically, in batches, with receipts), turns client
/// value operations into frame commands through its SysexZeb9MixerIOGateway and
/// answers keyed requests from the frame's replies and its own local values. Every
/// sysex it builds goes through the batch sender (joining an open batch) to SendSysex.
/// Hold it by an AbstractReflectSessionRef; server loop thread only.
class SysexZeb9MixerSession : public Zeb9MixerSession,
                              public ISysexSender,
                              public IFrameSysexSession,
                              public IFrameValueRequestActions {
 public:
  /// Time of silence after which a target counts as off line.
  static constexpr uint64_t kFrameSilenceMicros = 20'000'000;
  static constexpr uint64_t kStatusPollMicros = 5'000'000;
  static constexpr uint64_t kConfigSendDelayMicros = 4'000'000;
  static constexpr uint64_t kFakeMeterMicros = 50'000;
  static constexpr uint64_t kNeverMicros = UINT64_MAX;
  /// Copies whose values have not arrived after this long are dropped (settable).
  static constexpr uint64_t kDefaultCopyTimeoutMicros = 30'000'000;
  /// Outstanding copies kept at most; a copy beyond it is refused.
  static constexpr uint32_t kMaxCopyRequests = 4096;

  /// `name` is the instance's shared-memory key; `consoleUDP` may be null.
  SysexZeb9MixerSession(const String& name, const String& programPath, uint32_t options, IUDPGateway* consoleUDP,
                        uint16_t cueDaemonPort, uint16_t mixerPort, int32_t virtualModuleInstance, uint16_t oscPort);
  ~SysexZeb9MixerSession() override;

  [[nodiscard]] const char* TypeName() const override { return "SysexZeb9MixerSession"; }

  // ---- Life cycle (SysexZeb9MixerSession.cpp) ----
  /// Registers with the hub (client type, command 12, clear all), polls. 0 or -1.
  [[nodiscard]] int32_t OnAttachedToServer() override;
  /// A SysexZeb9MixerIOGateway for this session; null (logged) on out of memory.
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;
  uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  /// A target's status report (at least 16 words; word 15 is its boot ID).
  void ReportFrameOnline(uint8_t target, const Queue<uint16_t>& words) override;
  /// A target went silent.
  void ReportFrameOffline(uint8_t target) override;
  /// Marks `target` for configuration in 4 s (only when boot IDs are known for it).
  void ScheduleConfigResend(uint8_t target) override;
  /// A target's receipt of configuration number `counter`.
  void CheckConfigReceipt(uint8_t target, uint32_t counter, uint32_t value) override;
  /// Sends the configuration to every target with a boot ID that is active.
  void SendConfigToFrames(bool autoSent, const MessageRef& sendRequest) override;
  /// Sends the configuration to the pending targets (or logs its suppression). An
  /// automatic send leaves out the targets that hold this configuration already (or are
  /// being sent it): sending it again would restart their mix from the initial values.
  void AutoSendConfig(bool autoSent, const MessageRef& sendRequest);
  /// Stores the configuration in the frame's flash as unmanaged data. 0 or -1.
  [[nodiscard]] int32_t SaveConfigToFlash() override;
  /// Receipts of the configurations sent, then the status poll.
  void AnnounceConfigCounters();

  /// Appends to the capture buffer while one is set, else queues the sysex on the link.
  [[nodiscard]] int32_t SendSysex(const SysexWriter& writer) override;
  /// The sender every sysex of this session goes through (batches join here).
  [[nodiscard]] BatchSysexSender& GetBatchSender() { return batchSender_; }
  /// The link's gateway, or null before it exists.
  [[nodiscard]] SysexZeb9MixerIOGateway* GetFrameGateway() const;

  // ---- Cue lists, fades, drives, reporting (SysexZeb9MixerSession.cpp) ----
  void StopCueListPlayers(const IndexRangeSet& players) override;
  void GoCueListPlayers(const IndexRangeSet& players) override;
  void MoveCueListPlayers(const IndexRangeSet& players, int32_t delta) override;
  void EndFades(bool finish) override;
  void StopAllCueListPlayers(const IndexRangeSet& players) override;
  void SendSysexSubcue(const SysexSubcueData& data) override;
  [[nodiscard]] int32_t FormatDrive(int32_t frameId, int32_t driveId) override;
  [[nodiscard]] int32_t RepairDrive(int32_t frameId, int32_t driveId) override;
  void BackUpDrive(int32_t frameId, int32_t sourceDriveId, int32_t targetDriveId) override;
  void RequestDriveStatus(int32_t frameId) override;
  void SetDrivesMounted(int32_t frameId, bool mount) override;
  /// Stores the times in the gateway and sets with flags 4.
  [[nodiscard]] int32_t SetControlPointValuesWithParameters(const IControlPointAddressSet& addresses,
                                                            const IControlPointValueSet& values, float waitSeconds,
                                                            float fadeSeconds) override;
  /// Makes `dspId` the target whose cue and subcue reports count.
  void SelectReportingDSP(uint8_t dspId);
  /// Artificial meter values for `count` channels of `kind`.
  void GenerateFakeMeters(int16_t kind, uint16_t count);
  /// With console modules handled, the message goes to this session; 0.
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& msg, IUpdateGatewaySubscriber* subscriber) override;

  // ---- Value operations (SysexZeb9MixerSessionValues.cpp) ----
  [[nodiscard]] int32_t SetControlPointValues(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values,
                                              IControlPointValueSubscriber* origin, int32_t flags) override;
  [[nodiscard]] int32_t AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                 const IControlPointValueSet& deltas,
                                                 const IControlPointValueSet* minimums,
                                                 const IControlPointValueSet* maximums,
                                                 IControlPointValueSubscriber* origin) override;
  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                                           int32_t flags, IControlPointValueSubscriber* subscriber) override;
  [[nodiscard]] int32_t CancelKeyedValues(const String& key, IControlPointValueSubscriber* subscriber) override;
  [[nodiscard]] int32_t CopyControlPointValues(const ControlPointAddressSetRef& source,
                                               const ControlPointAddressSetRef& destination) override;
  [[nodiscard]] bool IsEchoingLocalChange() const override { return echoingSetDepth_ > 0; }
  void DeliverKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                          const ControlPointValueSetRef& values) override;
  /// Virtual-only writes ("ovtO") reach the addresses this session serves itself.
  [[nodiscard]] AddressFilterRef GetVirtualsOnlyFilter() override;
  /// Enters a request for `key` and sends it to `target`. 0 or -1.
  [[nodiscard]] int32_t SendValueRequest(uint8_t target, const String& key, const ControlPointAddressSetRef& addresses,
                                         uint8_t flags);
  /// The frame's complete answer for a request id.
  void DeliverRequestedValues(uint16_t requestId, const ReceivingValuesRecordRef& record) override;
  [[nodiscard]] FrameValueRequestTable& GetRequestTable() { return requestTable_; }
  /// Age at which an unanswered copy is dropped; 0 keeps copies until answered.
  void SetCopyTimeoutMicros(uint64_t micros) { copyTimeoutMicros_ = micros; }
  [[nodiscard]] uint32_t GetNumCopyRequests() const { return copyRequests_.GetNumItems(); }
  /// When the oldest request or copy times out (kNeverMicros when none).
  [[nodiscard]] uint64_t NextRequestExpiry(uint64_t nowMicros) const;
  /// Drops requests and copies older than their time-outs.
  void ExpireStaleRequests(uint64_t nowMicros);

  // ---- Playback units (SysexZeb9MixerSessionPlayback.cpp) ----
  /// The playback-unit command after ":__tapx_" in `key`, to `target`.
  void SendPlaybackUnitCommand(uint8_t target, const String& key);
  /// Asks unit `frameId` for a virtual drive file; the record goes back to the client
  /// session as "ovr7". The next tag, or 0 / the removal result on failure.
  [[nodiscard]] int32_t CreateVirtualDriveFile(int32_t clientSessionId, int32_t frameId, int32_t driveId) override;
  /// A unit's drive file record for `tag`.
  void CreateDriveFileRecord(uint16_t tag, const ControlPointValue& value) override;

  // ---- What the gateway hands in (SysexZeb9MixerSession.cpp unless noted) ----
  void BeginIncomingFrameBatch() override;
  void EndIncomingFrameBatch() override;
  void FrameValuesReceived(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) override;
  [[nodiscard]] int32_t FrameSetControlPointValues(const IControlPointAddressSet& addresses,
                                                   const IControlPointValueSet& values) override;
  void FrameTypeReported(int32_t systemType) override;
  void FrameStopAllDecks() override;
  void FrameRunDeckCommand(const DeckCommand& command) override;
  [[nodiscard]] int32_t FrameRunScriptCommand(int16_t type, const String& text) override;
  [[nodiscard]] uint8_t GetPrimaryDSP() const override { return reportingDSP_.GetPrimaryDSP(); }
  void ForwardToOtherSessions(const MessageRef& msg) override;
  [[nodiscard]] int32_t ForwardToMixerMonitor(const MessageRef& msg) override;
  [[nodiscard]] IPAliasTable& GetIPAliasTable() override { return ipAliases_; }
  [[nodiscard]] uint16_t GetOSCPort() const override { return oscPort_; }
  [[nodiscard]] bool HandlesConsoleModules() const override { return (GetOptions() & kRavozoFlagConsoleModules) != 0; }
  /// Runs a console-control sysex (from its 1F) on the console logic, made by the first one.
  void HandleControlSysex(const uint8_t* body, uint32_t length) override;
  /// The console logic; null before the first console-control sysex.
  [[nodiscard]] const TKControlLogic* GetConsoleLogic() const { return consoleLogic_.get(); }

  /// The run-time clock of this session: the process clock unless a test replaced it.
  using FrameClock = uint64_t (*)(void* context);
  void SetFrameClock(FrameClock clock, void* context) {
    clock_ = clock;
    clockContext_ = context;
  }
  [[nodiscard]] uint64_t GetFrameClockMicros() const override {
    return clock_ != nullptr ? clock_(clockContext_) : CurrentRunTimeMicros();
  }

  /// A target waits for the configuration due for it (after its first report), unless
  /// the held record shows that it runs one since its boot: its values are then good now.
  [[nodiscard]] bool IsAwaitingConfig(uint8_t target) const override {
    if (!configPendingTargets_.IsMember(target)) return false;
    const uint16_t* bootId = bootIds_.GetValuePointer(target);
    return bootId == nullptr || !heldConfigs_.HoldsAny(target, *bootId);
  }

  // IFrameValueRequestActions (SysexZeb9MixerSessionValues.cpp).
  [[nodiscard]] int32_t SendValueRequestCommand(uint8_t target, const ControlPointAddressSetRef& addresses,
                                                uint16_t requestId, uint8_t flags) override;
  void ForgetRequestId(uint16_t requestId) override;

  // ---- State, for the server and tests ----
  [[nodiscard]] uint32_t GetConfigCounter() const { return configCounter_; }
  [[nodiscard]] const TargetDSPSet& GetConfigPendingTargets() const { return configPendingTargets_; }
  [[nodiscard]] const Hashtable<uint8_t, uint16_t>& GetBootIDs() const { return bootIds_; }
  [[nodiscard]] const Hashtable<uint8_t, uint32_t>& GetConfigReceipts() const { return configReceipts_; }
  /// The configuration each target confirmed (the server gives it its file).
  [[nodiscard]] HeldConfigRecord& GetHeldConfigRecord() { return heldConfigs_; }
  [[nodiscard]] uint64_t GetNextAutoSendMicros() const { return nextAutoSendMicros_; }
  [[nodiscard]] uint16_t GetCueDaemonPort() const { return cueDaemonPort_; }
  [[nodiscard]] uint16_t GetMixerPort() const { return mixerPort_; }
  [[nodiscard]] int32_t GetVirtualModuleInstance() const { return virtualModuleInstance_; }

  /// Answers whether this session serves an address itself (the request table's filter).
  class LocalAddressFilter : public IAddressFilter {
   public:
    explicit LocalAddressFilter(SysexZeb9MixerSession* session) : session_(session) {}
    [[nodiscard]] bool AcceptsAddress(const ControlPointAddress& address) const override;
    void Detach() { session_ = nullptr; }

   private:
    SysexZeb9MixerSession* session_;
  };
  /// The value this session reports for a local address (deck media with its position).
  class LocalValueFilter : public IValueFilter {
   public:
    explicit LocalValueFilter(SysexZeb9MixerSession* session) : session_(session) {}
    [[nodiscard]] const ControlPointValue* FilterValue(const ControlPointAddress& address) override;
    void Detach() { session_ = nullptr; }

   private:
    SysexZeb9MixerSession* session_;
    ControlPointValue scratch_;
  };

 protected:
  /// The scheduler's subscription commands as frame commands (unsubscribe first).
  [[nodiscard]] int32_t SendSubscriptionCommand(uint8_t target, uint32_t kind,
                                                const IControlPointAddressSet& addresses, int32_t flags) override;

 private:
  struct CopyRequest {
    ControlPointAddressSetRef source;
    ControlPointAddressSetRef destination;
    uint64_t startedMicros = 0;
  };

  // Addresses a keyed request answers locally while frame requests of the same key are
  // out: they travel with the frame's answer, so the requester gets one reply.
  struct HeldLocalReply {
    Ref<ListAddressSet> addresses;
    Ref<ListValueSet> values;
    Queue<uint16_t> requestIds;  // the frame requests the reply waits for
  };

  // The requested addresses a pending request keeps for its local part.
  [[nodiscard]] ControlPointAddressSetRef PrepareRequestAddresses(const ControlPointAddressSetRef& addresses);
  // Appends a local reply to the one held for `key` (made when absent). 0 or -1.
  [[nodiscard]] int32_t HoldLocalReply(const String& key, const ListAddressSet& addresses, const ListValueSet& values,
                                       const Queue<uint16_t>& requestIds);
  // Whether a frame request that a held reply waits for is still pending.
  [[nodiscard]] bool IsHeldReplyPending(const String& key, const HeldLocalReply& held) const;
  // Drops held replies whose frame requests are gone (cancelled, timed out, failed).
  void DropOrphanedLocalReplies();
  // Takes out of the pending targets those that run the configuration of `fingerprint`
  // already, or have it on its way.
  void LeaveOutTargetsHolding(uint32_t fingerprint);
  // Sets the copied values of copy `copyNumber` through the local gateway.
  void CompleteCopy(uint32_t copyNumber, const ControlPointAddressSetRef& addresses,
                    const ControlPointValueSetRef& values);

  String programPath_;
  IUDPGateway* consoleUDP_;  // not owned
  uint16_t cueDaemonPort_;
  uint16_t mixerPort_;
  int32_t virtualModuleInstance_;

  BatchSysexSender batchSender_;
  Ref<LocalAddressFilter> addressFilter_;
  Ref<LocalValueFilter> valueFilter_;
  FrameValueRequestTable requestTable_;
  Hashtable<uint8_t, uint16_t> bootIds_;
  ReportingDSPSelector reportingDSP_;
  uint64_t nextPollMicros_ = 0;
  uint64_t nextAutoSendMicros_ = kNeverMicros;
  TargetDSPSet configPendingTargets_;
  uint32_t configCounter_ = 0;
  Hashtable<uint8_t, uint32_t> configReceipts_;
  HeldConfigRecord heldConfigs_;
  uint32_t sentFingerprint_ = 0;  // of the configuration of configCounter_; 0 for an empty one
  Hashtable<uint32_t, CopyRequest> copyRequests_;
  Hashtable<String, HeldLocalReply> heldLocalReplies_;
  ControlPointAddressSetRef frameRequestAddresses_;  // what the frame is asked, during SendValueRequest
  uint32_t nextCopyNumber_ = 0;
  uint64_t copyTimeoutMicros_ = kDefaultCopyTimeoutMicros;
  uint64_t nextFakeMeterMicros_ = 0;
  int32_t echoingSetDepth_ = 0;
  ByteBufferRef captureBuffer_;
  DriveFileRecordTable driveFileRecords_;
  IPAliasTable ipAliases_;
  uint16_t oscPort_;
  FrameClock clock_ = nullptr;
  void* clockContext_ = nullptr;
  // The console modules' logic (with "tkd"), made by the first console-control sysex; it
  // reads and sets values through the local gateway, so no mixer session is made. The
  // logic goes before its master.
  std::unique_ptr<TKSessionMaster> consoleMaster_;
  std::unique_ptr<TKControlLogic> consoleLogic_;
};

}  // namespace msgkit
