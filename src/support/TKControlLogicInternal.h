// TKControlLogicInternal.h — what the console control logic's source files share.
#pragma once

#include "msgkit/reflector/AbstractReflectSession.h"
#include "support/TKControlLogicMaster.h"

namespace msgkit::tk_internal {

/// The console-module side of a session, or null for any other kind of session.
[[nodiscard]] inline ITKModuleSession* AsModuleSession(const AbstractReflectSessionRef& session) {
  return session ? dynamic_cast<ITKModuleSession*>(session.GetItem()) : nullptr;
}

}  // namespace msgkit::tk_internal
