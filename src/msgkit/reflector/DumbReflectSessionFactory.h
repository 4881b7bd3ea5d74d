// DumbReflectSessionFactory.h — the factory that makes a plain reflecting session per connection.
#pragma once

#include "msgkit/reflector/DumbReflectSession.h"
#include "msgkit/reflector/ReflectSessionFactory.h"

namespace msgkit {

/// Makes a `DumbReflectSession` for every accepted connection, optionally with
/// reflect-to-self on. Null (logged) when memory runs out. Loop thread only.
class DumbReflectSessionFactory : public ReflectSessionFactory {
 public:
  explicit DumbReflectSessionFactory(bool reflectToSelf = false) : reflectToSelf_(reflectToSelf) {}

  [[nodiscard]] AbstractReflectSession* CreateSession(const String& clientAddressText) override;

 private:
  bool reflectToSelf_;
};

}  // namespace msgkit
