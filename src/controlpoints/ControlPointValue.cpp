// ControlPointValue.cpp — kinds, comparison, arithmetic, text and byte forms of control-point values.
#include "controlpoints/ControlPointValue.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

#include <bit>
#include <cinttypes>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>

namespace msgkit {

namespace {

// Bytes an address takes in flattened form. The loops in WritePayload and UnflattenAnyKind step
// two bytes per component, so this has to stay twice ControlPointAddress::kNumComponents.
constexpr uint32_t kAddressPayloadBytes = 16;

// Shared fallback that lets GetPoint return a reference even when the value holds another kind. A
// function-local static is built on first use, so it does not depend on the initialization order
// of other globals.
const Point& ZeroPoint() {
  static const Point point;
  return point;
}

const MessageRef& NullMessage() {
  static const MessageRef message;
  return message;
}

const ConfigRef& NullConfig() {
  static const ConfigRef config;
  return config;
}

// On a 64-bit platform this keeps the low 32 bits of the address, so two distinct objects can
// share a hash.
uint32_t PointerHash(const void* object) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)); }

// Compares as integers because `<` on pointers to unrelated objects has no specified result in
// C++. The order follows memory addresses and so differs from run to run.
bool PointerLess(const void* a, const void* b) { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); }

// atol as a 32-bit long would give it: out-of-range numbers saturate.
int32_t ParseInt32Text(const char* text) {
  // Parsed in 64 bits first so the range checks below can see the excess: "3000000000" becomes
  // 2147483647 and "-3000000000" becomes -2147483648. Text without leading digits gives 0, and
  // "12abc" gives 12.
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// atof yields 0 for text that is not a number and reads the decimal point of the current C locale.
float ParseFloatText(const char* text) { return static_cast<float>(std::atof(text)); }

// The attribute makes the compiler check the arguments against the format string, as it does for
// printf.
String Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
String Formatted(const char* format, ...) {
  // Longer output is cut at 511 characters plus the terminator. The numeric formats below fit
  // easily: the largest float in "%f" takes 39 digits, a point and 6 decimals, about 46
  // characters. Text payloads of any length are joined with String operators instead of passing
  // through here.
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return String(buffer);
}

}  // namespace

// Copies by the source's kind through the setters, which destroy the old payload when the kind
// changes. A source whose kind is not a known one leaves this value unset.
ControlPointValue& ControlPointValue::AssignOther(const ControlPointValue& other) {
  if (this == &other) return *this;
  // Copied separately because ChangeType and the setters defined in this file leave the auxiliary
  // word alone.
  auxiliaryWord_ = other.auxiliaryWord_;
  switch (other.kind_) {
    case kValueTypeUnset: ChangeType(kValueTypeUnset); break;
    case kValueTypeBool: SetBool(other.payload_.b); break;
    case kValueTypeFloat: SetFloat(other.payload_.f); break;
    case kValueTypeInt32: SetInt32(other.payload_.i); break;
    case kValueTypeString: SetString(other.payload_.s); break;
    case kValueTypePoint: SetPoint(other.payload_.p); break;
    case kValueTypeMessage: SetMessage(other.payload_.m); break;
    case kValueTypeConfig: SetConfig(other.payload_.c); break;
    case kValueTypeAddress: SetAddress(other.payload_.a); break;
    case kValueTypeInt64: SetInt64(other.payload_.l); break;
    default: ChangeType(kValueTypeUnset); break;
  }
  return *this;
}

// Assignment that can report failure. Strings are the one kind checked, by comparing the copy with
// its source; for other kinds the result is 0.
int32_t ControlPointValue::AssignValue(const ControlPointValue& other) {
  *this = other;
  // String copies report running out of memory only by coming out different.
  if (other.kind_ == kValueTypeString && !(payload_.s == other.payload_.s)) return -1;
  return 0;
}

// Loads this value from another flattenable object. The typeid test matches ByteBuffer exactly, so
// a derived class, like an empty buffer, takes the general route through the base class.
int32_t ControlPointValue::CopyFromFlattenable(const Flattenable& source) {
  // An archived value is a raw buffer: its bytes are read in place instead of through a
  // copy. Not while this value holds a reference, whose release might take the buffer.
  if (typeid(source) == typeid(ByteBuffer) && kind_ != kValueTypeMessage && kind_ != kValueTypeConfig) {
    const auto& raw = static_cast<const ByteBuffer&>(source);
    if (raw.GetNumBytes() > 0) return Unflatten(raw.GetBuffer(), raw.GetNumBytes());
  }
  return Flattenable::CopyFromFlattenable(source);
}

