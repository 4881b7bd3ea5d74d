// PrimitiveDataArrays.h — field arrays of numbers, booleans and pointers.
#pragma once

#include "msgkit/message/FixedSizeDataArray.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/TypeCodes.h"

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstring>

namespace msgkit {

/// Values of a number type (or untyped pointers) whose data block is the values
/// back to back in little-endian order, with no count. The block moves in at most two
/// bulk copies each way (the two runs of the ring).
template <class T>
class PrimitiveTypeDataArray : public FixedSizeDataArray<T> {
 public:
  /// Copies `count` values from the array's storage to a wire buffer.
  virtual void ConvertToNetworkByteOrder(void* dest, const void* src, uint32_t count) const {
    ToWire(dest, src, count);
  }
  /// Copies `count` values from a wire buffer into the array's storage.
  virtual void ConvertFromNetworkByteOrder(void* dest, const void* src, uint32_t count) const {
    FromWire(dest, src, count);
  }
  /// The printf format a description uses for one value.
  [[nodiscard]] virtual const char* GetItemFormat() const = 0;

  [[nodiscard]] uint32_t FlattenedSize() const override {
    return this->items_.GetNumItems() * uint32_t(sizeof(T));
  }
  void Flatten(uint8_t* buffer) const override { (void)FlattenBlock(buffer); }
  uint32_t FlattenBlock(uint8_t* buffer) const override {
    if (this->items_.GetNumItems() == 1) {  // most fields hold one value
      ToWire(buffer, this->items_.HeadPointer(), 1);
      return uint32_t(sizeof(T));
    }
    ForEachContiguousRun(this->items_, [&](const T* run, uint32_t first, uint32_t count) {
      ToWire(buffer + size_t(first) * sizeof(T), run, count);
    });
    return this->items_.GetNumItems() * uint32_t(sizeof(T));
  }
  /// Refuses a block that is not a whole number of values.
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override {
    this->NoteItemsChanged();
    this->items_.RemoveAllItems(false);
    if (numBytes == sizeof(T)) {  // most fields hold one value
      T value;
      FromWire(&value, bytes, 1);
      return this->items_.AppendItem(value);
    }
    if (numBytes % sizeof(T) != 0) return -1;
    if (this->items_.EnsureCapacity(numBytes / uint32_t(sizeof(T)), true, 0) != 0) return -1;
    ForEachContiguousRun(this->items_, [&](T* run, uint32_t first, uint32_t count) {
      FromWire(run, bytes + size_t(first) * sizeof(T), count);
    });
    return 0;
  }
  void DescribeItems(String& out, bool, uint32_t indent) const override {
    for (uint32_t i = 0; i < this->items_.GetNumItems(); ++i) {
      AppendIndent(indent, out);
      DescribeValue(out, i, this->items_.GetItemAt(i));
    }
  }

 private:
  // The conversions themselves, called directly on the hot paths.
  static void ToWire(void* dest, const void* src, uint32_t count) {
    if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
      if (count == 1) {
        memcpy(dest, src, sizeof(T));  // the common single value: one inline move
      } else {
        memcpy(dest, src, size_t(count) * sizeof(T));
      }
    } else {
      auto* out = static_cast<uint8_t*>(dest);
      const T* in = static_cast<const T*>(src);
      for (uint32_t i = 0; i < count; ++i) WriteWireValue(out + size_t(i) * sizeof(T), in[i]);
    }
  }
  static void FromWire(void* dest, const void* src, uint32_t count) {
    if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
      if (count == 1) {
        memcpy(dest, src, sizeof(T));  // the common single value: one inline move
      } else {
        memcpy(dest, src, size_t(count) * sizeof(T));
      }
    } else {
      T* out = static_cast<T*>(dest);
      const auto* in = static_cast<const uint8_t*>(src);
      for (uint32_t i = 0; i < count; ++i) out[i] = ReadWireValue(in + size_t(i) * sizeof(T));
    }
  }
  static void WriteWireValue(uint8_t* out, T value) {
    if constexpr (sizeof(T) == 2) WriteLittle16(out, std::bit_cast<uint16_t>(value));
    if constexpr (sizeof(T) == 4) WriteLittle32(out, std::bit_cast<uint32_t>(value));
    if constexpr (sizeof(T) == 8) WriteLittle64(out, std::bit_cast<uint64_t>(value));
  }
  static T ReadWireValue(const uint8_t* in) {
    if constexpr (sizeof(T) == 2) return std::bit_cast<T>(ReadLittle16(in));
    if constexpr (sizeof(T) == 4) return std::bit_cast<T>(ReadLittle32(in));
    if constexpr (sizeof(T) == 8) return std::bit_cast<T>(ReadLittle64(in));
    return T();
  }
  static void DescribeValue(String& out, uint32_t index, T value) {
    const unsigned long i = index;
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
      AppendFormat(out, "    %lu. [%f]\n", i, double(value));
    } else if constexpr (std::is_same_v<T, int64_t>) {
      AppendFormat(out, "    %lu. [%" PRId64 "]\n", i, value);
    } else if constexpr (std::is_same_v<T, int32_t>) {
      AppendFormat(out, "    %lu. [%li]\n", i, long(value));
    } else if constexpr (std::is_pointer_v<T>) {
      AppendFormat(out, "    %lu. [%p]\n", i, static_cast<const void*>(value));
    } else {
      AppendFormat(out, "    %lu. [%i]\n", i, int(value));  // int8, int16, bool as 0/1
    }
  }
};

