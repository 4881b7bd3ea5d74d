// TKModuleSession.h — the console daemon's connection to one console module: keep-alive, reports, errors, its logic.
#pragma once

#include "automation/BasicAutomationUpdateGateway.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "support/TKControlLogicMaster.h"
#include "tkd/TKModuleIOGateway.h"
#include "tkd/TKModuleLogic.h"
#include "tkd/TKSession.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace msgkit {

/// Starts a software module process from an argument vector (null-terminated); 0 when it
/// was started. Replaceable so tests can record the vector instead.
using TKModuleLauncher = int32_t (*)(const char* const* argv);

/// One console module, hardware (its own address) or software (a "faketk" process of
/// this machine). The session keeps the module alive (command 1 every 2 s; a module
/// silent for a check period is reconnected), checks the sequence of its clock records,
/// counts and logs its error reports, keeps a log of UDP packet drops and asks the packet
/// gateway to resend recent UDP commands after the module reports one. The module type
/// it announces picks the logic (made by the type table on first use, kept across
/// reconnects). A software module that cannot be reached is started once. Counted, held
/// by its server; loop thread only.
class TKModuleSession : public TKSession,
                        public TKModuleIOGatewayMaster,
                        public IControlPointValueSubscriber,
                        public ITKModuleSession {
 public:
  static constexpr uint64_t kCheckIntervalMicros = 2000000;
  static constexpr uint64_t kConnectGraceMicros = 5000000;
  static constexpr uint64_t kResendWindowMicros = 10000000;
  static constexpr uint64_t kMinResendDelayMicros = 10000;
  static constexpr uint64_t kMaxResendDelayMicros = 1000000;
  static constexpr uint64_t kDefaultPeakHoldMicros = 1200000;
  static constexpr uint32_t kMaxUDPEvents = 4096;
  static constexpr uint32_t kNumErrorCodes = 13;
  static constexpr uint32_t kModuleSendBufferBytes = 512;
  static constexpr uint32_t kNumClockIndices = 256;

  /// A UDP packet drop: `timeMicros` is wall-clock µs since 1970, negative when this
  /// session saw the gap, positive when the module reported it.
  struct UDPEvent {
    int64_t timeMicros = 0;
    uint16_t got = 0;
    uint16_t expected = 0;
  };

  explicit TKModuleSession(const TKModuleSessionArgs& args);
  ~TKModuleSession() override;

  [[nodiscard]] const char* TypeName() const override { return typeName_.Cstr(); }
  [[nodiscard]] const char* PeerName() const override { return "Tactora module"; }
  void AboutToDetachFromServer() override;
  /// Loses the connection; a software module never reached is launched (once).
  [[nodiscard]] bool OnConnectionClosed() override;
  void OnAsyncConnectCompleted() override;
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;
  /// A 512-byte send buffer: queued module commands wait here, not in the kernel.
  [[nodiscard]] DataIO* CreateDefaultDataIO(int32_t socket) override;
  [[nodiscard]] uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  // Packet gateway master.
  void PrepareModuleOutput(bool force) override;
  [[nodiscard]] bool HasModuleOutput() const override;
  void BeginModuleInput(bool viaUDP) override;
  void ModuleCommandReceived(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length) override;
  void EndModuleInput() override;
  void ModuleInputDone() override;

  /// The mixer's frame configuration (System Config).
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

  // What the control logic drives.
  void HandleControlMessage(uint8_t kind, uint8_t moduleType, const uint8_t* data, uint32_t length,
                            const IPAliasTable& aliases) override;
  void RefreshControls(bool allModules, bool faders, uint32_t value) override;
  void PrintUDPEventLog(bool print, bool clear) override;
  void SetPeakHoldTime(uint64_t micros) override;
  [[nodiscard]] const String& GetDescription() const override { return TKSession::GetDescription(); }
  [[nodiscard]] bool HasModuleGateway() const override { return ModuleGateway() != nullptr; }
  [[nodiscard]] bool IsUpstreamUDP() const override;
  [[nodiscard]] bool IsDownstreamUDP() const override;
  void SetUpstreamUDP(bool udp) override;
  void SetDownstreamUDP(bool udp) override;

  /// Sends `message` to the operator windows associated with this module (a 'CueW' with
  /// one "ip" per client and the Message in "msgs"); 0 without sending when there are none.
  [[nodiscard]] int32_t SendToClientWindows(const MessageRef& message);
  /// The logic of `type` (0..3), made with `create` when absent; null otherwise.
  [[nodiscard]] TKModuleLogic* GetModuleLogic(int32_t type, bool create);
  void SetModuleType(int32_t type);
  /// Logs the process-wide error counts of every module session.
  static void LogCumulativeErrorCounts();

  [[nodiscard]] int32_t GetModuleType() const { return moduleType_; }
  /// Control reports that arrived before the module said what it is, held for its logic.
  [[nodiscard]] uint32_t GetNumHeldReports() const { return uint32_t(heldReports_.size()); }
  [[nodiscard]] uint8_t GetClockIndex() const { return clockIndex_; }
  [[nodiscard]] const String& GetClockLabel() const { return clockLabel_; }
  [[nodiscard]] bool IsReportedConnected() const { return reportedConnected_; }
  [[nodiscard]] uint64_t GetResendTime() const { return resendTimeMicros_; }
  [[nodiscard]] const Queue<UDPEvent>& GetUDPEvents() const { return udpEvents_; }
  [[nodiscard]] uint32_t GetErrorCount(uint32_t code) const { return code < kNumErrorCodes ? errorCounts_[code] : 0; }
  [[nodiscard]] uint32_t GetDiscontinuityCount() const { return discontinuities_; }
  [[nodiscard]] const Hashtable<int32_t, bool>& GetClientTable() const { return clients_; }
  [[nodiscard]] const MessageRef& GetFrameConfiguration() const { return frameConfiguration_; }
  [[nodiscard]] int32_t GetLaunchInstance() const { return launchInstance_; }
  [[nodiscard]] IAutomationUpdateGateway& GetAutomationGateway() { return automation_; }
  [[nodiscard]] TKModuleIOGateway* ModuleGateway() const;

  /// The process's cumulative counters (for tests and the diagnostics sysex).
  [[nodiscard]] static uint32_t GetCumulativeErrorCount(uint32_t code);
  [[nodiscard]] static uint32_t GetCumulativeDiscontinuityCount();
  /// Replaces the launcher of software modules (null: the real one).
  static void SetModuleLauncher(TKModuleLauncher launcher);

 private:
  /// A control report held until the module's type, and so its logic, is known.
  struct HeldReport {
    uint8_t command = 0;
    uint16_t controlId = 0;
    uint16_t clock = 0;
    std::vector<uint8_t> data;
  };
  void HoldReport(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length);
  void ApplyHeldReports(TKModuleLogic& logic);

  void ReportModuleError(const uint8_t* data, uint32_t length);
  void CheckSequence(const uint8_t* data);
  void AddUDPEvent(int64_t timeMicros, uint16_t got, uint16_t expected);
  void ConnectionStatusChanged();
  void LaunchSoftwareModule();
  void BeginBatches();
  void EndBatches();

  String typeName_;
  IControlPointValueUpdateGateway* mixerGateway_;
  BasicAutomationUpdateGateway automation_;
  std::unique_ptr<TKModuleLogic> logics_[kTKNumModuleTypes];
  int32_t moduleType_ = -1;
  std::deque<HeldReport> heldReports_;
  bool heldReportsOverflowed_ = false;
  uint32_t inputDepth_ = 0;
  int32_t batchTransport_ = 0;
  uint64_t lastCheckMicros_ = 0;
  uint64_t lastInputMicros_ = 0;
  bool connected_ = false;
  bool reportedConnected_ = false;
  Hashtable<int32_t, bool> clients_;
  MessageRef frameConfiguration_;
  IControlPointValueUpdateGateway* consoleGateway_;
  bool firstPacket_[2] = {true, true};
  uint16_t lastSequence_[2] = {0, 0};
  uint8_t clockIndex_ = 0;
  bool clockIndexReserved_ = false;
  String clockLabel_;
  uint32_t address_;
  IUDPGateway* udpGateway_;
  uint64_t resendTimeMicros_ = NeverTime;
  uint16_t lastClock_ = 0;
  String programPath_;
  int32_t launchInstance_;
  String alias_;
  uint32_t errorCounts_[kNumErrorCodes] = {};
  uint32_t discontinuities_ = 0;
  uint64_t peakHoldMicros_ = kDefaultPeakHoldMicros;
  Queue<UDPEvent> udpEvents_;
  bool launchAttempted_ = false;
};

}  // namespace msgkit