// Ends the lifetime of whichever payload member is live, chosen by kind_. The members share
// storage, so kind_ must name the live one at this point; a wrong kind would run the wrong
// destructor. Scalar kinds need no destruction.
void ControlPointValue::DestroyPayload() {
  switch (kind_) {
    case kValueTypeString: payload_.s.~String(); break;
    case kValueTypePoint: payload_.p.~Point(); break;
    case kValueTypeMessage: payload_.m.~MessageRef(); break;
    case kValueTypeConfig: payload_.c.~ConfigRef(); break;
    case kValueTypeAddress: payload_.a.~ControlPointAddress(); break;
    default: break;
  }
  // Recorded at once so that a second call finds nothing left to destroy.
  kind_ = kValueTypeUnset;
  payload_.l = 0;  // a kind without a member of its own starts from zero bytes
}

// Switches the live payload member: the old one is destroyed, then the new one is constructed in
// the same storage. Scalar kinds need no construction, since the cleared bytes already read as
// false, 0 or 0.0.
void ControlPointValue::ChangeType(uint8_t kind) {
  // Keeps the current payload when the kind is unchanged. Callers that want a fresh value must
  // therefore assign one afterwards, as the setters do.
  if (kind == kind_) return;
  DestroyPayload();
  switch (kind) {
    case kValueTypeString: new (&payload_.s) String(); break;
    case kValueTypePoint: new (&payload_.p) Point(); break;
    case kValueTypeMessage: new (&payload_.m) MessageRef(); break;
    case kValueTypeConfig: new (&payload_.c) ConfigRef(); break;
    case kValueTypeAddress: new (&payload_.a) ControlPointAddress(); break;
    default: break;
  }
  kind_ = kind;
}

// Goes through the setters instead of ChangeType because ChangeType does nothing for an unchanged
// kind: an int32 holding 7 would keep its 7.
void ControlPointValue::SetToDefault(uint8_t kind) {
  switch (kind) {
    case kValueTypeBool: SetBool(false); break;
    case kValueTypeFloat: SetFloat(0.0f); break;
    case kValueTypeInt32: SetInt32(0); break;
    case kValueTypeString: SetString(String()); break;
    case kValueTypePoint: SetPoint(Point()); break;
    case kValueTypeMessage: SetMessage(MessageRef()); break;
    case kValueTypeConfig: SetConfig(ConfigRef()); break;
    case kValueTypeAddress: SetAddress(ControlPointAddress()); break;
    case kValueTypeInt64: SetInt64(0); break;
    default: ChangeType(kValueTypeUnset); break;
  }
}

// Three cases: the value's own text is left as it is, an existing string is assigned in place, and
// any other kind is replaced through a temporary copy.
void ControlPointValue::SetString(const String& text) {
  if (kind_ == kValueTypeString && &text == &payload_.s) return;
  if (kind_ == kValueTypeString) {
    payload_.s = text;  // out of memory keeps the old text (logged by String)
    return;
  }
  // Copied before the kind changes: `text` may be part of this value's payload.
  String copy(text);
  ChangeType(kValueTypeString);
  // The new payload is an empty string, so swapping hands it the copied text without a second
  // allocation that could fail.
  payload_.s.SwapContents(copy);
}

void ControlPointValue::SetPoint(const Point& point) {
  // Copied first because the argument may refer to storage that ChangeType is about to release,
  // such as something inside the message this value holds.
  const Point copy(point);
  ChangeType(kValueTypePoint);
  payload_.p = copy;
}

void ControlPointValue::SetMessage(const MessageRef& message) {
  // The local reference keeps the message alive while the old payload is destroyed. Without it, a
  // message reachable solely through the current payload could be gone before it is stored.
  const MessageRef copy(message);
  ChangeType(kValueTypeMessage);
  payload_.m = copy;
}

void ControlPointValue::SetConfig(const ConfigRef& config) {
  // Held across the kind change for the same reason as in SetMessage.
  const ConfigRef copy(config);
  ChangeType(kValueTypeConfig);
  payload_.c = copy;
}

