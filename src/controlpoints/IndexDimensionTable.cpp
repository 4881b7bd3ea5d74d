// IndexDimensionTable.cpp — the 191 wildcard patterns with their dimensions, and the index category list.
#include "controlpoints/IndexDimensionTable.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "msgkit/system/ProcessMutex.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace msgkit {

namespace {

using namespace component;

// Non-zero on purpose of UsedLength, which would otherwise cut a trailing wildcard off the pattern
// as padding.
constexpr int16_t W = kIndexDimensionWildcard;
// Replaced by a real kind before anything is stored: in the pattern by AddIndexDimensionEntry, in
// the dimension addresses by WithKind.
constexpr int16_t Kd = kIndexDimensionKind;

// Scans back from the end, so a 0 between non-zero components still counts: {5, 0, 7, 0, 0, 0, 0,
// 0} has length 3. A trailing 0 can't be told from padding, and an all-zero array gives 0.
uint32_t UsedLength(const int16_t (&a)[8]) {
  for (uint32_t i = 8; i-- > 0;) {
    if (a[i] != 0) return i + 1;
  }
  return 0;
}

// Works on a copy because AddIndexDimensionEntries passes the same address again for the next
// kind, which needs the Kd marks intact.
ControlPointAddress WithKind(const ControlPointAddress& address, int16_t kind) {
  ControlPointAddress out = address;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    if (out[i] == Kd) out[i] = kind;
  }
  return out;
}

// The one-based text of a pattern as the frame's translator prints it, whatever
// translator the process has installed: the table's order must not depend on when it
// was first asked for.
void AppendValueText(String& text, int16_t value) {
  const char* name = Zeb9AddressProtocolTranslator::NameOf(value);
  if (name != nullptr) {
    (void)text.AppendChars(name);
    return;
  }
  char number[16];
  // Values from 0 up print one-based, so 0 becomes "1"; a negative value without a name prints
  // unchanged. Widening to int32_t first lets 32767 print as 32768.
  std::snprintf(number, sizeof(number), "%d", value < 0 ? int32_t(value) : int32_t(value) + 1);
  (void)text.AppendChars(number);
}

String PatternText(const IndexedBlockAddressSet& pattern) {
  String text;
  const Queue<IndexRangeSet>& components = pattern.GetComponents();
  for (uint32_t i = 0; i < components.GetNumItems(); ++i) {
    if (i > 0) (void)text.AppendChar(' ');
    const IndexRangeSet& set = components[i];
    // An empty set is the wildcard. It has no ranges, so the loop below adds nothing after the
    // star.
    if (set.IsEmpty()) (void)text.AppendChar('*');
    for (uint32_t k = 0; k < set.GetNumRanges(); ++k) {
      const IndexRange& range = set.GetRanges()[k];
      if (k > 0) (void)text.AppendChar(',');
      AppendValueText(text, range.GetFirst());
      if (range.GetLast() != range.GetFirst()) {
        (void)text.AppendChar('-');
        AppendValueText(text, range.GetLast());
      }
    }
  }
  return text;
}

