// NetworkControlPointValueUpdateGateway.cpp — mixer-protocol requests, write coalescing and reply delivery.
#include "automation/NetworkControlPointValueUpdateGateway.h"

#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/Queue.h"
#include "util/OrvUtilityFunctions.h"

namespace msgkit {

namespace {

// Requests larger than this are worth a timed debug line.
constexpr uint32_t kDebugReportAddresses = 2;

}  // namespace

// The transmitter is kept as a plain pointer and is not deleted here, so it must outlive this
// object. It may be null: each use checks for that, and sends then return -1.
NetworkControlPointValueUpdateGateway::NetworkControlPointValueUpdateGateway(
    INetworkTransmitter* transmitter, const ControlPointValueUpdateGatewayRef& target, int32_t connectionId,
    uint32_t maxAddressesPerSubscriptionMessage)
    : ProxyControlPointValueUpdateGateway(target, -1),
      transmitter_(transmitter),
      connectionId_(connectionId),
      maxAddressesPerMessage_(maxAddressesPerSubscriptionMessage) {}

// Values still held for a later flush are dropped here, not sent.
NetworkControlPointValueUpdateGateway::~NetworkControlPointValueUpdateGateway() { pending_.Clear(); }

// The title is ignored. The bracket is opened on the transmitter for this connection and does not
// touch the held values, so each call needs its matching EndBatch().
void NetworkControlPointValueUpdateGateway::BeginBatch(const char*) {
  if (transmitter_ != nullptr) transmitter_->BeginOutgoingBatch(connectionId_);
}

int32_t NetworkControlPointValueUpdateGateway::EndBatch() {
  if (transmitter_ != nullptr) transmitter_->EndOutgoingBatch(connectionId_);
  return 0;
}

// Every send in this class ends here, which lets callers pass a null message or run without a
// transmitter and simply get -1. Otherwise the result is the transmitter's own status.
int32_t NetworkControlPointValueUpdateGateway::TransmitMessage(const MessageRef& message) {
  if (transmitter_ == nullptr || !message) return -1;
  return transmitter_->SendMessageToConnection(message, connectionId_);
}

int32_t NetworkControlPointValueUpdateGateway::SendMessageToServer(const MessageRef& message,
                                                                   IUpdateGatewaySubscriber*) {
  (void)FlushPendingValues();  // a lost flush is the flush's failure, not this message's
  return TransmitMessage(message);
}

// Either set may be null: subscription requests carry no values, and RemoveAllMixerSubscriptions()
// passes neither set. The flags field is added only when nonzero, so a message without it means
// flags of 0.
int32_t NetworkControlPointValueUpdateGateway::SendSetMessage(uint32_t what, const IControlPointAddressSet* addresses,
                                                              const IControlPointValueSet* values, int32_t flags) {
  const MessageRef message = CreateAddressValueMessage(what, addresses, values);
  if (!message) return -1;  // logged there
  if (flags != 0 && message->AppendInt32(kMixerFlagsField, flags) != 0) return -1;
  return TransmitMessage(message);
}

// Returns 0 for an empty set without sending anything. The first piece that fails ends the loop
// with -1, but pieces already sent are not taken back, so -1 does not mean that the server
// received nothing.
int32_t NetworkControlPointValueUpdateGateway::SendSubscriptionMessages(uint32_t what,
                                                                        const IControlPointAddressSet& addresses) {
  const uint32_t count = addresses.GetSize();
  if (count == 0) return 0;
  // The limit itself still fits in one message: with a limit of 50, 50 addresses go out whole and
  // 51 go through SplitAddressSet().
  if (count <= maxAddressesPerMessage_) return SendSetMessage(what, &addresses, nullptr, 0);
  Queue<ControlPointAddressSetRef> pieces;
  // The caller's set is borrowed for the length of this call only.
  const ControlPointAddressSetRef whole(const_cast<IControlPointAddressSet*>(&addresses), false);
  if (SplitAddressSet(whole, pieces, maxAddressesPerMessage_) != 0) return -1;
  for (uint32_t i = 0; i < pieces.GetNumItems(); ++i) {
    if (!pieces[i] || SendSetMessage(what, pieces[i].GetItem(), nullptr, 0) != 0) return -1;
  }
  return 0;
}

// Sends all held writes as one set-values message and empties the table whatever the outcome, so a
// failed flush loses those values and is not retried. The result is the send status, or 0 when
// nothing was held.
int32_t NetworkControlPointValueUpdateGateway::FlushPendingValues() {
  if (pending_.IsEmpty()) return 0;
  // Both sets are views of the same table, which is what keeps each address paired with its value.
  // They read pending_ directly, so the message must be built before the table is cleared.
  const TableAddressSet<ControlPointValue> addresses(&pending_);
  const TableValueSet<ControlPointAddress> values(&pending_);
  const int32_t result = SendSetMessage(kMixerSetValuesCode, &addresses, &values, pendingFlags_);
  // The flags belong to the writes just sent; left set, they would leak into the next group of
  // held values.
  pendingFlags_ = 0;
  pending_.Clear();
  return result;
}

int32_t NetworkControlPointValueUpdateGateway::AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                                    IControlPointValueSubscriber*) {
  const uint32_t count = addresses.GetSize();
  if (count > kDebugReportAddresses) {
    LogTimedDebugMessage("NetworkGateway:  Sending add-subscription request with %lu items to ravozo\n",
                         static_cast<unsigned long>(count));
  }
  (void)FlushPendingValues();  // held values must reach the server before the new values come back
  const int32_t result = SendSubscriptionMessages(kMixerSubscribeCode, addresses);
  // Records that at least one subscribe request went out on this connection, not which addresses
  // it covered. RemoveMixerSubscription() and RemoveAllMixerSubscriptions() use it to skip
  // pointless requests.
  if (result == 0) serverSubscriptions_ = true;
  return result;
}

