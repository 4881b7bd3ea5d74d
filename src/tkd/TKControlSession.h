// TKControlSession.h — the console daemon's link to the frame link hub, which hosts the console control logic.
#pragma once

#include "support/TKControlLogic.h"
#include "tkd/TKSessionMaster.h"
#include "tkd/TKSession.h"

#include <cstdint>

namespace msgkit {

/// The daemon's one self-made connection: to the frame link hub, registering as the
/// console daemon (client type 12) after every connect, so that the frame's console
/// sysexes (1F 7E 32 …) reach the control logic it carries. Through it the logic
/// makes the sessions to the mixer and cue daemons and to the modules, finds them by node
/// name, and moves the process's page groups. Database commands on the link get the
/// storage session's answers. Counted, held by its server; loop thread only. A lost link
/// leaves the logic and its sessions in place and reconnects every 2 s.
class TKControlSession : public TKSession, public TKControlLogic {
 public:
  /// Payload of the registration sysex after 1F 7E: link control, device 63, set client
  /// type 12 (the console daemon), client index 0.
  static constexpr uint8_t kRegistration[6] = {0x30, 0x3F, 0x00, 0x0C, 0x00, 0x00};

  /// `udpGateway` may be null (modules over TCP only); a negative instance means hardware.
  TKControlSession(const String& programPath, IUDPGateway* udpGateway, uint16_t cuedPort, uint16_t mixerdPort,
                   bool udpBroadcastMetering, int32_t softwareModuleInstance);

  [[nodiscard]] const char* TypeName() const override { return "Control Session"; }
  [[nodiscard]] const char* PeerName() const override { return "zebtcpcomd"; }
  /// Logs the connect, then registers with the hub.
  void OnAsyncConnectCompleted() override;
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;
  /// 'ssyx' Messages go to the control logic (first value only); others are database
  /// commands for the storage session.
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;

  /// Queues one sysex of 1F 7E followed by `length` bytes. 0, or -1 out of memory or
  /// when the queue refuses it.
  [[nodiscard]] int32_t SendSysex(const uint8_t* bytes, uint32_t length);

 private:
  TKSessionMaster master_{*this};  // lent to the logic, which never calls it while being built
};

}  // namespace msgkit
