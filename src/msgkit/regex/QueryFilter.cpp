// QueryFilter.cpp — archives and tests of the query filter kinds.
#include "msgkit/regex/QueryFilter.h"

#include "msgkit/regex/QueryFilterFactory.h"
#include "msgkit/regex/QueryFilterInternal.h"
#include "msgkit/util/Point.h"
#include "msgkit/util/Rect.h"

#include <cctype>
#include <cstring>

namespace msgkit {

using namespace queryfilter_internal;

namespace {

// The cast matters: tolower is undefined for negative values other than EOF, which bytes above 127
// give where char is signed.
int LowerByte(char c) { return tolower(static_cast<unsigned char>(c)); }

// Byte-wise order of two zero-terminated texts as unsigned bytes (a proper prefix sorts
// first), optionally on lower-cased bytes.
int CompareTexts(const char* a, const char* b, bool ignoreCase) {
  if (!ignoreCase) return strcmp(a, b);
  for (;; ++a, ++b) {
    const int ca = LowerByte(*a);
    const int cb = LowerByte(*b);
    // Stops at the first difference or at a common end. "ab" against "ABC" reaches 0 against 'c'
    // and gives a negative result.
    if (ca != cb || ca == 0) return ca - cb;
  }
}

// An empty prefix matches every text, since the loop body does not run.
bool TextStartsWith(const char* text, const char* prefix, bool ignoreCase) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (*text == '\0') return false;
    if (ignoreCase ? LowerByte(*text) != LowerByte(*prefix) : *text != *prefix) return false;
  }
  return true;
}

bool TextEndsWith(const char* text, const char* suffix, bool ignoreCase) {
  const size_t textLength = strlen(text);
  const size_t suffixLength = strlen(suffix);
  // Must come before the pointer arithmetic below, which would otherwise start in front of the
  // text.
  if (suffixLength > textLength) return false;
  return TextStartsWith(text + textLength - suffixLength, suffix, ignoreCase);
}

// Linear-time searches (glibc's two-way algorithm), so a long field and a long filter
// text cannot make one test quadratic.
bool TextContains(const char* text, const char* part, bool ignoreCase) {
  // An empty part is found in every text, as both library calls return the start of the text for
  // it.
  return (ignoreCase ? strcasestr(text, part) : strstr(text, part)) != nullptr;
}

int CompareBytes(const uint8_t* f, uint32_t fLength, const uint8_t* v, uint32_t vLength) {
  const uint32_t n = fLength < vLength ? fLength : vLength;
  // A filter without a value passes a null v with length 0. The guard keeps null pointers away
  // from memcmp, which does not allow them even for zero bytes.
  if (n > 0) {
    const int c = memcmp(f, v, n);
    if (c != 0) return c;
  }
  // With equal common bytes the shorter buffer sorts first: 01 02 comes before 01 02 00.
  return fLength < vLength ? -1 : (fLength > vLength ? 1 : 0);
}

// An empty v is a prefix of everything and is accepted without reading either pointer.
bool BytesStartWith(const uint8_t* f, uint32_t fLength, const uint8_t* v, uint32_t vLength) {
  return vLength <= fLength && (vLength == 0 || memcmp(f, v, vLength) == 0);
}

bool BytesEndWith(const uint8_t* f, uint32_t fLength, const uint8_t* v, uint32_t vLength) {
  // The length test runs first, so fLength - vLength cannot wrap below zero.
  return vLength <= fLength && (vLength == 0 || memcmp(f + fLength - vLength, v, vLength) == 0);
}

bool BytesContain(const uint8_t* f, uint32_t fLength, const uint8_t* v, uint32_t vLength) {
  // Answered ahead of memmem, because v may be null when its length is 0.
  if (vLength == 0) return true;
  return vLength <= fLength && memmem(f, fLength, v, vLength) != nullptr;
}

// Stores `filter` into a pooled message and appends it to the "kid" field.
int32_t AppendChildArchive(Message& archive, const QueryFilter& filter) {
  MessageRef child = ObtainMessageFromPool();
  if (!child) return -1;
  // The child writes its own type code and fields. If it holds children itself, its
  // StoreIntoMessage comes back through this function, so a filter tree becomes nested messages.
  if (filter.StoreIntoMessage(*child) != 0) return -1;
  return archive.AppendMessage(FieldKid(), child);
}

}  // namespace

