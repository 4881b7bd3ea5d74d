// DumbReflectSession.h — the plain session: forwards every Message it receives to the others.
#pragma once

#include "msgkit/reflector/AbstractReflectSession.h"

namespace msgkit {

/// Passes every Message its client sends to every other session of the server (and back
/// to the same client with reflect-to-self), and queues every Message another session
/// passes to it for its client. Base of the storage session. Loop thread only.
class DumbReflectSession : public AbstractReflectSession {
 public:
  DumbReflectSession() = default;

  [[nodiscard]] const char* TypeName() const override { return "Dumb Session"; }
  /// A Message from the client goes to all sessions (without the user data).
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;
  /// A Message from any session is queued for this session's client.
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;

  void EnableReflectToSelf(bool reflect) { reflectToSelf_ = reflect; }
  [[nodiscard]] bool GetReflectToSelf() const { return reflectToSelf_; }

 private:
  bool reflectToSelf_ = false;
};

/// A new `DumbReflectSession`, or null (logged) when memory runs out.
[[nodiscard]] DumbReflectSession* CreateDumbReflectSession();

}  // namespace msgkit
