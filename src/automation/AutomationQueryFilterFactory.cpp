// AutomationQueryFilterFactory.cpp — filter factory for the automation filter kinds.
#include "automation/AutomationQueryFilterFactory.h"

#include "automation/ControlPointQueryFilter.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

// Creates control-point filters for one type code, passes all others to the base class, and
// installs that behaviour for the whole process. The installer allocates first and swaps second,
// so a failure changes nothing.
QueryFilterRef AutomationQueryFilterFactory::BuildFilter(uint32_t typeCode) {
  if (typeCode != kControlPointQueryFilterCode) return MsgkitQueryFilterFactory::BuildFilter(typeCode);
  ControlPointQueryFilter* filter = NewObject<ControlPointQueryFilter>(kControlPointMatchContaining);
  if (filter == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return QueryFilterRef();
  }
  return QueryFilterRef(filter);
}

int32_t InstallAutomationQueryFilterFactory() {
  AutomationQueryFilterFactory* factory = NewObject<AutomationQueryFilterFactory>();
  if (factory == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  // The ref takes over the new factory, so nothing here deletes it.
  InstallQueryFilterFactory(QueryFilterFactoryRef(factory));
  return 0;
}

}  // namespace msgkit