// A successful removal leaves serverSubscriptions_ set, because other addresses may still be
// subscribed. The flag is cleared by RemoveAllMixerSubscriptions() or by a change of connection.
int32_t NetworkControlPointValueUpdateGateway::RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                                       IControlPointValueSubscriber*) {
  const uint32_t count = addresses.GetSize();
  if (count > kDebugReportAddresses) {
    LogTimedDebugMessage("NetworkGateway:  Sending remove-subscription request with %lu items to ravozo\n",
                         static_cast<unsigned long>(count));
  }
  // A connection that never subscribed has nothing to remove.
  return serverSubscriptions_ ? SendSubscriptionMessages(kMixerUnsubscribeCode, addresses) : 0;
}

// The request carries no addresses and cannot name a subscriber, so it would end everyone's
// subscriptions; a call for one particular subscriber is therefore refused.
int32_t NetworkControlPointValueUpdateGateway::RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) {
  if (subscriber != nullptr) {
    (void)WriteLogLine(kLogError,
                       "NetworkControlPointValueUpdateGateway: Can't RemoveAllMixerSessions() for a specific "
                       "subscriber!\n");
    return -1;
  }
  if (!serverSubscriptions_) return 0;
  const int32_t result = SendSetMessage(kMixerUnsubscribeAllCode, nullptr, nullptr, 0);
  // Cleared only after a successful send, so that a failed call can be repeated instead of
  // returning early with 0.
  if (result == 0) serverSubscriptions_ = false;
  return result;
}