// ---- QueryFilter ----

int32_t QueryFilter::StoreIntoMessage(Message& archive) const {
  // The type code goes into the message's what code. The overrides call up to this first and add
  // their fields afterwards.
  archive.what = GetTypeCode();
  return 0;
}

int32_t QueryFilter::LoadFromMessage(const Message& archive) {
  // Overrides call this before reading their fields, so an archive of a kind the filter does not
  // take is refused before any member changes.
  return TakesTypeCode(archive.what) ? 0 : -1;
}

// ---- WhatCodeQueryFilter ----

int32_t WhatCodeQueryFilter::StoreIntoMessage(Message& archive) const {
  if (QueryFilter::StoreIntoMessage(archive) != 0) return -1;
  if (archive.AppendInt32(FieldMin(), int32_t(minWhat_)) != 0) return -1;
  // The upper bound is written when it differs from the lower one; loading falls back to the lower
  // one when it is absent. A filter for the single code 7 thus stores just the minimum and comes
  // back as 7 to 7.
  if (maxWhat_ != minWhat_ && archive.AppendInt32(FieldMax(), int32_t(maxWhat_)) != 0) return -1;
  return 0;
}

int32_t WhatCodeQueryFilter::LoadFromMessage(const Message& archive) {
  if (QueryFilter::LoadFromMessage(archive) != 0) return -1;
  int32_t minWhat = 0;
  if (archive.ReadInt32(FieldMin(), 0, minWhat) != 0) return -1;
  // The codes are unsigned but travel as int32. The casts keep the bits, so a code above
  // 0x7FFFFFFF is stored as a negative number and restored unchanged.
  minWhat_ = uint32_t(minWhat);
  maxWhat_ = ReadOptionalUint32(archive, FieldMax(), minWhat_);
  return 0;
}

bool WhatCodeQueryFilter::TestMessage(const Message& payload, const DataNode*) const {
  // Both bounds are inclusive and compared unsigned. With the minimum above the maximum no message
  // passes.
  return payload.what >= minWhat_ && payload.what <= maxWhat_;
}

// ---- ValueQueryFilter ----

int32_t ValueQueryFilter::StoreIntoMessage(Message& archive) const {
  if (QueryFilter::StoreIntoMessage(archive) != 0) return -1;
  if (archive.AppendString(FieldFn(), fieldName_) != 0) return -1;
  // Index 0 is left out of the archive, and the load below takes 0 for a missing index.
  if (index_ != 0 && archive.AppendInt32(FieldIdx(), int32_t(index_)) != 0) return -1;
  return 0;
}

int32_t ValueQueryFilter::LoadFromMessage(const Message& archive) {
  if (QueryFilter::LoadFromMessage(archive) != 0) return -1;
  if (archive.ReadString(FieldFn(), 0, fieldName_) != 0) return -1;
  index_ = ReadOptionalUint32(archive, FieldIdx(), 0);
  return 0;
}

// ---- ValueExistsQueryFilter ----

int32_t ValueExistsQueryFilter::StoreIntoMessage(Message& archive) const {
  if (ValueQueryFilter::StoreIntoMessage(archive) != 0) return -1;
  // The wildcard type is expressed by leaving the field out, which LoadFromMessage turns back into
  // kAnyTypeCode.
  if (typeCode_ != kAnyTypeCode && archive.AppendInt32(FieldType(), int32_t(typeCode_)) != 0) {
    return -1;
  }
  return 0;
}

int32_t ValueExistsQueryFilter::LoadFromMessage(const Message& archive) {
  if (ValueQueryFilter::LoadFromMessage(archive) != 0) return -1;
  typeCode_ = ReadOptionalUint32(archive, FieldType(), kAnyTypeCode);
  return 0;
}

bool ValueExistsQueryFilter::TestMessage(const Message& payload, const DataNode*) const {
  const void* data = nullptr;
  uint32_t size = 0;
  // Only the presence of an item is tested; the located data and size are not looked at.
  return payload.LocateItemData(fieldName_, typeCode_, 0, data, &size) == 0;
}

