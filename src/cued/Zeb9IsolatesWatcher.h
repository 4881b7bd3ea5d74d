// Zeb9IsolatesWatcher.h — follows the channels' isolate switches on the mixer and filters wait/fade times of isolated channels.
#pragma once

#include "controlpoints/Config.h"
#include "controlpoints/IAddressFilter.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "cued/Zeb9CueProjectSession.h"
#include "msgkit/util/Hashtable.h"

#include <cstdint>

namespace msgkit {

/// The project session's filter for the wait/fade messages of recalled subcues: it
/// watches System Config and, per configuration, every channel's isolate control point
/// (Input, Bus, Output, Aux, System), and drops the WaitTime and FadeTime addresses of
/// channels whose isolate is on. Counted (as a filter); held by the session; loop
/// thread only. Subscription failures leave channels unwatched (kept, not dropped).
class Zeb9CueProjectSession::IsolatesWatcher : public IControlPointValueSubscriber, public IAddressFilter {
 public:
  /// Registers with `gateway` and subscribes to System Config.
  explicit IsolatesWatcher(IControlPointValueUpdateGateway* gateway);
  ~IsolatesWatcher() override;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  /// A new configuration rebuilds every subscription in one gateway batch.
  void ControlPointValueUpdatesDone() override;
  /// False only for a WaitTime or FadeTime address of an isolated channel.
  [[nodiscard]] bool AcceptsAddress(const ControlPointAddress& address) const override;

  /// Subscribes the isolates of every channel of `kind` in `config`; 0 when the
  /// configuration has no such channels, else the gateway's result.
  [[nodiscard]] int32_t SubscribeIsolates(const Config& config, int16_t kind);
  /// Sends a wait/fade message (inflated first) to the mixer daemon: unchanged while no
  /// channel is isolated, else a new 'ovtO' of the addresses `filter` keeps. -1 when the
  /// message lacks its sets or cannot be rebuilt, else the gateway's result.
  [[nodiscard]] int32_t SendFilteredMessage(const MessageRef& message, const AddressFilterRef& filter);
  [[nodiscard]] bool IsIsolated(const ControlPointAddress& isolate) const { return isolatedChannels_.ContainsKey(isolate); }
  [[nodiscard]] uint32_t CountIsolated() const { return isolatedChannels_.GetNumItems(); }

 private:
  Hashtable<ControlPointAddress, bool> isolatedChannels_;
  ConfigRef watchedConfig_;
  bool configChanged_ = false;
};

}  // namespace msgkit
