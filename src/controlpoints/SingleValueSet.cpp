// SingleValueSet.cpp — the one-value sets' pooled iterator and flattened form.
#include "controlpoints/SingleValueSet.h"

#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/ObjectPool.h"

namespace msgkit {

namespace {

/// Hands out one value every time it is asked; never ends by itself. Pooled (100 kept),
/// shared by both forms.
class SingleValueSetIteratorImplementation final : public IControlPointValueSetIteratorImplementation {
 public:
  void Start(const ControlPointValue* value) { value_ = value; }
  [[nodiscard]] ValueIteratorRef Clone() const override;
  [[nodiscard]] const ControlPointValue* GetNextValue() override { return value_; }

 private:
  const ControlPointValue* value_ = nullptr;
};

void ResetSingleValueIterator(SingleValueSetIteratorImplementation* iterator, void*) { iterator->Start(nullptr); }

ObjectPool<SingleValueSetIteratorImplementation>& SingleValueIteratorPool() {
  static ThreadCachedObjectPool<SingleValueSetIteratorImplementation> pool(100, ResetSingleValueIterator);
  return pool;
}

ValueIteratorRef MakeSingleIterator(const ControlPointValue* value) {
  Ref<SingleValueSetIteratorImplementation> iterator(SingleValueIteratorPool().ObtainObject());
  if (iterator) iterator->Start(value);  // else the pool has logged
  return iterator;
}

ValueIteratorRef SingleValueSetIteratorImplementation::Clone() const { return MakeSingleIterator(value_); }

const ControlPointValue& UnsetValue() {
  static const ControlPointValue value;
  return value;
}

}  // namespace

ValueIteratorRef SingleValueSet::CreateIteratorImplementation() const { return MakeSingleIterator(&value_); }

void SingleValueSet::Flatten(uint8_t* buffer) const {
  WriteLittle32(buffer, count_);
  value_.Flatten(buffer + 4);
}

int32_t SingleValueSet::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  if (numBytes < 4) {
    value_.ChangeType(kValueTypeUnset);
    return 0;
  }
  count_ = ReadLittle32(bytes);
  return value_.Unflatten(bytes + 4, numBytes - 4);
}

ValueIteratorRef SingleReferenceValueSet::CreateIteratorImplementation() const { return MakeSingleIterator(value_); }

uint32_t SingleReferenceValueSet::FlattenedSize() const {
  return 4 + (value_ != nullptr ? value_ : &UnsetValue())->FlattenedSize();
}

void SingleReferenceValueSet::Flatten(uint8_t* buffer) const {
  WriteLittle32(buffer, count_);
  (value_ != nullptr ? value_ : &UnsetValue())->Flatten(buffer + 4);
}

}  // namespace msgkit
