// UDPBroadcastUpdateGateway.cpp — meter subscriptions, datagram decoding and the shared gateways per source.
#include "automation/UDPBroadcastUpdateGateway.h"

#include "automation/BasicControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

#include <new>

namespace msgkit {

namespace {

using SharedGatewayTable = Hashtable<uint32_t, UDPBroadcastUpdateGatewayRef>;

// Never destroyed: gateways still shared at exit would otherwise release their
// records into pools that static destruction has already taken down.
SharedGatewayTable& SharedGateways() {
  // The table is built in place inside this static byte array on the first call. A byte array has
  // no destructor to run at exit, and the function-local static pointer makes sure the
  // construction happens once.
  alignas(SharedGatewayTable) static unsigned char storage[sizeof(SharedGatewayTable)];
  static SharedGatewayTable* table = ::new (storage) SharedGatewayTable();
  return *table;
}

}  // namespace

UDPBroadcastUpdateGateway::UDPBroadcastUpdateGateway() = default;

// Kept packets and blocks go first, so whatever a subscriber does while it is being detached finds
// no meters here. The walk is of the registering kind, which bears the removal of the entry it
// stands on.
UDPBroadcastUpdateGateway::~UDPBroadcastUpdateGateway() {
  packets_.Clear();
  blocks_.Clear();
  // A subscriber still attached would unregister from freed memory when it goes: make
  // it forget this gateway now.
  Hashtable<IControlPointValueSubscriber*, bool>::Iterator walk(subscribers_);
  for (IControlPointValueSubscriber* const* key = walk.NextKey(); key != nullptr; key = walk.NextKey()) {
    IControlPointValueSubscriber* subscriber = *key;
    // A subscriber that has since been given another gateway keeps it; only a pointer back to this
    // object is reset.
    if (subscriber->GetGateway() == this) subscriber->SetGateway(nullptr);
  }
  subscribers_.Clear();
}

// Registration has to come before any subscription, because SetMixerSubscription refuses a
// subscriber missing from this table. Registering twice leaves one entry, so a single
// UnregisterSubscriber undoes both. When the entry can't be stored the caller isn't told, and its
// later subscriptions answer -1.
void UDPBroadcastUpdateGateway::RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool) {
  if (subscriber == nullptr) return;
  (void)subscribers_.PutValue(subscriber, true);  // out of memory: the table has logged
}

void UDPBroadcastUpdateGateway::UnregisterSubscriber(IControlPointValueSubscriber* subscriber) {
  // Null must stop here: passed on to RemoveAllMixerSubscriptions it would mean every subscriber's
  // meters. The meters go before the table entry, since that method turns an unregistered
  // subscriber away and its pointer would stay in the blocks.
  if (subscriber == nullptr || !subscribers_.ContainsKey(subscriber)) return;
  (void)RemoveAllMixerSubscriptions(subscriber);  // registered: cannot fail
  (void)subscribers_.RemoveEntry(subscriber);
}

// The match is exact, so the index component and the flag must both be 0, as in the keys
// SetMixerSubscription makes. The pointer is borrowed: a caller that may trigger notifications
// needs a reference of its own.
MeterCategoryBlock* UDPBroadcastUpdateGateway::FindBlock(const ControlPointAddress& blockAddress) const {
  const MeterCategoryBlockRef* block = blocks_.GetValuePointer(blockAddress);
  return block != nullptr ? block->GetItem() : nullptr;
}

int32_t UDPBroadcastUpdateGateway::SetMixerSubscription(const IControlPointAddressSet& addresses,
                                                        IControlPointValueSubscriber* subscriber, bool add) {
  // Null fails here too, as RegisterSubscriber never stores it.
  if (!subscribers_.ContainsKey(subscriber)) {
    (void)WriteLogLine(kLogCritical,
                       "UDPBroadcastUpdateGateway:  SetMixerSubscription(%i) from a subscriber %p that isn't "
                       "registered!\n",
                       add ? 1 : 0, static_cast<void*>(subscriber));
    addresses.PrintToStream();
    return -1;
  }
  AddressIteratorRef walk;
  if (addresses.GetIterator(walk) != 0) return -1;  // logged there
  for (const ControlPointAddress* address = walk->GetNextAddress(); address != nullptr;
       address = walk->GetNextAddress()) {
    // The component after the leading names is the meter's index. With index 5 at component 2, the
    // block key has 0 there and 5 is handed to the block, so all meters that differ only in that
    // component share one block.
    const uint32_t position = address->GetNamePrefixLength();
    if (position >= ControlPointAddress::kNumComponents) continue;  // no index component
    // The component is signed. A negative index such as -1 becomes 4294967295 in the cast below,
    // which is above 511 and so is refused like other indices out of range.
    const int16_t index = address->GetComponent(position);
    ControlPointAddress blockAddress = *address;
    blockAddress.SetComponent(position, 0);
    // The key has to come out just as DecodeSections builds it from a section, or arriving meters
    // would not find their block.
    blockAddress.SetFlag(0);

    MeterCategoryBlockRef* existing = blocks_.GetValuePointer(blockAddress);
    if (existing != nullptr) {
      // Hold the block: a subscriber told a known value may unsubscribe it away.
      const MeterCategoryBlockRef block = *existing;
      if (block->SetSubscription(static_cast<uint32_t>(index), subscriber, add) != 0) return -1;
      // The entry is looked up again by address because `existing` may point at a removed entry
      // after the notification. Dropping an empty block lets later datagrams skip that section.
      if (block->GetCount() == 0) (void)blocks_.RemoveEntry(blockAddress);  // may be gone already
      continue;
    }
    // Without a block there is nothing to remove, which is not an error; the walk goes on with the
    // next address.
    if (!add) continue;
    MeterCategoryBlockRef block(NewObject<MeterCategoryBlock>(blockAddress));
    if (!block) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    // The new block gets its subscription before it enters the table, so a refused index leaves no
    // empty block behind; the local reference frees it.
    if (block->SetSubscription(static_cast<uint32_t>(index), subscriber, true) != 0) return -1;
    if (blocks_.PutValue(blockAddress, block) != 0) return -1;  // the table has logged
  }
  return 0;
}

