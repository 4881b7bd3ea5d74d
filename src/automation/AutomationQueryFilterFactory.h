// AutomationQueryFilterFactory.h — the process-wide filter factory that also rebuilds control-point query filters.
#pragma once

#include "msgkit/regex/QueryFilterFactory.h"

#include <cstdint>

namespace msgkit {

/// Builds "qsv4" (`ControlPointQueryFilter`, containing mode until loaded) and leaves
/// every other code to the built-in factory. Every program installs one at start
/// (InstallAutomationQueryFilterFactory) so archived control-point filters, for example
/// in a subscription, can be restored wherever they arrive. Thread rules: those of
/// `QueryFilterFactory`.
class AutomationQueryFilterFactory : public MsgkitQueryFilterFactory {
 public:
  AutomationQueryFilterFactory() = default;
  /// Null for unknown codes, or on out of memory (logged).
  [[nodiscard]] QueryFilterRef BuildFilter(uint32_t typeCode) override;
};

/// Makes a new `AutomationQueryFilterFactory` the process-wide factory; -1 on out of
/// memory (logged; the factory in place stays).
[[nodiscard]] int32_t InstallAutomationQueryFilterFactory();

}  // namespace msgkit
