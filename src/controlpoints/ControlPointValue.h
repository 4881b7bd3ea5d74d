// ControlPointValue.h — the tagged value one control point holds, with its auxiliary word and byte form "cpvv".
#pragma once

#include "controlpoints/Config.h"
#include "controlpoints/ControlPointAddress.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Flattenable.h"
#include "msgkit/util/Point.h"
#include "msgkit/util/String.h"
#include "msgkit/util/TypeCodes.h"

#include <bit>
#include <cstdint>
#include <limits>

namespace msgkit {

constexpr uint32_t kControlPointValueTypeCode = MakeTypeCode("cpvv");

// The kinds of value; the numbers are stored and sent.
constexpr uint8_t kValueTypeUnset = 0;
constexpr uint8_t kValueTypeBool = 1;
constexpr uint8_t kValueTypeFloat = 2;
constexpr uint8_t kValueTypeInt32 = 3;
constexpr uint8_t kValueTypeString = 4;
constexpr uint8_t kValueTypePoint = 5;
constexpr uint8_t kValueTypeMessage = 6;
constexpr uint8_t kValueTypeConfig = 7;
constexpr uint8_t kValueTypeAddress = 8;
constexpr uint8_t kValueTypeInt64 = 9;
constexpr uint8_t kNumValueTypes = 10;

/// Bit of the first flattened byte that says an auxiliary word follows.
constexpr uint8_t kValueAuxiliaryWordFlag = 0x40;

/// The value of one control point: unset, or a bool, float, int32, string, point,
/// Message, configuration, address or int64, plus an int32 auxiliary word that travels
/// with it but takes no part in comparison, hashing or the default test. A plain object
/// owned by whoever embeds it; strings, points and addresses are copied with it, while
/// Messages and configurations are shared by reference. One thread at a time.
/// Flattens as a kind byte (0x40 added when a non-zero auxiliary word follows), the
/// word, and the payload; Unflatten returns -1 for bytes it refuses.
class ControlPointValue : public Flattenable {
 public:
  ControlPointValue() = default;
  explicit ControlPointValue(bool value) { SetBool(value); }
  explicit ControlPointValue(float value) { SetFloat(value); }
  explicit ControlPointValue(int32_t value) { SetInt32(value); }
  explicit ControlPointValue(int64_t value) { SetInt64(value); }
  explicit ControlPointValue(const char* text) { SetString(String(text)); }
  explicit ControlPointValue(const String& text) { SetString(text); }
  explicit ControlPointValue(const Point& point) { SetPoint(point); }
  explicit ControlPointValue(const ControlPointAddress& address) { SetAddress(address); }
  explicit ControlPointValue(const MessageRef& message) { SetMessage(message); }
  explicit ControlPointValue(const ConfigRef& config) { SetConfig(config); }
  /// Kind, payload and auxiliary word; a source of a kind outside 0-9 gives unset.
  /// Numbers and unset values are copied inline: values are copied at every step of a
  /// write and of an archive.
  ControlPointValue(const ControlPointValue& other) : Flattenable(other) {
    if (HoldsPlainPayload(other.kind_)) {
      CopyPlain(other);
    } else {
      AssignOther(other);
    }
  }
  ControlPointValue& operator=(const ControlPointValue& other) {
    if (HoldsPlainPayload(kind_) && HoldsPlainPayload(other.kind_)) {
      CopyPlain(other);
      return *this;
    }
    return AssignOther(other);
  }
  ~ControlPointValue() override {
    if (!HoldsPlainPayload(kind_)) DestroyPayload();
  }
  /// What assigning ControlPointValue() does: unset, auxiliary word 0. Inline for
  /// numbers, so queues empty their slots through it.
  void ResetToDefault() {
    if (!HoldsPlainPayload(kind_)) {
      *this = ControlPointValue();
      return;
    }
    kind_ = kValueTypeUnset;
    auxiliaryWord_ = 0;
    payload_.l = 0;
  }
  /// ResetToDefault for a number or unset value, inline; false, with nothing done, for
  /// any other kind. Queues empty runs of numbers through it.
  bool ResetIfNumberOrUnset() {
    if (!HoldsPlainPayload(kind_)) return false;
    kind_ = kValueTypeUnset;
    auxiliaryWord_ = 0;
    payload_.l = 0;
    return true;
  }
  /// Assignment that reports a string it could not copy (out of memory, logged): -1,
  /// the value then holds some other text. 0 otherwise.
  [[nodiscard]] int32_t AssignValue(const ControlPointValue& other);

