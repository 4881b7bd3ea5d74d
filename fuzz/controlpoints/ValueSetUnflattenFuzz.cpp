// ValueSetUnflattenFuzz.cpp — feeds outside bytes to the value-set, values-block and value decoders.
#include "support/FuzzSetup.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiValueSet.h"
#include "controlpoints/SingleValueSet.h"
#include "controlpoints/ValueSetFactory.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/ObjectPool.h"

#include <cstdint>
#include <vector>

namespace {

using msgkit::ControlPointValue;
using msgkit::IControlPointValueSet;

// Whatever was read must write back into exactly FlattenedSize bytes (ASan sees any
// byte past the end) and read back again.
template <class Set>
void CheckRoundTrip(const Set& set) {
  std::vector<uint8_t> bytes(set.FlattenedSize());
  set.Flatten(bytes.data());
  Set again;
  if (again.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) __builtin_trap();
  if (again.FlattenedSize() != bytes.size()) __builtin_trap();
}

void DecodeAs(uint8_t selector, const uint8_t* data, uint32_t size) {
  switch (selector % 6) {
    case 0: {
      msgkit::Queue<ControlPointValue> values;
      if (msgkit::UnflattenValues(values, data, size) == 0) {
        std::vector<uint8_t> bytes(msgkit::ValueQueueFlattenedSize(values));
        (void)msgkit::FlattenValueQueue(values, bytes.data());
      }
      break;
    }
    case 1: {
      msgkit::ListValueSet set;
      if (set.Unflatten(data, size) == 0) CheckRoundTrip(set);
      break;
    }
    case 2: {
      msgkit::MultiValueSet set;
      if (set.Unflatten(data, size) == 0) CheckRoundTrip(set);
      break;
    }
    case 3: {
      msgkit::SingleValueSet set;
      if (set.Unflatten(data, size) == 0) CheckRoundTrip(set);
      break;
    }
    case 4: {
      ControlPointValue value;
      uint32_t consumed = 0;
      if (value.UnflattenAndMeasure(data, size, consumed) == 0) {
        if (consumed == 0 || consumed > size) __builtin_trap();
        CheckRoundTrip(value);
        (void)value.ToDebugString();
      }
      break;
    }
    default: {
      // An archive as a receiver meets it: any what-code, the bytes under "cpvs".
      if (size < 4) return;
      msgkit::Message archive(uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3]);
      msgkit::ByteBufferRef buffer = msgkit::ObtainByteBufferFromPool(size - 4, data + 4);
      if (!buffer || archive.AppendFlatReference("cpvs", msgkit::FlatCountableRef(buffer)) != 0) return;
      msgkit::ControlPointValueSetRef set = msgkit::GetControlPointValueSetFactory().GetControlPointValueSet(archive);
      if (!set) return;
      uint32_t count = 0;
      if (set->GetSize(count) == 0) {
        msgkit::ValueIteratorRef it;
        // Sets such as lists never end by themselves: take at most the size, capped.
        if (set->GetIterator(it) == 0) {
          for (uint32_t k = 0; k < count && k < 4096 && it->GetNextValue() != nullptr; ++k) {
          }
        }
      }
      msgkit::Message resent;
      (void)set->SaveToMessage(resent);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  // Keeps one input's expansion small; the limit itself is what the tests check.
  msgkit::SetMaxValuesPerBlock(65536);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1u << 20) return 0;
  DecodeAs(data[0], data + 1, static_cast<uint32_t>(size - 1));
  // Spare pooled objects are poisoned, which hides what they own from the leak checker
  // between inputs: give them back to the heap once this input is done.
  msgkit::FlushAllObjectPools();
  return 0;
}
