// QueryFilter.h — predicates over a node's payload Message, archived as "qfl0" to "qfl@".
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

class DataNode;
class QueryFilter;
using QueryFilterRef = Ref<QueryFilter>;
using ConstQueryFilterRef = Ref<const QueryFilter>;

constexpr uint32_t kWhatCodeQueryFilterCode = MakeTypeCode("qfl0");
constexpr uint32_t kValueExistsQueryFilterCode = MakeTypeCode("qfl1");
constexpr uint32_t kBoolQueryFilterCode = MakeTypeCode("qfl2");
constexpr uint32_t kDoubleQueryFilterCode = MakeTypeCode("qfl3");
constexpr uint32_t kFloatQueryFilterCode = MakeTypeCode("qfl4");
constexpr uint32_t kInt64QueryFilterCode = MakeTypeCode("qfl5");
constexpr uint32_t kInt32QueryFilterCode = MakeTypeCode("qfl6");
constexpr uint32_t kInt16QueryFilterCode = MakeTypeCode("qfl7");
constexpr uint32_t kInt8QueryFilterCode = MakeTypeCode("qfl8");
constexpr uint32_t kPointQueryFilterCode = MakeTypeCode("qfl9");
constexpr uint32_t kRectQueryFilterCode = MakeTypeCode("qfl:");
constexpr uint32_t kStringQueryFilterCode = MakeTypeCode("qfl;");
constexpr uint32_t kMessageQueryFilterCode = MakeTypeCode("qfl<");
constexpr uint32_t kRawDataQueryFilterCode = MakeTypeCode("qfl=");
constexpr uint32_t kNandNotQueryFilterCode = MakeTypeCode("qfl>");
constexpr uint32_t kAndOrQueryFilterCode = MakeTypeCode("qfl?");
constexpr uint32_t kXorQueryFilterCode = MakeTypeCode("qfl@");

/// A predicate over a payload Message, shared through `ConstQueryFilterRef` and not
/// changed once built or restored. Archived into a Message whose what-code is the type
/// code; restored through `CurrentQueryFilterFactory`. Store and load return 0 or -1;
/// a test never fails: a missing field or value reads as false.
class QueryFilter : public RefCountable {
 public:
  ~QueryFilter() override = default;

  /// Sets the archive's what-code to the type code; subclasses then add their fields.
  [[nodiscard]] virtual int32_t StoreIntoMessage(Message& archive) const;
  /// -1 unless TakesTypeCode accepts the archive's what-code; subclasses then read
  /// their fields and refuse missing required ones.
  [[nodiscard]] virtual int32_t LoadFromMessage(const Message& archive);
  [[nodiscard]] virtual uint32_t GetTypeCode() const = 0;
  /// True when `payload` passes; `node` (may be null) is the node that holds it.
  [[nodiscard]] virtual bool TestMessage(const Message& payload, const DataNode* node) const = 0;
  [[nodiscard]] virtual bool TakesTypeCode(uint32_t typeCode) const {
    return typeCode == GetTypeCode();
  }

 protected:
  QueryFilter() = default;
};

/// "qfl0": what-codes from minWhat to maxWhat (unsigned, inclusive).
class WhatCodeQueryFilter : public QueryFilter {
 public:
  WhatCodeQueryFilter() = default;
  /// Accepts exactly `what`.
  explicit WhatCodeQueryFilter(uint32_t what) : minWhat_(what), maxWhat_(what) {}
  WhatCodeQueryFilter(uint32_t minWhat, uint32_t maxWhat) : minWhat_(minWhat), maxWhat_(maxWhat) {}

  [[nodiscard]] int32_t StoreIntoMessage(Message& archive) const override;
  [[nodiscard]] int32_t LoadFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kWhatCodeQueryFilterCode; }
  [[nodiscard]] bool TestMessage(const Message& payload, const DataNode* node) const override;

  [[nodiscard]] uint32_t MinWhat() const { return minWhat_; }
  [[nodiscard]] uint32_t MaxWhat() const { return maxWhat_; }

 private:
  uint32_t minWhat_ = 0;
  uint32_t maxWhat_ = 0;
};

/// Base of the filters that look at one value of one named field.
class ValueQueryFilter : public QueryFilter {
 public:
  [[nodiscard]] int32_t StoreIntoMessage(Message& archive) const override;
  [[nodiscard]] int32_t LoadFromMessage(const Message& archive) override;

  [[nodiscard]] const String& FieldName() const { return fieldName_; }
  [[nodiscard]] uint32_t Index() const { return index_; }

