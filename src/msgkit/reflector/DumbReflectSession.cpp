// DumbReflectSession.cpp — the plain session: forwards every Message it receives to the others.
#include "msgkit/reflector/DumbReflectSession.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

void DumbReflectSession::MessageReceivedFromGateway(const MessageRef& msg, void*) {
  SendToAllSessions(msg, nullptr, reflectToSelf_);
}

void DumbReflectSession::MessageReceivedFromSession(AbstractReflectSession&, const MessageRef& msg, void*) {
  // -1 means the gateway is in error or the session went over its output cap (and was
  // ended); either way the Message is dropped for this client only.
  (void)AddOutgoingMessage(msg);
}

DumbReflectSession* CreateDumbReflectSession() {
  DumbReflectSession* session = NewObject<DumbReflectSession>();
  if (session == nullptr) LogOutOfMemory("DumbReflectSession", __LINE__);
  return session;
}

}  // namespace msgkit
