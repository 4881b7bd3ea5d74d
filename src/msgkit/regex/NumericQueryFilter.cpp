// NumericQueryFilter.cpp — archives and comparisons of the numeric, point and rectangle filters.
#include "msgkit/regex/NumericQueryFilter.h"

#include "msgkit/regex/QueryFilterInternal.h"

namespace msgkit {

using namespace queryfilter_internal;

namespace {

// Orders two values by one of the six comparison operators (anything else: false).
template <class T>
bool CompareByOp(uint8_t op, const T& f, const T& v) {
  // The field value stands on the left: with op 1 and a filter value of 5, a field of 3 passes and
  // a field of 5 does not. For floats, a NaN on either side fails every case but 5.
  switch (op) {
    case 0: return f == v;
    case 1: return f < v;
    case 2: return f > v;
    case 3: return f <= v;
    case 4: return f >= v;
    case 5: return f != v;
    default: return false;
  }
}

// Coordinates compared in order; the first pair that is not equal decides "less" and
// "greater" (both false for a NaN there). "At most" is "not greater", "at least" is
// "not less".
template <size_t N>
bool CompareCoordinatesByOp(uint8_t op, const float (&f)[N], const float (&v)[N]) {
  bool equal = true;
  bool less = false;
  bool greater = false;
  for (size_t i = 0; i < N; ++i) {
    // Equal leading pairs are skipped. For f = {1, 5} and v = {1, 3} the second pair decides:
    // greater is set, so ops 2, 4 and 5 hold and 0, 1 and 3 do not.
    if (f[i] == v[i]) continue;
    equal = false;
    less = f[i] < v[i];
    greater = f[i] > v[i];
    // Later coordinates must not change the verdict of the first unequal pair.
    break;
  }
  switch (op) {
    case 0: return equal;
    case 1: return less;
    case 2: return greater;
    // Because this is a negation, a NaN in the deciding pair gives true here and for op 4, unlike
    // the plain float comparison in CompareByOp.
    case 3: return !greater;
    case 4: return !less;
    case 5: return !equal;
    default: return false;
  }
}

// As a non-template, this overload wins over the template for bool. It has to stay declared above
// TestMessage, since a built-in type brings no namespace in which a later overload could be found.
bool CompareValuesByOp(uint8_t op, bool f, bool v) {
  return CompareByOp<uint8_t>(op, uint8_t(f), uint8_t(v));
}
template <class T>
bool CompareValuesByOp(uint8_t op, const T& f, const T& v) {
  return CompareByOp<T>(op, f, v);
}
// Flattens the point into an array, so that the ordering rule is shared with rectangles.
bool CompareValuesByOp(uint8_t op, const Point& f, const Point& v) {
  const float fc[2] = {f.X(), f.Y()};
  const float vc[2] = {v.X(), v.Y()};
  return CompareCoordinatesByOp(op, fc, vc);
}
bool CompareValuesByOp(uint8_t op, const Rect& f, const Rect& v) {
  const float fc[4] = {f.Left(), f.Top(), f.Right(), f.Bottom()};
  const float vc[4] = {v.Left(), v.Top(), v.Right(), v.Bottom()};
  return CompareCoordinatesByOp(op, fc, vc);
}

// The overloads pick the append call from the exact type of the value. Without the int8_t or
// int16_t one, the value would be promoted to int and archived by AppendInt32, while
// LoadFromMessage asks for the field type of T.
int32_t AppendNumericValue(Message& m, const String& name, bool v) { return m.AppendBool(name, v); }
int32_t AppendNumericValue(Message& m, const String& name, double v) { return m.AppendDouble(name, v); }
int32_t AppendNumericValue(Message& m, const String& name, float v) { return m.AppendFloat(name, v); }
int32_t AppendNumericValue(Message& m, const String& name, int64_t v) { return m.AppendInt64(name, v); }
int32_t AppendNumericValue(Message& m, const String& name, int32_t v) { return m.AppendInt32(name, v); }
int32_t AppendNumericValue(Message& m, const String& name, int16_t v) { return m.AppendInt16(name, v); }
int32_t AppendNumericValue(Message& m, const String& name, int8_t v) { return m.AppendInt8(name, v); }
int32_t AppendNumericValue(Message& m, const String& name, const Point& v) { return m.AppendPoint(name, v); }
int32_t AppendNumericValue(Message& m, const String& name, const Rect& v) { return m.AppendRect(name, v); }

}  // namespace

template <class T>
int32_t NumericQueryFilter<T>::StoreIntoMessage(Message& archive) const {
  if (ValueQueryFilter::StoreIntoMessage(archive) != 0) return -1;
  // The cast keeps all eight bits: an op of 200 is stored as -56 and turns back into 200 on
  // loading.
  if (archive.AppendInt8(FieldOp(), int8_t(op_)) != 0) return -1;
  return AppendNumericValue(archive, FieldVal(), value_);
}

template <class T>
int32_t NumericQueryFilter<T>::LoadFromMessage(const Message& archive) {
  if (ValueQueryFilter::LoadFromMessage(archive) != 0) return -1;
  // Operator and value go into locals first, so a failed read leaves op_ and value_ as they were.
  // The base class part has already been loaded by then.
  int8_t op = 0;
  if (archive.ReadInt8(FieldOp(), 0, op) != 0) return -1;
  T value{};
  if (archive.ReadFixedValue(FieldVal(), 0, NumericQueryFilterTraits<T>::kFieldType, &value,
                             sizeof(value)) != 0) {
    return -1;
  }
  // The operator is not range-checked. An unknown one loads, and TestMessage then returns false
  // for every payload.
  op_ = uint8_t(op);
  value_ = value;
  return 0;
}

template <class T>
bool NumericQueryFilter<T>::TestMessage(const Message& payload, const DataNode*) const {
  // A payload without a readable value of exactly this field type fails the test whatever the
  // operator, so "not equal" does not hold for a missing field.
  T value{};
  if (payload.ReadFixedValue(fieldName_, index_, NumericQueryFilterTraits<T>::kFieldType, &value,
                             sizeof(value)) != 0) {
    return false;
  }
  return CompareValuesByOp(op_, value, value_);
}

// The member templates are defined in this file and the header declares these instantiations
// extern. A further value type needs its line here as well as a traits specialisation and an
// AppendNumericValue overload.
template class NumericQueryFilter<bool>;
template class NumericQueryFilter<double>;
template class NumericQueryFilter<float>;
template class NumericQueryFilter<int64_t>;
template class NumericQueryFilter<int32_t>;
template class NumericQueryFilter<int16_t>;
template class NumericQueryFilter<int8_t>;
template class NumericQueryFilter<Point>;
template class NumericQueryFilter<Rect>;

}  // namespace msgkit
