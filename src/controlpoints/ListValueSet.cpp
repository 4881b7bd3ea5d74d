// ListValueSet.cpp — the list value set's repeating iterator and its flattened form.
#include "controlpoints/ListValueSet.h"

#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/ObjectPool.h"

namespace msgkit {

namespace {

constexpr uint32_t kHeaderBytes = 8;

/// Hands out the stored values, then goes on at the repeat start; ends after the
/// virtual count when there is one. Pooled (100 kept).
class ListValueSetIteratorImplementation final : public IControlPointValueSetIteratorImplementation {
 public:
  void Start(const ListValueSet* set, uint32_t position, int32_t repeatStart, int32_t remaining) {
    set_ = set;
    position_ = position;
    repeatStart_ = repeatStart;
    remaining_ = remaining;
  }
  [[nodiscard]] ValueIteratorRef Clone() const override;
  [[nodiscard]] const ControlPointValue* GetNextValue() override {
    if (set_ == nullptr || remaining_ == 0) return nullptr;
    const Queue<ControlPointValue>& values = set_->GetValues();
    const uint32_t n = values.GetNumItems();
    if (n == 0) return nullptr;
    if (remaining_ > 0) --remaining_;
    if (position_ >= n) {
      int64_t start = repeatStart_;
      if (start < 0) start += n;
      if (start < 0) start = 0;
      if (start > int64_t(n) - 1) start = int64_t(n) - 1;
      position_ = uint32_t(start);
    }
    return &values[position_++];
  }

 private:
  const ListValueSet* set_ = nullptr;
  uint32_t position_ = 0;
  int32_t repeatStart_ = -1;
  int32_t remaining_ = -1;
};

void ResetListIterator(ListValueSetIteratorImplementation* iterator, void*) { iterator->Start(nullptr, 0, -1, -1); }

ObjectPool<ListValueSetIteratorImplementation>& ListIteratorPool() {
  static ThreadCachedObjectPool<ListValueSetIteratorImplementation> pool(100, ResetListIterator);
  return pool;
}

ValueIteratorRef ListValueSetIteratorImplementation::Clone() const {
  Ref<ListValueSetIteratorImplementation> copy(ListIteratorPool().ObtainObject());
  if (copy) copy->Start(set_, position_, repeatStart_, remaining_);  // else the pool has logged
  return copy;
}

}  // namespace

ListValueSet::ListValueSet(const ControlPointValue& a) { (void)values_.AppendItem(a); }

ListValueSet::ListValueSet(const ControlPointValue& a, const ControlPointValue& b) {
  if (values_.AppendItem(a) == 0) (void)values_.AppendItem(b);  // out of memory: logged by the queue
}

int32_t ListValueSet::GetSize(uint32_t& count) const {
  count = virtualCount_ >= 0 ? uint32_t(virtualCount_) : values_.GetNumItems();
  return 0;
}

void ListValueSet::Clear() {
  values_.RemoveAllItems();
  repeatStart_ = -1;
  virtualCount_ = -1;
}

void ListValueSet::SetAllAuxiliaryWords(int32_t word) {
  for (uint32_t k = 0; k < values_.GetNumItems(); ++k) values_[k].SetAuxiliaryWord(word);
}

ValueIteratorRef ListValueSet::CreateIteratorImplementation() const {
  Ref<ListValueSetIteratorImplementation> iterator(ListIteratorPool().ObtainObject());
  if (iterator) iterator->Start(this, 0, repeatStart_, virtualCount_);  // else the pool has logged
  return iterator;
}

// The block always covers exactly the stored values, written from the queue: the
// iterator would stop at the virtual count or repeat past the end.
uint32_t ListValueSet::FlattenedSize() const { return kHeaderBytes + ValueQueueFlattenedSize(values_); }

void ListValueSet::Flatten(uint8_t* buffer) const {
  WriteLittle32(buffer, uint32_t(repeatStart_));
  WriteLittle32(buffer + 4, uint32_t(virtualCount_));
  (void)FlattenValueQueue(values_, buffer + kHeaderBytes);
}

int32_t ListValueSet::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  values_.RemoveAllItems();
  if (numBytes < kHeaderBytes) {
    repeatStart_ = -1;
    virtualCount_ = -1;
    return 0;
  }
  repeatStart_ = int32_t(ReadLittle32(bytes));
  virtualCount_ = int32_t(ReadLittle32(bytes + 4));
  return UnflattenValues(values_, bytes + kHeaderBytes, numBytes - kHeaderBytes);
}

}  // namespace msgkit
