// ValueTestSupport.h — shared helpers of the control-point value and value-set tests.
#pragma once

#include "ControlPointTestSupport.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/ByteBuffer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace msgkit::testkit {

inline ControlPointValue Int(int32_t v, int32_t aux = 0) {
  ControlPointValue value(v);
  value.SetAuxiliaryWord(aux);
  return value;
}

inline ControlPointValue Bool(bool v) { return ControlPointValue(v); }

// Every value a set yields, at most `limit` of them (sets such as lists never end).
inline std::vector<ControlPointValue> Values(const IControlPointValueSet& set, uint32_t limit = 1000) {
  std::vector<ControlPointValue> out;
  ValueIteratorRef iterator;
  if (set.GetIterator(iterator) != 0) return out;
  for (uint32_t k = 0; k < limit; ++k) {
    const ControlPointValue* value = iterator->GetNextValue();
    if (value == nullptr) break;
    out.push_back(*value);
  }
  return out;
}

inline std::vector<ControlPointValue> Items(const Queue<ControlPointValue>& queue) {
  std::vector<ControlPointValue> out;
  for (uint32_t i = 0; i < queue.GetNumItems(); ++i) out.push_back(queue[i]);
  return out;
}

inline void FillList(ListValueSet& set, std::initializer_list<ControlPointValue> values) {
  for (const ControlPointValue& v : values) ASSERT_EQ(set.GetValues().AppendItem(v), 0);
}

/// The bytes a value set's archive holds under "cpvs"; none when the field is missing or
/// holds no byte buffer.
inline std::optional<Bytes> ArchivedValueBytes(const Message& archive) {
  FlatCountableRef item;
  if (archive.ReadFlatReference(kValueSetArchiveField, 0, item) != 0) return std::nullopt;
  const auto* buffer = dynamic_cast<const ByteBuffer*>(item.GetItem());
  if (buffer == nullptr) return std::nullopt;
  return Bytes(buffer->GetBuffer(), buffer->GetBuffer() + buffer->GetNumBytes());
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace msgkit::testkit

namespace msgkit {
// Readable failures: values print in their debug form with the auxiliary word.
inline void PrintTo(const ControlPointValue& v, std::ostream* os) {
  *os << v.ToDebugString().Cstr() << " aux=" << v.GetAuxiliaryWord();
}
}  // namespace msgkit