  [[nodiscard]] uint8_t GetType() const { return kind_; }
  /// Unset, a bool or a number: a payload of plain bytes.
  [[nodiscard]] bool HoldsNumberOrUnset() const { return HoldsPlainPayload(kind_); }
  [[nodiscard]] int32_t GetAuxiliaryWord() const { return auxiliaryWord_; }
  void SetAuxiliaryWord(int32_t word) { auxiliaryWord_ = word; }

  /// Destroys the old payload and makes the fresh one of `kind` (empty string, (0, 0),
  /// null reference, zero address); bool, numbers and unset get none until written. A
  /// kind above 9 is stored with no payload. The same kind keeps the payload.
  void ChangeType(uint8_t kind);
  /// The kind with its fresh payload (false, 0 …); any other kind makes the value unset.
  /// The auxiliary word stays.
  void SetToDefault(uint8_t kind);

  // Typed setters change the kind and store the payload; the auxiliary word stays.
  void SetBool(bool value) { SetPlain(kValueTypeBool, &Payload::b, value); }
  void SetFloat(float value) { SetPlain(kValueTypeFloat, &Payload::f, value); }
  void SetInt32(int32_t value) { SetPlain(kValueTypeInt32, &Payload::i, value); }
  void SetInt64(int64_t value) { SetPlain(kValueTypeInt64, &Payload::l, value); }
  void SetString(const String& text);
  void SetPoint(const Point& point);
  void SetMessage(const MessageRef& message);
  void SetConfig(const ConfigRef& config);
  /// Copies the components and the flag byte.
  void SetAddress(const ControlPointAddress& address);

  // Typed getters: the payload when the kind matches, else the default; never converting.
  [[nodiscard]] bool GetBool(bool defaultValue = false) const { return kind_ == kValueTypeBool ? payload_.b : defaultValue; }
  [[nodiscard]] float GetFloat(float defaultValue = 0.0f) const { return kind_ == kValueTypeFloat ? payload_.f : defaultValue; }
  [[nodiscard]] int32_t GetInt32(int32_t defaultValue = 0) const { return kind_ == kValueTypeInt32 ? payload_.i : defaultValue; }
  [[nodiscard]] int64_t GetInt64(int64_t defaultValue = 0) const { return kind_ == kValueTypeInt64 ? payload_.l : defaultValue; }
  /// The characters of a string value; "" for any other kind.
  [[nodiscard]] const char* GetString() const { return kind_ == kValueTypeString ? payload_.s.Cstr() : ""; }
  [[nodiscard]] const Point& GetPoint() const;
  [[nodiscard]] const ControlPointAddress& GetAddress() const;
  [[nodiscard]] const MessageRef& GetMessage() const;
  [[nodiscard]] const ConfigRef& GetConfig() const;

  /// A Message or configuration value without an object: flattened as its kind byte
  /// alone, it can only ever be read back as the last item of a buffer.
  [[nodiscard]] bool IsNullReference() const {
    return (kind_ == kValueTypeMessage && !payload_.m) || (kind_ == kValueTypeConfig && !payload_.c);
  }
  /// Equal to the fresh payload of its kind (kinds outside 0-9 count as default).
  [[nodiscard]] bool IsDefault() const;

  /// Same kind and payload: floats by value (NaN equals nothing), strings by text,
  /// Messages and configurations by identity, addresses by components.
  [[nodiscard]] bool operator==(const ControlPointValue& other) const {
    if (this == &other) return true;
    if (kind_ != other.kind_) return false;
    // Numbers and unset values compare inline: every write compares its value with the
    // one held, and every block written compares each value with the one before.
    switch (kind_) {
      case kValueTypeUnset: return true;
      case kValueTypeBool: return payload_.b == other.payload_.b;
      case kValueTypeFloat: return payload_.f == other.payload_.f;
      case kValueTypeInt32: return payload_.i == other.payload_.i;
      case kValueTypeInt64: return payload_.l == other.payload_.l;
      default: return EqualsOther(other);
    }
  }
  [[nodiscard]] bool operator!=(const ControlPointValue& other) const { return !(*this == other); }
  /// By kind first, then by payload (points by x² + y², references by address).
  [[nodiscard]] bool operator<(const ControlPointValue& other) const;
  [[nodiscard]] bool operator>(const ControlPointValue& other) const { return other < *this; }
  /// 1 << kind, plus a payload hash.
  [[nodiscard]] uint32_t HashCode() const;