void ControlPointValue::SetAddress(const ControlPointAddress& address) {
  const ControlPointAddress copy(address);
  ChangeType(kValueTypeAddress);
  payload_.a = copy;
}

// For a matching kind the reference points into this value's payload, so it must not be kept
// across a change of kind. For another kind it refers to a shared zero point; no conversion is
// attempted.
const Point& ControlPointValue::GetPoint() const { return kind_ == kValueTypePoint ? payload_.p : ZeroPoint(); }

const ControlPointAddress& ControlPointValue::GetAddress() const {
  return kind_ == kValueTypeAddress ? payload_.a : GetEmptyControlPointAddress();
}

// A null result can mean either that the value holds a null message or that it holds another kind;
// the caller has to check the kind to tell them apart.
const MessageRef& ControlPointValue::GetMessage() const { return kind_ == kValueTypeMessage ? payload_.m : NullMessage(); }

const ConfigRef& ControlPointValue::GetConfig() const { return kind_ == kValueTypeConfig ? payload_.c : NullConfig(); }

// Tests for the payload SetToDefault would store; the auxiliary word is not considered. Floats
// compare by value, so -0.0 counts as default. A reference is default when null, so an existing
// message without any fields is not.
bool ControlPointValue::IsDefault() const {
  switch (kind_) {
    case kValueTypeBool: return !payload_.b;
    case kValueTypeFloat: return payload_.f == 0.0f;
    case kValueTypeInt32: return payload_.i == 0;
    case kValueTypeString: return payload_.s.Length() == 0;
    case kValueTypePoint: return payload_.p.X() == 0.0f && payload_.p.Y() == 0.0f;
    case kValueTypeMessage: return !payload_.m;
    case kValueTypeConfig: return !payload_.c;
    case kValueTypeAddress: return payload_.a == GetEmptyControlPointAddress();
    case kValueTypeInt64: return payload_.l == 0;
    default: return true;
  }
}

// Both values must be of the same kind: other's payload is read through this value's kind, and
// that member is live in other only if the kinds agree. Bool, float and integer kinds reach the
// default branch, so true says nothing about their payloads.
bool ControlPointValue::EqualsOther(const ControlPointValue& other) const {
  switch (kind_) {
    case kValueTypeString: return payload_.s == other.payload_.s;
    case kValueTypePoint: return payload_.p.X() == other.payload_.p.X() && payload_.p.Y() == other.payload_.p.Y();
    // Compares identity, not content: two separate messages with the same fields are unequal.
    case kValueTypeMessage: return payload_.m.GetItem() == other.payload_.m.GetItem();
    case kValueTypeConfig: return payload_.c.GetItem() == other.payload_.c.GetItem();
    case kValueTypeAddress: return payload_.a == other.payload_.a;
    default: return true;  // kinds without a payload
  }
}

bool ControlPointValue::operator<(const ControlPointValue& other) const {
  if (this == &other) return false;
  // Values of different kinds rank by kind number, so a sorted mixture groups by kind and the
  // payload reads below can rely on matching members.
  if (kind_ != other.kind_) return kind_ < other.kind_;
  switch (kind_) {
    case kValueTypeBool: return !payload_.b && other.payload_.b;
    case kValueTypeFloat: return payload_.f < other.payload_.f;
    case kValueTypeInt32: return payload_.i < other.payload_.i;
    case kValueTypeString: return payload_.s < other.payload_.s;
    // Points rank by squared distance from the origin, which gives the same order as the distance
    // without a square root. (3,4) and (0,5) both give 25, so neither is less than the other
    // although they differ.
    case kValueTypePoint: {
      const float mine = payload_.p.X() * payload_.p.X() + payload_.p.Y() * payload_.p.Y();
      const float theirs = other.payload_.p.X() * other.payload_.p.X() + other.payload_.p.Y() * other.payload_.p.Y();
      return mine < theirs;
    }
    case kValueTypeMessage: return PointerLess(payload_.m.GetItem(), other.payload_.m.GetItem());
    case kValueTypeConfig: return PointerLess(payload_.c.GetItem(), other.payload_.c.GetItem());
    case kValueTypeAddress: return payload_.a < other.payload_.a;
    case kValueTypeInt64: return payload_.l < other.payload_.l;
    default: return false;
  }
}