 protected:
  ValueQueryFilter() = default;
  ValueQueryFilter(const String& fieldName, uint32_t index) : fieldName_(fieldName), index_(index) {}

  String fieldName_;
  uint32_t index_ = 0;
};

/// "qfl1": value 0 of the field exists as bytes, with `typeCode` ("ANYT": any type).
class ValueExistsQueryFilter : public ValueQueryFilter {
 public:
  ValueExistsQueryFilter() = default;
  explicit ValueExistsQueryFilter(uint32_t typeCode) : typeCode_(typeCode) {}
  ValueExistsQueryFilter(const String& fieldName, uint32_t typeCode)
      : ValueQueryFilter(fieldName, 0), typeCode_(typeCode) {}

  [[nodiscard]] int32_t StoreIntoMessage(Message& archive) const override;
  [[nodiscard]] int32_t LoadFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kValueExistsQueryFilterCode; }
  [[nodiscard]] bool TestMessage(const Message& payload, const DataNode* node) const override;

  [[nodiscard]] uint32_t ValueTypeCode() const { return typeCode_; }

 private:
  uint32_t typeCode_ = kAnyTypeCode;
};

/// Operators of the string filter, field text F against the filter's text V. The
/// case-insensitive forms are the plain ones plus kIgnoreCaseOffset.
enum class StringOp : uint8_t {
  kEqualTo = 0,
  kLessThan = 1,
  kGreaterThan = 2,
  kLessThanOrEqualTo = 3,
  kGreaterThanOrEqualTo = 4,
  kNotEqualTo = 5,
  kStartsWith = 6,
  kEndsWith = 7,
  kContains = 8,
  kIsStartOf = 9,
  kIsEndOf = 10,
  kIsPartOf = 11,
  kIgnoreCaseOffset = 12,
  kSimplePatternMatch = 24,
  kRegexMatch = 25,
};

/// "qfl;": compares the string at `index` with a text, or matches it against the text
/// as a simple wildcard pattern (op 24) or a regular expression (op 25). The pattern's
/// matcher is built at the first pattern test and kept, so one filter of op 24 or 25
/// must not be tested from two threads at once. A pattern that is refused matches
/// nothing.
class StringQueryFilter : public ValueQueryFilter {
 public:
  StringQueryFilter() = default;
  StringQueryFilter(const String& fieldName, uint8_t op, const String& value, uint32_t index = 0)
      : ValueQueryFilter(fieldName, index), value_(value), op_(op) {}

  [[nodiscard]] int32_t StoreIntoMessage(Message& archive) const override;
  [[nodiscard]] int32_t LoadFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kStringQueryFilterCode; }
  [[nodiscard]] bool TestMessage(const Message& payload, const DataNode* node) const override;

  [[nodiscard]] const String& Value() const { return value_; }
  [[nodiscard]] uint8_t Op() const { return op_; }
  /// The pattern matcher, or null before the first pattern test (and after a restore).
  [[nodiscard]] const StringMatcher* Matcher() const { return matcher_.GetItem(); }

 private:
  [[nodiscard]] bool MatchesPattern(const char* text) const;

  String value_;
  uint8_t op_ = 0;
  mutable StringMatcherRef matcher_;  // built on the first pattern test
};

/// "qfl<": the sub-message at `index` exists and passes the child filter (any
/// sub-message passes when there is no child).
class MessageQueryFilter : public ValueQueryFilter {
 public:
  MessageQueryFilter() = default;
  MessageQueryFilter(const String& fieldName, const ConstQueryFilterRef& child, uint32_t index = 0)
      : ValueQueryFilter(fieldName, index), child_(child) {}

  [[nodiscard]] int32_t StoreIntoMessage(Message& archive) const override;
  [[nodiscard]] int32_t LoadFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kMessageQueryFilterCode; }
  [[nodiscard]] bool TestMessage(const Message& payload, const DataNode* node) const override;

  [[nodiscard]] const ConstQueryFilterRef& Child() const { return child_; }

 private:
  ConstQueryFilterRef child_;
};

/// Operators of the raw-data filter, field bytes F against the filter's bytes V.
enum class RawDataOp : uint8_t {
  kEqualTo = 0,
  kLessThan = 1,
  kGreaterThan = 2,
  kLessThanOrEqualTo = 3,
  kGreaterThanOrEqualTo = 4,
  kNotEqualTo = 5,
  kStartsWith = 6,
  kEndsWith = 7,
  kContains = 8,
  kIsStartOf = 9,
  kIsEndOf = 10,
  kIsPartOf = 11,
};