int32_t UDPBroadcastUpdateGateway::RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) {
  // The registrations stay, so the subscribers can subscribe again without registering anew.
  if (subscriber == nullptr) {
    blocks_.Clear();
    return 0;
  }
  if (!subscribers_.ContainsKey(subscriber)) {
    (void)WriteLogLine(kLogCritical,
                       "UDPBroadcastUpdateGateway:  RemoveAllMixerSubscriptions from a subscriber %p that isn't "
                       "registered!\n",
                       static_cast<void*>(subscriber));
    return -1;
  }
  // Registered walk: removing the entry it stands on is safe.
  Hashtable<ControlPointAddress, MeterCategoryBlockRef>::Iterator walk(blocks_);
  const ControlPointAddress* key = nullptr;
  MeterCategoryBlockRef* block = nullptr;
  while (walk.GetNextKeyAndValue(key, block) == 0) {
    (*block)->RemoveSubscriber(subscriber);
    if ((*block)->GetCount() == 0) {
      const ControlPointAddress emptied = *key;  // the entry's own key goes with it
      (void)blocks_.RemoveEntry(emptied);
    }
  }
  return 0;
}

void UDPBroadcastUpdateGateway::HandleMeteringPacket(const ByteBufferRef& packet) {
  if (packet) {
    const uint32_t numBytes = packet->GetNumBytes();
    const uint8_t* bytes = packet->GetBuffer();
    // The length test also covers the read of byte 4 below. That byte is the key, so at most 256
    // packets wait, and a later one in the same slot replaces the earlier undecoded. Only the
    // reference is kept: the buffer must not be refilled before the burst is decoded.
    if (numBytes < kMeteringPacketHeaderBytes || bytes[0] != 'M' || bytes[1] != 'T') return;
    (void)packets_.PutValue(bytes[4], packet);  // out of memory: this datagram is lost (logged)
    return;
  }
  if (packets_.IsEmpty()) return;
  // Decode from a private table: a notified subscriber may feed or drop this gateway.
  Hashtable<uint8_t, ByteBufferRef> kept;
  // The swap leaves packets_ empty, so a datagram fed in during the notifications waits for the
  // next burst.
  kept.SwapContents(packets_);
  // The reference keeps this object alive until the decoding ends. An object with a count of 0 is
  // not owned by references, and wrapping it in one would delete it on return.
  const UDPBroadcastUpdateGatewayRef hold(GetRefCount() > 0 ? this : nullptr);
  Hashtable<uint8_t, ByteBufferRef>::Iterator walk(kept, kHashtableIteratorNoRegister);
  for (ByteBufferRef* keptPacket = walk.NextValue(); keptPacket != nullptr; keptPacket = walk.NextValue()) {
    DecodeSections((*keptPacket)->GetBuffer(), (*keptPacket)->GetNumBytes());
  }
}

// Works past the slots: kept packets are neither used nor changed. The bytes are read between
// notifications, so they must stay valid until the call returns.
void UDPBroadcastUpdateGateway::DecodeMeteringPacket(const uint8_t* bytes, uint32_t numBytes) {
  if (bytes == nullptr || numBytes < kMeteringPacketHeaderBytes || bytes[0] != 'M' || bytes[1] != 'T') return;
  const UDPBroadcastUpdateGatewayRef hold(GetRefCount() > 0 ? this : nullptr);
  DecodeSections(bytes, numBytes);
}

