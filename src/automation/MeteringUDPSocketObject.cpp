// MeteringUDPSocketObject.cpp — opening, reading and admission of metering sockets.
#include "automation/MeteringUDPSocketObject.h"

#include "automation/UDPBroadcastUpdateGateway.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

#include <cerrno>
#include <cstring>

namespace msgkit {

namespace {

bool IsLoopbackAddress(uint32_t address) { return (address >> 24) == 127; }

}  // namespace

MeteringUDPSocketObject::MeteringUDPSocketObject(UDPBroadcastUpdateGateway* gateway, uint32_t meteringKey,
                                                 int32_t socket, uint32_t admittedPeerAddress,
                                                 MeteringUDPSocketProvider* provider)
    : IBroadcastUDPSocketObject(gateway, meteringKey),
      socket_(socket),
      admittedPeerAddress_(admittedPeerAddress),
      provider_(provider) {}

MeteringUDPSocketObject::~MeteringUDPSocketObject() {
  // The provider lists this object by plain pointer, so the entry must leave with it. The pointer
  // is null here when the provider was destroyed first.
  if (provider_ != nullptr) provider_->Forget(this);
}

bool MeteringUDPSocketObject::IsAdmittedSender(uint32_t senderAddress) const {
  // Zero must be refused before the comparisons: admittedPeerAddress_ is 0 when no mixer is set
  // and would match it.
  if (senderAddress == 0) return false;
  return senderAddress == GetMeteringKey() || senderAddress == admittedPeerAddress_ ||
         IsLoopbackAddress(senderAddress);
}

int32_t MeteringUDPSocketObject::ReadDatagrams() {
  UDPBroadcastUpdateGateway* gateway = GetGateway();
  if (!socket_.IsValid()) return -1;
  // The decode may make the gateway, and with it this object, go.
  const BroadcastUDPSocketObjectRef hold(GetRefCount() > 0 ? this : nullptr);
  int32_t handed = 0;
  int32_t result = 0;
  for (uint32_t i = 0; i < kMaxDatagramsPerRead; ++i) {
    ByteBufferRef buffer = ObtainByteBufferFromPool(kDatagramBufferBytes);
    if (!buffer) break;  // the pool has logged; the rest waits for the next call
    uint32_t sender = 0;
    const int32_t n = ReceiveUDPData(socket_.Get(), buffer->GetBuffer(), kDatagramBufferBytes, false, &sender);
    if (n < 0) {
      (void)WriteLogLine(kLogError, "MeteringUDPSocketObject:  receive on port %u failed: %s\n",
                         GetMeteringUDPPort(GetMeteringKey()), strerror(errno));
      result = -1;
      break;
    }
    if (n == 0) break;
    // A refused datagram still uses up one of the kMaxDatagramsPerRead turns, so unwanted traffic
    // cannot lengthen the loop.
    if (!IsAdmittedSender(sender) || gateway == nullptr) continue;
    // The gateway must see the received length, not the buffer's capacity: a 300-byte datagram
    // leaves 300 bytes, not 1600.
    if (buffer->Resize(static_cast<uint32_t>(n), true) != 0) continue;  // shrinking cannot fail
    gateway->HandleMeteringPacket(buffer);
    ++handed;
  }
  // The empty reference is the request to decode. It also follows a receive error, so datagrams
  // taken before the failure are still decoded although the result is then -1.
  if (handed > 0 && gateway != nullptr) gateway->HandleMeteringPacket(ByteBufferRef());
  return result < 0 ? -1 : handed;
}

MeteringUDPSocketProvider::~MeteringUDPSocketProvider() {
  // An unregistered walk is enough because ForgetProvider only clears a pointer and leaves the
  // table alone. Without this loop, a surviving object would call Forget on a destroyed provider.
  Hashtable<MeteringUDPSocketObject*, bool>::Iterator walk(objects_, kHashtableIteratorNoRegister);
  for (MeteringUDPSocketObject* const* object = walk.NextKey(); object != nullptr; object = walk.NextKey()) {
    (*object)->ForgetProvider();
  }
}

BroadcastUDPSocketObjectRef MeteringUDPSocketProvider::CreateBroadcastUDPSocketObject(
    UDPBroadcastUpdateGateway* gateway, uint32_t meteringKey) {
  // Until the object exists, this local owns the descriptor, so the early returns below close it.
  platform::UniqueDescriptor socket(CreateMeteringUDPSocket(meteringKey));
  if (!socket.IsValid()) return BroadcastUDPSocketObjectRef();
  auto* object = NewObject<MeteringUDPSocketObject>(gateway, meteringKey, socket.Get(), admittedPeerAddress_, this);
  if (object == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return BroadcastUDPSocketObjectRef();
  }
  (void)socket.Release();  // the object owns it now
  BroadcastUDPSocketObjectRef ref(object);
  // On failure `ref` is the last reference: returning destroys the object, which closes the socket
  // and calls Forget for an entry that was not stored.
  if (objects_.PutValue(object, true) != 0) return BroadcastUDPSocketObjectRef();  // logged; closes it again
  return ref;
}

MeteringUDPSocketObject* MeteringUDPSocketProvider::FindSocketObject(uint32_t meteringKey) const {
  Hashtable<MeteringUDPSocketObject*, bool>::Iterator walk(objects_, kHashtableIteratorNoRegister);
  for (MeteringUDPSocketObject* const* object = walk.NextKey(); object != nullptr; object = walk.NextKey()) {
    // The table is keyed by object pointer, so finding a source means comparing each object's key.
    if ((*object)->GetMeteringKey() == meteringKey) return *object;
  }
  return nullptr;
}

int32_t MeteringUDPSocketProvider::ReadAllDatagrams() {
  int32_t total = 0;
  // Registered walk: a decode may release a gateway and with it a socket object.
  Hashtable<MeteringUDPSocketObject*, bool>::Iterator walk(objects_);
  for (MeteringUDPSocketObject* const* object = walk.NextKey(); object != nullptr; object = walk.NextKey()) {
    // Keeps the object alive through its own read. If its gateway went meanwhile, the object is
    // destroyed at the end of this pass and removes itself from the table being walked.
    const BroadcastUDPSocketObjectRef hold(*object);
    const int32_t n = (*object)->ReadDatagrams();
    // A failed socket's -1 stays out of the sum and does not stop the walk: results 3, -1 and 5
    // give 8.
    if (n > 0) total += n;
  }
  return total;
}

void MeteringUDPSocketProvider::Forget(MeteringUDPSocketObject* object) { (void)objects_.RemoveEntry(object); }

}  // namespace msgkit
