// DefaultAutomationUpdateGateway.cpp — the database gateway of code that holds none: a proxy without a target.
#include "automation/IAutomationUpdateGateway.h"

#include "automation/ProxyAutomationUpdateGateway.h"

namespace msgkit {

namespace {

class DefaultAutomationUpdateGateway final : public ProxyAutomationUpdateGateway {
 public:
  // One reference held for the life of the process: a counting handle somebody takes
  // to the default gateway must never bring its count to 0 and free a static object.
  DefaultAutomationUpdateGateway() : ProxyAutomationUpdateGateway(-1) { AddReference(); }
};

}  // namespace

IAutomationUpdateGateway* GetDefaultAutomationUpdateGateway() {
  static DefaultAutomationUpdateGateway gateway;
  return &gateway;
}

}  // namespace msgkit
