// DumbReflectSessionFactory.cpp — the factory that makes a plain reflecting session per connection.
#include "msgkit/reflector/DumbReflectSessionFactory.h"

namespace msgkit {

AbstractReflectSession* DumbReflectSessionFactory::CreateSession(const String&) {
  DumbReflectSession* session = CreateDumbReflectSession();
  if (session != nullptr) session->EnableReflectToSelf(reflectToSelf_);
  return session;
}

}  // namespace msgkit
