// ArchiveBytes.h — writes flattened Messages byte by byte, for golden archives in the tests.
#pragma once

#include "msgkit/message/Message.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace msgkit::qftest {

using Bytes = std::vector<uint8_t>;

inline void PutLe32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A four-character code is its characters read big-endian, stored little-endian.
inline uint32_t Code(const char* code) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

template <class T>
Bytes LittleEndian(T value) {
  Bytes out(sizeof(T));
  std::memcpy(out.data(), &value, sizeof(T));  // the test machines are little-endian
  return out;
}

inline Bytes Long(int32_t v) { return LittleEndian(v); }
inline Bytes Short(int16_t v) { return LittleEndian(v); }
inline Bytes LongLong(int64_t v) { return LittleEndian(v); }
inline Bytes Byte(int8_t v) { return Bytes{uint8_t(v)}; }
inline Bytes Bool(bool v) { return Bytes{uint8_t(v ? 1 : 0)}; }
inline Bytes Float(float v) { return LittleEndian(v); }
inline Bytes Double(double v) { return LittleEndian(v); }
inline Bytes Floats(std::initializer_list<float> values) {
  Bytes out;
  for (float v : values) {
    const Bytes one = Float(v);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

/// A "CSTR" block: count, then per string its length + 1, the characters and a zero.
inline Bytes Strings(std::initializer_list<std::string> values) {
  Bytes out;
  PutLe32(out, uint32_t(values.size()));
  for (const std::string& v : values) {
    PutLe32(out, uint32_t(v.size() + 1));
    out.insert(out.end(), v.begin(), v.end());
    out.push_back(0);
  }
  return out;
}

/// A raw block holding one value.
inline Bytes Raw(const Bytes& value) {
  Bytes out;
  PutLe32(out, 1);
  PutLe32(out, uint32_t(value.size()));
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

/// A "MSGG" block: per sub-message its size, then its flattened bytes; no count.
inline Bytes Messages(std::initializer_list<Bytes> values) {
  Bytes out;
  for (const Bytes& v : values) {
    PutLe32(out, uint32_t(v.size()));
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

struct Field {
  std::string name;
  const char* type;
  Bytes data;
};

/// "PM00", what-code, field count, then per field: name length + 1, name, zero, type
/// code, data size, data.
inline Bytes Archive(const char* what, std::initializer_list<Field> fields) {
  Bytes out;
  PutLe32(out, Code("PM00"));
  PutLe32(out, Code(what));
  PutLe32(out, uint32_t(fields.size()));
  for (const Field& f : fields) {
    PutLe32(out, uint32_t(f.name.size() + 1));
    out.insert(out.end(), f.name.begin(), f.name.end());
    out.push_back(0);
    PutLe32(out, Code(f.type));
    PutLe32(out, uint32_t(f.data.size()));
    out.insert(out.end(), f.data.begin(), f.data.end());
  }
  return out;
}

inline Bytes Flattened(const Message& message) {
  Bytes out(message.FlattenedSize());
  message.Flatten(out.data());
  return out;
}

}  // namespace msgkit::qftest