// Walks both sets in step and stores each pair in pending_, where a newer value takes the place of
// an older one for the same address. FlushPendingValues() later sends the result.
int32_t NetworkControlPointValueUpdateGateway::MergePendingValues(const IControlPointAddressSet& addresses,
                                                                  const IControlPointValueSet& values, int32_t flags) {
  AddressIteratorRef addressWalk;
  ValueIteratorRef valueWalk;
  if (addresses.GetIterator(addressWalk) != 0 || values.GetIterator(valueWalk) != 0) return -1;
  while (true) {
    const ControlPointAddress* address = addressWalk->GetNextAddress();
    const ControlPointValue* value = valueWalk->GetNextValue();
    // The shorter set decides where the walk ends: three addresses with two values store two
    // pairs.
    if (address == nullptr || value == nullptr) break;
    if (pending_.PutValue(*address, *value) != 0) return -1;  // logged; what went in stays held
  }
  // Held writes share one flags word. Merging a write with flags 1 and another with flags 4 gives
  // 5, which then applies to the whole flush.
  pendingFlags_ |= flags;
  return 0;
}

// Chooses between sending now and holding. A large write goes out at once after a flush, a small
// one goes out at once only if nothing is held and the connection is ready, and the rest are
// merged. A result of 0 can therefore mean held, not sent.
int32_t NetworkControlPointValueUpdateGateway::SetControlPointValues(const IControlPointAddressSet& addresses,
                                                                     const IControlPointValueSet& values,
                                                                     IControlPointValueSubscriber*, int32_t flags) {
  if (transmitter_ == nullptr) return -1;
  const uint32_t count = addresses.GetSize();
  if (count == 0) return 0;
  if (count > kMaxCoalescedAddresses) {
    (void)FlushPendingValues();  // older values first; a lost flush does not stop this write
    return SendSetMessage(kMixerSetValuesCode, &addresses, &values, flags);
  }
  // Readiness alone is not enough. If 5 is held for an address and a new 7 were sent directly, the
  // later flush would send 5 and leave the server with the old value; merging replaces the 5
  // instead.
  if (pending_.IsEmpty() && transmitter_->IsReadyForOutput(connectionId_)) {
    return SendSetMessage(kMixerSetValuesCode, &addresses, &values, flags);
  }
  return MergePendingValues(addresses, values, flags);
}

int32_t NetworkControlPointValueUpdateGateway::AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                                        const IControlPointValueSet& deltas,
                                                                        const IControlPointValueSet* minimums,
                                                                        const IControlPointValueSet* maximums,
                                                                        IControlPointValueSubscriber*) {
  (void)FlushPendingValues();  // the deltas apply to the values written before them
  const MessageRef message = CreateAddressValueMessage(kMixerAdjustValuesCode, &addresses, &deltas);
  if (!message) return -1;
  // The two arrays run in parallel: index 0 pairs the minimums with their field, index 1 the
  // maximums. A null bound is skipped and its field stays absent, while a bound that cannot be
  // archived abandons the whole adjustment.
  const IControlPointValueSet* bounds[] = {minimums, maximums};
  const char* fields[] = {kMixerMinimumsField, kMixerMaximumsField};
  for (uint32_t i = 0; i < 2; ++i) {
    if (bounds[i] == nullptr) continue;
    const MessageRef archive = ObtainMessageFromPool();
    if (!archive || bounds[i]->SaveToMessage(*archive) != 0 || message->AppendMessage(fields[i], archive) != 0) {
      return -1;
    }
  }
  return TransmitMessage(message);
}

// The key travels in the same field that NetworkMessageReceived() reads from a keyed reply, and is
// what DeliverKeyedValues() gets to match the reply to its request.
int32_t NetworkControlPointValueUpdateGateway::RequestKeyedValues(const String& key,
                                                                  const ControlPointAddressSetRef& addresses,
                                                                  int32_t flags, IControlPointValueSubscriber*) {
  const MessageRef message = CreateAddressValueMessage(kMixerKeyedRequestCode, addresses.GetItem(), nullptr);
  if (!message || message->AppendString(kMixerKeyField, key) != 0) return -1;
  if (flags != 0 && message->AppendInt32(kMixerFlagsField, flags) != 0) return -1;
  return TransmitMessage(message);
}