// ---- StringQueryFilter ----

int32_t StringQueryFilter::StoreIntoMessage(Message& archive) const {
  if (ValueQueryFilter::StoreIntoMessage(archive) != 0) return -1;
  if (archive.AppendString(FieldVal(), value_) != 0) return -1;
  return archive.AppendInt8(FieldOp(), int8_t(op_));
}

int32_t StringQueryFilter::LoadFromMessage(const Message& archive) {
  // Comes before the first possible failure: value_ may be replaced even if the load fails later,
  // and a matcher compiled from the old text would no longer fit it.
  matcher_.ReleaseItem();  // built again from the restored text at the next pattern test
  if (ValueQueryFilter::LoadFromMessage(archive) != 0) return -1;
  int8_t op = 0;
  if (archive.ReadInt8(FieldOp(), 0, op) != 0) return -1;
  if (archive.ReadString(FieldVal(), 0, value_) != 0) return -1;
  op_ = uint8_t(op);
  return 0;
}

// Compiles the filter text at the first pattern test and keeps the matcher in matcher_ for the
// following ones, so a filter tested on many nodes compiles once. This const method therefore
// changes the object on its first use.
bool StringQueryFilter::MatchesPattern(const char* text) const {
  if (!matcher_) {
    StringMatcherRef matcher = ObtainStringMatcher();
    // matcher_ stays empty in this case, so the next test tries again.
    if (!matcher) return false;  // the pool has logged running out of memory
    // A refused pattern leaves a matcher that matches nothing; it is kept, so the
    // refusal is not repeated (and logged) for every node.
    (void)matcher->CompilePattern(value_, op_ == uint8_t(StringOp::kSimplePatternMatch));
    matcher_ = matcher;
  }
  return matcher_->MatchesText(text);
}

bool StringQueryFilter::TestMessage(const Message& payload, const DataNode*) const {
  const char* f = nullptr;
  // A missing string fails the test for every operator, "not equal" included.
  if (payload.ReadStringPointer(fieldName_, index_, f) != 0) return false;
  const char* v = value_.Cstr();
  // Handled before the case-folding arithmetic, which applies to the plain comparisons below.
  if (op_ == uint8_t(StringOp::kSimplePatternMatch) || op_ == uint8_t(StringOp::kRegexMatch)) {
    return MatchesPattern(f);
  }
  const uint8_t offset = uint8_t(StringOp::kIgnoreCaseOffset);
  // Operators from offset up to, but not including, twice the offset are the case-ignoring twins
  // of the ones below offset. Subtracting the offset lets both share one switch; values past that
  // range reach it unchanged.
  const bool ignoreCase = op_ >= offset && op_ < 2 * offset;
  switch (StringOp(ignoreCase ? op_ - offset : op_)) {
    case StringOp::kEqualTo: return CompareTexts(f, v, ignoreCase) == 0;
    case StringOp::kLessThan: return CompareTexts(f, v, ignoreCase) < 0;
    case StringOp::kGreaterThan: return CompareTexts(f, v, ignoreCase) > 0;
    case StringOp::kLessThanOrEqualTo: return CompareTexts(f, v, ignoreCase) <= 0;
    case StringOp::kGreaterThanOrEqualTo: return CompareTexts(f, v, ignoreCase) >= 0;
    case StringOp::kNotEqualTo: return CompareTexts(f, v, ignoreCase) != 0;
    case StringOp::kStartsWith: return TextStartsWith(f, v, ignoreCase);
    case StringOp::kEndsWith: return TextEndsWith(f, v, ignoreCase);
    case StringOp::kContains: return TextContains(f, v, ignoreCase);
    // The three reversed operators swap the arguments: the field "ab" passes kIsStartOf with the
    // filter value "abc".
    case StringOp::kIsStartOf: return TextStartsWith(v, f, ignoreCase);
    case StringOp::kIsEndOf: return TextEndsWith(v, f, ignoreCase);
    case StringOp::kIsPartOf: return TextContains(v, f, ignoreCase);
    default: return false;
  }
}

// ---- MessageQueryFilter ----

