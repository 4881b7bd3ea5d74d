// TKSessionMaster.h — the owner side of a console control logic, lent by the session that hosts it.
#pragma once

#include "msgkit/reflector/StorageReflectSession.h"
#include "support/TKControlLogicMaster.h"

#include <cstdint>

namespace msgkit {

/// What a console control logic needs from its server, through the session that hosts
/// the logic (the console daemon's hub link, or the mixer daemon's frame session): it
/// connects the daemon and module sessions the logic makes, finds them by node name,
/// walks the server's sessions and moves the process's page groups. The host outlives
/// it. Loop thread only.
class TKSessionMaster : public TKControlLogicMaster {
 public:
  explicit TKSessionMaster(StorageReflectSession& host) : host_(host) {}

  [[nodiscard]] int32_t AddNewConnectSession(const AbstractReflectSessionRef& session, uint32_t address,
                                             uint16_t port) override;
  void FindMatchingSession(const String& nodeName, SessionRefTable& out) override;
  /// The address the host connected to, or else its socket's peer (a host handed a
  /// connected socket).
  [[nodiscard]] uint32_t GetControlPeerAddress() const override;
  [[nodiscard]] SessionTable::Iterator GetSessions() const override;
  [[nodiscard]] AbstractReflectSessionRef CreateMixerSession(bool udpBroadcastMetering) override;
  [[nodiscard]] AbstractReflectSessionRef CreateAutomationSession(bool forwardLogLines) override;
  [[nodiscard]] AbstractReflectSessionRef CreateModuleSession(const TKModuleSessionArgs& args) override;
  /// A caching gateway in front of the logic's store, permitting every action.
  [[nodiscard]] ControlPointValueUpdateGatewayRef CreateConsoleGateway(IControlPointValueUpdateGateway& target) override;
  void LogCumulativeErrorCounts() override;
  [[nodiscard]] PageGroupPoint GetPageGroupPage(uint8_t group) override;
  [[nodiscard]] PageGroupPoint GetPageGroupScale(uint8_t group) override;
  void StepPageGroup(uint8_t group, const PageGroupPoint& page, const PageGroupPoint& delta, uint8_t wrapBits) override;
  void SetPageGroupLimits(uint8_t group, const PageGroupPoint& minimum, const PageGroupPoint& maximum,
                          const PageGroupPoint& scale) override;

 private:
  StorageReflectSession& host_;
};

}  // namespace msgkit