/// "qfl=": compares the bytes of value 0 of a field (`typeCode`, "ANYT": any type) with
/// a byte string, unsigned and then by length. Strings give their characters and the
/// terminating zero, numbers their in-memory bytes, raw values their buffer, points and
/// rectangles their flattened (little-endian) floats; message, pointer and tag values
/// count as absent.
class RawDataQueryFilter : public ValueQueryFilter {
 public:
  RawDataQueryFilter() = default;
  RawDataQueryFilter(const String& fieldName, uint8_t op, const ByteBufferRef& value,
                     uint32_t typeCode = kAnyTypeCode, uint32_t index = 0)
      : ValueQueryFilter(fieldName, index), value_(value), op_(op), typeCode_(typeCode) {}

  [[nodiscard]] int32_t StoreIntoMessage(Message& archive) const override;
  [[nodiscard]] int32_t LoadFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kRawDataQueryFilterCode; }
  [[nodiscard]] bool TestMessage(const Message& payload, const DataNode* node) const override;

  [[nodiscard]] const ByteBufferRef& Value() const { return value_; }
  [[nodiscard]] uint8_t Op() const { return op_; }
  [[nodiscard]] uint32_t ValueTypeCode() const { return typeCode_; }

 private:
  ByteBufferRef value_;
  uint8_t op_ = 0;
  uint32_t typeCode_ = kAnyTypeCode;
};

/// Base of the combinations: an ordered list of child filters, null entries allowed
/// (they are skipped by tests and archives but count in the number of children).
class MultiQueryFilter : public QueryFilter {
 public:
  [[nodiscard]] int32_t StoreIntoMessage(Message& archive) const override;
  /// Replaces the children with those restored from the "kid" sub-messages; -1 when one
  /// cannot be restored (the children restored so far stay).
  [[nodiscard]] int32_t LoadFromMessage(const Message& archive) override;

  /// Appends a child (may be null); -1 on out of memory.
  [[nodiscard]] int32_t AddChild(const ConstQueryFilterRef& child) {
    return children_.AppendItem(child);
  }
  [[nodiscard]] const Queue<ConstQueryFilterRef>& Children() const { return children_; }

 protected:
  MultiQueryFilter() = default;

  Queue<ConstQueryFilterRef> children_;
};

/// "qfl>": true when at most maxMatches of its k children pass and not all of them do;
/// with the default 0 it is the negation of one child (NOT) or of all together (NAND).
class NandNotQueryFilter : public MultiQueryFilter {
 public:
  NandNotQueryFilter() = default;
  explicit NandNotQueryFilter(const ConstQueryFilterRef& child);

  [[nodiscard]] int32_t StoreIntoMessage(Message& archive) const override;
  [[nodiscard]] int32_t LoadFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kNandNotQueryFilterCode; }
  [[nodiscard]] bool TestMessage(const Message& payload, const DataNode* node) const override;

  [[nodiscard]] uint32_t MaxMatches() const { return maxMatches_; }
  void SetMaxMatches(uint32_t maxMatches) { maxMatches_ = maxMatches; }

 private:
  uint32_t maxMatches_ = 0;
};

/// "qfl?": true when at least min(minMatches, k) of its k children pass (and that is
/// more than 0). 0xFFFFFFFF, the default, is AND; 1 is OR.
class AndOrQueryFilter : public MultiQueryFilter {
 public:
  static constexpr uint32_t kAllChildren = 0xFFFFFFFFu;

  AndOrQueryFilter() = default;
  /// Two children in order; `isAnd` selects AND (all) or OR (one is enough).
  AndOrQueryFilter(const ConstQueryFilterRef& child1, const ConstQueryFilterRef& child2, bool isAnd);

  [[nodiscard]] int32_t StoreIntoMessage(Message& archive) const override;
  [[nodiscard]] int32_t LoadFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kAndOrQueryFilterCode; }
  [[nodiscard]] bool TestMessage(const Message& payload, const DataNode* node) const override;

  [[nodiscard]] uint32_t MinMatches() const { return minMatches_; }
  void SetMinMatches(uint32_t minMatches) { minMatches_ = minMatches; }

 private:
  uint32_t minMatches_ = kAllChildren;
};

/// "qfl@": true when an odd number of its children pass.
class XorQueryFilter : public MultiQueryFilter {
 public:
  XorQueryFilter() = default;

  [[nodiscard]] uint32_t GetTypeCode() const override { return kXorQueryFilterCode; }
  [[nodiscard]] bool TestMessage(const Message& payload, const DataNode* node) const override;
};

}  // namespace msgkit