/// Declares a leaf number array class with its type code and value format.
template <class Leaf, class T, uint32_t kTypeCode>
class NumberDataArray : public PooledDataArray<Leaf, PrimitiveTypeDataArray<T>> {
 public:
  [[nodiscard]] uint32_t TypeCode() const override { return kTypeCode; }
};

class Int8DataArray final : public NumberDataArray<Int8DataArray, int8_t, kInt8TypeCode> {
 public:
  [[nodiscard]] const char* GetItemFormat() const override { return "%i"; }
};

class Int16DataArray final : public NumberDataArray<Int16DataArray, int16_t, kInt16TypeCode> {
 public:
  [[nodiscard]] const char* GetItemFormat() const override { return "%i"; }
};

class Int32DataArray final : public NumberDataArray<Int32DataArray, int32_t, kInt32TypeCode> {
 public:
  [[nodiscard]] const char* GetItemFormat() const override { return "%li"; }
};

class Int64DataArray final : public NumberDataArray<Int64DataArray, int64_t, kInt64TypeCode> {
 public:
  [[nodiscard]] const char* GetItemFormat() const override { return "%Li"; }
};

class FloatDataArray final : public NumberDataArray<FloatDataArray, float, kFloatTypeCode> {
 public:
  [[nodiscard]] const char* GetItemFormat() const override { return "%f"; }
};

class DoubleDataArray final : public NumberDataArray<DoubleDataArray, double, kDoubleTypeCode> {
 public:
  [[nodiscard]] const char* GetItemFormat() const override { return "%lf"; }
};

/// Booleans travel as one byte each, 1 or 0; any non-zero byte reads as true.
class BoolDataArray final : public NumberDataArray<BoolDataArray, bool, kBoolTypeCode> {
 public:
  [[nodiscard]] const char* GetItemFormat() const override { return "%i"; }
  void Flatten(uint8_t* buffer) const override;
  uint32_t FlattenBlock(uint8_t* buffer) const override {
    const uint32_t count = items_.GetNumItems();
    if (count == 1) {
      buffer[0] = *items_.HeadPointer() ? 1 : 0;
    } else {
      Flatten(buffer);
    }
    return count;
  }
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;
};

/// In-process pointers: never flattened (a Message leaves "PNTR" fields out of its
/// flattened form), so the block is empty and reading one fails.
class PointerDataArray final : public NumberDataArray<PointerDataArray, void*, kPointerTypeCode> {
 public:
  PointerDataArray() { MarkInProcessOnly(); }
  [[nodiscard]] const char* GetItemFormat() const override { return "%p"; }
  [[nodiscard]] uint32_t FlattenedSize() const override { return 0; }
  void Flatten(uint8_t*) const override {}
  uint32_t FlattenBlock(uint8_t*) const override { return 0; }
  [[nodiscard]] int32_t Unflatten(const uint8_t*, uint32_t) override { return -1; }
};

}  // namespace msgkit
