// ServerComponent.cpp — base of everything that lives inside a ReflectServer: sessions and factories.
#include "msgkit/reflector/ServerComponent.h"

#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <cassert>

namespace msgkit {

namespace internal {
// Gives sessions and factories a guarded way to reach the server they are attached to, through the
// one shared field owner_. Operations that change the server, and GetCentralState and GetSessions,
// first go through CheckAttached, which reports a call made while detached and lets them return
// early. The remaining queries answer 0, null or an empty result without a report. Where asserts
// are compiled in, a report also aborts the process; with NDEBUG it only logs, so callers still
// need their fallback.
void ReportServerMisuse(const char* text) {
  (void)WriteLogLine(kLogCritical, "%s\n", text);
  assert(false && "server framework misuse (see the critical log line)");
}
}  // namespace internal

// Nothing here detaches the component or clears owner_; the detach has to be complete before the
// last reference goes.
ServerComponent::~ServerComponent() {
  if (owner_ != nullptr) {
    internal::ReportServerMisuse(
        "ServerComponent deleted while still attached to its ReflectServer!  Maybe you didn't call Cleanup() on "
        "the ReflectServer object, or didn't forward an AboutToDetachFromServer() call to your superclass's "
        "implementation?");
  }
}

int32_t ServerComponent::OnAttachedToServer() { return 0; }

void ServerComponent::AboutToDetachFromServer() {}

void ServerComponent::MessageReceivedFromSession(AbstractReflectSession&, const MessageRef&, void*) {}

void ServerComponent::MessageReceivedFromFactory(ReflectSessionFactory&, const MessageRef&, void*) {}

// Passing "EndServer()" logs "Can't call EndServer() while not attached to the server". Callers
// must return on false, since owner_ is null then.
bool ServerComponent::CheckAttached(const char* operation) const {
  if (owner_ != nullptr) return true;
  String text("Can't call ");
  (void)text.AppendChars(operation);
  (void)text.AppendChars(" while not attached to the server");
  internal::ReportServerMisuse(text.Cstr());
  return false;
}

Message& ServerComponent::GetCentralState() const {
  if (!CheckAttached("GetCentralState()")) {
    static thread_local Message detachedState;  // never the shared state of a real server
    // The fallback is one object per thread, so whatever an earlier detached call wrote into it is
    // cleared here. This also empties the Message behind references returned by earlier detached
    // calls on the same thread.
    detachedState.ClearFields();
    return detachedState;
  }
  return owner_->GetCentralState();
}

uint64_t ServerComponent::GetServerUptime() const { return owner_ ? owner_->GetServerUptime() : 0; }

uint32_t ServerComponent::GetNumAvailableBytes() const { return owner_ ? owner_->GetNumAvailableBytes() : 0; }

uint32_t ServerComponent::GetMaxNumBytes() const { return owner_ ? owner_->GetMaxNumBytes() : 0; }

uint32_t ServerComponent::GetNumUsedBytes() const { return owner_ ? owner_->GetNumUsedBytes() : 0; }

void ServerComponent::EndServer() {
  if (CheckAttached("EndServer()")) owner_->EndServer();
}

SessionTable::Iterator ServerComponent::GetSessions() const {
  if (!CheckAttached("GetSessions()")) return SessionTable::Iterator();
  return owner_->GetSessions();
}

AbstractReflectSessionRef ServerComponent::FindSessionById(const char* id) const {
  return owner_ ? owner_->FindSessionById(id) : AbstractReflectSessionRef();
}

// The plain pointer holds no count, so it must not be kept past a point where the session could be
// detached; FindSessionById returns a counting reference for that.
AbstractReflectSession* ServerComponent::FindAttachedSession(const char* id) const {
  return owner_ ? owner_->FindAttachedSession(id) : nullptr;
}

uint32_t ServerComponent::GetNumSessions() const { return owner_ ? owner_->GetNumSessions() : 0; }

FactoryTable::Iterator ServerComponent::GetFactories() const {
  return owner_ ? owner_->GetFactories() : FactoryTable::Iterator();
}

ReflectSessionFactoryRef ServerComponent::FindFactoryByPort(uint16_t port) const {
  return owner_ ? owner_->FindFactoryByPort(port) : ReflectSessionFactoryRef();
}

uint32_t ServerComponent::GetNumFactories() const { return owner_ ? owner_->GetNumFactories() : 0; }

int32_t ServerComponent::AddSessionWithSocket(const AbstractReflectSessionRef& session, int32_t socket) {
  if (!CheckAttached("AddSessionWithSocket()")) {
    // Closing here keeps one rule for callers: the descriptor is no longer theirs after the call,
    // even when being detached makes it return -1.
    CloseSocketDescriptor(socket);  // the socket passes to the call, as with the server's
    return -1;
  }
  return owner_->AddSessionWithSocket(session, socket);
}

int32_t ServerComponent::AddNewConnectSession(const AbstractReflectSessionRef& session, uint32_t ip, uint16_t port) {
  if (!CheckAttached("AddNewConnectSession()")) return -1;
  return owner_->AddNewConnectSession(session, ip, port);
}

int32_t ServerComponent::InstallAcceptFactory(uint16_t port, const ReflectSessionFactoryRef& factory,
                                              uint32_t localAddress) {
  if (!CheckAttached("InstallAcceptFactory()")) return -1;
  return owner_->InstallAcceptFactory(port, factory, localAddress);
}

int32_t ServerComponent::UninstallAcceptFactory(uint16_t port) {
  if (!CheckAttached("UninstallAcceptFactory()")) return -1;
  return owner_->UninstallAcceptFactory(port);
}

}  // namespace msgkit