uint32_t ControlPointValue::HashCode() const {
  // The kind seeds the hash so that equal bits in different kinds, such as int32 0 and int64 0,
  // start apart. The remainder keeps the shift below 32, past which it would be undefined. The
  // auxiliary word takes no part.
  uint32_t hash = 1u << (kind_ % 32);
  switch (kind_) {
    case kValueTypeBool: hash += payload_.b ? 1u : 0u; break;
    case kValueTypeFloat: hash += std::bit_cast<uint32_t>(payload_.f); break;
    case kValueTypeInt32: hash += static_cast<uint32_t>(payload_.i); break;
    case kValueTypeString: hash += CalculateStringHash(payload_.s.Cstr()); break;
    case kValueTypePoint:
      hash += std::bit_cast<uint32_t>(payload_.p.X()) + std::bit_cast<uint32_t>(payload_.p.Y());
      break;
    // Hashes the object's address, in line with EqualsOther comparing references by identity; the
    // hash stays the same when the message's content changes.
    case kValueTypeMessage: hash += PointerHash(payload_.m.GetItem()); break;
    case kValueTypeConfig: hash += PointerHash(payload_.c.GetItem()); break;
    case kValueTypeAddress: hash += payload_.a.HashCode(); break;
    case kValueTypeInt64: {
      const uint64_t bits = static_cast<uint64_t>(payload_.l);
      // Folds both halves together so that numbers differing in the upper half alone still hash
      // apart: 0x0000000100000002 contributes 1 ^ 2 = 3.
      hash += static_cast<uint32_t>(bits >> 32) ^ static_cast<uint32_t>(bits);
      break;
    }
    default: break;
  }
  return hash;
}

// Combines payloads in place when the kinds match; mismatched kinds leave the target unchanged.
// Bool acts as a logical or, text is appended, and message and configuration references are left
// alone.
ControlPointValue& ControlPointValue::operator+=(const ControlPointValue& other) {
  if (kind_ != other.kind_) return *this;
  switch (kind_) {
    case kValueTypeBool: if (other.payload_.b) payload_.b = true; break;
    case kValueTypeFloat: payload_.f += other.payload_.f; break;
    case kValueTypeInt32:
      // Added as unsigned because signed overflow is undefined. The sum wraps instead: 2147483647
      // + 1 gives -2147483648.
      payload_.i = static_cast<int32_t>(static_cast<uint32_t>(payload_.i) + static_cast<uint32_t>(other.payload_.i));
      break;
    case kValueTypeString: (void)payload_.s.AppendString(other.payload_.s); break;  // out of memory: unchanged
    case kValueTypePoint: payload_.p = payload_.p + other.payload_.p; break;
    case kValueTypeAddress: payload_.a += other.payload_.a; break;
    case kValueTypeInt64:
      payload_.l = static_cast<int64_t>(static_cast<uint64_t>(payload_.l) + static_cast<uint64_t>(other.payload_.l));
      break;
    default: break;
  }
  return *this;
}

ControlPointValue& ControlPointValue::operator-=(const ControlPointValue& other) {
  if (kind_ != other.kind_) return *this;
  switch (kind_) {
    // Subtracting true clears the flag and subtracting false keeps it, so the result is "this and
    // not other".
    case kValueTypeBool: if (other.payload_.b) payload_.b = false; break;
    case kValueTypeFloat: payload_.f -= other.payload_.f; break;
    case kValueTypeInt32:
      payload_.i = static_cast<int32_t>(static_cast<uint32_t>(payload_.i) - static_cast<uint32_t>(other.payload_.i));
      break;
    case kValueTypeString:
      // Text minus itself is emptied directly, so the string being edited is not also passed as
      // the operand.
      if (this == &other) {
        payload_.s = String();
      } else {
        payload_.s -= TextArg(other.payload_.s);
      }
      break;
    case kValueTypePoint: payload_.p = payload_.p - other.payload_.p; break;
    case kValueTypeAddress: payload_.a -= other.payload_.a; break;
    case kValueTypeInt64:
      payload_.l = static_cast<int64_t>(static_cast<uint64_t>(payload_.l) - static_cast<uint64_t>(other.payload_.l));
      break;
    default: break;
  }
  return *this;
}

