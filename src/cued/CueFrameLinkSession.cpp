// CueFrameLinkSession.cpp — the project session on the frame link hub's socket, until the frame's own project session exists.
#include "cued/CueFrameLinkSession.h"

#include "msgkit/iogateway/RawDataMessageIOGateway.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

namespace {

// Link command 0 to device 63: "this client is of type 8 (the cue server)", with its checksum.
constexpr uint8_t kFlDeclareCueServerClient[] = {0xF0, 0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x08, 0x00, 0x00, 0x6C, 0xF7};

}  // namespace

int32_t CueFrameLinkSession::OnAttachedToServer() {
  if (CueProjectSession::OnAttachedToServer() != 0) return -1;
  MessageRef declare = ObtainMessageFromPool(0);
  if (!declare || declare->AppendTypedData(RawDataMessageIOGateway::kRawDataField, kFlDeclareCueServerClient,
                                           sizeof(kFlDeclareCueServerClient), kRawTypeCode) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return 0;  // the hub then treats the link as a plain client; the project still works
  }
  // Straight to the gateway: this session's own AddOutgoingMessage answers requesters.
  const AbstractMessageIOGatewayRef& gateway = AbstractReflectSession::GetGateway();
  if (gateway) (void)gateway->QueueMessage(declare);
  return 0;
}

AbstractMessageIOGateway* CueFrameLinkSession::CreateDefaultGateway() {
  RawDataMessageIOGateway* gateway = NewObject<RawDataMessageIOGateway>();
  if (gateway == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return gateway;
}

}  // namespace msgkit