int32_t MessageQueryFilter::StoreIntoMessage(Message& archive) const {
  if (ValueQueryFilter::StoreIntoMessage(archive) != 0) return -1;
  if (child_ && AppendChildArchive(archive, *child_) != 0) return -1;
  return 0;
}

int32_t MessageQueryFilter::LoadFromMessage(const Message& archive) {
  if (ValueQueryFilter::LoadFromMessage(archive) != 0) return -1;
  // Drops the old child first, so that an archive without one yields a filter without one.
  child_.ReleaseItem();
  MessageRef kid;
  if (archive.ReadMessage(FieldKid(), 0, kid) != 0) return 0;  // no child: any sub-message
  if (!kid) return -1;
  QueryFilterRef child = CurrentQueryFilterFactory()->FilterFromMessage(*kid);
  // A child that is present but cannot be built fails the load. Accepting it would turn a
  // restricted filter into one that takes any sub-message.
  if (!child) return -1;
  child_ = child;
  return 0;
}

bool MessageQueryFilter::TestMessage(const Message& payload, const DataNode* node) const {
  MessageRef sub;
  if (payload.ReadMessage(fieldName_, index_, sub) != 0 || !sub) return false;
  // The child sees the sub-message as its payload, but still the node of the outer one.
  return !child_ || child_->TestMessage(*sub, node);
}

// ---- RawDataQueryFilter ----

int32_t RawDataQueryFilter::StoreIntoMessage(Message& archive) const {
  if (ValueQueryFilter::StoreIntoMessage(archive) != 0) return -1;
  if (archive.AppendInt8(FieldOp(), int8_t(op_)) != 0) return -1;
  if (typeCode_ != kAnyTypeCode && archive.AppendInt32(FieldType(), int32_t(typeCode_)) != 0) {
    return -1;
  }
  // An empty buffer is stored like no buffer at all. Both come back as a null value_, and
  // TestMessage treats either as zero bytes.
  if (value_ && value_->GetNumBytes() > 0 &&
      archive.AppendTypedData(FieldVal(), value_->GetBuffer(), value_->GetNumBytes(),
                              kRawTypeCode) != 0) {
    return -1;
  }
  return 0;
}

int32_t RawDataQueryFilter::LoadFromMessage(const Message& archive) {
  if (ValueQueryFilter::LoadFromMessage(archive) != 0) return -1;
  // Released before the reads, because an archive without a value returns early below and must not
  // keep the previous one.
  value_.ReleaseItem();
  int8_t op = 0;
  if (archive.ReadInt8(FieldOp(), 0, op) != 0) return -1;
  op_ = uint8_t(op);
  typeCode_ = ReadOptionalUint32(archive, FieldType(), kAnyTypeCode);
  if (!archive.HasField(FieldVal())) return 0;  // no value: compares as zero bytes
  // "val" must be one raw buffer; any other type is a malformed archive.
  if (!archive.HasField(FieldVal(), kRawTypeCode)) return -1;
  FlatCountableRef stored;
  if (archive.ReadFlatReference(FieldVal(), 0, stored) != 0) return -1;
  // The cast gives null both for an empty reference and for an object that is not a byte buffer;
  // the next line refuses both.
  const ByteBuffer* bytes = dynamic_cast<const ByteBuffer*>(stored.GetItem());
  if (bytes == nullptr) return -1;
  value_ = ObtainByteBufferFromPool(bytes->GetNumBytes(), bytes->GetBuffer());
  return value_ ? 0 : -1;
}