// Bool acts as a logical and; strings, messages and configurations are left unchanged.
ControlPointValue& ControlPointValue::operator*=(const ControlPointValue& other) {
  if (kind_ != other.kind_) return *this;
  switch (kind_) {
    case kValueTypeBool: payload_.b = payload_.b && other.payload_.b; break;
    case kValueTypeFloat: payload_.f *= other.payload_.f; break;
    case kValueTypeInt32:
      // Unsigned multiplication wraps to the low 32 bits: 65536 * 65536 gives 0.
      payload_.i = static_cast<int32_t>(static_cast<uint32_t>(payload_.i) * static_cast<uint32_t>(other.payload_.i));
      break;
    case kValueTypePoint: payload_.p = payload_.p * other.payload_.p; break;
    case kValueTypeAddress: payload_.a *= other.payload_.a; break;
    case kValueTypeInt64:
      payload_.l = static_cast<int64_t>(static_cast<uint64_t>(payload_.l) * static_cast<uint64_t>(other.payload_.l));
      break;
    default: break;
  }
  return *this;
}

// Divides in place for matching numeric, point and address kinds; bool, text and references stay
// as they were. Integer quotients drop the fraction toward zero, so -7 / 2 is -3.
ControlPointValue& ControlPointValue::operator/=(const ControlPointValue& other) {
  if (kind_ != other.kind_) return *this;
  switch (kind_) {
    case kValueTypeFloat: payload_.f /= other.payload_.f; break;
    case kValueTypeInt32: {
      // No defined quotient exists for these; the target stays as it was.
      const int32_t divisor = other.payload_.i;
      // The second test covers the one quotient that does not fit: -2147483648 / -1 would be
      // 2147483648, one above INT32_MAX.
      if (divisor == 0 || (divisor == -1 && payload_.i == INT32_MIN)) break;
      payload_.i /= divisor;
      break;
    }
    case kValueTypePoint: payload_.p = payload_.p / other.payload_.p; break;
    case kValueTypeAddress: payload_.a /= other.payload_.a; break;  // zero components stay
    case kValueTypeInt64: {
      const int64_t divisor = other.payload_.l;
      // The same two exclusions as for int32, at the 64-bit limits.
      if (divisor == 0 || (divisor == -1 && payload_.l == INT64_MIN)) break;
      payload_.l /= divisor;
      break;
    }
    default: break;
  }
  return *this;
}

// Works on a copy, so the result has the left operand's kind; when the kinds differ it is simply
// that copy. The other three binary operators follow the same pattern.
ControlPointValue ControlPointValue::operator+(const ControlPointValue& other) const {
  ControlPointValue result(*this);
  result += other;
  return result;
}

ControlPointValue ControlPointValue::operator-(const ControlPointValue& other) const {
  ControlPointValue result(*this);
  result -= other;
  return result;
}

ControlPointValue ControlPointValue::operator*(const ControlPointValue& other) const {
  ControlPointValue result(*this);
  result *= other;
  return result;
}

ControlPointValue ControlPointValue::operator/(const ControlPointValue& other) const {
  ControlPointValue result(*this);
  result /= other;
  return result;
}

// Converts text to the requested kind. Numbers, points and addresses are read from a trimmed copy,
// while a string keeps its surrounding blanks.
void ControlPointValue::SetFromString(const String& text, uint8_t kind) {
  const String trimmed = text.TrimmedCopy();
  switch (kind) {
    case kValueTypeBool: {
      const char* p = text.Cstr();
      // True when a 't', 'T' or '1' occurs anywhere in the text: "true" and "10" give true, "0"
      // and "yes" give false.
      SetBool(std::strpbrk(p, "tT1") != nullptr);
      break;
    }
    case kValueTypeFloat: SetFloat(ParseFloatText(trimmed.Cstr())); break;
    case kValueTypeInt32: SetInt32(ParseInt32Text(trimmed.Cstr())); break;
    case kValueTypeString: SetString(text); break;
    case kValueTypePoint: {
      // Tokens split at commas and spaces: "2.5 , 7" is (2.5, 7); a missing one is 0.
      float coordinates[2] = {0.0f, 0.0f};
      const char* p = trimmed.Cstr();
      // Reads at most two tokens, so "1,2,3" gives (1, 2) and the rest is ignored.
      for (float& coordinate : coordinates) {
        while (*p == ',' || *p == ' ') ++p;
        if (*p == '\0') break;
        const char* end = p;
        while (*end != '\0' && *end != ',' && *end != ' ') ++end;
        // The token is cut out as a string of its own so that parsing stops at the separator. In a
        // locale with a decimal comma, atof on the whole of "2,5" would read 2.5 as one number.
        const String token(p, uint32_t(end - p));
        coordinate = ParseFloatText(token.Cstr());
        p = end;
      }
      SetPoint(Point(coordinates[0], coordinates[1]));
      break;
    }
    // Text cannot carry a message, since ToString writes just its pointer, so the outcome is a
    // null reference of the requested kind. Configurations are treated alike.
    case kValueTypeMessage: SetMessage(MessageRef()); break;
    case kValueTypeConfig: SetConfig(ConfigRef()); break;
    case kValueTypeAddress: {
      ControlPointAddress address;
      (void)address.SetFromString(trimmed, false);  // unparsable: the zero address
      SetAddress(address);
      break;
    }
    case kValueTypeInt64: SetInt64(ParseSignedInt64(trimmed.Cstr())); break;
    default: ChangeType(kValueTypeUnset); break;
  }
}