// After the 6 header bytes come sections of five little-endian 16-bit fields and a payload. With
// payloads of 4 and 2 bytes the sections start at 6 and 20, and the datagram ends at 32.
void UDPBroadcastUpdateGateway::DecodeSections(const uint8_t* bytes, uint32_t numBytes) {
  uint32_t offset = kMeteringPacketHeaderBytes;
  while (offset < numBytes) {
    const uint32_t left = numBytes - offset;
    if (left < kMeteringSectionHeaderBytes) {
      (void)WriteLogLine(kLogError,
                         "UDP Broadcast metering:  Truncated section header, %lu bytes present, %lu expected!\n",
                         static_cast<unsigned long>(left), static_cast<unsigned long>(kMeteringSectionHeaderBytes));
      return;
    }
    const uint8_t* section = bytes + offset;
    const int16_t c0 = static_cast<int16_t>(ReadLittle16(section));
    const int16_t c1 = static_cast<int16_t>(ReadLittle16(section + 2));
    const uint16_t firstIndex = ReadLittle16(section + 4);
    const int16_t c4 = static_cast<int16_t>(ReadLittle16(section + 6));
    uint32_t length = ReadLittle16(section + 8);
    const uint32_t payloadLeft = left - kMeteringSectionHeaderBytes;
    // In a datagram of 30 bytes whose section starts at 6, 14 payload bytes are left; a stated
    // length of 20 is cut to 14, those meters are still updated, and the offset reaches 30 and
    // ends the loop.
    if (length > payloadLeft) {
      (void)WriteLogLine(kLogError,
                         "UDP Broadcast metering:  Truncated section payload!  Expected %u bytes, have %u bytes!\n",
                         length, payloadLeft);
      length = payloadLeft;
    }
    // Rebuilds the block key with a zero where the index goes. When the second name is already
    // kMeter the index is component 2; otherwise kMeter is put third and the index is component 3.
    const ControlPointAddress blockAddress(c0, c1, c1 == component::kMeter ? int16_t(0) : component::kMeter, 0, c4);
    const MeterCategoryBlockRef* block = blocks_.GetValuePointer(blockAddress);
    if (block != nullptr) {
      // Held across the notifications, which may unsubscribe the block away.
      const MeterCategoryBlockRef held = *block;
      held->UpdateMeters(firstIndex, section + kMeteringSectionHeaderBytes, length);
      if (held->GetCount() == 0) (void)blocks_.RemoveEntry(blockAddress);
    }
    // Advances by at least 10 bytes even for an empty payload, so the loop ends. Sections nobody
    // subscribed to are stepped over the same way.
    offset += kMeteringSectionHeaderBytes + length;
  }
}

UDPBroadcastUpdateGatewayRef GetUDPBroadcastUpdateGateway(uint32_t meteringKey,
                                                          IBroadcastUDPSocketProvider* provider) {
  SharedGatewayTable& shared = SharedGateways();
  const UDPBroadcastUpdateGatewayRef* found = shared.GetValuePointer(meteringKey);
  // An existing gateway is returned whatever the provider, even null. Key 0 is never stored, so it
  // falls through to the refusal below.
  if (found != nullptr) return *found;
  if (meteringKey == 0 || provider == nullptr) return UDPBroadcastUpdateGatewayRef();

  UDPBroadcastUpdateGatewayRef gateway(NewObject<UDPBroadcastUpdateGateway>());
  if (!gateway) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return UDPBroadcastUpdateGatewayRef();
  }
  const BroadcastUDPSocketObjectRef socketObject =
      provider->CreateBroadcastUDPSocketObject(gateway.GetItem(), meteringKey);
  // Nothing has been stored yet, so a later call for this key tries the provider again.
  if (!socketObject) return UDPBroadcastUpdateGatewayRef();
  // On failure the locals are released in reverse order, the socket object before the gateway it
  // was created with.
  if (shared.PutValue(meteringKey, gateway) != 0) return UDPBroadcastUpdateGatewayRef();
  gateway->SetSocketObject(socketObject);
  return gateway;
}

void ReleaseUnusedUDPBroadcastUpdateGateways() {
  SharedGatewayTable& shared = SharedGateways();
  SharedGatewayTable::Iterator walk(shared);
  const uint32_t* key = nullptr;
  UDPBroadcastUpdateGatewayRef* gateway = nullptr;
  while (walk.GetNextKeyAndValue(key, gateway) == 0) {
    // A gateway just obtained has no subscriber yet. Register one before this runs; otherwise the
    // gateway leaves the table, a holder's reference keeps it alive, and the next request for its
    // key creates a second one.
    if (!(*gateway)->HasSubscribers()) {
      const uint32_t unused = *key;  // the entry's own key goes with it
      (void)shared.RemoveEntry(unused);
    }
  }
}

uint32_t GetNumSharedUDPBroadcastUpdateGateways() { return SharedGateways().GetNumItems(); }

// Defined here, with the shared gateways it looks up, so the basic gateway's own files
// need know nothing of metering sockets.
int32_t BasicControlPointValueUpdateGateway::SetUDPMeteringAddress(uint32_t meteringKey,
                                                                   IBroadcastUDPSocketProvider* provider) {
  if (meteringKey == GetMeteringKey()) return 0;
  UDPBroadcastUpdateGatewayRef gateway;
  // Key 0 skips the lookup, so SetMeteringGateway receives an empty reference, just as it does for
  // a key without a socket.
  if (meteringKey != 0) gateway = GetUDPBroadcastUpdateGateway(meteringKey, provider);
  // No gateway for the key (no socket): the meters stay with the target.
  SetMeteringGateway(meteringKey, ControlPointValueUpdateGatewayRef(gateway), &ReleaseUnusedUDPBroadcastUpdateGateways);
  return 0;
}

}  // namespace msgkit
