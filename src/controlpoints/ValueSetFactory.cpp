// ValueSetFactory.cpp — the pool table of the value-set kinds and archive restoring.
#include "controlpoints/ValueSetFactory.h"

#include "controlpoints/FilterAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiValueSet.h"
#include "controlpoints/SingleValueSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

namespace {

template <class T>
AbstractObjectManager* MakeValuePool() {
  auto* pool = NewObject<ValueObjectPool<T>>();
  if (pool == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return pool;
}

bool IsValueSetCode(uint32_t typeCode) {
  return typeCode >= kListValueSetTypeCode && typeCode <= kFilterValueSetTypeCode;
}

}  // namespace

ControlPointValueSetFactory::ControlPointValueSetFactory() {
  // These puts do not fail but for memory.
  (void)makers_.PutValue(kListValueSetTypeCode, &MakeValuePool<ListValueSet>);
  (void)makers_.PutValue(kTableValueSetTypeCode, &MakeValuePool<TableValueSet<ControlPointAddress>>);
  (void)makers_.PutValue(kMultiValueSetTypeCode, &MakeValuePool<MultiValueSet>);
  (void)makers_.PutValue(kSingleValueSetTypeCode, &MakeValuePool<SingleValueSet>);
  (void)makers_.PutValue(kFilterValueSetTypeCode, &MakeFilterValueSetPool);
}

ControlPointValueSetFactory::~ControlPointValueSetFactory() { DeletePools(); }

int32_t ControlPointValueSetFactory::RegisterValueSetKind(uint32_t typeCode, PoolMaker maker) {
  if (maker == nullptr || !IsValueSetCode(typeCode) || mutex_.Acquire() != 0) return -1;
  int32_t result = -1;
  if (!pools_.ContainsKey(typeCode)) result = makers_.PutValue(typeCode, maker);
  (void)mutex_.Release();  // held by this thread
  return result;
}

AbstractObjectManager* ControlPointValueSetFactory::LockedGetPool(uint32_t typeCode) {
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

ControlPointValueSetRef ControlPointValueSetFactory::GetControlPointValueSet(const Message& archive) {
  const uint32_t typeCode = archive.what;
  if (!IsValueSetCode(typeCode)) {
    (void)WriteLogLine(kLogError, "GetControlPointValueSet():  Unknown type code %lu\n",
                       static_cast<unsigned long>(typeCode));
    return ControlPointValueSetRef();
  }
  AbstractObjectManager* pool = published_.Find(typeCode);
  if (pool == nullptr) {
    if (mutex_.Acquire() != 0) return ControlPointValueSetRef();
    pool = LockedGetPool(typeCode);
    (void)mutex_.Release();  // held by this thread
    if (pool == nullptr) return ControlPointValueSetRef();
  }
  // Held as a plain counted object first, so an object of a wrong kind still goes back.
  const Ref<RefCountable> object(pool->ObtainObject());
  ControlPointValueSetRef set(object);
  if (!set || set->SetFromMessage(archive) != 0) return ControlPointValueSetRef();
  return set;
}

ControlPointValueSetRef ControlPointValueSetFactory::GetControlPointValueSetForCode(uint32_t typeCode) {
  const Message empty(typeCode);
  return GetControlPointValueSet(empty);
}

void ControlPointValueSetFactory::DeletePools() {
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

uint32_t ControlPointValueSetFactory::GetNumPools() {
  if (mutex_.Acquire() != 0) return 0;
  const uint32_t count = pools_.GetNumItems();
  (void)mutex_.Release();
  return count;
}

uint32_t ControlPointValueSetFactory::GetNumCachedSets(uint32_t typeCode) {
  if (mutex_.Acquire() != 0) return 0;
  AbstractObjectManager* const* pool = pools_.GetValuePointer(typeCode);
  AbstractObjectManager* manager = pool != nullptr ? *pool : nullptr;
  (void)mutex_.Release();
  if (manager == nullptr) return 0;
  // The table holds pools through their common base; the built-in kinds can count.
  if (auto* p = dynamic_cast<ObjectPool<ListValueSet>*>(manager)) return p->GetNumCachedObjects();
  if (auto* p = dynamic_cast<ObjectPool<TableValueSet<ControlPointAddress>>*>(manager)) return p->GetNumCachedObjects();
  if (auto* p = dynamic_cast<ObjectPool<MultiValueSet>*>(manager)) return p->GetNumCachedObjects();
  if (auto* p = dynamic_cast<ObjectPool<SingleValueSet>*>(manager)) return p->GetNumCachedObjects();
  return 0;
}

ControlPointValueSetFactory& GetControlPointValueSetFactory() {
  static ControlPointValueSetFactory factory;
  return factory;
}

}  // namespace msgkit