// Plain text form without a kind label. "%f" keeps six decimals, so 0.0000001 is written as
// "0.000000" and a float need not survive a trip through SetFromString exactly.
String ControlPointValue::ToString() const {
  switch (kind_) {
    case kValueTypeBool: return String(payload_.b ? "true" : "false");
    case kValueTypeFloat: return Formatted("%f", static_cast<double>(payload_.f));
    // Widened to long to match "%li", since int32_t need not be the same type as long.
    case kValueTypeInt32: return Formatted("%li", static_cast<long>(payload_.i));
    case kValueTypeString: return payload_.s;
    case kValueTypePoint:
      return Formatted("%f,%f", static_cast<double>(payload_.p.X()), static_cast<double>(payload_.p.Y()));
    case kValueTypeMessage: return Formatted("msg=%p", static_cast<const void*>(payload_.m.GetItem()));
    case kValueTypeConfig: return Formatted("cfg=%p", static_cast<const void*>(payload_.c.GetItem()));
    case kValueTypeAddress: return payload_.a.ToString(false);
    case kValueTypeInt64: return Formatted("%lld", static_cast<long long>(payload_.l));
    default: return String("null");
  }
}

String ControlPointValue::ToDebugString() const {
  switch (kind_) {
    case kValueTypeUnset: return String("unset");
    case kValueTypeBool: return Formatted("value(b)=%i", payload_.b ? 1 : 0);
    case kValueTypeFloat: return Formatted("value(f)=%f", static_cast<double>(payload_.f));
    case kValueTypeInt32: return Formatted("value(i)=%li", static_cast<long>(payload_.i));
    case kValueTypeString: return String("value(s)=") + payload_.s;
    case kValueTypePoint:
      return Formatted("value(p)=%f,%f", static_cast<double>(payload_.p.X()), static_cast<double>(payload_.p.Y()));
    case kValueTypeMessage: return Formatted("value(m)=%p", static_cast<const void*>(payload_.m.GetItem()));
    case kValueTypeConfig: return Formatted("value(c)=%p", static_cast<const void*>(payload_.c.GetItem()));
    case kValueTypeAddress: return String("value(a)=") + payload_.a.ToString(false);
    case kValueTypeInt64: return Formatted("value(L)=%lld", static_cast<long long>(payload_.l));
    // Shows the raw number of a kind outside the known set, which ToString would report as "null".
    default: return Formatted("type=%u???", static_cast<unsigned>(kind_));
  }
}

void ControlPointValue::PrintToStream() const {
  std::printf("ControlPointValue %p: ", static_cast<const void*>(this));
  switch (kind_) {
    case kValueTypeString: std::printf("value(s)=%s\n", payload_.s.Cstr()); break;
    case kValueTypeMessage:
      std::printf("value(m)=%s\n", payload_.m ? "" : "<null>");
      // The label line is printed first and the content after it; the test keeps a null reference
      // from being followed.
      if (payload_.m) payload_.m->PrintToConsole();
      break;
    case kValueTypeConfig:
      std::printf("value(c)=%s\n", payload_.c ? "" : "<null>");
      if (payload_.c) payload_.c->PrintToStream();
      break;
    default: std::printf("%s\n", ToDebugString().Cstr()); break;
  }
}

