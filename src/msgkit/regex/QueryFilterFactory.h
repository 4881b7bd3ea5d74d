// QueryFilterFactory.h — turns archived filters back into objects; the replaceable process-wide factory.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/regex/QueryFilter.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

/// Most filter levels one restore accepts (the top filter counts as the first): deeper
/// archives are refused, so hostile nesting cannot exhaust the stack.
constexpr uint32_t kDefaultMaxQueryFilterDepth = 64;
/// Sets the process-wide depth limit; 0 restores the default.
void SetMaxQueryFilterDepth(uint32_t levels);
[[nodiscard]] uint32_t MaxQueryFilterDepth();

/// Makes filters by type code. A replacement handles its own codes and hands every
/// other one to the factory it derives from (`MsgkitQueryFilterFactory::BuildFilter`).
/// Installed once at start, before any I/O thread runs; restoring may then happen on
/// any thread (the depth count is per thread).
class QueryFilterFactory : public RefCountable {
 public:
  ~QueryFilterFactory() override = default;

  /// A new filter with its defaults for `typeCode`, or null for a code this factory
  /// does not make (no log line) or on out of memory (logged).
  [[nodiscard]] virtual QueryFilterRef BuildFilter(uint32_t typeCode) = 0;

  /// The filter built for the archive's what-code and restored from it; null when the
  /// code is unknown, restoring fails, or the archive nests deeper than
  /// MaxQueryFilterDepth (logged).
  [[nodiscard]] QueryFilterRef FilterFromMessage(const Message& archive);

 protected:
  QueryFilterFactory() = default;
};

using QueryFilterFactoryRef = Ref<QueryFilterFactory>;

/// Makes the filter kinds "qfl0" to "qfl@".
class MsgkitQueryFilterFactory : public QueryFilterFactory {
 public:
  MsgkitQueryFilterFactory() = default;
  [[nodiscard]] QueryFilterRef BuildFilter(uint32_t typeCode) override;
};

/// The factory installed last, or the built-in `MsgkitQueryFilterFactory` (held without
/// counting: it lives as long as the process).
[[nodiscard]] QueryFilterFactoryRef CurrentQueryFilterFactory();
/// Replaces the process-wide factory; null brings back the built-in one. Call before
/// any other thread restores filters.
void InstallQueryFilterFactory(const QueryFilterFactoryRef& factory);

}  // namespace msgkit
