// ReflectSessionFactory.cpp — base of the components that own a listening port and make sessions.
#include "msgkit/reflector/ReflectSessionFactory.h"

#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/reflector/ReflectServer.h"

namespace msgkit {

bool ReflectSessionFactory::IsClientAllowed(uint32_t ip) const { return IsClientAdmitted(ip); }

void ReflectSessionFactory::SendToAllSessions(const MessageRef& msg, void* userData) {
  ReflectServer* server = GetOwner();
  if (server == nullptr) return;
  // A registered walk: sessions attached or removed by a receiver do not derail it.
  SessionTable::Iterator it = server->GetSessions();
  AbstractReflectSessionRef* session;
  while ((session = it.NextValue()) != nullptr) {
    const AbstractReflectSessionRef keep = *session;
    if (keep) keep->MessageReceivedFromFactory(*this, msg, userData);
  }
}

void ReflectSessionFactory::SendToAllFactories(const MessageRef& msg, void* userData, bool includeSelf) {
  ReflectServer* server = GetOwner();
  if (server == nullptr) return;
  FactoryTable::Iterator it = server->GetFactories();
  ReflectSessionFactoryRef* factory;
  while ((factory = it.NextValue()) != nullptr) {
    const ReflectSessionFactoryRef keep = *factory;
    if (keep && (includeSelf || keep.GetItem() != this)) keep->MessageReceivedFromFactory(*this, msg, userData);
  }
}

}  // namespace msgkit
