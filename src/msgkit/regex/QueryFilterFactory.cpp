// QueryFilterFactory.cpp — the built-in filter factory, the depth guard and the installed factory.
#include "msgkit/regex/QueryFilterFactory.h"

#include "msgkit/regex/NumericQueryFilter.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

#include <atomic>

namespace msgkit {

namespace {

// Rebuilds a filter from its archive in two steps: BuildFilter picks a default-constructed object
// by the archive's what-code, then that object loads its own fields. A filter that holds others
// restores them by coming back through the installed factory, so FilterFromMessage can be
// re-entered on the same thread. The per-thread count bounds that recursion, while the limit and
// the installed factory are shared by the whole process.
std::atomic<uint32_t> maxQueryFilterDepth{kDefaultMaxQueryFilterDepth};

// Filters being restored on this thread right now, outermost included.
thread_local uint32_t restoreDepth = 0;

template <class T>
QueryFilterRef MakeFilter() {
  T* filter = NewObject<T>();
  if (filter == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return QueryFilterRef();
  }
  return QueryFilterRef(filter);
}

MsgkitQueryFilterFactory& BuiltInFactory() {
  static MsgkitQueryFilterFactory factory;
  return factory;
}

QueryFilterFactoryRef& InstalledFactory() {
  static QueryFilterFactoryRef factory;
  return factory;
}

}  // namespace

void SetMaxQueryFilterDepth(uint32_t levels) {
  // Mapping 0 to the default keeps the limit at 1 or more; a stored 0 would refuse even a
  // top-level filter. Relaxed order is enough because no other data is published along with this
  // number.
  maxQueryFilterDepth.store(levels == 0 ? kDefaultMaxQueryFilterDepth : levels,
                            std::memory_order_relaxed);
}

uint32_t MaxQueryFilterDepth() { return maxQueryFilterDepth.load(std::memory_order_relaxed); }

QueryFilterRef QueryFilterFactory::FilterFromMessage(const Message& archive) {
  const uint32_t limit = MaxQueryFilterDepth();
  // The count holds the levels already open, so with a limit of 64 the 64th level sees 63 and
  // passes, and the 65th sees 64 and is refused.
  if (restoreDepth >= limit) {
    WriteLogLine(kLogError, "QueryFilterFactory: refused a filter nested deeper than %u levels\n",
                 limit);
    return QueryFilterRef();
  }
  QueryFilterRef filter = BuildFilter(archive.what);
  if (!filter) return QueryFilterRef();
  // Nested restores happen inside this load, so the count must cover exactly this call. It is
  // lowered before the status is examined; returning early in between would leave this thread with
  // a permanently smaller allowance.
  ++restoreDepth;
  const int32_t status = filter->LoadFromMessage(archive);
  --restoreDepth;
  // A filter whose load failed may be partly filled, so it is dropped, not returned.
  return status == 0 ? filter : QueryFilterRef();
}

QueryFilterRef MsgkitQueryFilterFactory::BuildFilter(uint32_t typeCode) {
  switch (typeCode) {
    case kWhatCodeQueryFilterCode: return MakeFilter<WhatCodeQueryFilter>();
    case kValueExistsQueryFilterCode: return MakeFilter<ValueExistsQueryFilter>();
    case kBoolQueryFilterCode: return MakeFilter<BoolQueryFilter>();
    case kDoubleQueryFilterCode: return MakeFilter<DoubleQueryFilter>();
    case kFloatQueryFilterCode: return MakeFilter<FloatQueryFilter>();
    case kInt64QueryFilterCode: return MakeFilter<Int64QueryFilter>();
    case kInt32QueryFilterCode: return MakeFilter<Int32QueryFilter>();
    case kInt16QueryFilterCode: return MakeFilter<Int16QueryFilter>();
    case kInt8QueryFilterCode: return MakeFilter<Int8QueryFilter>();
    case kPointQueryFilterCode: return MakeFilter<PointQueryFilter>();
    case kRectQueryFilterCode: return MakeFilter<RectQueryFilter>();
    case kStringQueryFilterCode: return MakeFilter<StringQueryFilter>();
    case kMessageQueryFilterCode: return MakeFilter<MessageQueryFilter>();
    case kRawDataQueryFilterCode: return MakeFilter<RawDataQueryFilter>();
    case kNandNotQueryFilterCode: return MakeFilter<NandNotQueryFilter>();
    case kAndOrQueryFilterCode: return MakeFilter<AndOrQueryFilter>();
    case kXorQueryFilterCode: return MakeFilter<XorQueryFilter>();
    default: return QueryFilterRef();
  }
}

// Returns a reference by value, so a caller keeps its factory alive even if another is installed
// meanwhile.
QueryFilterFactoryRef CurrentQueryFilterFactory() {
  const QueryFilterFactoryRef& installed = InstalledFactory();
  if (installed) return installed;
  return QueryFilterFactoryRef(&BuiltInFactory(), false);
}

void InstallQueryFilterFactory(const QueryFilterFactoryRef& factory) {
  InstalledFactory() = factory;
}

}  // namespace msgkit