  // Arithmetic acts only when both kinds are equal and leaves the auxiliary word alone.
  // Integer division by 0, and INT_MIN / -1, leave the value unchanged.
  ControlPointValue& operator+=(const ControlPointValue& other);
  ControlPointValue& operator-=(const ControlPointValue& other);
  ControlPointValue& operator*=(const ControlPointValue& other);
  ControlPointValue& operator/=(const ControlPointValue& other);
  // Copies of the left operand (auxiliary word included) with the operation applied.
  [[nodiscard]] ControlPointValue operator+(const ControlPointValue& other) const;
  [[nodiscard]] ControlPointValue operator-(const ControlPointValue& other) const;
  [[nodiscard]] ControlPointValue operator*(const ControlPointValue& other) const;
  [[nodiscard]] ControlPointValue operator/(const ControlPointValue& other) const;

  /// Parses `text` as a value of `kind` (unknown kinds give unset); the auxiliary word
  /// stays. Unparsable numbers read as 0; an unparsable address as the zero address.
  void SetFromString(const String& text, uint8_t kind);
  /// The plain text of the payload ("null" when unset).
  [[nodiscard]] String ToString() const;
  /// The payload with its kind letter, such as "value(i)=5".
  [[nodiscard]] String ToDebugString() const;
  /// "ControlPointValue <address>: " and the debug form on standard output.
  void PrintToStream() const;

  [[nodiscard]] bool HasFixedSize() const override { return false; }
  [[nodiscard]] uint32_t TypeCode() const override { return kControlPointValueTypeCode; }
  /// A configuration is measured by the archive it flattens as (see Config), so this
  /// always matches what Flatten writes.
  /// Numbers and unset values are measured and written inline (final, so a walk over
  /// values calls them directly): every value block writes each value this way.
  [[nodiscard]] uint32_t FlattenedSize() const final {
    if (!HoldsPlainPayload(kind_)) return FlattenedSizeOfAnyKind();
    const uint32_t header = auxiliaryWord_ != 0 ? 5 : 1;
    switch (kind_) {
      case kValueTypeBool: return header + 1;
      case kValueTypeFloat:
      case kValueTypeInt32: return header + 4;
      case kValueTypeInt64: return header + 8;
      default: return header;
    }
  }
  void Flatten(uint8_t* buffer) const final { (void)FlattenPlainInline<false>(buffer); }
  /// Flatten that returns FlattenedSize(), numbers in one pass over their kind: a value
  /// block writes each value it does not repeat so.
  uint32_t FlattenAndMeasure(uint8_t* buffer) const { return FlattenPlainInline<true>(buffer); }
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override {
    uint32_t consumed = 0;
    return UnflattenAndMeasure(bytes, numBytes, consumed);
  }
  /// Raw bytes (a ByteBuffer) are read where they are; other sources through their
  /// flattened form, as any Flattenable.
  [[nodiscard]] int32_t CopyFromFlattenable(const Flattenable& source) override;
  /// Unflatten that also reports how many bytes the value took (kind byte, word and
  /// payload as read, never more than `numBytes`), so that a reader of several values
  /// in one buffer knows where the next one starts. Refusals: -1; the auxiliary word is
  /// replaced before the payload is read, the kind and payload only on success.
  /// Numbers without an auxiliary word are read inline: a request's value block reads
  /// each of its values so.
  [[nodiscard]] int32_t UnflattenAndMeasure(const uint8_t* bytes, uint32_t numBytes, uint32_t& consumed) {
    if (numBytes > 0) {
      switch (bytes[0]) {
        case kValueTypeInt64:
          if (numBytes < 9) break;
          auxiliaryWord_ = 0;
          SetInt64(static_cast<int64_t>(uint64_t(LoadLittle32(bytes + 1)) | (uint64_t(LoadLittle32(bytes + 5)) << 32)));
          consumed = 9;
          return 0;
        case kValueTypeFloat:
          if (numBytes < 5) break;
          auxiliaryWord_ = 0;
          SetFloat(std::bit_cast<float>(LoadLittle32(bytes + 1)));
          consumed = 5;
          return 0;
        case kValueTypeInt32:
          if (numBytes < 5) break;
          auxiliaryWord_ = 0;
          SetInt32(static_cast<int32_t>(LoadLittle32(bytes + 1)));
          consumed = 5;
          return 0;
        case kValueTypeBool:
          if (numBytes < 2) break;
          auxiliaryWord_ = 0;
          SetBool(bytes[1] != 0);
          consumed = 2;
          return 0;
        default: break;
      }
    }
    return UnflattenAnyKind(bytes, numBytes, consumed);
  }

 private:
  union Payload {
    Payload() : l(0) {}
    ~Payload() {}
    bool b;
    float f;
    int32_t i;
    int64_t l;
    String s;
    Point p;
    MessageRef m;
    ConfigRef c;
    ControlPointAddress a;
  };

