// IWildcardLookup.h — the interface that tells which indices an address's wildcard components stand for.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IndexRangeSet.h"
#include "msgkit/util/RefCount.h"

namespace msgkit {

class DoubleMapping;

/// Answers, for the key address of one dimension, the indices a wildcard component
/// stands for (a single mapping) and the ranges that map onto other ranges (a double
/// mapping). Implemented by the mapping configuration and by other lookups; the
/// wildcard resolvers of indexed-block address sets ask it. Read-only: any number of
/// readers of one thread.
class IWildcardLookup {
 public:
  virtual ~IWildcardLookup() = default;

  /// A non-counting reference to the stored set (valid while the lookup is not
  /// changed), or an empty reference when the address has no single mapping.
  [[nodiscard]] virtual Ref<IndexRangeSet> GetSingleMapping(const ControlPointAddress& address) const = 0;
  /// The address's double mapping, or an empty reference.
  [[nodiscard]] virtual Ref<DoubleMapping> GetDoubleMappings(const ControlPointAddress& address) const = 0;

 protected:
  IWildcardLookup() = default;
  IWildcardLookup(const IWildcardLookup&) = default;
  IWildcardLookup& operator=(const IWildcardLookup&) = default;
};

}  // namespace msgkit