// Must agree byte for byte with what WritePayload writes, because buffers are sized from this
// number.
uint32_t ControlPointValue::PayloadSize() const {
  switch (kind_) {
    case kValueTypeBool: return 1;
    case kValueTypeFloat:
    case kValueTypeInt32: return 4;
    case kValueTypeString: return payload_.s.FlattenedSize();
    case kValueTypePoint: return Point::kFlattenedBytes;
    // A null message has no bytes at all; UnflattenAnyKind turns an empty remainder back into a
    // null reference.
    case kValueTypeMessage: return payload_.m ? payload_.m->FlattenedSize() : 0;
    case kValueTypeConfig: return payload_.c ? payload_.c->GetFlattenArchive()->FlattenedSize() : 0;
    case kValueTypeAddress: return kAddressPayloadBytes;
    case kValueTypeInt64: return 8;
    default: return 0;
  }
}

// One kind byte, plus four bytes for the auxiliary word when it is not zero. An int32 takes 1 + 4
// = 5 bytes without the word and 5 + 4 = 9 with it.
uint32_t ControlPointValue::FlattenedSizeOfAnyKind() const { return (auxiliaryWord_ != 0 ? 5 : 1) + PayloadSize(); }

// Writes the payload without a kind byte; the space at `out` must hold PayloadSize() bytes. The
// numeric kinds go out in little-endian order whatever the host's byte order.
void ControlPointValue::WritePayload(uint8_t* out) const {
  switch (kind_) {
    case kValueTypeBool: out[0] = payload_.b ? 1 : 0; break;
    case kValueTypeFloat: WriteLittleFloat(out, payload_.f); break;
    case kValueTypeInt32: WriteLittle32(out, static_cast<uint32_t>(payload_.i)); break;
    case kValueTypeString: payload_.s.Flatten(out); break;
    case kValueTypePoint: payload_.p.Flatten(out); break;
    case kValueTypeMessage: if (payload_.m) payload_.m->Flatten(out); break;
    case kValueTypeConfig: if (payload_.c) payload_.c->GetFlattenArchive()->Flatten(out); break;
    case kValueTypeAddress:
      for (uint32_t k = 0; k < ControlPointAddress::kNumComponents; ++k) {
        // The cast to unsigned keeps the bit pattern, so -1 is stored as 0xFFFF and is restored by
        // the opposite cast on reading.
        WriteLittle16(out + 2 * k, static_cast<uint16_t>(payload_.a[k]));
      }
      break;
    case kValueTypeInt64: WriteLittle64(out, static_cast<uint64_t>(payload_.l)); break;
    default: break;
  }
}

// Layout: kind byte, optional four-byte auxiliary word, payload. The buffer must hold
// FlattenedSizeOfAnyKind() bytes.
void ControlPointValue::FlattenAnyKind(uint8_t* buffer) const {
  // A kind outside 0-9 has no payload and no byte of its own: a kind byte of 0x80 or
  // more would read as a repeat inside a values block, so it goes out as unset.
  const uint8_t kind = kind_ < kNumValueTypes ? kind_ : kValueTypeUnset;
  if (auxiliaryWord_ != 0) {
    // The flag tells the reader that four more header bytes follow. It must be a bit that no kind
    // number uses, or clearing it on reading would change the kind.
    buffer[0] = kind | kValueAuxiliaryWordFlag;
    WriteLittle32(buffer + 1, static_cast<uint32_t>(auxiliaryWord_));
    WritePayload(buffer + 5);
  } else {
    buffer[0] = kind;
    WritePayload(buffer + 1);
  }
}

