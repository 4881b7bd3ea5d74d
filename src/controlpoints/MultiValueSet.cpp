// MultiValueSet.cpp — records of value sub-sets, and iteration through them in turn.
#include "controlpoints/MultiValueSet.h"

#include "controlpoints/ValueSetFactory.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/NestingDepthGuard.h"
#include "msgkit/util/ObjectPool.h"

#include <cstdio>

namespace msgkit {

namespace {

constexpr uint32_t kValueRecordHeadBytes = 8;

// How deep the multi sets now being unflattened on this thread are nested.
thread_local uint32_t valueUnflattenDepth = 0;

/// Opens each sub-set in turn and takes exactly its size in values from it. Pooled
/// (100 kept).
class MultiValueSetIteratorImplementation final : public IControlPointValueSetIteratorImplementation {
 public:
  void Start(const MultiValueSet* set, uint32_t next, int64_t limit, int64_t taken, ValueIteratorRef inner) {
    set_ = set;
    next_ = next;
    limit_ = limit;
    taken_ = taken;
    inner_ = std::move(inner);
  }
  [[nodiscard]] ValueIteratorRef Clone() const override;
  [[nodiscard]] const ControlPointValue* GetNextValue() override {
    while (set_ != nullptr) {
      if (inner_ && (limit_ < 0 || taken_ < limit_)) {
        const ControlPointValue* value = inner_->GetNextValue();
        if (value != nullptr) {
          ++taken_;
          return value;
        }
      }
      inner_.ReleaseItem();
      const Queue<ControlPointValueSetRef>& subsets = set_->GetSubsets();
      if (next_ >= subsets.GetNumItems()) return nullptr;
      const ControlPointValueSetRef& subset = subsets[next_++];
      if (!subset) {
        next_ = subsets.GetNumItems();  // an empty entry ends the walk
        return nullptr;
      }
      uint32_t size = 0;
      limit_ = subset->GetSize(size) == 0 ? int64_t(size) : -1;
      taken_ = 0;
      if (subset->GetIterator(inner_) != 0) inner_.ReleaseItem();  // skipped: nothing to take
    }
    return nullptr;
  }

 private:
  const MultiValueSet* set_ = nullptr;
  uint32_t next_ = 0;
  int64_t limit_ = -1;
  int64_t taken_ = 0;
  ValueIteratorRef inner_;
};

void ResetMultiValueIterator(MultiValueSetIteratorImplementation* iterator, void*) {
  iterator->Start(nullptr, 0, -1, 0, ValueIteratorRef());
}

ObjectPool<MultiValueSetIteratorImplementation>& MultiValueIteratorPool() {
  static ObjectPool<MultiValueSetIteratorImplementation> pool(100, ResetMultiValueIterator);
  return pool;
}

ValueIteratorRef MultiValueSetIteratorImplementation::Clone() const {
  ValueIteratorRef innerCopy;
  if (inner_) {
    innerCopy = inner_->Clone();
    if (!innerCopy) return ValueIteratorRef();  // logged by the inner kind
  }
  Ref<MultiValueSetIteratorImplementation> copy(MultiValueIteratorPool().ObtainObject());
  if (copy) copy->Start(set_, next_, limit_, taken_, std::move(innerCopy));
  return copy;
}

// A table sub-set travels as the list its bytes read back as.
uint32_t RecordTypeCode(const IControlPointValueSet& subset) {
  const uint32_t code = subset.TypeCode();
  return code == kTableValueSetTypeCode ? kListValueSetTypeCode : code;
}

}  // namespace

int32_t MultiValueSet::GetSize(uint32_t& count) const {
  uint64_t sum = 0;
  for (uint32_t k = 0; k < subsets_.GetNumItems(); ++k) {
    if (!subsets_[k]) continue;
    uint32_t size = 0;
    if (subsets_[k]->GetSize(size) != 0) return -1;
    sum += size;
    if (sum > UINT32_MAX) return -1;
  }
  count = uint32_t(sum);
  return 0;
}

void MultiValueSet::PrintToStream() const {
  std::printf("MultiValueSet %p:  contains %lu subsets.  Subsets are:\n", static_cast<const void*>(this),
              static_cast<unsigned long>(subsets_.GetNumItems()));
  for (uint32_t k = 0; k < subsets_.GetNumItems(); ++k) {
    std::printf("Subset %lu: ", static_cast<unsigned long>(k));
    if (subsets_[k]) {
      subsets_[k]->PrintToStream();
    } else {
      std::printf("(none)\n");
    }
  }
  std::printf("End MultiValueSet %p\n", static_cast<const void*>(this));
}

void MultiValueSet::SetAllAuxiliaryWords(int32_t word) {
  for (uint32_t k = 0; k < subsets_.GetNumItems(); ++k) {
    if (subsets_[k]) subsets_[k]->SetAllAuxiliaryWords(word);
  }
}

ValueIteratorRef MultiValueSet::CreateIteratorImplementation() const {
  Ref<MultiValueSetIteratorImplementation> iterator(MultiValueIteratorPool().ObtainObject());
  if (iterator) iterator->Start(this, 0, -1, 0, ValueIteratorRef());  // else the pool has logged
  return iterator;
}

int32_t MultiValueSet::CheckFlattenedForm() const {
  for (uint32_t k = 0; k < subsets_.GetNumItems(); ++k) {
    if (subsets_[k] && subsets_[k]->CheckFlattenedForm() != 0) return -1;
  }
  return 0;
}

uint32_t MultiValueSet::FlattenedSize() const {
  uint64_t size = 0;
  for (uint32_t k = 0; k < subsets_.GetNumItems(); ++k) {
    if (subsets_[k]) size += kValueRecordHeadBytes + subsets_[k]->FlattenedSize();
  }
  return uint32_t(size);
}

void MultiValueSet::Flatten(uint8_t* buffer) const {
  uint8_t* p = buffer;
  for (uint32_t k = 0; k < subsets_.GetNumItems(); ++k) {
    const ControlPointValueSetRef& subset = subsets_[k];
    if (!subset) continue;
    const uint32_t size = subset->FlattenedSize();
    WriteLittle32(p, size);
    WriteLittle32(p + 4, RecordTypeCode(*subset));
    subset->Flatten(p + kValueRecordHeadBytes);
    p += kValueRecordHeadBytes + size;
  }
}

int32_t MultiValueSet::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  subsets_.RemoveAllItems();
  // Each nested record costs only 8 bytes, so a small archive could otherwise recurse
  // deep enough to exhaust the stack.
  if (valueUnflattenDepth >= kMaxNestingDepth) return -1;
  NestingDepthGuard guard(valueUnflattenDepth);
  uint32_t offset = 0;
  while (offset < numBytes) {
    const uint32_t left = numBytes - offset;
    if (left < kValueRecordHeadBytes) return -1;
    const uint32_t size = ReadLittle32(bytes + offset);
    const uint32_t typeCode = ReadLittle32(bytes + offset + 4);
    if (size > left - kValueRecordHeadBytes) return -1;
    ControlPointValueSetRef subset = GetControlPointValueSetFactory().GetControlPointValueSetForCode(typeCode);
    if (!subset) return -1;
    if (subset->Unflatten(bytes + offset + kValueRecordHeadBytes, size) != 0) return -1;
    if (subsets_.AppendItem(subset) != 0) return -1;
    offset += kValueRecordHeadBytes + size;
  }
  return 0;
}

}  // namespace msgkit
