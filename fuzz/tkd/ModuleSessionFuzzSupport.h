// ModuleSessionFuzzSupport.h — the module session the console fuzz targets feed: on loopback, with its default
// gateway, connected and announced as a module type.
#pragma once

#include "tkd/TKModuleSession.h"

#include <cstdint>

namespace tkd_fuzz {

inline msgkit::TKModuleSessionArgs LoopbackModuleArgs() {
  msgkit::TKModuleSessionArgs args;
  args.nodeName = "127.0.0.1";
  args.description = "127.0.0.1";
  args.typeName = "Module Session";
  return args;
}

inline msgkit::AbstractReflectSessionRef AnnouncedModule(const msgkit::TKModuleSessionArgs& args, uint8_t type) {
  msgkit::AbstractReflectSessionRef session(new msgkit::TKModuleSession(args));
  auto& module = static_cast<msgkit::TKModuleSession&>(*session);
  module.InstallGateway(msgkit::AbstractMessageIOGatewayRef(module.CreateDefaultGateway()));
  module.OnAsyncConnectCompleted();
  const uint8_t announce[4] = {type, 1, 0, 0};
  module.ModuleCommandReceived(msgkit::kModuleReportIdentity, 1, announce, 4);
  return session;
}

}  // namespace tkd_fuzz
