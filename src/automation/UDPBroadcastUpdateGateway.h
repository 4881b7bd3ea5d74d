// UDPBroadcastUpdateGateway.h — the read-only gateway that turns "MT" metering datagrams into meter values.
#pragma once

#include "automation/IBroadcastUDPSocketProvider.h"
#include "automation/MeterCategoryBlock.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/MeteringSocket.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Hashtable.h"

#include <cstdint>

namespace msgkit {

/// First metering port; a source uses 24000 + the low 10 bits of its address.
/// Bytes of the datagram header and of a section header.
constexpr uint32_t kMeteringPacketHeaderBytes = 6;
constexpr uint32_t kMeteringSectionHeaderBytes = 10;


/// Serves meter addresses from the metering datagrams of one source: subscribers
/// register and subscribe here (nothing else: every write answers -1), the socket
/// object hands it datagrams, and each burst's newest datagram per packet slot is
/// decoded into the subscribed meters, telling the subscribers of changed values.
/// Shared per source through GetUDPBroadcastUpdateGateway; counted. Thread of its
/// owner (a window's GUI thread or a server loop); nothing locks. Bad sections are
/// logged and decoding keeps what is valid.
class UDPBroadcastUpdateGateway : public IControlPointValueUpdateGateway {
 public:
  UDPBroadcastUpdateGateway();
  /// Detaches the subscribers still attached (unannounced) and releases the blocks and
  /// the socket object.
  ~UDPBroadcastUpdateGateway() override;

  /// With a packet: keeps a datagram that begins "MT" and has at least 6 bytes under
  /// its slot (byte 4), replacing an older one; others are ignored. With an empty
  /// reference: decodes the kept packets and forgets them.
  void HandleMeteringPacket(const ByteBufferRef& packet);
  /// Decodes one datagram at once (what a burst of one does); malformed sections are
  /// logged and cut short. Exposed for the datagram fuzz target.
  void DecodeMeteringPacket(const uint8_t* bytes, uint32_t numBytes);

  [[nodiscard]] int32_t SendMessageToServer(const MessageRef&, IUpdateGatewaySubscriber*) override { return -1; }
  void DetachAllSubscribers() override {}
  /// Always: datagrams come or they don't.
  [[nodiscard]] bool IsConnected() const override { return true; }

  [[nodiscard]] int32_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                             IControlPointValueSubscriber* subscriber) override {
    return SetMixerSubscription(addresses, subscriber, true);
  }
  [[nodiscard]] int32_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                IControlPointValueSubscriber* subscriber) override {
    return SetMixerSubscription(addresses, subscriber, false);
  }
  /// Null: every meter goes. -1 (logged) for an unregistered subscriber.
  [[nodiscard]] int32_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override;
  // Read-only: every write and request is refused.
  [[nodiscard]] int32_t SetControlPointValues(const IControlPointAddressSet&, const IControlPointValueSet&,
                                              IControlPointValueSubscriber*, int32_t) override {
    return -1;
  }
  [[nodiscard]] int32_t AdjustControlPointValues(const IControlPointAddressSet&, const IControlPointValueSet&,
                                                 const IControlPointValueSet*, const IControlPointValueSet*,
                                                 IControlPointValueSubscriber*) override {
    return -1;
  }
  [[nodiscard]] int32_t RequestKeyedValues(const String&, const ControlPointAddressSetRef&, int32_t,
                                           IControlPointValueSubscriber*) override {
    return -1;
  }
  [[nodiscard]] int32_t CancelKeyedValues(const String&, IControlPointValueSubscriber*) override { return -1; }
  [[nodiscard]] int32_t CopyControlPointValues(const ControlPointAddressSetRef&,
                                               const ControlPointAddressSetRef&) override {
    return -1;
  }
  void DeliverValueUpdates(const IControlPointAddressSet&, const IControlPointValueSet&) override {}
  [[nodiscard]] bool IsEchoingLocalChange() const override { return false; }
  void DeliverKeyedValues(const String&, const ControlPointAddressSetRef&, const ControlPointValueSetRef&) override {}
  [[nodiscard]] const ControlPointValue* GetCachedValue(const ControlPointAddress&) const override { return nullptr; }
  void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsUpdatesDone) override;
  /// Drops the subscriber's meters and forgets it; an unknown subscriber: nothing.
  void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) override;
  void GatewayDisconnected() override {}
  void GatewayConnected() override {}

  /// Adds (or removes) one subscription per address. Addresses without an index
  /// component are skipped; removals of unknown meters too. -1 (logged) for an
  /// unregistered subscriber; -1 for an index above 511 or a failed allocation, in which
  /// case the rest of the set is not handled.
  [[nodiscard]] int32_t SetMixerSubscription(const IControlPointAddressSet& addresses,
                                             IControlPointValueSubscriber* subscriber, bool add);

  [[nodiscard]] bool HasSubscribers() const { return subscribers_.HasItems(); }
  [[nodiscard]] bool IsSubscriberRegistered(IControlPointValueSubscriber* subscriber) const {
    return subscribers_.ContainsKey(subscriber);
  }
  /// The block of a block address (first index 0), or null.
  [[nodiscard]] MeterCategoryBlock* FindBlock(const ControlPointAddress& blockAddress) const;
  [[nodiscard]] uint32_t GetNumBlocks() const { return blocks_.GetNumItems(); }
  [[nodiscard]] uint32_t GetNumKeptPackets() const { return packets_.GetNumItems(); }
  [[nodiscard]] const BroadcastUDPSocketObjectRef& GetSocketObject() const { return socketObject_; }
  void SetSocketObject(const BroadcastUDPSocketObjectRef& socketObject) { socketObject_ = socketObject; }

 private:
  void DecodeSections(const uint8_t* bytes, uint32_t numBytes);

  Hashtable<IControlPointValueSubscriber*, bool> subscribers_;
  Hashtable<ControlPointAddress, MeterCategoryBlockRef> blocks_;
  BroadcastUDPSocketObjectRef socketObject_;
  Hashtable<uint8_t, ByteBufferRef> packets_;
};

using UDPBroadcastUpdateGatewayRef = Ref<UDPBroadcastUpdateGateway>;

/// The shared gateway of `meteringKey` (made on first use, its socket object asked of
/// `provider`), or an empty reference for key 0, without a provider, when the provider
/// has no socket, or on out of memory. Thread of the gateways' owner.
[[nodiscard]] UDPBroadcastUpdateGatewayRef GetUDPBroadcastUpdateGateway(uint32_t meteringKey,
                                                                        IBroadcastUDPSocketProvider* provider);
/// Lets go of every shared gateway that no subscriber is registered with; each goes,
/// with its socket, when nobody else holds it.
void ReleaseUnusedUDPBroadcastUpdateGateways();
/// The number of shared gateways held now.
[[nodiscard]] uint32_t GetNumSharedUDPBroadcastUpdateGateways();

}  // namespace msgkit
