// FlatCountable.h — counted objects that also have a flattened form, and their handles.
#pragma once

#include "msgkit/util/Flattenable.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

/// Base of shared objects that can be flattened: byte buffers, messages and the value
/// arrays of message fields. Held only through `Ref`s; starts with count 0 and no pool.
class FlatCountable : public RefCountable, public Flattenable {
 public:
  FlatCountable() = default;
  FlatCountable(const FlatCountable&) = default;
  FlatCountable& operator=(const FlatCountable&) = default;
  ~FlatCountable() override = default;
};

using FlatCountableRef = Ref<FlatCountable>;

/// Makes `target` hold the object of `generic` (keeping its counting flag) when that
/// object is a FlatCountable: 0. A generic handle of another kind gives -1 and leaves
/// `target` as it was; an empty generic handle gives 0 and leaves it unchanged too.
template <class U>
[[nodiscard]] int32_t SetFromRef(FlatCountableRef& target, const Ref<U>& generic) {
  if (generic.GetItem() == nullptr) return 0;
  FlatCountable* object = dynamic_cast<FlatCountable*>(generic.GetItem());
  if (object == nullptr) return -1;
  target.SetItem(object, generic.IsCounting());
  return 0;
}

}  // namespace msgkit