// Builds both texts anew for each comparison; FillTable sorts once per build, so the cost isn't
// repeated on later calls of the getter. The result of strcmp is reduced to -1, 0 or 1.
int32_t ComparePatternTexts(const IndexedBlockAddressSet* a, const IndexedBlockAddressSet* b, void*) {
  const int32_t order = std::strcmp(PatternText(*a).Cstr(), PatternText(*b).Cstr());
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Collects the entries of the table; the first failure sticks.
class TableBuilder {
 public:
  explicit TableBuilder(IndexDimensionTable& table) : table_(table) {}

  // One pattern for each kind; `second` may be empty (no second dimension).
  void Add(std::initializer_list<int16_t> pattern, std::initializer_list<int16_t> kinds,
           std::initializer_list<int16_t> first, std::initializer_list<int16_t> second = {}) {
    // Zero filling lets UsedLength find where the pattern ends. The pattern and the kinds may hold
    // at most eight items each, the size of these arrays.
    int16_t array[8] = {};
    uint32_t i = 0;
    for (int16_t c : pattern) array[i++] = c;
    const ControlPointAddress firstDimension = Address(first);
    const ControlPointAddress secondDimension = Address(second);
    int16_t kindArray[8] = {};
    uint32_t numKinds = 0;
    for (int16_t kind : kinds) kindArray[numKinds++] = kind;
    // With no kinds the loop in AddIndexDimensionEntries would add nothing. One placeholder makes
    // it run once, and its value goes unused because no component equals Kd.
    if (numKinds == 0) kindArray[numKinds++] = 0;  // a pattern without <Kd>
    // After a failure the later calls add nothing, so FillTable can list its rows unchecked and
    // test the status once at the end.
    if (status_ == 0) {
      status_ = AddIndexDimensionEntries(table_, array, kindArray, numKinds, firstDimension,
                                         second.size() > 0 ? &secondDimension : nullptr);
    }
  }
  [[nodiscard]] int32_t GetStatus() const { return status_; }

 private:
  static ControlPointAddress Address(std::initializer_list<int16_t> components) {
    ControlPointAddress address;
    uint32_t i = 0;
    for (int16_t c : components) address[i++] = c;
    return address;
  }

  IndexDimensionTable& table_;
  int32_t status_ = 0;
};

int32_t FillTable(IndexDimensionTable& table) {
  TableBuilder b(table);
  // Room for the whole table is reserved before the first row. The rows below add 191 entries, so
  // the constant has to change together with them.
  if (table.GrowTable(kNumIndexDimensionPatterns) != 0) return -1;

  // Channel kinds.
  for (int16_t p : {kLevel, kMute, kInvert, kIsolate, kSolo, kTrim, kLabel}) {
    // Seven properties times five kinds make 35 entries. For kMute and kAux the key is Aux, Mute,
    // * and its wildcard counts {kAux}.
    b.Add({Kd, p, W}, {kAux, kBus, kInput, kOutput, kVGroup}, {Kd});
  }
  // The second wildcard counts the two-component address {kVGroup, kIndex}, which is also an entry
  // of the category list.
  b.Add({Kd, kVGroup, W, W}, {kAux, kBus, kInput, kOutput}, {Kd}, {kVGroup, kIndex});
  b.Add({Kd, kActive, kChannel, kSet, W}, {kAux, kBus, kInput, kOutput}, {Kd});
  // The array behind this list lives as long as the variable, so the calls below can share it.
  // Each pattern that uses it yields three entries.
  const std::initializer_list<int16_t> kProcessed = {kAux, kInput, kOutput};
  b.Add({Kd, kDelay, kEnable, W}, kProcessed, {Kd});
  b.Add({Kd, kListen, kEnable, W}, kProcessed, {Kd});
  b.Add({Kd, kEQ, kEnable, W}, kProcessed, {Kd});
  b.Add({kAnalog, Kd, kScale, W}, kProcessed, {Kd});
  // Kd is replaced in the second dimension too: for kInput the wildcards count {kInput} and
  // {kInput, kDelay}.
  b.Add({Kd, kDelay, W, W}, kProcessed, {Kd}, {Kd, kDelay});
  for (int16_t p : {kAttackTime, kHold, kBandEnable, kLevel, kRatio, kReleaseTime, kThreshold, kType}) {
    b.Add({Kd, kDynamics, p, W, W}, kProcessed, {Kd}, {Kd, kDynamics});
  }
  b.Add({Kd, kDynamics, kLink, kChannel, W, W}, kProcessed, {Kd}, {Kd, kDynamics});
  b.Add({Kd, kDynamics, kLink, kEnable, W, W}, kProcessed, {Kd}, {Kd, kDynamics});
  for (int16_t p : {kBandEnable, kFrequency, kLevel, kQ, kType, kLabel}) {
    b.Add({Kd, kEQ, p, W, W}, kProcessed, {Kd}, {Kd, kEQ});
  }

  // Inputs only, and bus outputs.
  b.Add({kAnalog, kInput, kPhantom, kEnable, W}, {}, {kInput});
  b.Add({kInput, kChannel, kEnable, W}, {}, {kInput});
  b.Add({kInput, kPan, W}, {}, {kInput});
  b.Add({kInput, kPatch, W}, {}, {kInput});
  b.Add({kInput, kAssign, kIndex, W, W}, {}, {kInput}, {kAssign});
  b.Add({kInput, kAssign, kEnable, W, W}, {}, {kInput}, {kAssign});
  for (int16_t p : {kPan, kLevel, kEffectPre}) b.Add({kInput, kAux, p, W, W}, {}, {kInput}, {kAux});
  b.Add({kBus, kOutput, kLevel, W, W}, {}, {kBus}, {kOutput});

  // Automation.
  b.Add({kAutomation, kActive, kCue, kID, W}, {}, {kAutomation});
  b.Add({kAutomation, kActive, kCueEntry, kIndex, W}, {}, {kAutomation});
  b.Add({kAutomation, kNext, kCueEntry, kIndex, W}, {}, {kAutomation});
  b.Add({kAutomation, kActive, kCueList, kID, W}, {}, {kAutomation});
  b.Add({kAutomation, kTimeCode, kEnable, W}, {}, {kAutomation});

  // Panoscape buses.
  const std::initializer_list<int16_t> kPanoscapeBus = {kPanoscape, kBus};
  // The wildcard counts {kPanoscape, kBus} although the pattern starts with kBus, so a dimension
  // can't be derived from the leading component alone.
  b.Add({kBus, kPosition, W}, {}, kPanoscapeBus);
  for (int16_t p : {kRotation, kRepetitions, kRate, kPositionPercent, kPosition, kPan, kLevel, kID, kIsolate,
                    kHold, kEnable, kDuration, kDivergence}) {
    b.Add({kBus, kTrajectory, p, W}, {}, kPanoscapeBus);
  }
  for (int16_t p : {kOffset, kScale}) {
    b.Add({kBus, kTrajectory, p, kX, W}, {}, kPanoscapeBus);
    b.Add({kBus, kTrajectory, p, kY, W}, {}, kPanoscapeBus);
  }
  b.Add({kBus, kPanoscape, kA, W}, {}, kPanoscapeBus);
  b.Add({kBus, kPanoscape, kB, W}, {}, kPanoscapeBus);
  for (int16_t p : {kRotation, kRate, kPan, kLevel, kDivergence}) {
    b.Add({kPanoscape, kTrajectory, p, W}, {}, kPanoscapeBus);
  }
  for (int16_t p : {kOffset, kScale}) {
    b.Add({kPanoscape, kTrajectory, p, kX, W}, {}, kPanoscapeBus);
    b.Add({kPanoscape, kTrajectory, p, kY, W}, {}, kPanoscapeBus);
  }

  // Scripts.
  for (int16_t p : {kStatus, kLabel, kCommand}) b.Add({kScript, p, W}, {}, {kScript});

  // Addresses without a wildcard.
  b.Add({kSystem, kTrim}, {}, {});
  b.Add({kSystem, kLevel}, {}, {});
  b.Add({kSystem, kLowLevel, kFadeTime}, {}, {});
  b.Add({kSystem, kLowLevel, kMeter, kServer}, {}, {});
  b.Add({kPanoscape, kTimeCode, kEnable}, {}, {});
  b.Add({kSystem, kTimeCode, kEnable}, {}, {});
  b.Add({kSystem, kLabel}, {}, {});

  // Room acoustics.
  b.Add({kAmbra, kType, W}, {}, {kAmbra});
  for (int16_t p : {kFrequency, kAttenuation}) b.Add({kAmbra, kEarlyReflection, p, W}, {}, {kAmbra});
  b.Add({kAmbra, kEarlyReflection, kOutput, kConfig, W}, {}, {kAmbra});
  b.Add({kAmbra, kEarlyReflection, kInput, kConfig, W}, {}, {kAmbra});
  for (int16_t p : {kShapeFactor, kDeltaMax, kLevel, kDuration}) b.Add({kAmbra, kReverb, p, W}, {}, {kAmbra});
  b.Add({kAmbra, kReverb, kInput, kConfig, W}, {}, {kAmbra});
  b.Add({kAmbra, kReverb, kChannel, kCount, W}, {}, {kAmbra});
  b.Add({kAmbra, kLabel, W}, {}, {kAmbra});
  // The final 1 is an index that the name skeleton turns into "*", so the key has two wildcards
  // but the list names one dimension. A 0 in its place would be dropped by UsedLength as padding.
  b.Add({kAmbra, kReverb, kDamping, kType, W, 1}, {}, {kAmbra});
  // kShapeFactor and kDeltaMax already have entries with one wildcard; the extra component makes
  // these separate keys.
  b.Add({kAmbra, kReverb, kShapeFactor, W, W}, {}, {kAmbra}, {kAmbra, kReverb});
  b.Add({kAmbra, kReverb, kDeltaMax, W, W}, {}, {kAmbra}, {kAmbra, kReverb});
  b.Add({kAmbra, kChannel, kEarlyReflection, kDelay, W, W}, {}, {kAmbra}, {kAmbra, kChannel});
  b.Add({kAmbra, kChannel, kEarlyReflection, kLevel, W, W}, {}, {kAmbra}, {kAmbra, kChannel});
  for (int16_t p : {kInput, kMute, kDelay, kAttenuation}) {
    b.Add({kAmbra, kChannel, p, W, W}, {}, {kAmbra}, {kAmbra, kChannel});
  }
  // Three wildcards but two dimensions: a reader has to check the length of the list before asking
  // for the third.
  b.Add({kAmbra, kChannel, kVGroup, W, W, W}, {}, {kAmbra}, {kAmbra, kChannel});

  // Playback.
  b.Add({kReelix, kMedia, kPath, W}, {}, {kReelix});
  b.Add({kReelix, kRecording, kPath, W}, {}, {kReelix});
  b.Add({kReelix, kTimeCode, kEnable, W}, {}, {kReelix});
  b.Add({kReelix, kLabel, W}, {}, {kReelix});
  for (int16_t p : {kIsolate, kHold, kPosition, kStatus, kMedia}) {
    b.Add({kReelix, kDeck, p, W, W}, {}, {kReelix}, {kReelix, kDeck});
  }

  if (b.GetStatus() != 0) return -1;
  // Entries went in row by row with the last kind first. Sorting at the end makes the final order
  // independent of how the rows are arranged.
  table.SortByKey(ComparePatternTexts);
  return 0;
}

int32_t FillCategories(Queue<ControlPointAddress>& list) {
  // A second component of 0 stands for a one-component address. The row order is the order of the
  // list. With fewer than 24 rows the rest would be zero-filled and appended as well, so the
  // constant must match the rows.
  static constexpr int16_t kCategories[kNumIndexCategories][2] = {
      {kInput, 0},       {kOutput, 0},       {kAux, 0},          {kVGroup, 0},
      {kBus, 0},         {kAssign, 0},       {kFrame, 0},        {kReelix, 0},
      {kReelix, kChannel}, {kReelix, kDeck}, {kInput, kEQ},      {kOutput, kEQ},
      {kAux, kEQ},       {kInput, kDynamics}, {kOutput, kDynamics}, {kAux, kDynamics},
      {kInput, kDelay},  {kOutput, kDelay},  {kAux, kDelay},     {kPanoscape, kBus},
      {kAmbra, 0},       {kAmbra, kEarlyReflection}, {kVGroup, kIndex}, {kPageGroup, 0},
  };
  if (list.EnsureCapacity(kNumIndexCategories) != 0) return -1;
  for (const auto& category : kCategories) {
    // A failure halfway leaves a partial list behind; BuildOnce empties it before anyone is told
    // the build is done.
    if (list.AppendItem(ControlPointAddress(category[0], category[1])) != 0) return -1;
  }
  return 0;
}

// Both process-wide lists are built once under this lock; afterwards they are only
// read, so readers skip the lock once the flag is set.
ProcessMutex& BuildMutex() {
  // A function-local static is constructed on the first call, so the lock works even when a getter
  // runs during the start-up of another source file.
  static ProcessMutex mutex;
  return mutex;
}

// These two overloads give BuildOnce one name for clearing either container.
void Empty(IndexDimensionTable& table) { table.Clear(); }
void Empty(Queue<ControlPointAddress>& list) { list.RemoveAllItems(); }

template <class T>
const T& BuildOnce(T& object, std::atomic<bool>& built, int32_t (*fill)(T&)) {
  // The acquire load pairs with the release store below: a thread that sees true also sees
  // everything the filler wrote.
  if (built.load(std::memory_order_acquire)) return object;
  if (BuildMutex().Acquire() != 0) return object;  // not built: reads as empty
  // Another thread may have finished the build while this one waited for the lock. The mutex
  // already orders the memory, so a relaxed load is enough.
  if (!built.load(std::memory_order_relaxed)) {
    if (fill(object) == 0) {
      // Must come after the fill has succeeded, since from here on readers skip the lock.
      built.store(true, std::memory_order_release);
    } else {
      Empty(object);  // the failure was logged; the next caller tries again
    }
  }
  (void)BuildMutex().Release();  // held by this thread
  return object;
}

}  // namespace

