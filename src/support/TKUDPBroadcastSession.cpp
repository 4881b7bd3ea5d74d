// TKUDPBroadcastSession.cpp — receives the frame's broadcast metering datagrams for one sender.
#include "support/TKUDPBroadcastSession.h"

#include "msgkit/dataio/UDPSocketDataIO.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/ObjectPool.h"
#include "msgkit/util/OutOfMemory.h"
#include "support/TKUDPSessionInternal.h"

namespace msgkit {

namespace {

// A packet the sink keeps holds its buffer outside the pool until the last reference to it goes.
constexpr uint32_t kMeteringPoolSize = 100;

// Process-wide rather than per session: a sink may keep a packet after the session that
// read it is gone, and a buffer must never return to a pool that no longer exists.
ObjectPool<ByteBuffer>& MeteringPacketPool() {
  static ObjectPool<ByteBuffer> pool(kMeteringPoolSize);
  return pool;
}

}  // namespace

TKUDPBroadcastSession::TKUDPBroadcastSession(uint32_t senderAddress, IMeteringPacketSink* sink)
    : senderAddress_(senderAddress), sink_(sink) {}

int32_t TKUDPBroadcastSession::OnAttachedToServer() {
  if (StorageReflectSession::OnAttachedToServer() != 0) return -1;
  return StoreDataNode(NodeName(), SharedEmptyMessage(), true, true, false, false, nullptr);
}

// Messages from other sessions are dropped here, and the storage session's own handling does not
// run.
void TKUDPBroadcastSession::MessageReceivedFromSession(AbstractReflectSession&, const MessageRef&, void*) {}

// The datagrams do not pass through this gateway: ReadFromGateway receives straight from the
// socket and ignores its receiver.
AbstractMessageIOGateway* TKUDPBroadcastSession::CreateDefaultGateway() {
  auto* gateway = NewObject<internal::DatagramSocketGateway>();
  if (gateway == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return gateway;
}

DataIO* TKUDPBroadcastSession::CreateDefaultDataIO(int32_t socket) {
  auto* dataIO = NewObject<UDPSocketDataIO>(socket, false);
  if (dataIO == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return dataIO;
}

// The budget is tested before each datagram, so the last one may exceed it: with maxBytes 2000 and
// two waiting datagrams of 1500 bytes, both are read and 3000 is returned. The time slice is not
// tested before the first datagram, so a pass tries at least one receive when maxBytes is not
// zero.
int32_t TKUDPBroadcastSession::ReadFromGateway(AbstractGatewayMessageReceiver& /*receiver*/, uint32_t maxBytes) {
  const int32_t socket = SocketDescriptor();
  if (socket < 0) return -1;
  uint64_t taken = 0;
  bool handedOver = false;
  bool first = true;
  while (taken < maxBytes) {
    if (!first && TimeSliceExpired()) break;
    first = false;
    // Each datagram needs a buffer of its own, because the sink may still hold the previous one
    // undecoded.
    ByteBufferRef packet(MeteringPacketPool().ObtainObject());  // the pool logs a failure
    if (!packet || packet->Resize(kPacketBufferBytes, false) != 0) break;
    uint32_t sender = 0;
    const int32_t got = ReceiveUDPData(socket, packet->GetBuffer(), kPacketBufferBytes, false, &sender, nullptr);
    if (got <= 0) break;
    // Counted before the sender is tested, so datagrams from other senders use up the budget too
    // and cannot stretch the pass.
    taken += static_cast<uint32_t>(got);
    if (sink_ == nullptr || sender != senderAddress_ || !IsClientAdmitted(sender)) continue;
    if (packet->Resize(static_cast<uint32_t>(got), true) != 0) continue;  // only shrinks the count
    sink_->HandleMeteringPacket(packet);
    handedOver = true;
  }
  // The empty reference starts decoding, once for the whole pass and only if a packet was handed
  // over. The sink is tested again because a call to it may have led to SetMeteringSink(nullptr).
  if (handedOver && sink_ != nullptr) sink_->HandleMeteringPacket(ByteBufferRef());
  return static_cast<int32_t>(taken > INT32_MAX ? INT32_MAX : taken);
}

TKMeteringSocketObject::TKMeteringSocketObject(uint32_t address, IMeteringPacketSink* sink,
                                               const TKUDPBroadcastSessionRef& session)
    : address_(address), sink_(sink), session_(session) {}

// The sink is cleared before the session ends, so a session that outlives this object through
// another reference no longer holds a pointer to it.
TKMeteringSocketObject::~TKMeteringSocketObject() {
  if (!session_) return;
  session_->SetMeteringSink(nullptr);
  if (session_->IsAttachedToServer()) session_->EndSession();
}

int32_t CreateMeteringSession(IMeteringPacketSink* sink, uint32_t senderAddress, TKUDPBroadcastSessionRef& outSession,
                              TKMeteringSocketObjectRef& outSocketObject) {
  // Emptied first so that each failure return leaves both outs empty. If this drops the last
  // reference to an earlier socket object, its destructor ends that session before the new socket
  // is opened.
  outSession.ReleaseItem();
  outSocketObject.ReleaseItem();
  const int32_t socket = CreateMeteringUDPSocket(senderAddress);
  if (socket < 0) return -1;
  TKUDPBroadcastSessionRef session(NewObject<TKUDPBroadcastSession>(senderAddress, sink));
  TKMeteringSocketObjectRef object;
  if (session) object.SetItem(NewObject<TKMeteringSocketObject>(senderAddress, sink, session));
  if (!session || !object) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    // Neither object has been given the descriptor at this point, so releasing them would not
    // close it.
    CloseSocketDescriptor(socket);
    return -1;
  }
  outSession = session;
  outSocketObject = object;
  return socket;
}

}  // namespace msgkit
