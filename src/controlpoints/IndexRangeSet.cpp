// IndexRangeSet.cpp — text, Message and packed forms of index ranges, and their set algebra.
#include "controlpoints/IndexRangeSet.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/StringTokenizer.h"

namespace msgkit {

namespace {

// The longest component name any translator knows is far shorter; a token that still
// fails past this length is cut to it before names are searched by dropping its last
// character, so a long token costs linear, not quadratic, time.
constexpr uint32_t kMaxNameScanChars = 64;

// Ranges with the same first value compare as equal whatever their last value.
// MergeOverlappingRanges uses this order both for sorting and for its binary search, and the two
// must agree.
int32_t CompareRangeFirsts(const IndexRange* a, const IndexRange* b, void* /*cookie*/) {
  return a->GetFirst() < b->GetFirst() ? -1 : (a->GetFirst() > b->GetFirst() ? 1 : 0);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Values both ranges hold, ignoring the none marker's special meaning.
bool ShareValue(const IndexRange& a, const IndexRange& b) {
  // The overlap would run from the higher first to the lower last. For 2-5 and 4-9 that is 4 to 5,
  // so they share values; for 2-5 and 6-9 it is 6 to 5, so they don't.
  const int16_t low = a.GetFirst() > b.GetFirst() ? a.GetFirst() : b.GetFirst();
  const int16_t high = a.GetLast() < b.GetLast() ? a.GetLast() : b.GetLast();
  return low <= high;
}

}  // namespace

namespace internal {
int32_t CompareIndexKeys(const int16_t* a, const int16_t* b, void* cookie) {
  return CompareIndices(a, b, cookie);
}
}  // namespace internal

int32_t CompareIndices(const int16_t* a, const int16_t* b, void* /*cookie*/) {
  return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

// Widening before subtracting keeps the extreme case exact: 32767 minus -32768 is 65535, which
// int16_t can't hold. The sign agrees with CompareIndices, but the size is the distance.
int32_t SubtractIndices(const int16_t* a, const int16_t* b, void* /*cookie*/) {
  return int32_t(*a) - int32_t(*b);
}

// --- IndexRange -------------------------------------------------------------------

int32_t IndexRange::GetNumIndices() const {
  // The full 16-bit span has 65536 values, hence int32_t. A range whose last lies below its first
  // counts as 0 instead of a negative number.
  const int32_t count = int32_t(last_) - int32_t(first_) + 1;
  return count > 0 ? count : 0;
}

// None lies within every range, itself included, while None contains nothing but None. The order
// of the two tests decides the case where both are None.
bool IndexRange::ContainsRange(const IndexRange& other) const {
  if (other.IsNone()) return true;
  if (IsNone()) return false;
  return first_ <= other.first_ && other.last_ <= last_;
}

bool IndexRange::Overlaps(const IndexRange& other) const {
  if (IsNone() || other.IsNone()) return false;
  auto inside = [](int16_t v, const IndexRange& r) { return r.first_ <= v && v <= r.last_; };
  // Both directions are needed: for 0-10 and 3-4 neither end of the first lies in the second, but
  // the ends of the second lie in the first.
  return inside(first_, other) || inside(last_, other) || inside(other.first_, *this) ||
         inside(other.last_, *this);
}

int32_t IndexRange::MergeWith(const IndexRange& other) {
  const int32_t low = first_ < other.first_ ? first_ : other.first_;
  const int32_t high = last_ > other.last_ ? last_ : other.last_;
  const int32_t lengths = (int32_t(last_) - first_ + 1) + (int32_t(other.last_) - other.first_ + 1);
  // Two ranges can join without a gap when their lengths add up to at least the span they cover.
  // 0-3 and 4-7 give 8 against 8 and become 0-7; 0-3 and 5-7 give 7 against 8, so the result is -1
  // and this range is unchanged.
  if (lengths < high - low + 1) return -1;
  first_ = int16_t(low);
  last_ = int16_t(high);
  return 0;
}

bool IndexRange::operator<(const IndexRange& other) const {
  if (first_ != other.first_) return first_ < other.first_;
  return last_ < other.last_;
}

bool IndexRange::IsLessThan(const IndexRange& other, bool ascending) const {
  return ascending ? *this < other : *this > other;
}

String IndexRange::ToString(bool oneBased) const {
  String text = IndexToString(first_, oneBased);
  if (last_ != first_) {
    // Out of memory leaves a shorter text; the String has logged it.
    (void)text.AppendChar('-');
    (void)text.AppendString(IndexToString(last_, oneBased));
  }
  return text;
}

void IndexRange::SetFromString(const String& text, bool oneBased) {
  // The first dash is the separator, so a leading minus sign isn't read as part of a number: the
  // left part is then empty and goes to ParseIndex as such.
  const int32_t dash = text.IndexOfChar('-');
  if (dash < 0) {
    first_ = last_ = ParseIndex(text.TrimmedCopy(), oneBased);
    return;
  }
  const int16_t a = ParseIndex(text.GetRange(0, uint32_t(dash)).TrimmedCopy(), oneBased);
  const int16_t b = ParseIndex(text.Substring(uint32_t(dash) + 1).TrimmedCopy(), oneBased);
  *this = IndexRange(a, b);
}

// Tries the token as a name, then ever shorter beginnings of it, and reads a number if it starts
// with a digit. Text that matches nothing gives -1.
int16_t IndexRange::ParseIndex(const String& token, bool oneBased) {
  const IAddressProtocolTranslator& translator = GetAddressProtocolTranslator();
  String rest = token;
  bool cut = false;
  while (true) {
    int16_t code = 0;
    if (translator.GetComponentCode(rest, code) == 0) return code;
    if (rest.Length() == 0) return -1;
    // Cutting drops characters from the end, so the first character stays the same. A token
    // starting with a digit therefore leaves here on the first pass, still whole.
    if (IsDigit(rest.Cstr()[0])) break;
    // A word whose leading part is a name gives that name ("Inputs" is Input).
    const uint32_t keep = !cut && rest.Length() > kMaxNameScanChars ? kMaxNameScanChars : rest.Length() - 1;
    // The jump to 64 characters happens once at most. A token of 5000 characters costs at most 66
    // lookups: the full text, then lengths 64 down to 0.
    cut = true;
    rest = rest.GetRange(0, keep);
  }
  const int32_t value = ParseLeadingDecimal(rest.Cstr());
  // Keeps the low 16 bits, so 65536 becomes 0.
  if (!oneBased) return int16_t(uint16_t(uint32_t(value)));
  // Raising the value to at least 1 before subtracting keeps the one-based result from going below
  // 0 for small input: "0" and "1" both give 0, and "5" gives 4.
  return int16_t(uint16_t(uint32_t((value > 1 ? value : 1) - 1)));
}

int32_t IndexRange::AppendIndices(Queue<int16_t>& out) const {
  const uint32_t count = uint32_t(GetNumIndices());
  if (out.EnsureCapacity(out.GetNumItems() + count) != 0) return -1;
  // The counter is wider than the values: an int16_t could never exceed a last value of 32767, and
  // the loop wouldn't end.
  for (int32_t v = first_; v <= int32_t(last_); ++v) {
    if (out.AppendItem(int16_t(v)) != 0) return -1;
  }
  return 0;
}

String IndexToString(int16_t value, bool oneBased) {
  const IAddressProtocolTranslator& translator = GetAddressProtocolTranslator();
  String text;
  // A name wins over the number, and oneBased has no effect on it.
  if (translator.GetComponentName(value, text) == 0) return text;
  if (value < 0) {
    // A negative value without a name of its own borrows the name of -1, so it isn't shown as a
    // number that looks like an index.
    if (translator.GetComponentName(-1, text) == 0) return text;
    return String("???");
  }
  (void)text.AppendInteger(int32_t(value) + (oneBased ? 1 : 0));  // logged on failure
  return text;
}

// --- IndexRangeSet ----------------------------------------------------------------

IndexRangeSet::IndexRangeSet(const IndexRange& range) {
  (void)ranges_.AppendItem(range);  // the inline slots never allocate
}

int32_t IndexRangeSet::GetNumIndices() const {
  uint32_t sum = 0;  // wraps like the stored form's users expect
  for (uint32_t i = 0; i < ranges_.GetNumItems(); ++i) {
    // Unlike CountValues, a range with last below first lowers the sum here: 5-3 adds -1.
    sum += uint32_t(int32_t(ranges_[i].GetLast()) - int32_t(ranges_[i].GetFirst()) + 1);
  }
  return int32_t(sum);
}

// Values in overlapping ranges count once per range: 1-3 and 2-4 give 6, though they hold four
// distinct values. That makes it an upper bound, which is what the capacity and cost estimates
// below need.
uint64_t IndexRangeSet::CountValues() const {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < ranges_.GetNumItems(); ++i) sum += uint32_t(ranges_[i].GetNumIndices());
  return sum;
}

bool IndexRangeSet::ContainsIndex(int16_t i) const {
  for (uint32_t k = 0; k < ranges_.GetNumItems(); ++k) {
    if (ranges_[k].GetFirst() <= i && i <= ranges_[k].GetLast()) return true;
  }
  return false;
}

bool IndexRangeSet::HasNegativeRange() const {
  for (uint32_t k = 0; k < ranges_.GetNumItems(); ++k) {
    if (ranges_[k].GetFirst() < 0) return true;
  }
  return false;
}

// Looks at every range because the list isn't necessarily sorted: SetFromString and the unpacking
// methods keep the order they are given.
int16_t IndexRangeSet::GetSmallestFirst(int16_t defaultValue) const {
  if (ranges_.IsEmpty()) return defaultValue;
  int16_t smallest = ranges_[0].GetFirst();
  for (uint32_t k = 1; k < ranges_.GetNumItems(); ++k) {
    if (ranges_[k].GetFirst() < smallest) smallest = ranges_[k].GetFirst();
  }
  return smallest;
}

int16_t IndexRangeSet::GetLargestLast(int16_t defaultValue) const {
  if (ranges_.IsEmpty()) return defaultValue;
  int16_t largest = ranges_[0].GetLast();
  for (uint32_t k = 1; k < ranges_.GetNumItems(); ++k) {
    if (ranges_[k].GetLast() > largest) largest = ranges_[k].GetLast();
  }
  return largest;
}

// A sum doesn't depend on the order of the ranges. The same values split differently, such as 0-3
// and 0-1,2-3, can still hash differently.
uint32_t IndexRangeSet::HashCode() const {
  uint32_t hash = 0;
  for (uint32_t k = 0; k < ranges_.GetNumItems(); ++k) hash += ranges_[k].GetPacked();
  return hash;
}

bool IndexRangeSet::ContainsRange(const IndexRange& range) const {
  // Tested before None, so an empty set doesn't contain None either.
  if (ranges_.IsEmpty()) return false;
  if (range.IsNone()) return true;
  for (uint32_t k = 0; k < ranges_.GetNumItems(); ++k) {
    const IndexRange& own = ranges_[k];
    // One single range has to cover the argument: with 0-1 and 2-3 kept apart, 1-2 isn't found.
    // Merging adjoining ranges first avoids this.
    if (!own.IsNone() && own.GetFirst() <= range.GetFirst() && range.GetLast() <= own.GetLast()) {
      return true;
    }
  }
  return false;
}

// True for an empty argument, even when this set is empty too.
bool IndexRangeSet::ContainsAll(const IndexRangeSet& other) const {
  for (uint32_t k = 0; k < other.ranges_.GetNumItems(); ++k) {
    if (!ContainsRange(other.ranges_[k])) return false;
  }
  return true;
}

// One sweep over both lists, correct when each is sorted and without overlaps, as
// MergeOverlappingRanges leaves ordered ranges.
bool IndexRangeSet::Intersects(const IndexRangeSet& other) const {
  uint32_t i = 0, j = 0;
  while (i < ranges_.GetNumItems() && j < other.ranges_.GetNumItems()) {
    const IndexRange& a = ranges_[i];
    const IndexRange& b = other.ranges_[j];
    if (!a.IsNone() && !b.IsNone() && ShareValue(a, b)) return true;
    // The range that ends first can't reach any later range of the other list, so it is the one to
    // leave behind.
    if (a.GetLast() < b.GetLast()) {
      ++i;
    } else {
      ++j;
    }
  }
  return false;
}

bool IndexRangeSet::IsLessThan(const IndexRangeSet& other, bool ascending) const {
  // An empty set is treated as starting at 32767, which puts it at the end in ascending order and
  // at the front in descending order. Sets with the same smallest value compare as neither less
  // nor greater.
  const int16_t mine = GetSmallestFirst(32767);
  const int16_t theirs = other.GetSmallestFirst(32767);
  if (mine == theirs) return false;
  return ascending ? mine < theirs : mine > theirs;
}

String IndexRangeSet::ToString(bool emptyAsStar, bool oneBased) const {
  if (ranges_.IsEmpty()) return String(emptyAsStar ? "*" : "");
  if (IsNone()) return String("None");
  String text;
  for (uint32_t k = 0; k < ranges_.GetNumItems(); ++k) {
    // Out of memory shortens the text; the String has logged it.
    if (k > 0) (void)text.AppendChar(',');
    (void)text.AppendString(ranges_[k].ToString(oneBased));
  }
  return text;
}

// Ranges are stored as written, neither sorted nor merged: "3,1-2" gives two ranges in that order.
// A failure leaves those read so far.
int32_t IndexRangeSet::SetFromString(const String& text, bool oneBased) {
  ranges_.RemoveAllItems();
  // Checked before the tokens are parsed, so the text that ToString writes for None comes back as
  // the marker and isn't looked up as a component name.
  if (text.EqualsIgnoreCase("none")) return ranges_.AppendItem(IndexRange::None());
  if (text == "*") return 0;
  StringTokenizer tokenizer(text.Cstr(), ",");
  for (const char* token = tokenizer.GetNextToken(); token != nullptr; token = tokenizer.GetNextToken()) {
    IndexRange range;
    range.SetFromString(String(token), oneBased);
    if (ranges_.AppendItem(range) != 0) return -1;
  }
  return 0;
}

int32_t IndexRangeSet::AddToMessage(const String& fieldName, Message& message) const {
  // An empty set has no words to write; the bool keeps the field present all the same.
  if (ranges_.IsEmpty()) return message.AppendBool(fieldName, true);
  for (uint32_t k = 0; k < ranges_.GetNumItems(); ++k) {
    if (message.AppendInt32(fieldName, int32_t(ranges_[k].GetPacked())) != 0) return -1;
  }
  return 0;
}

int32_t IndexRangeSet::SetFromMessageField(const String& fieldName, const Message& message) {
  ranges_.RemoveAllItems();
  int32_t word = 0;
  // The first index that can't be read ends the list. A missing field therefore gives an empty set
  // and 0, not an error.
  for (uint32_t k = 0; message.ReadInt32(fieldName, k, word) == 0; ++k) {
    IndexRange range;
    range.SetFromPacked(uint32_t(word));
    if (ranges_.AppendItem(range) != 0) return -1;
  }
  return 0;
}

int32_t IndexRangeSet::SetFromPackedRanges(const void* bytes, uint32_t numBytes) {
  if (numBytes % 4 != 0) return -1;
  const uint32_t count = numBytes / 4;
  // The true argument has to give the queue its full item count, because the loop below assigns by
  // index and doesn't append.
  if (ranges_.EnsureCapacity(count, true) != 0) return -1;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  // Four bytes per range in little-endian order, whatever the host uses. The order of first and
  // last isn't checked here, so a range may come out with last below first.
  for (uint32_t k = 0; k < count; ++k) ranges_[k].SetFromPacked(ReadLittle32(in + 4 * k));
  return 0;
}

// The caller provides four bytes for each range in the set.
void IndexRangeSet::WritePackedRanges(uint8_t* out) const {
  for (uint32_t k = 0; k < ranges_.GetNumItems(); ++k) WriteLittle32(out + 4 * k, ranges_[k].GetPacked());
}

int32_t IndexRangeSet::GetIndexQueue(Queue<int16_t>& out) const {
  const uint64_t wanted = uint64_t(out.GetNumItems()) + CountValues();
  // Adding in 64 bits keeps the total from wrapping before it is compared with the 32-bit limit.
  if (wanted > UINT32_MAX || out.EnsureCapacity(uint32_t(wanted)) != 0) return -1;
  for (uint32_t k = 0; k < ranges_.GetNumItems(); ++k) {
    if (ranges_[k].AppendIndices(out) != 0) return -1;
  }
  // Sorts the whole queue, including what it held before the call. Values from overlapping ranges
  // appear more than once.
  out.SortRange(CompareIndices);
  return 0;
}

// Reorders the chosen portion of the caller's queue and leaves the rest of it alone. The sorted
// values are then folded into runs: 5, 2, 1, 2 becomes 1-2 and 5.
int32_t IndexRangeSet::SetFromIndexQueue(Queue<int16_t>& indices, uint32_t start, uint32_t count) {
  ranges_.RemoveAllItems();
  const uint32_t available = start < indices.GetNumItems() ? indices.GetNumItems() - start : 0;
  // A count beyond the end is cut down, so with 10 items and start 8 any count above 2 means the
  // last two. A start past the end gives an empty set.
  if (count > available) count = available;
  if (count == 0) return 0;
  const uint32_t end = start + count;
  indices.SortRange(CompareIndices, start, end);
  // The first item of the portion opens the first range whatever its value (a portion
  // that begins with 0 keeps it).
  int32_t runFirst = indices[start];
  int32_t runLast = runFirst;
  for (uint32_t k = start + 1; k < end; ++k) {
    const int32_t v = indices[k];
    if (v == runLast) continue;  // a repeat
    // Both sides are int32_t, so the + 1 can't overflow at 32767.
    if (v == runLast + 1) {
      runLast = v;
      continue;
    }
    if (ranges_.AppendItem(IndexRange(int16_t(runFirst), int16_t(runLast))) != 0) return -1;
    runFirst = runLast = v;
  }
  // The last run has no following gap to close it, so it is added after the loop.
  return ranges_.AppendItem(IndexRange(int16_t(runFirst), int16_t(runLast)));
}

void IndexRangeSet::MergeOverlappingRanges() {
  // Pairwise merging, restarted after every merge, ends in the one sorted list of
  // ranges that neither overlap nor adjoin; a sort and one sweep reach it in n log n,
  // so a long list read from outside cannot make this cubic.
  Queue<IndexRange> unordered;  // unpacked ranges with last < first: they hold nothing
  uint32_t kept = 0;
  for (uint32_t k = 0; k < ranges_.GetNumItems(); ++k) {
    if (ranges_[k].GetLast() < ranges_[k].GetFirst()) {
      if (unordered.AppendItem(ranges_[k]) != 0) return;  // logged; the set stays as it was
    } else {
      ranges_[kept++] = ranges_[k];
    }
  }
  while (ranges_.GetNumItems() > kept) (void)ranges_.DropTailItem();
  // After sorting, a range can touch only the last one kept, so a single pass is enough: 0-3, 2-5,
  // 6-7 grows to 0-5 and then to 0-7.
  ranges_.SortRange(CompareRangeFirsts);
  kept = 0;
  for (uint32_t k = 0; k < ranges_.GetNumItems(); ++k) {
    if (kept > 0 && ranges_[kept - 1].MergeWith(ranges_[k]) == 0) continue;
    ranges_[kept++] = ranges_[k];
  }
  while (ranges_.GetNumItems() > kept) (void)ranges_.DropTailItem();
  // By the length rule an empty range merges into an ordered one only when it is one
  // short (last = first - 1) and starts inside it or right after it, leaving that range
  // as it was; any other empty range stays.
  const uint32_t ordered = ranges_.GetNumItems();
  for (uint32_t k = 0; k < unordered.GetNumItems(); ++k) {
    const IndexRange& empty = unordered[k];
    const int32_t start = empty.GetFirst();
    bool absorbed = false;
    if (int32_t(empty.GetLast()) == start - 1) {
      // The last ordered range starting at or before `start`.
      const uint32_t after = ranges_.UpperBound(CompareRangeFirsts, 0, ordered, IndexRange(empty.GetFirst(), empty.GetFirst()));
      // For 5-4 the candidate is the last range starting at 5 or below. If that is 0-4, then 5 <=
      // 5 and the empty range vanishes; if it is 0-3, then 5 > 4 and it stays. The search covers
      // just the first `ordered` items, since survivors are appended behind them unsorted.
      absorbed = after > 0 && start <= int32_t(ranges_[after - 1].GetLast()) + 1;
    }
    if (!absorbed && ranges_.AppendItem(empty) != 0) return;  // logged
  }
  // Brings the surviving empty ranges from the tail into their place by first value.
  ranges_.SortRange(CompareRangeFirsts);
}

int32_t IndexRangeSet::IntersectWith(const IndexRangeSet& other) {
  // None on either side makes the result None.
  if (IsNone()) return 0;
  if (other.IsNone()) {
    *this = other;
    return 0;
  }
  Hashtable<int16_t, bool> mine, theirs;
  if (GetIndexTable(mine, true) != 0 || other.GetIndexTable(theirs, true) != 0) return -1;
  const uint32_t before = mine.GetNumItems();
  // This walk removes entries from the very table it goes through, so it doesn't pass
  // kHashtableIteratorNoRegister. The walks in UnionWith and Subtract do, and they change the
  // other table.
  auto it = mine.MakeIterator();
  for (const int16_t* key = it.NextKey(); key != nullptr; key = it.NextKey()) {
    if (!theirs.ContainsKey(*key)) (void)mine.RemoveEntry(*key);  // present: just seen
  }
  // Entries were only removed, so an equal count means equal content, and the ranges keep their
  // present form.
  if (mine.GetNumItems() == before) return 0;
  return SetFromIndexTable(mine);
}

int32_t IndexRangeSet::UnionWith(const IndexRangeSet& other) {
  // None adds nothing to a union, and a set that is None is replaced by the other, so the marker
  // doesn't end up beside real values.
  if (other.IsNone()) return 0;
  if (IsNone()) {
    *this = other;
    return 0;
  }
  const uint64_t n = uint64_t(ranges_.GetNumItems()) + other.ranges_.GetNumItems();
  const uint64_t m = CountValues() + other.CountValues();
  // Here n is the number of ranges and m the number of values in both sets. Ten ranges with 60
  // values take the tables (100 >= 60); five ranges with 500 values are merged as ranges (25 <
  // 500).
  if (n > 4 && n * n >= m) {
    // Many short ranges: merging them pairwise would cost more than the index tables.
    Hashtable<int16_t, bool> mine, theirs;
    if (GetIndexTable(mine, true) != 0 || other.GetIndexTable(theirs, true) != 0) return -1;
    const uint32_t before = mine.GetNumItems();
    auto it = theirs.MakeIterator(kHashtableIteratorNoRegister);
    for (const int16_t* key = it.NextKey(); key != nullptr; key = it.NextKey()) {
      if (mine.PutValue(*key, true) != 0) return -1;
    }
    if (mine.GetNumItems() == before) return 0;
    return SetFromIndexTable(mine);
  }
  if (ranges_.AddTailRange(other.ranges_) != 0) return -1;
  // Needed because the appended ranges may overlap the present ones or stand out of order.
  MergeOverlappingRanges();
  return 0;
}

int32_t IndexRangeSet::Subtract(const IndexRangeSet& other) {
  if (IsNone() || other.IsNone()) return 0;
  // Ranges that are covered entirely go first, without listing their values. Walking backwards
  // keeps the indices still to be visited valid after a removal, and the break is needed because
  // position k no longer holds the tested range.
  for (uint32_t k = ranges_.GetNumItems(); k-- > 0;) {
    for (uint32_t j = 0; j < other.ranges_.GetNumItems(); ++j) {
      if (other.ranges_[j].ContainsRange(ranges_[k])) {
        (void)ranges_.RemoveItemAt(k);  // k is in range
        break;
      }
    }
  }
  if (ranges_.IsEmpty()) return 0;
  Hashtable<int16_t, bool> mine, theirs;
  // What is left may be covered in part and is handled value by value: 0-9 minus 3-4 becomes 0-2
  // and 5-9.
  if (GetIndexTable(mine, true) != 0 || other.GetIndexTable(theirs, true) != 0) return -1;
  const uint32_t before = mine.GetNumItems();
  auto it = theirs.MakeIterator(kHashtableIteratorNoRegister);
  for (const int16_t* key = it.NextKey(); key != nullptr; key = it.NextKey()) {
    (void)mine.RemoveEntry(*key);  // absent keys are simply not there
  }
  if (mine.GetNumItems() == before) return 0;
  return SetFromIndexTable(mine);
}

}  // namespace msgkit
