// TKControlSession.cpp — the console daemon's link to the frame link hub, which hosts the console control logic.
#include "tkd/TKControlSession.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "tkd/TKControlIOGateway.h"

#include <cstring>

namespace msgkit {

TKControlSession::TKControlSession(const String& programPath, IUDPGateway* udpGateway, uint16_t cuedPort,
                                   uint16_t mixerdPort, bool udpBroadcastMetering, int32_t softwareModuleInstance)
    : TKSession("control", "Control Session"),
      TKControlLogic(programPath, &master_, nullptr, nullptr, udpGateway, cuedPort, mixerdPort, udpBroadcastMetering, true,
                     softwareModuleInstance) {}

// Registration is sent from here, not from the constructor, because it needs a completed
// connection, and a new connection registers again. A failure is only logged and the session
// carries on.
void TKControlSession::OnAsyncConnectCompleted() {
  TKSession::OnAsyncConnectCompleted();
  if (SendSysex(kRegistration, sizeof(kRegistration)) != 0) {
    (void)WriteLogLine(kLogError, "Couldn't register with zebtcpcomd!\n");
  }
}

AbstractMessageIOGateway* TKControlSession::CreateDefaultGateway() {
  TKControlIOGateway* gateway = NewObject<TKControlIOGateway>();
  if (gateway == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return gateway;
}

// Sysex Messages go to the control logic and other kinds to the storage session's own handling.
// Reading only value 0 is enough, because the gateway's SysexToMessage puts a single value in each
// Message it delivers.
void TKControlSession::MessageReceivedFromGateway(const MessageRef& msg, void* userData) {
  if (!msg) return;
  if (msg->what != kTKSysexWhat) {
    StorageReflectSession::MessageReceivedFromGateway(msg, userData);
    return;
  }
  const void* data = nullptr;
  uint32_t size = 0;
  if (msg->LocateItemData(kTKSysexField, kRawTypeCode, 0, data, &size) == 0) {
    HandleControlSysex(static_cast<const uint8_t*>(data), size);
  }
}

// Callers pass the bytes without the 1F 7E prefix, which is added here: 3 bytes become a 5-byte
// payload, and a length of 0 sends the prefix alone. Framing and checksum are left to the
// gateway's MessageToSysexes, so a result of 0 means the Message was accepted for output, not that
// the hub has received it.
int32_t TKControlSession::SendSysex(const uint8_t* bytes, uint32_t length) {
  MessageRef message = ObtainMessageFromPool(kTKSysexWhat);
  ByteBufferRef payload = ObtainByteBufferFromPool(length + 2);
  if (!message || !payload) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  uint8_t* out = payload->GetBuffer();
  out[0] = 0x1F;
  out[1] = 0x7E;
  if (length > 0) memcpy(out + 2, bytes, length);
  if (message->AppendFlatReference(kTKSysexField, payload) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return AddOutgoingMessage(message);
}

}  // namespace msgkit