int32_t AddIndexDimensionEntry(IndexDimensionTable& table, const int16_t (&low)[8], const int16_t (&high)[8],
                               const ControlPointAddress& first, int16_t kind, const ControlPointAddress* second) {
  const uint32_t lowLength = UsedLength(low);
  const uint32_t highLength = UsedLength(high);
  // The shorter array counts as 0 beyond its end: low {5} and high {5, 3} give two components, the
  // second with the range 0 to 3.
  const uint32_t n = lowLength > highLength ? lowLength : highLength;
  IndexedBlockAddressSet written;
  Queue<IndexRangeSet>& components = written.GetComponents();
  if (components.EnsureCapacity(n) != 0) return -1;
  for (uint32_t i = 0; i < n; ++i) {
    // One mark is enough to make the component a wildcard, and the test comes first so that the
    // mark is never used as a range bound.
    if (low[i] == W || high[i] == W) {
      if (components.AppendItem(IndexRangeSet()) != 0) return -1;
      continue;
    }
    const int16_t a = low[i] == Kd ? kind : low[i];
    const int16_t b = high[i] == Kd ? kind : high[i];
    if (components.AppendItem(IndexRangeSet(IndexRange(a, b))) != 0) return -1;
  }
  IndexedBlockAddressSet pattern;
  // The key is the skeleton, not the pattern as written. Inputs that differ just in their index
  // values therefore end up at the same entry, and the last one written stands.
  if (written.GetNameSkeleton(pattern) != 0) return -1;

  Queue<ControlPointAddress>* dimensions = table.GetOrPut(pattern);
  if (dimensions == nullptr) return -1;
  dimensions->RemoveAllItems();  // an equal pattern put earlier is replaced
  // When neither dimension is listed, the entry still exists with an empty list, as for {kSystem,
  // kTrim}. After a -1 here the entry may be incomplete; the process-wide build then clears the
  // whole table.
  if (first[0] != 0 && dimensions->AppendItem(WithKind(first, kind)) != 0) return -1;
  if (second != nullptr && (*second)[0] != 0 && dimensions->AppendItem(WithKind(*second, kind)) != 0) return -1;
  return 0;
}

int32_t AddIndexDimensionEntries(IndexDimensionTable& table, const int16_t (&pattern)[8], const int16_t* kinds,
                                 uint32_t numKinds, const ControlPointAddress& first,
                                 const ControlPointAddress* second) {
  // Counting down means that kinds[0] is written last, so its entry stands if several kinds lead
  // to the same pattern. Zero kinds add nothing and return 0.
  for (uint32_t k = numKinds; k-- > 0;) {
    if (AddIndexDimensionEntry(table, pattern, pattern, first, kinds[k], second) != 0) return -1;
  }
  return 0;
}

// The reference stays the same from call to call, but after a failed build the table behind it is
// empty, so callers must accept a missing pattern.
const IndexDimensionTable& GetIndexDimensionTable() {
  static IndexDimensionTable table;
  static std::atomic<bool> built{false};
  return BuildOnce(table, built, &FillTable);
}

// Has its own flag but shares the build lock with the table. Neither filler calls the other's
// getter; if one did, it would ask for the lock its own thread already holds.
const Queue<ControlPointAddress>& GetIndexCategoryList() {
  static Queue<ControlPointAddress> list;
  static std::atomic<bool> built{false};
  return BuildOnce(list, built, &FillCategories);
}

}  // namespace msgkit
