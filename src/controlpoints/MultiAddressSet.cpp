// MultiAddressSet.cpp — records of sub-sets, and iteration through them in turn.
#include "controlpoints/MultiAddressSet.h"

#include "controlpoints/AddressSetFactory.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/NestingDepthGuard.h"
#include "msgkit/util/ObjectPool.h"

#include <cstdio>

namespace msgkit {

namespace {

constexpr uint32_t kRecordHeadBytes = 8;

// How deep the multi sets now being unflattened on this thread are nested.
thread_local uint32_t addressUnflattenDepth = 0;

/// Opens each sub-set in turn and hands out its addresses. Pooled (100 kept).
class MultiAddressSetIteratorImplementation final : public IControlPointAddressSetIteratorImplementation {
 public:
  void Start(const MultiAddressSet* set, uint32_t next, AddressIteratorRef inner) {
    set_ = set;
    next_ = next;
    inner_ = std::move(inner);
  }
  [[nodiscard]] AddressIteratorRef Clone() const override;
  [[nodiscard]] const ControlPointAddress* GetNextAddress() override {
    while (set_ != nullptr) {
      if (inner_) {
        const ControlPointAddress* address = inner_->GetNextAddress();
        if (address != nullptr) return address;
        inner_.ReleaseItem();
      }
      const Queue<ControlPointAddressSetRef>& subsets = set_->GetSubsets();
      if (next_ >= subsets.GetNumItems()) return nullptr;
      const ControlPointAddressSetRef& subset = subsets[next_++];
      if (!subset) {
        next_ = subsets.GetNumItems();  // an empty entry ends the walk
        return nullptr;
      }
      // A sub-set too large to iterate is skipped (GetIterator has logged).
      if (subset->GetIterator(inner_) != 0) inner_.ReleaseItem();
    }
    return nullptr;
  }

 private:
  const MultiAddressSet* set_ = nullptr;
  uint32_t next_ = 0;
  AddressIteratorRef inner_;
};

void ResetMultiAddressIterator(MultiAddressSetIteratorImplementation* iterator, void*) {
  iterator->Start(nullptr, 0, AddressIteratorRef());
}

ObjectPool<MultiAddressSetIteratorImplementation>& MultiAddressIteratorPool() {
  static ThreadCachedObjectPool<MultiAddressSetIteratorImplementation> pool(100, ResetMultiAddressIterator);
  return pool;
}

AddressIteratorRef MultiAddressSetIteratorImplementation::Clone() const {
  AddressIteratorRef innerCopy;
  if (inner_) {
    innerCopy = inner_->Clone();
    if (!innerCopy) return AddressIteratorRef();  // logged by the inner kind
  }
  Ref<MultiAddressSetIteratorImplementation> copy(MultiAddressIteratorPool().ObtainObject());
  if (copy) copy->Start(set_, next_, std::move(innerCopy));
  return copy;
}

}  // namespace

uint64_t MultiAddressSet::GetSize64() const {
  uint64_t sum = 0;
  for (uint32_t k = 0; k < subsets_.GetNumItems(); ++k) {
    if (!subsets_[k]) continue;
    const uint64_t size = subsets_[k]->GetSize64();
    sum = size > UINT64_MAX - sum ? UINT64_MAX : sum + size;
  }
  return sum;
}

uint32_t MultiAddressSet::GetSize() const {
  const uint64_t size = GetSize64();
  return size > UINT32_MAX ? 0 : uint32_t(size);
}

void MultiAddressSet::PrintToStream() const {
  std::printf("MultiAddressSet %p:  contains %lu subsets.  Subsets are:\n", static_cast<const void*>(this),
              static_cast<unsigned long>(subsets_.GetNumItems()));
  for (uint32_t k = 0; k < subsets_.GetNumItems(); ++k) {
    std::printf("Subset %lu: ", static_cast<unsigned long>(k));
    if (subsets_[k]) {
      subsets_[k]->PrintToStream();
    } else {
      std::printf("(none)\n");
    }
  }
  std::printf("End MultiAddressSet %p\n", static_cast<const void*>(this));
}

AddressIteratorRef MultiAddressSet::CreateIteratorImplementation() const {
  Ref<MultiAddressSetIteratorImplementation> iterator(MultiAddressIteratorPool().ObtainObject());
  if (iterator) iterator->Start(this, 0, AddressIteratorRef());  // else the pool has logged
  return iterator;
}

uint32_t MultiAddressSet::FlattenedSize() const {
  uint64_t size = 0;
  for (uint32_t k = 0; k < subsets_.GetNumItems(); ++k) {
    if (subsets_[k]) size += kRecordHeadBytes + subsets_[k]->FlattenedSize();
  }
  return uint32_t(size);
}

void MultiAddressSet::Flatten(uint8_t* buffer) const {
  uint8_t* p = buffer;
  for (uint32_t k = 0; k < subsets_.GetNumItems(); ++k) {
    const ControlPointAddressSetRef& subset = subsets_[k];
    if (!subset) continue;
    const uint32_t size = subset->FlattenedSize();
    WriteLittle32(p, size);
    WriteLittle32(p + 4, subset->TypeCode());
    subset->Flatten(p + kRecordHeadBytes);
    p += kRecordHeadBytes + size;
  }
}

int32_t MultiAddressSet::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  subsets_.RemoveAllItems();
  // Each nested record costs only 8 bytes, so a small archive could otherwise recurse
  // deep enough to exhaust the stack.
  if (addressUnflattenDepth >= kMaxNestingDepth) return -1;
  NestingDepthGuard guard(addressUnflattenDepth);
  uint32_t offset = 0;
  while (offset < numBytes) {
    const uint32_t left = numBytes - offset;
    if (left < kRecordHeadBytes) return -1;
    const uint32_t size = ReadLittle32(bytes + offset);
    const uint32_t typeCode = ReadLittle32(bytes + offset + 4);
    if (size > left - kRecordHeadBytes) return -1;
    ControlPointAddressSetRef subset = CreateEmptyAddressSet(typeCode);
    if (!subset) return -1;
    if (subset->Unflatten(bytes + offset + kRecordHeadBytes, size) != 0) return -1;
    if (subsets_.AppendItem(subset) != 0) return -1;
    offset += kRecordHeadBytes + size;
  }
  return 0;
}

}  // namespace msgkit
