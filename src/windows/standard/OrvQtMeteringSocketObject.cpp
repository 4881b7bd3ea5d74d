// OrvQtMeteringSocketObject.cpp — reading metering datagrams on the GUI thread.
#include "windows/standard/OrvQtMeteringSocketObject.h"

#include "automation/UDPBroadcastUpdateGateway.h"
#include "controlpoints/MeteringSocket.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

#include <QSocketNotifier>

namespace msgkit {

// Drains a metering socket whenever Qt reports it readable and passes the datagrams to the
// gateway. Create opens the socket and builds the object, whose notifier then calls ReadReady from
// the event loop. ReadReady hands over each accepted datagram, then one empty buffer reference as
// the request to decode.
OrvQtMeteringSocketObject::OrvQtMeteringSocketObject(UDPBroadcastUpdateGateway* gateway, uint32_t meteringKey,
                                                     int32_t socket)
    : IBroadcastUDPSocketObject(gateway, meteringKey),
      socket_(socket),
      notifier_(std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read)) {
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { (void)ReadReady(); });
}

OrvQtMeteringSocketObject::~OrvQtMeteringSocketObject() { notifier_->setEnabled(false); }

int32_t OrvQtMeteringSocketObject::ReadReady() {
  UDPBroadcastUpdateGateway* gateway = GetGateway();
  // The decode may release the gateway, and with it this object.
  const BroadcastUDPSocketObjectRef hold(GetRefCount() > 0 ? this : nullptr);
  int32_t handed = 0;
  for (;;) {
    ByteBufferRef buffer = ObtainScratchByteBufferFromPool(kDatagramBufferBytes);
    if (!buffer) break;
    uint32_t sender = 0;
    // Zero or less ends the burst; datagrams handed over before that still get their decode
    // request below.
    const int32_t n = ReceiveUDPData(socket_.Get(), buffer->GetBuffer(), kDatagramBufferBytes, false, &sender);
    if (n <= 0) break;
    // A rejected datagram has already been taken off the socket, so the loop goes on to the next
    // one instead of stopping.
    if (sender != GetMeteringKey() || gateway == nullptr) continue;
    if (buffer->Resize(static_cast<uint32_t>(n), true) != 0) continue;
    gateway->HandleMeteringPacket(buffer);
    ++handed;
  }
  if (handed > 0 && gateway != nullptr) {
    ++numDecodes_;
    gateway->HandleMeteringPacket(ByteBufferRef());
  }
  return handed;
}

BroadcastUDPSocketObjectRef OrvQtMeteringSocketObject::Create(UDPBroadcastUpdateGateway* gateway,
                                                             uint32_t meteringKey) {
  platform::UniqueDescriptor socket(CreateMeteringUDPSocket(meteringKey));
  if (!socket.IsValid()) return BroadcastUDPSocketObjectRef();
  // The local descriptor keeps ownership until the object exists, so a failed allocation closes
  // the socket. After success it is released, or both would close it.
  auto* object = NewObject<OrvQtMeteringSocketObject>(gateway, meteringKey, socket.Get());
  if (object == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return BroadcastUDPSocketObjectRef();
  }
  (void)socket.Release();
  return BroadcastUDPSocketObjectRef(object);
}

}  // namespace msgkit
