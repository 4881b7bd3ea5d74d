// MixerSession.h — the mixer of a mixer server: a storage session that is also the control-point gateway of its clients.
#pragma once

#include "automation/BasicControlPointValueUpdateGateway.h"
#include "automation/IBroadcastUDPSocketProvider.h"
#include "automation/ReducerControlPointValueUpdateGateway.h"
#include "controlpoints/IAddressFilter.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"

#include <cstdint>
#include <memory>

namespace msgkit {

class BroadcastAddressNotifier;

/// The one mixer of a mixer server. As a session of the server it owns the link to the
/// mixer's back end (none in the host daemon); as a gateway it is the target of its own
/// local basic gateway, which keeps the subscriptions and the value cache of every client
/// session. Subclasses supply the mixer's own value operations (subscribe, set, adjust,
/// keyed requests, copy, SendMessageToServer) and deliver what changed through
/// DeliverValueUpdates and DeliverKeyedValues on themselves. With option bit 5 a reducer
/// sits between the local gateway and the mixer. Hold it by an AbstractReflectSessionRef
/// (it has two counted bases; its gateway face is only ever referenced without counting).
/// Loop thread only. When its connection closes, the server loop ends. In the mixer
/// daemon (EnableBroadcastMetering) it also follows the frame's metering broadcast
/// address, opens the metering sockets for UDP metering and re-checks accepted clients
/// against the instance's allowed-client table on "ovtT".
class MixerSession : public StorageReflectSession,
                     public IControlPointValueUpdateGateway,
                     public IBroadcastUDPSocketProvider {
 public:
  /// Option bit that puts the reducer into the chain.
  static constexpr uint32_t kOptionReducer = 5;
  /// Option bit of UDP metering from the frame's broadcast address.
  static constexpr uint32_t kOptionUDPMetering = 7;

  MixerSession(const String& name, uint32_t options);
  /// The local gateway detaches its remaining subscribers as it goes.
  ~MixerSession() override;

  [[nodiscard]] const char* TypeName() const override { return "MixerSession"; }

  // Session face.
  /// Connects the chain, then attaches as a storage session (its result); then, when
  /// enabled and with option bit 7, starts following the metering broadcast address.
  [[nodiscard]] int32_t OnAttachedToServer() override;
  /// Drops the broadcast-address follower, then detaches every subscriber of the chain.
  void AboutToDetachFromServer() override;
  /// Logs the lost link, disconnects the chain and ends the server loop. True.
  [[nodiscard]] bool OnConnectionClosed() override;
  /// Null messages, "ovr3", "ovr4" and "mix0" .. "mix3" are dropped; "ovtT" re-checks
  /// the accepted clients (RecheckAllowedClients); "ovtU" from the cue daemon's monitor
  /// connection forces the OSC UDP session's resend of mapped control values; everything else is queued for this session's own connection.
  /// Subclasses handle their codes first.
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;

  // Gateway face: batches, detach and the registration calls do nothing; deliveries
  // and incoming bursts go to the gateway in use; cached values come from the local one.
  void BeginBatch(const char* undoTitle = nullptr) override { (void)undoTitle; }
  [[nodiscard]] int32_t EndBatch() override { return 0; }
  void BeginIncomingBatch() override;
  void EndIncomingBatch() override;
  void DetachAllSubscribers() override {}
  [[nodiscard]] bool IsConnected() const override { return connected_; }
  void DeliverValueUpdates(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) override;
  /// True while ApplyControlPointValues runs for a source subscriber.
  [[nodiscard]] bool IsEchoingLocalChange() const override { return localEchoDepth_ > 0; }
  void DeliverKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                          const ControlPointValueSetRef& values) override;
  [[nodiscard]] const ControlPointValue* GetCachedValue(const ControlPointAddress& address) const override;
  void RegisterSubscriber(IControlPointValueSubscriber*, bool) override {}
  void UnregisterSubscriber(IControlPointValueSubscriber*) override {}
  void GatewayDisconnected() override {}
  void GatewayConnected() override {}

