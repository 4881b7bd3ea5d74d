// MixerMonitorSession.h — the cue server's one connection to the mixer daemon: control points out, recall notices, log lines and commands in.
#pragma once

#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/INetworkTransmitter.h"
#include "controlpoints/Config.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "cued/CueSession.h"
#include "msgkit/system/TimeUtility.h"

#include <cstdint>

namespace msgkit {

/// Pause between a lost (or refused) connection to the mixer daemon and the next try.
constexpr uint64_t kMixerReconnectDelayMicros = 2'000'000;
/// Addresses per subscription request towards the mixer daemon.
constexpr uint32_t kMixerMonitorAddressesPerRequest = 100;

/// The outgoing TCP connection to `ravozo`. It is the transport of its own complete
/// control-point gateway (the project session's way to the mixer), keeps the latest
/// System Config, turns the mixer's ping replies, recall notices and log lines into the
/// internal notices 'CdIv', 'CdIq', 'CdIr' and 'CdIt' for every session, hands the
/// cue-server commands `ravozo` forwards to the project session unchanged, and passes
/// only 'ovtU' from other sessions on to `ravozo`. After a loss it stays in the server
/// and reconnects every two seconds. Publishes the node "mixermonitor". Counted; loop
/// thread only.
class MixerMonitorSession : public CueSession, public IControlPointValueSubscriber, public INetworkTransmitter {
 public:
  MixerMonitorSession();
  ~MixerMonitorSession() override;

  [[nodiscard]] const char* TypeName() const override { return "Mixer Monitor"; }
  [[nodiscard]] int32_t OnAttachedToServer() override;
  void AboutToDetachFromServer() override;
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;
  /// Schedules the next try in two seconds; false: the session stays.
  [[nodiscard]] bool OnConnectionClosed() override;
  void OnAsyncConnectCompleted() override;
  [[nodiscard]] bool HasPendingOutput() const override;
  /// Lets the gateway generate its held changes only once nothing else waits, so
  /// coalesced value changes leave as late as possible.
  [[nodiscard]] int32_t WriteToGateway(uint32_t maxBytes) override;
  void BeginReceiveBatch() override;
  void EndReceiveBatch() override;
  uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  // INetworkTransmitter: everything goes to the one connection, whatever its index.
  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t connectionId) override;
  [[nodiscard]] bool IsReadyForOutput(int32_t connectionId) override;

  /// System Config: the configuration reference of a type-7 value, else none.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

  [[nodiscard]] ConfigRef GetLatestConfig() const { return latestConfig_; }
  /// The control-point gateway towards the mixer daemon.
  [[nodiscard]] CompleteControlPointValueUpdateGateway& GetControlPointGateway() { return gateway_; }
  [[nodiscard]] bool WasConnected() const { return wasConnected_; }

 private:
  void ScheduleReconnect();

  CompleteControlPointValueUpdateGateway gateway_;
  uint64_t reconnectTimeMicros_ = NeverTime;
  ConfigRef latestConfig_;
  bool wasConnected_ = false;
};

using MixerMonitorSessionRef = Ref<MixerMonitorSession>;

}  // namespace msgkit
