// NetworkControlPointValueUpdateGateway.h — the bottom of a control-point chain: mixer-protocol requests out, replies up.
#pragma once

#include "automation/INetworkTransmitter.h"
#include "automation/ProxyControlPointValueUpdateGateway.h"
#include "controlpoints/INetworkDataGenerator.h"
#include "controlpoints/INetworkReceiver.h"
#include "msgkit/util/Hashtable.h"

#include <cstdint>

namespace msgkit {

/// What-codes of the mixer protocol that the client side sends and reads.
constexpr uint32_t kMixerSubscribeCode = MakeTypeCode("ovt1");
constexpr uint32_t kMixerUnsubscribeCode = MakeTypeCode("ovt2");
constexpr uint32_t kMixerUnsubscribeAllCode = MakeTypeCode("ovt3");
constexpr uint32_t kMixerSetValuesCode = MakeTypeCode("ovt4");
constexpr uint32_t kMixerKeyedRequestCode = MakeTypeCode("ovt7");
constexpr uint32_t kMixerCancelKeyedCode = MakeTypeCode("ovt=");
constexpr uint32_t kMixerCopyValuesCode = MakeTypeCode("ovtC");
constexpr uint32_t kMixerAdjustValuesCode = MakeTypeCode("ovtF");
constexpr uint32_t kMixerValueUpdatesCode = MakeTypeCode("ovr1");
constexpr uint32_t kMixerKeyedValuesCode = MakeTypeCode("ovr2");
/// Field names of the mixer protocol besides "a" and "v".
constexpr const char* kMixerFlagsField = "flags";
constexpr const char* kMixerKeyField = "k";
constexpr const char* kMixerMinimumsField = "minv";
constexpr const char* kMixerMaximumsField = "maxv";

/// Client side of the mixer protocol on one connection of a transmitter. Requests from
/// the gateway above become "ovt" messages: writes of up to 32 addresses are coalesced
/// per address while the transmitter is not ready (the newest value wins), larger ones go
/// at once; subscription requests are split into messages of at most the configured
/// number of addresses, and no removal goes out on a connection before its first
/// successful subscription. Replies "ovr1" and "ovr2" and connection changes go up to the
/// target (the gateway above). Counted, or a member of a chain object; thread of the
/// chain. Every send failure is returned as -1; nothing locks.
class NetworkControlPointValueUpdateGateway : public ProxyControlPointValueUpdateGateway,
                                              public INetworkReceiver,
                                              public INetworkDataGenerator {
 public:
  /// The subscription limit that means none.
  static constexpr uint32_t kNoAddressLimit = 0xFFFFFFFFu;
  /// Writes of more addresses than this are never coalesced.
  static constexpr uint32_t kMaxCoalescedAddresses = 32;

  /// `transmitter` (may be null: every send then fails) outlives this gateway; `target`
  /// is the gateway above, held as given.
  NetworkControlPointValueUpdateGateway(INetworkTransmitter* transmitter,
                                        const ControlPointValueUpdateGatewayRef& target, int32_t connectionId,
                                        uint32_t maxAddressesPerSubscriptionMessage);
  /// Held values are dropped unsent.
  ~NetworkControlPointValueUpdateGateway() override;

  // Gateway operations. Batches map to the transmitter's outgoing batches (title unused).
  void BeginBatch(const char* undoTitle = nullptr) override;
  /// The transmitter's end; always 0 (the transmitter reports nothing).
  [[nodiscard]] int32_t EndBatch() override;
  /// Flushes held values first, so the message never overtakes earlier writes.
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber* subscriber) override;
  using ProxyControlPointValueUpdateGateway::BeginIncomingBatch;
  using ProxyControlPointValueUpdateGateway::EndIncomingBatch;
  [[nodiscard]] bool IsConnected() const override { return connected_; }