bool RawDataQueryFilter::TestMessage(const Message& payload, const DataNode*) const {
  const AbstractDataArray* array = payload.LookupFieldArray(fieldName_, typeCode_);
  if (array == nullptr || array->GetNumItems() == 0) return false;
  // The type is taken from the array found, since typeCode_ may be the wildcard and the branches
  // below need the real one.
  const uint32_t type = array->TypeCode();
  uint8_t scratch[16];
  const uint8_t* f = nullptr;
  uint32_t fLength = 0;
  if (type == kPointTypeCode || type == kRectTypeCode) {
    // Objects in memory: compare their flattened little-endian floats instead.
    Point point;
    Rect rect;
    const Flattenable* object = &point;
    if (type == kPointTypeCode) {
      if (payload.ReadPoint(fieldName_, 0, point) != 0) return false;
    } else {
      if (payload.ReadRect(fieldName_, 0, rect) != 0) return false;
      object = &rect;
    }
    fLength = object->FlattenedSize();
    // The buffer holds 16 bytes, just enough for the four 4-byte floats of a rectangle. The check
    // stands before Flatten because that call is not told the buffer's size.
    if (fLength > sizeof(scratch)) return false;
    object->Flatten(scratch);
    f = scratch;
  } else if (type == kMessageTypeCode || type == kPointerTypeCode || type == kTagTypeCode) {
    return false;  // references: their bytes are addresses, not values
  } else {
    const void* data = nullptr;
    // Asks for the type found above, so the lookup cannot land on anything but the array that was
    // just classified.
    if (payload.LocateItemData(fieldName_, type, 0, data, &fLength) != 0) return false;
    f = static_cast<const uint8_t*>(data);
  }
  const uint8_t* v = value_ ? value_->GetBuffer() : nullptr;
  // Without a value the length is 0: kStartsWith, kEndsWith and kContains then hold for any data,
  // and kEqualTo holds for an empty item.
  const uint32_t vLength = value_ ? value_->GetNumBytes() : 0;
  switch (RawDataOp(op_)) {
    case RawDataOp::kEqualTo: return CompareBytes(f, fLength, v, vLength) == 0;
    case RawDataOp::kLessThan: return CompareBytes(f, fLength, v, vLength) < 0;
    case RawDataOp::kGreaterThan: return CompareBytes(f, fLength, v, vLength) > 0;
    case RawDataOp::kLessThanOrEqualTo: return CompareBytes(f, fLength, v, vLength) <= 0;
    case RawDataOp::kGreaterThanOrEqualTo: return CompareBytes(f, fLength, v, vLength) >= 0;
    case RawDataOp::kNotEqualTo: return CompareBytes(f, fLength, v, vLength) != 0;
    case RawDataOp::kStartsWith: return BytesStartWith(f, fLength, v, vLength);
    case RawDataOp::kEndsWith: return BytesEndWith(f, fLength, v, vLength);
    case RawDataOp::kContains: return BytesContain(f, fLength, v, vLength);
    // From here on the roles are swapped, and the field's bytes are searched for within the
    // filter's value.
    case RawDataOp::kIsStartOf: return BytesStartWith(v, vLength, f, fLength);
    case RawDataOp::kIsEndOf: return BytesEndWith(v, vLength, f, fLength);
    case RawDataOp::kIsPartOf: return BytesContain(v, vLength, f, fLength);
    default: return false;
  }
}

// ---- MultiQueryFilter and the combinations ----

int32_t MultiQueryFilter::StoreIntoMessage(Message& archive) const {
  if (QueryFilter::StoreIntoMessage(archive) != 0) return -1;
  for (uint32_t i = 0; i < children_.GetNumItems(); ++i) {
    const ConstQueryFilterRef& child = children_[i];
    // Null children are left out of the archive, so the restored filter has just the non-null ones
    // and its child count can be smaller.
    if (child && AppendChildArchive(archive, *child) != 0) return -1;
  }
  return 0;
}

int32_t MultiQueryFilter::LoadFromMessage(const Message& archive) {
  if (QueryFilter::LoadFromMessage(archive) != 0) return -1;
  // Loading replaces the children. If a later child fails, the ones read before it stay in the
  // list, so a filter whose load failed should not be used.
  children_.RemoveAllItems();
  QueryFilterFactoryRef factory = CurrentQueryFilterFactory();
  MessageRef kid;
  for (uint32_t i = 0; archive.ReadMessage(FieldKid(), i, kid) == 0; ++i) {
    if (!kid) return -1;
    QueryFilterRef child = factory->FilterFromMessage(*kid);
    // A child that cannot be built fails the whole load. Skipping it would change the child count
    // on which the match thresholds depend.
    if (!child || children_.AppendItem(ConstQueryFilterRef(child)) != 0) return -1;
  }
  return 0;
}