  /// Opens the metering socket of `meteringKey` and adds a session that feeds its datagrams
  /// to `gateway`; an empty reference (nothing left open) when it is not attached to a
  /// server or any step fails.
  [[nodiscard]] BroadcastUDPSocketObjectRef CreateBroadcastUDPSocketObject(UDPBroadcastUpdateGateway* gateway,
                                                                          uint32_t meteringKey) override;

  /// Writes values through the local gateway (flags 0), as if `source` (may be null) had
  /// set them; while a source is given the session reports that it echoes a local change.
  /// The local gateway's result.
  [[nodiscard]] int32_t ApplyControlPointValues(const IControlPointAddressSet& addresses,
                                                const IControlPointValueSet& values,
                                                IControlPointValueSubscriber* source);

  /// The gateway client sessions register their subscribers with.
  [[nodiscard]] BasicControlPointValueUpdateGateway& GetLocalGateway() { return local_; }
  [[nodiscard]] ReducerControlPointValueUpdateGateway& GetReducerGateway() { return reducer_; }
  /// The local gateway, or the reducer with option bit 5.
  [[nodiscard]] IControlPointValueUpdateGateway& GetGatewayInUse() const { return *gatewayInUse_; }

  /// Whether bit `bit` (0 to 31) of the option word is set; false for other bits.
  [[nodiscard]] bool IsOptionSet(uint32_t bit) const { return bit < 32 && (options_ & (1u << bit)) != 0; }
  [[nodiscard]] uint32_t GetOptions() const { return options_; }
  [[nodiscard]] const String& GetName() const { return name_; }

  /// Raised by a client session around a write that may touch virtual control points only.
  void RaiseVirtualOnlyDepth() { ++virtualOnlyDepth_; }
  void LowerVirtualOnlyDepth() {
    if (virtualOnlyDepth_ > 0) --virtualOnlyDepth_;
  }
  [[nodiscard]] int32_t GetVirtualOnlyDepth() const { return virtualOnlyDepth_; }

  /// While held (nesting), deliveries are kept, newest value per address, and go to the
  /// gateway in use at the outermost release, in one incoming burst. A client session
  /// holds them around an adjustment: the local gateway adds the deltas to its cache
  /// after the mixer has answered, and the mixer's own result must be the last word.
  void HoldDeliveries() { ++holdDepth_; }
  void ReleaseHeldDeliveries();

  /// Lets the session follow the metering broadcast address once attached (with option
  /// bit 7). The mixer daemon's frame session; the host daemon never does.
  void EnableBroadcastMetering() { broadcastMeteringEnabled_ = true; }
  [[nodiscard]] bool HasBroadcastAddressNotifier() const { return notifier_ != nullptr; }

  /// With a shared-memory name: ends every session accepted on a port whose peer the
  /// table "<name>_allowedips" no longer lists (no table: everyone stays). Sessions that
  /// connected out, such as the frame link, stay. Returns how many were ended.
  uint32_t RecheckAllowedClients();
  /// "ovtU": int32 "ip" (default all ones) and int16 "port" (default 0) to resend to.
  void ResendOSCValues(AbstractReflectSession& from, const Message& msg);

  /// The filter a virtual-only write ("ovtO") passes its sets through: only addresses it
  /// accepts are written. Null (the default): no filtering.
  [[nodiscard]] virtual AddressFilterRef GetVirtualsOnlyFilter() { return AddressFilterRef(); }

 protected:
  void SetConnected(bool connected) { connected_ = connected; }

 private:
  String name_;
  ReducerControlPointValueUpdateGateway reducer_;
  BasicControlPointValueUpdateGateway local_;
  IControlPointValueUpdateGateway* gatewayInUse_;
  bool connected_ = false;
  uint32_t options_;
  uint32_t localEchoDepth_ = 0;
  int32_t virtualOnlyDepth_ = 0;
  uint32_t holdDepth_ = 0;
  Hashtable<ControlPointAddress, ControlPointValue> held_;
  bool broadcastMeteringEnabled_ = false;
  std::unique_ptr<BroadcastAddressNotifier> notifier_;
};

}  // namespace msgkit