  // A number of `kind` into `member`, the kind changed only when it differs.
  // From another number the change is inline: zeroed bytes, as ChangeType leaves them.
  template <typename T>
  void SetPlain(uint8_t kind, T Payload::*member, T value) {
    if (kind_ != kind) {
      if (HoldsPlainPayload(kind_)) {
        payload_.l = 0;
        kind_ = kind;
      } else {
        ChangeType(kind);
      }
    }
    payload_.*member = value;
  }
  // Unset, bool, float, int32 and int64: a payload of plain bytes, nothing to destroy.
  [[nodiscard]] static constexpr bool HoldsPlainPayload(uint8_t kind) {
    return kind <= kValueTypeInt32 || kind == kValueTypeInt64;
  }
  // Both kinds plain: the word, the kind and all eight payload bytes. Every writer of a
  // plain kind leaves the bytes its member does not cover zero (a change of kind zeroes
  // them first), so the copy holds what copying the member over zeroed bytes would.
  void CopyPlain(const ControlPointValue& other) {
    auxiliaryWord_ = other.auxiliaryWord_;
    payload_.l = other.payload_.l;
    kind_ = other.kind_;
  }
  // Any other assignment: payloads of their own, or a kind outside 0-9.
  ControlPointValue& AssignOther(const ControlPointValue& other);
  // operator== for two values of the same kind that is not a number nor unset.
  [[nodiscard]] bool EqualsOther(const ControlPointValue& other) const;
  void DestroyPayload();
  // The byte order of the flattened form, kept here: the header is included widely.
  static void StoreLittle32(uint8_t* out, uint32_t value) {
    if constexpr (std::endian::native == std::endian::little) {
      __builtin_memcpy(out, &value, sizeof(value));  // one store
    } else {
      out[0] = uint8_t(value);
      out[1] = uint8_t(value >> 8);
      out[2] = uint8_t(value >> 16);
      out[3] = uint8_t(value >> 24);
    }
  }
  static uint32_t LoadLittle32(const uint8_t* in) {
    return uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
  }
  // Flatten with numbers inline; with kMeasure also the size written (other kinds measured
  // apart), else 0.
  template <bool kMeasure>
  uint32_t FlattenPlainInline(uint8_t* buffer) const {
    if (!HoldsPlainPayload(kind_)) {
      FlattenAnyKind(buffer);
      if constexpr (kMeasure) return FlattenedSizeOfAnyKind();
      return 0;
    }
    uint8_t* out = buffer + 1;
    if (auxiliaryWord_ != 0) {
      buffer[0] = kind_ | kValueAuxiliaryWordFlag;
      StoreLittle32(out, static_cast<uint32_t>(auxiliaryWord_));
      out += 4;
    } else {
      buffer[0] = kind_;
    }
    const uint32_t header = uint32_t(out - buffer);
    switch (kind_) {
      case kValueTypeBool: out[0] = payload_.b ? 1 : 0; return header + 1;
      case kValueTypeFloat: StoreLittle32(out, std::bit_cast<uint32_t>(payload_.f)); return header + 4;
      case kValueTypeInt32: StoreLittle32(out, static_cast<uint32_t>(payload_.i)); return header + 4;
      case kValueTypeInt64:
        StoreLittle32(out, static_cast<uint32_t>(uint64_t(payload_.l)));
        StoreLittle32(out + 4, static_cast<uint32_t>(uint64_t(payload_.l) >> 32));
        return header + 8;
      default: return header;
    }
  }
  // UnflattenAndMeasure for every kind and form.
  [[nodiscard]] int32_t UnflattenAnyKind(const uint8_t* bytes, uint32_t numBytes, uint32_t& consumed);
  // FlattenedSize and Flatten for every kind.
  [[nodiscard]] uint32_t FlattenedSizeOfAnyKind() const;
  void FlattenAnyKind(uint8_t* buffer) const;
  [[nodiscard]] uint32_t PayloadSize() const;
  void WritePayload(uint8_t* out) const;

  uint8_t kind_ = kValueTypeUnset;
  int32_t auxiliaryWord_ = 0;
  Payload payload_;
};

/// 1 when a > b, -1 when a < b, else 0.
[[nodiscard]] int32_t CompareControlPointValues(const ControlPointValue& a, const ControlPointValue& b);

/// The nearest integer, halves away from zero (2.5 gives 3, -2.5 gives -3), worked in
/// double precision. NaN gives 0; values beyond the int32 range give its nearest end.
[[nodiscard]] inline int32_t RoundToInt(float x) {
  const double d = x;
  if (d != d) return 0;
  const double rounded = d >= 0.0 ? d + 0.5 : -(0.5 - d);  // truncated below: halves go outwards
  if (rounded >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (rounded <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rounded);
}

}  // namespace msgkit