int32_t NetworkControlPointValueUpdateGateway::CancelKeyedValues(const String& key, IControlPointValueSubscriber*) {
  const MessageRef message = ObtainMessageFromPool(kMixerCancelKeyedCode);
  if (!message || message->AppendString(kMixerKeyField, key) != 0) return -1;
  return TransmitMessage(message);
}

int32_t NetworkControlPointValueUpdateGateway::CopyControlPointValues(const ControlPointAddressSetRef& source,
                                                                      const ControlPointAddressSetRef& destination) {
  if (!source || !destination) return -1;
  const MessageRef message = ObtainMessageFromPool(kMixerCopyValuesCode);
  if (!message) return -1;
  // Both sets go into the same field, so only their position tells them apart: source at index 0,
  // destination at index 1. Swapping the order would reverse the copy.
  for (const ControlPointAddressSetRef* set : {&source, &destination}) {
    const MessageRef archive = ObtainMessageFromPool();
    if (!archive || (*set)->SaveToMessage(*archive) != 0 || message->AppendMessage(kAddressSetField, archive) != 0) {
      return -1;
    }
  }
  return TransmitMessage(message);
}

void NetworkControlPointValueUpdateGateway::BeginIncomingBatch(int32_t) { BeginIncomingBatch(); }

void NetworkControlPointValueUpdateGateway::EndIncomingBatch(int32_t) { EndIncomingBatch(); }

// Returns 0 for the two codes handled here even when their contents are incomplete and nothing is
// delivered; -1 is kept for a null message or an unknown code.
int32_t NetworkControlPointValueUpdateGateway::NetworkMessageReceived(const MessageRef& message, int32_t) {
  if (!message) return -1;
  if (message->what == kMixerValueUpdatesCode) {
    const ControlPointAddressSetRef addresses = GetArchivedAddressSet(*message, 0);
    if (!addresses) return 0;
    const uint32_t count = addresses->GetSize();
    if (count > kDebugReportAddresses) {
      LogTimedDebugMessage("NetworkGateway:  Received %lu value-updates from ravozo\n",
                           static_cast<unsigned long>(count));
    }
    const ControlPointValueSetRef values = GetArchivedValueSet(*message, 0);
    if (values) DeliverValueUpdates(*addresses, *values);
    if (count > kDebugReportAddresses) {
      LogTimedDebugMessage("NetworkGateway:  Done dispatching updates to %lu on-screen widgets\n",
                           static_cast<unsigned long>(count));
    }
    return 0;
  }
  if (message->what == kMixerKeyedValuesCode) {
    String key;
    if (message->ReadString(kMixerKeyField, 0, key) != 0) return 0;
    const ControlPointAddressSetRef addresses = GetArchivedAddressSet(*message, 0);
    const ControlPointValueSetRef values = GetArchivedValueSet(*message, 0);
    if (addresses && values) DeliverKeyedValues(key, addresses, values);
    return 0;
  }
  return -1;
}

// The state is updated before GatewayConnected() passes the news on. A subscription added in
// response then sets serverSubscriptions_ to true, and a reset placed after the call would wipe
// that out.
void NetworkControlPointValueUpdateGateway::NetworkConnected(int32_t) {
  connected_ = true;
  serverSubscriptions_ = false;
  GatewayConnected();
}

// Subscriptions are counted per connection, so the flag is dropped here. Held values are not
// cleared by this method.
void NetworkControlPointValueUpdateGateway::NetworkDisconnected(int32_t) {
  connected_ = false;
  serverSubscriptions_ = false;
  GatewayDisconnected();
}

// This is where held small writes go out once the connection can take output again. While it is
// not ready they stay in pending_, and further writes to the same addresses keep replacing them.
void NetworkControlPointValueUpdateGateway::GeneratePendingData() {
  if (transmitter_ != nullptr && transmitter_->IsReadyForOutput(connectionId_)) (void)FlushPendingValues();
}

}  // namespace msgkit
