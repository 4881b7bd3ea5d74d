// CallbackRecordListAddressSet.cpp — the pooled iterator of the record-queue view.
#include "automation/CallbackRecordListAddressSet.h"

#include "msgkit/util/ObjectPool.h"

namespace msgkit {

namespace {

/// Walks the queue by position. Pooled (100 kept).
class CallbackRecordListAddressSetIteratorImplementation final
    : public IControlPointAddressSetIteratorImplementation {
 public:
  void Start(const Queue<CallbackRecordRef>* records, uint32_t position) {
    records_ = records;
    position_ = position;
  }
  [[nodiscard]] AddressIteratorRef Clone() const override;
  [[nodiscard]] const ControlPointAddress* GetNextAddress() override {
    // The size is read again at each step, so a queue that shrinks during the walk ends it early
    // instead of being read past its end.
    if (records_ == nullptr || position_ >= records_->GetNumItems()) return nullptr;
    const CallbackRecordRef& record = (*records_)[position_++];
    return record ? &record->GetAddress() : nullptr;
  }

 private:
  // Not counted: the queue must outlive this iterator and its clones.
  const Queue<CallbackRecordRef>* records_ = nullptr;
  uint32_t position_ = 0;
};

// Leaves no pointer to a queue that may be gone; a reset iterator answers null.
void ResetIterator(CallbackRecordListAddressSetIteratorImplementation* iterator, void*) {
  iterator->Start(nullptr, 0);
}

AddressIteratorRef MakeIterator(const Queue<CallbackRecordRef>* records, uint32_t position) {
  // One pool serves both new walks and clones.
  static ObjectPool<CallbackRecordListAddressSetIteratorImplementation> pool(100, ResetIterator);
  Ref<CallbackRecordListAddressSetIteratorImplementation> iterator(pool.ObtainObject());
  // When the pool has no object to give, the caller gets an empty reference.
  if (iterator) iterator->Start(records, position);  // else the pool has logged
  return iterator;
}

AddressIteratorRef CallbackRecordListAddressSetIteratorImplementation::Clone() const {
  // The copy resumes here and then moves independently: cloned after two addresses, it gives the
  // third next.
  return MakeIterator(records_, position_);
}

}  // namespace

AddressIteratorRef CallbackRecordListAddressSet::CreateIteratorImplementation() const {
  return MakeIterator(records_, 0);
}

}  // namespace msgkit