// Reads one value from the front of `bytes` and reports in `consumed` how far it reached, so a
// caller can go on with the next value. On -1 `consumed` stays 0, but the auxiliary word may
// already have been replaced while the old payload is still in place.
int32_t ControlPointValue::UnflattenAnyKind(const uint8_t* bytes, uint32_t numBytes, uint32_t& consumed) {
  consumed = 0;
  if (numBytes == 0) return -1;
  uint8_t kind = bytes[0];
  uint32_t header = 1;
  if ((kind & kValueAuxiliaryWordFlag) != 0) {
    if (numBytes < 5) return -1;
    auxiliaryWord_ = static_cast<int32_t>(ReadLittle32(bytes + 1));
    kind &= static_cast<uint8_t>(~kValueAuxiliaryWordFlag);
    header = 5;
  } else {
    // An absent word means zero, so one left from an earlier content has to be cleared.
    auxiliaryWord_ = 0;
  }
  if (kind >= kNumValueTypes) return -1;
  const uint8_t* p = bytes + header;
  // Bytes left after the header. The numeric and address cases test it before reading, so a
  // truncated value fails before its payload is replaced.
  const uint32_t r = numBytes - header;
  uint32_t payload = 0;
  switch (kind) {
    case kValueTypeUnset: ChangeType(kValueTypeUnset); break;
    case kValueTypeBool:
      if (r < 1) return -1;
      SetBool(p[0] != 0);
      payload = 1;
      break;
    case kValueTypeFloat:
      if (r < 4) return -1;
      SetFloat(ReadLittleFloat(p));
      payload = 4;
      break;
    case kValueTypeInt32:
      if (r < 4) return -1;
      SetInt32(static_cast<int32_t>(ReadLittle32(p)));
      payload = 4;
      break;
    case kValueTypeString: {
      String text;
      if (text.Unflatten(p, r) != 0) return -1;
      // The text ends at its first zero byte, which counts as consumed: "abc" takes 4 bytes.
      // Without a terminator the text takes all the remaining bytes.
      const void* zero = r > 0 ? std::memchr(p, 0, r) : nullptr;
      payload = zero != nullptr ? uint32_t(static_cast<const uint8_t*>(zero) - p) + 1 : r;
      // Swapped in, not copied: a copy could run out of memory and lose the text silently.
      ChangeType(kValueTypeString);
      payload_.s.SwapContents(text);
      break;
    }
    case kValueTypePoint: {
      Point point;
      if (point.Unflatten(p, r) != 0) return -1;
      SetPoint(point);
      payload = Point::kFlattenedBytes;
      break;
    }
    case kValueTypeMessage: {
      if (r == 0) {
        SetMessage(MessageRef());
        break;
      }
      MessageRef message = ObtainMessageFromPool();
      if (!message || message->Unflatten(p, r) != 0) return -1;
      // A Message ignores bytes after its last field; its own size says where it ends.
      const uint32_t size = message->FlattenedSize();
      // Capped at the bytes present, so `consumed` cannot run past the input even if the restored
      // message measures larger than what was received.
      payload = size < r ? size : r;
      SetMessage(message);
      break;
    }
    case kValueTypeConfig: {
      if (r == 0) {
        SetConfig(ConfigRef());
        break;
      }
      // Built in two steps: the bytes become a Message, and the configuration is restored from it.
      // SetConfig comes last, so a failure in either step leaves the previous payload in place.
      MessageRef archive = ObtainMessageFromPool();
      if (!archive || archive->Unflatten(p, r) != 0) return -1;
      ConfigRef config(NewObject<Config>());
      if (!config) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return -1;
      }
      // The configuration keeps the archive it came from as its byte form, so the size
      // measured here and any later re-send are exactly the bytes received.
      if (config->RestoreFromArchive(archive) != 0) return -1;
      const uint32_t size = archive->FlattenedSize();
      payload = size < r ? size : r;
      SetConfig(config);
      break;
    }
    case kValueTypeAddress: {
      if (r < kAddressPayloadBytes) return -1;
      ControlPointAddress address;
      for (uint32_t k = 0; k < ControlPointAddress::kNumComponents; ++k) {
        // The cast back to signed restores negative components: 0xFFFF becomes -1.
        address[k] = static_cast<int16_t>(ReadLittle16(p + 2 * k));
      }
      SetAddress(address);
      payload = kAddressPayloadBytes;
      break;
    }
    case kValueTypeInt64:
      if (r < 8) return -1;
      SetInt64(static_cast<int64_t>(ReadLittle64(p)));
      payload = 8;
      break;
    default: return -1;
  }
  // Set on success alone. For a bool with an auxiliary word this is 5 + 1 = 6.
  consumed = header + payload;
  return 0;
}

// Three-way form of the ordering: 1, -1, or 0 when neither operator holds.
int32_t CompareControlPointValues(const ControlPointValue& a, const ControlPointValue& b) {
  if (a > b) return 1;
  if (a < b) return -1;
  return 0;
}

}  // namespace msgkit
