// TKControlLogicMaster.h — what the console control logic needs from its owner, and the faces of the sessions it drives.
#pragma once

#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "msgkit/reflector/ServerComponent.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/util/String.h"
#include "support/IPAliasTable.h"

#include <cstdint>

namespace msgkit {

class IAutomationUpdateGateway;
class IUDPGateway;

/// A page-group position, range or size: three int16 axes.
struct PageGroupPoint {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;

  bool operator==(const PageGroupPoint& other) const { return x == other.x && y == other.y && z == other.z; }
  bool operator!=(const PageGroupPoint& other) const { return !(*this == other); }
};

/// The face of a console module session that the control logic drives. Implemented by
/// the module session (an `AbstractReflectSession`); found among the server's sessions by
/// a run-time type test. Loop thread only.
class ITKModuleSession {
 public:
  virtual ~ITKModuleSession() = default;

  /// Frame module data for the module logic `moduleType` (kind = the sub-command).
  virtual void HandleControlMessage(uint8_t kind, uint8_t moduleType, const uint8_t* data, uint32_t length,
                                    const IPAliasTable& aliases) = 0;
  /// Redraws this module's controls (`allModules` false here: the logic walks them).
  virtual void RefreshControls(bool allModules, bool faders, uint32_t value) = 0;
  virtual void PrintUDPEventLog(bool print, bool clear) = 0;
  virtual void SetPeakHoldTime(uint64_t micros) = 0;
  /// The session's description, for log lines.
  [[nodiscard]] virtual const String& GetDescription() const = 0;
  /// Whether a module packet gateway exists (the routes below need one).
  [[nodiscard]] virtual bool HasModuleGateway() const = 0;
  [[nodiscard]] virtual bool IsUpstreamUDP() const = 0;
  [[nodiscard]] virtual bool IsDownstreamUDP() const = 0;
  /// Asks the module to send over UDP (or TCP).
  virtual void SetUpstreamUDP(bool udp) = 0;
  /// Sends to the module over UDP (or TCP) from now on, resending every command.
  virtual void SetDownstreamUDP(bool udp) = 0;
};

/// The face of the session to the mixer daemon: its control-point chain.
class ITKMixerSession {
 public:
  virtual ~ITKMixerSession() = default;
  /// Valid while the session lives.
  [[nodiscard]] virtual IControlPointValueUpdateGateway* GetMixerGateway() = 0;
};

/// The face of the session to the cue daemon: its automation chain.
class ITKAutomationSession {
 public:
  virtual ~ITKAutomationSession() = default;
  /// Valid while the session lives.
  [[nodiscard]] virtual IAutomationUpdateGateway* GetAutomationGateway() = 0;
};

/// Everything a new module session is made with.
struct TKModuleSessionArgs {
  int32_t softwareModuleInstance = -1;
  String programPath;
  String alias;
  String nodeName;
  String description;
  String typeName;
  IControlPointValueUpdateGateway* mixerGateway = nullptr;
  IAutomationUpdateGateway* automationGateway = nullptr;
  IControlPointValueUpdateGateway* consoleGateway = nullptr;
  uint32_t address = 0;
  IUDPGateway* udpGateway = nullptr;
};

/// The owner of a control logic (the control session in the console daemon, the frame
/// session in the mixer daemon): the logic reaches its server, makes its sessions and
/// moves the process's page groups through it. The logic never calls it from its own
/// constructor or destructor. Loop thread only.
class TKControlLogicMaster {
 public:
  virtual ~TKControlLogicMaster() = default;

  /// Starts a connection of `session` to address:port and adds it to the server; 0, or
  /// -1 when the connection could not be started.
  [[nodiscard]] virtual int32_t AddNewConnectSession(const AbstractReflectSessionRef& session, uint32_t address,
                                                     uint16_t port) = 0;
  /// Fills `out` with the sessions (not the owner) that publish a node named `nodeName`
  /// below their session node.
  virtual void FindMatchingSession(const String& nodeName, SessionRefTable& out) = 0;
  /// The frame link daemon's address; the daemon sessions connect to the same host.
  [[nodiscard]] virtual uint32_t GetControlPeerAddress() const = 0;
  /// Walks every session of the server.
  [[nodiscard]] virtual SessionTable::Iterator GetSessions() const = 0;

  // Making sessions: each returns a new, unattached session, or null when it cannot be
  // allocated (the caller logs it).

  /// A session to the mixer daemon that implements `ITKMixerSession`.
  [[nodiscard]] virtual AbstractReflectSessionRef CreateMixerSession(bool udpBroadcastMetering) = 0;
  /// A session to the cue daemon that implements `ITKAutomationSession`.
  [[nodiscard]] virtual AbstractReflectSessionRef CreateAutomationSession(bool forwardLogLines) = 0;
  /// A console module session that implements `ITKModuleSession`.
  [[nodiscard]] virtual AbstractReflectSessionRef CreateModuleSession(const TKModuleSessionArgs& args) = 0;
  /// The console gateway: a caching gateway in front of `target` that delivers value
  /// changes to its subscribers. Null when none can be made; the logic then serves as
  /// its own console gateway (without deliveries).
  [[nodiscard]] virtual ControlPointValueUpdateGatewayRef CreateConsoleGateway(IControlPointValueUpdateGateway& target) = 0;
  /// Logs the process-wide cumulative error counts of the module sessions.
  virtual void LogCumulativeErrorCounts() = 0;

  // The process's page groups, made on first use: the module logic's page group
  // controller does the work, these only reach it.

  /// The group's current page (position); (0, 0, 0) for a group never used, which is
  /// not made by asking.
  [[nodiscard]] virtual PageGroupPoint GetPageGroupPage(uint8_t group) = 0;
  /// The group's scale (its size per axis); (1, 1, 1) for a group never used.
  [[nodiscard]] virtual PageGroupPoint GetPageGroupScale(uint8_t group) = 0;
  /// Moves the group to page + delta, wrapping the axes whose bit is set in `wrapBits`
  /// and holding the others within the group's minimum..maximum.
  virtual void StepPageGroup(uint8_t group, const PageGroupPoint& page, const PageGroupPoint& delta,
                             uint8_t wrapBits) = 0;
  /// Sets the group's minimum, maximum and scale and re-applies its page within them.
  virtual void SetPageGroupLimits(uint8_t group, const PageGroupPoint& minimum, const PageGroupPoint& maximum,
                                  const PageGroupPoint& scale) = 0;
};

}  // namespace msgkit
