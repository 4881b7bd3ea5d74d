// ServerDiscoveryResponder.cpp — answers the GUI's server-discovery pings on the discovery UDP port.
#include "cued/ServerDiscoveryResponder.h"

#include "cued/CuePeerAdmission.h"
#include "cued/CueSocketOnlyGateway.h"
#include "msgkit/dataio/UDPSocketDataIO.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

namespace {

// Answers discovery pings over UDP in two steps. Reading drains the socket and hands each datagram
// of acceptable size to TakeDatagram, which queues an answer together with the sender's address
// and port. Writing later flattens the queued answers and sends them in order of arrival. The
// queue between the two is bounded, so a flood of pings costs limited memory.
constexpr const char* kSdFieldTitle = "title";

}  // namespace

int32_t ServerDiscoveryResponder::OnAttachedToServer() {
  // One byte more than the largest ping: a datagram that fills it was longer.
  receiveBuffer_ = ObtainByteBufferFromPool(kMaxDiscoveryDatagramBytes + 1);
  // The buffer is obtained before attaching, so a session that fails here never attaches without
  // one.
  if (!receiveBuffer_) return -1;  // logged by the pool
  return CueSession::OnAttachedToServer();
}

AbstractMessageIOGateway* ServerDiscoveryResponder::CreateDefaultGateway() {
  CueSocketOnlyGateway* gateway = NewObject<CueSocketOnlyGateway>();
  if (gateway == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return gateway;
}

DataIO* ServerDiscoveryResponder::CreateDefaultDataIO(int32_t socket) {
  UDPSocketDataIO* dataIO = NewObject<UDPSocketDataIO>(socket, false);
  if (dataIO == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return dataIO;
}

int32_t ServerDiscoveryResponder::ReadFromGateway(AbstractGatewayMessageReceiver&, uint32_t maxBytes) {
  const int32_t socket = SocketDescriptor();
  if (socket < 0) return -1;
  if (!receiveBuffer_) return 0;
  // An empty datagram ends the pass too; it is no ping.
  return DrainUDPData(socket, receiveBuffer_->GetBuffer(), receiveBuffer_->GetNumBytes(), maxBytes,
                      [this](const uint8_t* bytes, uint32_t length, uint32_t address, uint16_t port) {
                        // A length of kMaxDiscoveryDatagramBytes + 1 means the datagram may have
                        // been cut off, so it is dropped unparsed.
                        if (length <= kMaxDiscoveryDatagramBytes) TakeDatagram(bytes, length, address, port);
                      });
}

void ServerDiscoveryResponder::TakeDatagram(const uint8_t* bytes, uint32_t length, uint32_t address, uint16_t port) {
  // The cheapest checks come first: a full queue or a refused address drops the datagram before
  // anything is allocated or parsed.
  if (pendingReplies_.GetNumItems() >= kMaxPendingDiscoveryReplies) return;
  if (!IsCuePeerAllowed(sharedMemoryKey_, address)) return;
  MessageRef ping = ObtainMessageFromPool(0);
  if (!ping || ping->Unflatten(bytes, length) != 0 || ping->what != kCommandPing) return;
  // The ping itself becomes the answer: its type code and fields go back to the sender with the
  // title added.
  if (ping->AppendString(kSdFieldTitle, String(kDiscoveryTitle)) != 0) return;
  Reply reply;
  reply.address = address;
  reply.port = port;
  reply.answer = ping;
  (void)pendingReplies_.AppendItem(reply);  // out of memory: that ping goes unanswered
}

int32_t ServerDiscoveryResponder::WriteToGateway(uint32_t maxBytes) {
  const int32_t socket = SocketDescriptor();
  if (socket < 0) return -1;
  uint64_t sent = 0;
  // The limit is tested before each answer, so the last may pass it: with maxBytes 100 and answers
  // of 80 bytes, two go out.
  while (!pendingReplies_.IsEmpty() && sent < maxBytes) {
    Reply reply;
    // Removed before the send, so an answer is tried once and not queued again.
    if (pendingReplies_.RemoveHeadItem(reply) != 0) break;
    const uint32_t size = reply.answer->FlattenedSize();
    ByteBufferRef flat = ObtainByteBufferFromPool(size);
    if (!flat) continue;  // logged by the pool; this answer is lost
    reply.answer->Flatten(flat->GetBuffer());
    const int32_t result = SendUDPData(socket, flat->GetBuffer(), size, false, reply.address, reply.port);
    if (result > 0) sent += static_cast<uint32_t>(result);
  }
  return static_cast<int32_t>(sent > INT32_MAX ? INT32_MAX : sent);
}

}  // namespace msgkit
