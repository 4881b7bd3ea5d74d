// TKControlSession.cpp — the console daemon's link to the frame link hub, which hosts the console control logic.
#include "tkd/TKControlSession.h"

#include "automation/BasicControlPointValueUpdateGateway.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "tkd/TKAutomationSession.h"
#include "tkd/TKControlIOGateway.h"
#include "tkd/TKMixerSession.h"
#include "tkd/TKModuleSession.h"
#include "tkd/TKPageGroup.h"

#include <cstring>

namespace msgkit {

namespace {

// The console daemon holds no access policies: the console's own store permits everything.
class PermitAllPolicyProvider : public IAccessPolicyProvider {};

PermitAllPolicyProvider& ConsolePolicyProvider() {
  static PermitAllPolicyProvider provider;
  return provider;
}

PageIndexOffsets ToPage(const PageGroupPoint& point) { return PageIndexOffsets(point.x, point.y, point.z); }
PageGroupPoint ToPoint(const PageIndexOffsets& page) {
  return PageGroupPoint{page.component[0], page.component[1], page.component[2]};
}

}  // namespace

TKControlSession::TKControlSession(const String& programPath, IUDPGateway* udpGateway, uint16_t cuedPort,
                                   uint16_t mixerdPort, bool udpBroadcastMetering, int32_t softwareModuleInstance)
    : TKSession("control", "Control Session"),
      TKControlLogic(programPath, this, nullptr, nullptr, udpGateway, cuedPort, mixerdPort, udpBroadcastMetering, true,
                     softwareModuleInstance) {}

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

int32_t TKControlSession::AddNewConnectSession(const AbstractReflectSessionRef& session, uint32_t address,
                                               uint16_t port) {
  return ServerComponent::AddNewConnectSession(session, address, port);
}

void TKControlSession::FindMatchingSession(const String& nodeName, SessionRefTable& out) {
  // A relative path is looked for below every session node.
  (void)FindSessionsMatchingPath(nodeName, ConstQueryFilterRef(), out, false, 0xFFFFFFFF);
}

SessionTable::Iterator TKControlSession::GetSessions() const { return ServerComponent::GetSessions(); }

AbstractReflectSessionRef TKControlSession::CreateMixerSession(bool udpBroadcastMetering) {
  return AbstractReflectSessionRef(NewObject<TKMixerSession>(udpBroadcastMetering));
}

AbstractReflectSessionRef TKControlSession::CreateAutomationSession(bool forwardLogLines) {
  return AbstractReflectSessionRef(NewObject<TKAutomationSession>(forwardLogLines));
}

AbstractReflectSessionRef TKControlSession::CreateModuleSession(const TKModuleSessionArgs& args) {
  return AbstractReflectSessionRef(NewObject<TKModuleSession>(args));
}

ControlPointValueUpdateGatewayRef TKControlSession::CreateConsoleGateway(IControlPointValueUpdateGateway& target) {
  // The target is this session's own logic: borrowed, never counted.
  return ControlPointValueUpdateGatewayRef(NewObject<BasicControlPointValueUpdateGateway>(
      &ConsolePolicyProvider(), ControlPointValueUpdateGatewayRef(&target, false)));
}

void TKControlSession::LogCumulativeErrorCounts() { TKModuleSession::LogCumulativeErrorCounts(); }

PageGroupPoint TKControlSession::GetPageGroupPage(uint8_t group) { return ToPoint(msgkit::GetPageGroupPage(group)); }

PageGroupPoint TKControlSession::GetPageGroupScale(uint8_t group) { return ToPoint(msgkit::GetPageGroupScale(group)); }

void TKControlSession::StepPageGroup(uint8_t group, const PageGroupPoint& page, const PageGroupPoint& delta,
                                     uint8_t wrapBits) {
  msgkit::StepPageGroup(group, ToPage(page), ToPage(delta), wrapBits);
}

void TKControlSession::SetPageGroupLimits(uint8_t group, const PageGroupPoint& minimum, const PageGroupPoint& maximum,
                                          const PageGroupPoint& scale) {
  msgkit::SetPageGroupLimits(group, ToPage(minimum), ToPage(maximum), ToPage(scale));
}

}  // namespace msgkit
