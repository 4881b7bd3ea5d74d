// AddressSetFactory.cpp — the pool table of the address-set kinds and archive restoring.
#include "controlpoints/AddressSetFactory.h"

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/FilterAddressSet.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/TableAddressSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

namespace {

template <class T>
AbstractObjectManager* MakeAddressPool() {
  auto* pool = NewObject<AddressObjectPool<T>>();
  if (pool == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return pool;
}

AbstractObjectManager* MakeBlockPool() {
  // Block sets go back unchanged: restoring from an archive sets both corners anyway.
  auto* pool = NewObject<ThreadCachedObjectPool<BlockAddressSet>>(kBlockSetPoolKeep);
  if (pool == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return pool;
}

// Restored table sets are tables over control-point values, each address holding an
// unset value until the owner fills it.
using FactoryTableAddressSet = TableAddressSet<ControlPointValue>;

}  // namespace

ControlPointAddressSetFactory::ControlPointAddressSetFactory() {
  // These puts do not fail but for memory.
  (void)makers_.PutValue(kListAddressSetTypeCode, &MakeAddressPool<ListAddressSet>);
  (void)makers_.PutValue(kBlockAddressSetTypeCode, &MakeBlockPool);
  (void)makers_.PutValue(kTableAddressSetTypeCode, &MakeAddressPool<FactoryTableAddressSet>);
  (void)makers_.PutValue(kMultiAddressSetTypeCode, &MakeAddressPool<MultiAddressSet>);
  (void)makers_.PutValue(kIndexedBlockAddressSetTypeCode, &MakeAddressPool<IndexedBlockAddressSet>);
  (void)makers_.PutValue(kSingleAddressSetTypeCode, &MakeAddressPool<SingleAddressSet>);
  (void)makers_.PutValue(kFilterAddressSetTypeCode, &MakeFilterAddressSetPool);
}

ControlPointAddressSetFactory::~ControlPointAddressSetFactory() { DeletePools(); }

int32_t ControlPointAddressSetFactory::RegisterAddressSetKind(uint32_t typeCode, PoolMaker maker) {
  if (maker == nullptr || mutex_.Acquire() != 0) return -1;
  int32_t result = -1;
  if (!pools_.ContainsKey(typeCode)) result = makers_.PutValue(typeCode, maker);
  (void)mutex_.Release();  // held by this thread
  return result;
}

AbstractObjectManager* ControlPointAddressSetFactory::LockedGetPool(uint32_t typeCode) {
  AbstractObjectManager* const* existing = pools_.GetValuePointer(typeCode);
  if (existing != nullptr) return *existing;
  PoolMaker const* maker = makers_.GetValuePointer(typeCode);
  if (maker == nullptr) return nullptr;
  AbstractObjectManager* pool = (*maker)();
  if (pool == nullptr) return nullptr;
  if (pools_.PutValue(typeCode, pool) != 0) {
    delete pool;  // the table has logged; nothing came from this pool yet
    return nullptr;
  }
  (void)published_.Publish(typeCode, pool);  // when full, this kind is found under the lock
  return pool;
}

ControlPointAddressSetRef ControlPointAddressSetFactory::ObtainFromPool(uint32_t typeCode, const char* caller) {
  if (AbstractObjectManager* pool = published_.Find(typeCode)) {
    const Ref<RefCountable> object(pool->ObtainObject());
    return ControlPointAddressSetRef(object);
  }
  if (mutex_.Acquire() != 0) return ControlPointAddressSetRef();
  const bool known = makers_.ContainsKey(typeCode);
  AbstractObjectManager* pool = LockedGetPool(typeCode);
  (void)mutex_.Release();  // held by this thread
  if (!known) {
    (void)WriteLogLine(kLogError, "%s:  Unknown type code %lu\n", caller, static_cast<unsigned long>(typeCode));
    return ControlPointAddressSetRef();
  }
  if (pool == nullptr) return ControlPointAddressSetRef();
  // Held as a plain counted object first, so an object of a wrong kind still goes back.
  const Ref<RefCountable> object(pool->ObtainObject());
  return ControlPointAddressSetRef(object);
}

ControlPointAddressSetRef ControlPointAddressSetFactory::GetControlPointAddressSet(const Message& archive) {
  ControlPointAddressSetRef set = ObtainFromPool(archive.what, "GetControlPointAddressSet()");
  if (!set || set->SetFromMessage(archive) != 0) return ControlPointAddressSetRef();
  return set;
}

ControlPointAddressSetRef ControlPointAddressSetFactory::CreateEmptyAddressSet(uint32_t typeCode) {
  ControlPointAddressSetRef set = ObtainFromPool(typeCode, "CreateEmptyAddressSet()");
  if (set) set->Clear();  // block sets come back from their pool uncleared
  return set;
}

uint32_t ControlPointAddressSetFactory::FlushFreeSets(uint32_t typeCode) {
  if (mutex_.Acquire() != 0) return 0;
  AbstractObjectManager* const* pool = pools_.GetValuePointer(typeCode);
  AbstractObjectManager* found = pool != nullptr ? *pool : nullptr;
  (void)mutex_.Release();  // held by this thread
  // Pools live until exit, so the pool outlasts the unlocked flush.
  return found != nullptr ? found->FlushCachedObjects() : 0;
}

void ControlPointAddressSetFactory::DeletePools() {
  Queue<AbstractObjectManager*> doomed;
  if (mutex_.Acquire() == 0) {
    // By position: an iterator over a table keyed by uint32_t is ambiguous to construct.
    for (uint32_t k = 0; k < pools_.GetNumItems(); ++k) {
      (void)doomed.AppendItem(pools_.GetEntryAt(k)->GetValue());  // a failure leaks one pool at exit
    }
    published_.Forget();
    pools_.Clear();
    (void)mutex_.Release();
  }
  // Deleted outside the mutex: a pooled set's destructor may hand other sets back.
  for (uint32_t k = 0; k < doomed.GetNumItems(); ++k) delete doomed[k];
}

uint32_t ControlPointAddressSetFactory::GetNumPools() {
  if (mutex_.Acquire() != 0) return 0;
  const uint32_t count = pools_.GetNumItems();
  (void)mutex_.Release();
  return count;
}

ControlPointAddressSetFactory& GetControlPointAddressSetFactory() {
  static ControlPointAddressSetFactory factory;
  return factory;
}

ControlPointAddressSetRef CreateEmptyAddressSet(uint32_t typeCode) {
  return GetControlPointAddressSetFactory().CreateEmptyAddressSet(typeCode);
}

}  // namespace msgkit
