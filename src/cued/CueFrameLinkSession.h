// CueFrameLinkSession.h — the project session on the frame link hub's socket, until the frame's own project session exists.
#pragma once

#include "cued/CueProjectSession.h"

#include <cstdint>

namespace msgkit {

/// The cue server's project session on its connection to `zebtcpcomd`: declares itself
/// a cue-server client (type 8) to the hub and reads the frame's system-exclusive bytes
/// without acting on them yet. When the link goes, it ends the server loop (the project
/// and log survive in the messages the program keeps). Counted; loop thread only.
class CueFrameLinkSession : public CueProjectSession {
 public:
  using CueProjectSession::CueProjectSession;

  [[nodiscard]] const char* TypeName() const override { return "Cue Project"; }
  [[nodiscard]] int32_t OnAttachedToServer() override;
  void MessageReceivedFromGateway(const MessageRef&, void*) override {}
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;
};

}  // namespace msgkit