  /// "ovt1" (split); held values go first.
  [[nodiscard]] int32_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                             IControlPointValueSubscriber* subscriber) override;
  /// "ovt2" (split), only after a successful "ovt1" on this connection; else 0.
  [[nodiscard]] int32_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                IControlPointValueSubscriber* subscriber) override;
  /// One bare "ovt3" for null, only after a successful "ovt1"; -1 (logged) for a
  /// specific subscriber: the server knows only the connection.
  [[nodiscard]] int32_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override;
  /// "ovt4" at once for more than 32 addresses (held values first) or when nothing is
  /// held and the transmitter is ready; else merged into the held values.
  [[nodiscard]] int32_t SetControlPointValues(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values,
                                              IControlPointValueSubscriber* origin, int32_t flags) override;
  /// "ovtF" with the optional "minv" and "maxv"; held values go first.
  [[nodiscard]] int32_t AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                 const IControlPointValueSet& deltas,
                                                 const IControlPointValueSet* minimums,
                                                 const IControlPointValueSet* maximums,
                                                 IControlPointValueSubscriber* origin) override;
  /// "ovt7": "k", "a" when given, "flags" when not 0.
  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                                           int32_t flags, IControlPointValueSubscriber* subscriber) override;
  /// "ovt=" with "k".
  [[nodiscard]] int32_t CancelKeyedValues(const String& key, IControlPointValueSubscriber* subscriber) override;
  /// "ovtC": "a" twice, source first; -1 when either set is missing.
  [[nodiscard]] int32_t CopyControlPointValues(const ControlPointAddressSetRef& source,
                                               const ControlPointAddressSetRef& destination) override;
  /// False and null: the target above asks this gateway's target in turn, so passing
  /// these up would bounce between the two for ever. Ask the top of the chain.
  [[nodiscard]] bool IsEchoingLocalChange() const override { return false; }
  [[nodiscard]] const ControlPointValue* GetCachedValue(const ControlPointAddress&) const override {
    return nullptr;
  }
  /// Nothing: this gateway serves a connection, not subscribers.
  void RegisterSubscriber(IControlPointValueSubscriber*, bool) override {}
  void UnregisterSubscriber(IControlPointValueSubscriber*) override {}

  // INetworkReceiver (the connection id is not used).
  void BeginIncomingBatch(int32_t connectionId) override;
  /// "ovr1" and "ovr2" go up (0, also for a reply without sets); -1 for a null message
  /// or any other what-code, which the caller may pass elsewhere.
  [[nodiscard]] int32_t NetworkMessageReceived(const MessageRef& message, int32_t connectionId) override;
  void EndIncomingBatch(int32_t connectionId) override;
  void NetworkConnected(int32_t connectionId) override;
  void NetworkDisconnected(int32_t connectionId) override;

  // INetworkDataGenerator.
  [[nodiscard]] bool HasPendingData() const override { return pending_.HasItems(); }
  /// Sends the held values when the transmitter is ready.
  void GeneratePendingData() override;

  /// The transmitter's SendMessageToConnection; -1 without a transmitter.
  [[nodiscard]] int32_t TransmitMessage(const MessageRef& message);
  /// `what` with the sets archived under "a" and "v" (either may be null) and "flags"
  /// when not 0, transmitted.
  [[nodiscard]] int32_t SendSetMessage(uint32_t what, const IControlPointAddressSet* addresses,
                                       const IControlPointValueSet* values, int32_t flags);
  /// `what` over `addresses` in messages of at most the limit, in order; stops at the
  /// first failure (-1).
  [[nodiscard]] int32_t SendSubscriptionMessages(uint32_t what, const IControlPointAddressSet& addresses);
  /// Sends the held values as one "ovt4" with their merged flags, then forgets them,
  /// sent or not (a refused send loses them). 0 when nothing was held.
  int32_t FlushPendingValues();

  [[nodiscard]] INetworkTransmitter* GetTransmitter() const { return transmitter_; }
  [[nodiscard]] int32_t GetConnectionId() const { return connectionId_; }
  [[nodiscard]] uint32_t GetMaxAddressesPerSubscriptionMessage() const { return maxAddressesPerMessage_; }
  [[nodiscard]] bool HasServerSubscriptions() const { return serverSubscriptions_; }
  [[nodiscard]] uint32_t GetNumPendingValues() const { return pending_.GetNumItems(); }
  /// True when a small write would go out at once: the transmitter takes output and
  /// no values are held.
  [[nodiscard]] bool IsReadyWithNothingHeld() const {
    return transmitter_ != nullptr && pending_.IsEmpty() && transmitter_->IsReadyForOutput(connectionId_);
  }
  [[nodiscard]] int32_t GetPendingFlags() const { return pendingFlags_; }

 private:
  [[nodiscard]] int32_t MergePendingValues(const IControlPointAddressSet& addresses,
                                           const IControlPointValueSet& values, int32_t flags);

  INetworkTransmitter* transmitter_;
  int32_t connectionId_;
  bool connected_ = false;
  Hashtable<ControlPointAddress, ControlPointValue> pending_;
  int32_t pendingFlags_ = 0;
  uint32_t maxAddressesPerMessage_;
  bool serverSubscriptions_ = false;
};

}  // namespace msgkit
