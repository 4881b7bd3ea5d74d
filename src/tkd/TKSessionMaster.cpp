// TKSessionMaster.cpp — the owner side of a console control logic, lent by the session that hosts it.
#include "tkd/TKSessionMaster.h"

#include "automation/BasicControlPointValueUpdateGateway.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "tkd/TKAutomationSession.h"
#include "tkd/TKMixerSession.h"
#include "tkd/TKModuleSession.h"
#include "tkd/TKPageGroup.h"

namespace msgkit {
namespace {

// The console daemon holds no access policies: the console's own store permits everything.
class PermitAllPolicyProvider : public IAccessPolicyProvider {};

// Serves a control logic by passing its requests on to the hosting session, to newly made session
// objects or to the process-wide page groups. Connections, searches and session walks go to the
// host, which is borrowed by reference. Page calls convert between the logic's point type and the
// controllers' offsets on the way in and out. The policy provider is a single static object, so
// the pointer given to each console gateway stays valid while the process runs.
PermitAllPolicyProvider& ConsolePolicyProvider() {
  static PermitAllPolicyProvider provider;
  return provider;
}

// x, y and z become components 0, 1 and 2, and ToPoint reverses this. Wrap bits follow the same
// order: bit 0 wraps x, bit 1 y and bit 2 z.
PageIndexOffsets ToPage(const PageGroupPoint& point) { return PageIndexOffsets(point.x, point.y, point.z); }
PageGroupPoint ToPoint(const PageIndexOffsets& page) {
  return PageGroupPoint{page.component[0], page.component[1], page.component[2]};
}

}  // namespace

// Returns the host's result unchanged, so the caller has to handle a failure to add the session.
int32_t TKSessionMaster::AddNewConnectSession(const AbstractReflectSessionRef& session, uint32_t address,
                                               uint16_t port) {
  return host_.AddNewConnectSession(session, address, port);
}

void TKSessionMaster::FindMatchingSession(const String& nodeName, SessionRefTable& out) {
  // A relative path is looked for below every session node.
  (void)host_.FindSessionsMatchingPath(nodeName, ConstQueryFilterRef(), out, false, 0xFFFFFFFF);
}

SessionTable::Iterator TKSessionMaster::GetSessions() const { return host_.GetSessions(); }

// Zero stands for a host that has no connect address; only then is the peer looked up from the
// socket.
uint32_t TKSessionMaster::GetControlPeerAddress() const {
  const uint32_t address = host_.ConnectAddress();
  return address != 0 ? address : PeerIPAddress(host_.SocketDescriptor());
}

// Only makes the session; it joins the server when the logic passes it to AddNewConnectSession.
// The reference is null if allocation fails, as it is for the other two session makers.
AbstractReflectSessionRef TKSessionMaster::CreateMixerSession(bool udpBroadcastMetering) {
  return AbstractReflectSessionRef(NewObject<TKMixerSession>(udpBroadcastMetering));
}

AbstractReflectSessionRef TKSessionMaster::CreateAutomationSession(bool forwardLogLines) {
  return AbstractReflectSessionRef(NewObject<TKAutomationSession>(forwardLogLines));
}

AbstractReflectSessionRef TKSessionMaster::CreateModuleSession(const TKModuleSessionArgs& args) {
  return AbstractReflectSessionRef(NewObject<TKModuleSession>(args));
}

// The returned gateway does not keep the target alive, so the logic must outlive it.
ControlPointValueUpdateGatewayRef TKSessionMaster::CreateConsoleGateway(IControlPointValueUpdateGateway& target) {
  // The target is this session's own logic: borrowed, never counted.
  return ControlPointValueUpdateGatewayRef(NewObject<BasicControlPointValueUpdateGateway>(
      &ConsolePolicyProvider(), ControlPointValueUpdateGatewayRef(&target, false)));
}

void TKSessionMaster::LogCumulativeErrorCounts() { TKModuleSession::LogCumulativeErrorCounts(); }

// The msgkit:: prefix is needed here and in the page calls below: inside the class the bare name
// finds the member, which hides the free function.
PageGroupPoint TKSessionMaster::GetPageGroupPage(uint8_t group) { return ToPoint(msgkit::GetPageGroupPage(group)); }

PageGroupPoint TKSessionMaster::GetPageGroupScale(uint8_t group) { return ToPoint(msgkit::GetPageGroupScale(group)); }

void TKSessionMaster::StepPageGroup(uint8_t group, const PageGroupPoint& page, const PageGroupPoint& delta,
                                     uint8_t wrapBits) {
  // Both page and delta come from the caller, so the step starts from the page the logic supplies.
  msgkit::StepPageGroup(group, ToPage(page), ToPage(delta), wrapBits);
}

void TKSessionMaster::SetPageGroupLimits(uint8_t group, const PageGroupPoint& minimum, const PageGroupPoint& maximum,
                                          const PageGroupPoint& scale) {
  msgkit::SetPageGroupLimits(group, ToPage(minimum), ToPage(maximum), ToPage(scale));
}

}  // namespace msgkit