NandNotQueryFilter::NandNotQueryFilter(const ConstQueryFilterRef& child) {
  (void)children_.AppendItem(child);  // the first three children live inline: cannot fail
}

int32_t NandNotQueryFilter::StoreIntoMessage(Message& archive) const {
  if (MultiQueryFilter::StoreIntoMessage(archive) != 0) return -1;
  // 0 means that no child may pass. It is the value LoadFromMessage assumes when the field is
  // missing, so it is not stored.
  if (maxMatches_ != 0 && archive.AppendInt32(FieldMax(), int32_t(maxMatches_)) != 0) return -1;
  return 0;
}

int32_t NandNotQueryFilter::LoadFromMessage(const Message& archive) {
  if (MultiQueryFilter::LoadFromMessage(archive) != 0) return -1;
  maxMatches_ = ReadOptionalUint32(archive, FieldMax(), 0);
  return 0;
}

bool NandNotQueryFilter::TestMessage(const Message& payload, const DataNode* node) const {
  const uint32_t k = children_.GetNumItems();
  // Up to this many children may pass. With three children and a maximum of 1, the second pass
  // makes 2 > 1 and ends the test with false.
  const uint32_t threshold = maxMatches_ < k ? maxMatches_ : k;
  uint32_t passed = 0;
  for (uint32_t i = 0; i < k; ++i) {
    const ConstQueryFilterRef& child = children_[i];
    // A null child counts in k but cannot pass.
    if (child && child->TestMessage(payload, node) && ++passed > threshold) return false;
  }
  // With a maximum of k or more the early return cannot fire, and this line alone decides: false
  // when all children passed. It also gives false when there are no children, since 0 < 0 does not
  // hold.
  return passed < k;
}

AndOrQueryFilter::AndOrQueryFilter(const ConstQueryFilterRef& child1,
                                   const ConstQueryFilterRef& child2, bool isAnd)
    : minMatches_(isAnd ? kAllChildren : 1) {
  // The first three children live inline: these appends cannot fail.
  (void)children_.AppendItem(child1);
  (void)children_.AppendItem(child2);
}

int32_t AndOrQueryFilter::StoreIntoMessage(Message& archive) const {
  if (MultiQueryFilter::StoreIntoMessage(archive) != 0) return -1;
  // "All children" is stored by leaving the field out, so the restored filter still means all,
  // whatever number of children it has.
  if (minMatches_ != kAllChildren && archive.AppendInt32(FieldMin(), int32_t(minMatches_)) != 0) {
    return -1;
  }
  return 0;
}

int32_t AndOrQueryFilter::LoadFromMessage(const Message& archive) {
  if (MultiQueryFilter::LoadFromMessage(archive) != 0) return -1;
  minMatches_ = ReadOptionalUint32(archive, FieldMin(), kAllChildren);
  return 0;
}

bool AndOrQueryFilter::TestMessage(const Message& payload, const DataNode* node) const {
  const uint32_t k = children_.GetNumItems();
  // Caps the requirement at the child count, which turns kAllChildren into exactly k. With three
  // children and a minimum of 2, the second pass returns true and the rest are not tested.
  const uint32_t threshold = minMatches_ < k ? minMatches_ : k;
  // Covers a filter without children and a minimum of 0; neither accepts anything.
  if (threshold == 0) return false;
  uint32_t passed = 0;
  for (uint32_t i = 0; i < k; ++i) {
    const ConstQueryFilterRef& child = children_[i];
    // A null child counts in k but not in passed, so an "and" over a null child cannot succeed.
    if (child && child->TestMessage(payload, node) && ++passed >= threshold) return true;
  }
  return false;
}

bool XorQueryFilter::TestMessage(const Message& payload, const DataNode* node) const {
  uint32_t passed = 0;
  // There is no early exit, because each further child can flip the parity.
  for (uint32_t i = 0; i < children_.GetNumItems(); ++i) {
    const ConstQueryFilterRef& child = children_[i];
    if (child && child->TestMessage(payload, node)) ++passed;
  }
  // True for an odd number of passing children: one or three pass the test, none or two do not.
  return (passed & 1) != 0;
}

}  // namespace msgkit
