// SubcueFormatUpgrade.cpp — conversions of subcue data from older project formats.
#include "cued/SubcueFormatUpgrade.h"

#include "controlpoints/AddressClassifier.h"
#include "controlpoints/ComponentCodes.h"
#include "db/OrvSubcueHeader.h"
#include "msgkit/util/Log.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <cmath>
#include <initializer_list>

namespace msgkit {

namespace {

// Format thresholds: each conversion runs while loading a project of this format or lower.
constexpr uint32_t kAmbraDelayFormat = 0;
constexpr uint32_t kPanoscapeAndEqFormat = 2;
constexpr uint32_t kTemplateGroupFormat = 4;
constexpr uint32_t kDynamicsTimeFormat = 7;
constexpr uint32_t kDeckModeFormat = 8;
// Compared with less-than, unlike the inclusive thresholds above it: format 8 still has its
// externals regenerated, format 9 does not.
constexpr uint32_t kReprocessBelowFormat = 9;

constexpr int32_t kStoredCompressionLevel = 6;
constexpr double kAmbraDelayScale = 35.676060;
constexpr int32_t kDynamicsTimeCategory = 34;
constexpr int32_t kDynamicsTimeScale = 6;

constexpr int32_t kDeckPlayNow = 3;
constexpr int32_t kDeckRecordNow = 5;

// The name code a component set stands for: one value below 0; 0 when it is no name.
int16_t NameOf(const IndexRangeSet& set) {
  // Returns 0 for an empty set, for several ranges, for a range of more than one value and for a
  // plain index. Since names are below 0, the result 0 can never be mistaken for one.
  if (set.GetNumRanges() != 1) return 0;
  const IndexRange& range = set.GetRanges()[0];
  return range.GetFirst() == range.GetLast() && range.GetFirst() < 0 ? range.GetFirst() : 0;
}

// True when the pattern's leading names are exactly `names`, no more.
bool HasLeadingNames(const IndexedBlockAddressSet& addresses, std::initializer_list<int16_t> names) {
  // The component after the last expected name must be absent or an index set. Bus, Panoscape,
  // {1-4}, {0} therefore matches {Bus, Panoscape}, while Bus, Panoscape, A, {1-4} does not, which
  // keeps ConvertPanoscapeBuses from touching an entry it has already converted.
  const Queue<IndexRangeSet>& components = addresses.GetComponents();
  uint32_t i = 0;
  for (const int16_t name : names) {
    if (i >= components.GetNumItems() || NameOf(components[i]) != name) return false;
    ++i;
  }
  return i >= components.GetNumItems() || NameOf(components[i]) == 0;
}

// The pattern's leading names begin with `names`, behind one channel kind or not.
bool BeginsWithNames(const IndexedBlockAddressSet& addresses, std::initializer_list<int16_t> names) {
  // Tries the names at position 0, then at position 1 when the first component is one of the five
  // channel kinds. Unlike HasLeadingNames it puts no condition on what follows the names. An empty
  // pattern fails both tries.
  const Queue<IndexRangeSet>& components = addresses.GetComponents();
  for (const uint32_t start : {0u, 1u}) {
    if (start == 1) {
      const int16_t kind = components.GetNumItems() > 0 ? NameOf(components[0]) : 0;
      if (kind != component::kInput && kind != component::kOutput && kind != component::kAux &&
          kind != component::kBus && kind != component::kVGroup) {
        return false;
      }
    }
    uint32_t i = start;
    bool matches = true;
    for (const int16_t name : names) {
      if (i >= components.GetNumItems() || NameOf(components[i]) != name) {
        matches = false;
        break;
      }
      ++i;
    }
    if (matches) return true;
  }
  return false;
}

// Nearest int32, halves away from zero; saturates outside the int32 range.
int32_t RoundToInt32(double value) {
  // Both range tests are negated so that NaN, for which every comparison is false, leaves here as
  // INT32_MIN. Past the two tests the rounded value fits int32, so std::lround and the cast stay
  // in range even where long has 32 bits.
  if (!(value > -2147483648.0)) return INT32_MIN;
  if (!(value < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(std::lround(value));
}

// A converted entry is marked as given a value, so it is sent and kept like an edited one.
void MarkConverted(MixerParameterAddressesEntry& entry) { entry.GetTarget().hasValue = true; }

bool EntryHoldsAddress(const MixerParameterAddressesEntryRef& entry) {
  return entry && entry->GetAddresses().GetNumComponents() > 0;
}

}  // namespace

// Turns float delays into int32 ones, so it may run only once over the same data: a second run
// would find an int32, take it for no float and write -36.
bool SubcueFormatUpgrade::ConvertAmbraDelays(MixerParameterSubcueData& data) {
  bool changed = false;
  MixerParameterEntryQueue& entries = data.GetEntries();
  for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
    if (!entries[i] || !HasLeadingNames(entries[i]->GetAddresses(), {component::kAmbra, component::kChannel,
                                                                      component::kEarlyReflection, component::kDelay})) {
      continue;
    }
    ControlPointValue& value = entries[i]->GetTarget().value;
    // A value that is no float, or is NaN, counts as -1.0 and becomes -36 (-35.676060 rounded). A
    // float of 10.0 becomes 357 (356.7606 rounded).
    const double old = value.GetType() == kValueTypeFloat && !std::isnan(value.GetFloat()) ? value.GetFloat() : -1.0;
    const ControlPointValue converted(RoundToInt32(old * kAmbraDelayScale));
    // An entry that already holds the result is neither marked nor counted, so it alone does not
    // cause the subcue to be stored.
    if (converted == value) continue;
    value = converted;
    MarkConverted(*entries[i]);
    changed = true;
  }
  return changed;
}

// Judges the whole subcue by its first entry. A subcue without entries, or one whose first entry
// cannot be read, counts as not being in the old form.
bool SubcueFormatUpgrade::HasOldEntryForm(const Message& stored) {
  MessageRef first;
  return stored.ReadMessage("mpsd_ae", 0, first) == 0 && first && first->HasField(String("mpae_vt"));
}

// Example: Bus, Panoscape, {1-4}, {0-1} becomes Bus, Panoscape, A, {1-4}, followed directly by a
// copy Bus, Panoscape, B, {1-4}. With map list {1} the entry becomes the B form and no copy is
// made. Both rewrites change the leading names, so converted entries no longer match on a second
// run.
bool SubcueFormatUpgrade::ConvertPanoscapeBuses(MixerParameterSubcueData& data) {
  bool changed = false;
  MixerParameterEntryQueue& entries = data.GetEntries();
  for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
    if (!entries[i]) continue;
    IndexedBlockAddressSet& addresses = entries[i]->GetAddresses();
    Queue<IndexRangeSet>& components = addresses.GetComponents();
    if (HasLeadingNames(addresses, {component::kBus, component::kPanoscape}) && components.GetNumItems() > 3) {
      // Old form: Bus Panoscape <buses> <map indexes>, map 1 being B and any other A.
      const Queue<IndexRange>& maps = components[3].GetRanges();
      // The two end indexes are copied out here because `maps` refers into components[3], which is
      // overwritten below. An empty map list counts as map 0 and gives A.
      const int16_t first = maps.IsEmpty() ? 0 : maps[0].GetFirst();
      const int16_t last = maps.IsEmpty() ? 0 : maps[maps.GetNumItems() - 1].GetLast();
      const int16_t firstName = first == 1 ? component::kB : component::kA;
      const int16_t lastName = last == 1 ? component::kB : component::kA;
      // The buses must move to position 3 before position 2 takes the map letter, or they would be
      // lost.
      components[3] = components[2];
      components[2] = IndexRangeSet(firstName);
      MarkConverted(*entries[i]);
      changed = true;
      if (firstName == lastName) continue;
      // Copied after the rewrite, so the copy already has the new component order and only its
      // letter needs replacing.
      MixerParameterAddressesEntryRef copy = NewEntryCopy(*entries[i]);
      if (!copy) continue;  // logged; the first map letter is still converted
      copy->GetAddresses().GetComponents()[2] = IndexRangeSet(lastName);
      if (entries.PutItemAt(i + 1, copy) != 0) continue;  // out of memory: the copy is lost, logged
      // Steps over the copy just inserted, which is already in the new form.
      ++i;
      continue;
    }
    for (const int16_t setting : {component::kPositionPercent, component::kPosition, component::kRepetitions}) {
      if (!HasLeadingNames(addresses, {component::kBus, component::kTrajectory, setting})) continue;
      // A pattern that already has the maximum number of component sets cannot take Set in front,
      // and stays unchanged and unmarked.
      if (components.GetNumItems() < IndexedBlockAddressSet::kMaxComponentSets &&
          components.PrependItem(IndexRangeSet(component::kSet)) == 0) {
        MarkConverted(*entries[i]);
        changed = true;
      }
      // The three settings exclude each other at the same position, so once one has matched the
      // others need no test, whether or not the prepend succeeded.
      break;
    }
  }
  return changed;
}

bool SubcueFormatUpgrade::ConvertEqFilterTypes(MixerParameterSubcueData& data) {
  bool changed = false;
  MixerParameterEntryQueue& entries = data.GetEntries();
  for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
    if (!entries[i] || !BeginsWithNames(entries[i]->GetAddresses(), {component::kEQ, component::kType})) continue;
    ControlPointValue& value = entries[i]->GetTarget().value;
    if (value.GetType() != kValueTypeInt32) continue;
    const int32_t type = value.GetInt32();
    // The new types 8 to 10 lie outside the accepted range 0 to 2, so a value converted before is
    // left alone: 1 becomes 9, and 9 stays 9.
    if (type < 0 || type > 2) continue;
    value.SetInt32(type + 8);
    MarkConverted(*entries[i]);
    changed = true;
  }
  return changed;
}

// The result says that a dynamics-time entry exists, not that a value changed, so an entry of
// another value type also makes the caller store the subcue. Nothing in a scaled value shows that
// it was scaled: a second run would multiply by 6 again.
bool SubcueFormatUpgrade::ScaleDynamicsTimes(MixerParameterSubcueData& data) {
  bool found = false;
  MixerParameterEntryQueue& entries = data.GetEntries();
  for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
    if (!entries[i]) continue;
    int32_t category = -1;
    if (ClassifyControlPointAddress(entries[i]->GetLeadingAddress(), &category) < 0 ||
        category != kDynamicsTimeCategory) {
      continue;
    }
    found = true;
    ControlPointValue& value = entries[i]->GetTarget().value;
    if (value.GetType() == kValueTypeInt32) {
      // Multiplied as unsigned because signed overflow would be undefined; a large value wraps
      // instead. Negative values still come out right: -1 becomes -6, and 100 becomes 600.
      value.SetInt32(static_cast<int32_t>(static_cast<uint32_t>(value.GetInt32()) * kDynamicsTimeScale));
      MarkConverted(*entries[i]);
    }
  }
  return found;
}

void SubcueFormatUpgrade::IncrementTemplateGroups(SysexSubcueData& data, uint32_t& values, uint32_t& entries) {
  values = 0;
  entries = 0;
  Queue<SysexEntryRef>& list = data.GetEntries();
  for (uint32_t i = 0; i < list.GetNumItems(); ++i) {
    if (!list[i]) continue;
    Message& state = list[i]->GetTemplateState();
    uint32_t changedHere = 0;
    for (const char* field : {"py_pgroup", "py_egroup"}) {
      int32_t group = 0;
      // A field that is absent is not created, so only entries that carry a group number get a new
      // one. An entry with both fields adds 2 to `values` but 1 to `entries`.
      if (state.ReadInt32(String(field), 0, group) != 0) continue;
      if (state.OverwriteInt32(false, String(field), 0, group + 1) == 0) ++changedHere;
    }
    values += changedHere;
    if (changedHere > 0) ++entries;
  }
}

// The new modes 2 and 4 are not among those tested, so a second call on the same deck returns
// false.
bool SubcueFormatUpgrade::ConvertDeckMode(ReelixDeckData& deck) {
  const int32_t mode = deck.GetOnRecall();
  if (mode != kDeckPlayNow && mode != kDeckRecordNow) return false;
  deck.SetOnRecall(mode - 1);  // PlayNow 3 → Play 2, RecordNow 5 → Record 4
  return true;
}

int32_t SubcueFormatUpgrade::StoreMixerSettings(int32_t subcueId, const MixerParameterSubcueData& data,
                                                uint32_t* storedSize) {
  MessageRef saved = GetMessageFromPool();
  if (!saved || data.SaveToMessage(*saved) != 0) return -1;
  // The host takes the subcue type from the what-code, so it has to be set before the Message is
  // packed and handed over.
  saved->what = kSubcueTypeMixerSettings;
  const MessageRef packed = CompressMessage(saved, kStoredCompressionLevel, true);
  if (!packed) return -1;
  // Written before the host is asked to store, so the size is reported even when storing fails. On
  // the earlier returns the caller's value stays as it was.
  if (storedSize != nullptr) *storedSize = packed->FlattenedSize();
  return host_.StoreUpgradedSubcueData(subcueId, packed);
}

// Hands the Message over as it is, without the compression used for mixer settings and decks.
int32_t SubcueFormatUpgrade::StoreExternals(int32_t subcueId, const SysexSubcueData& data) {
  MessageRef saved = GetMessageFromPool();
  if (!saved || data.SaveToMessage(*saved) != 0) return -1;
  saved->what = kSubcueTypeExternals;
  return host_.StoreUpgradedSubcueData(subcueId, saved);
}

void SubcueFormatUpgrade::UpgradeMixerSettings(int32_t subcueId, const Message& stored,
                                               MixerParameterSubcueData& data) {
  const long id = static_cast<long>(subcueId);
  // The steps run from the oldest format to the newest on the same `data`, so a format 0 project
  // passes through all of them, and each store writes the result of every step so far. A new
  // conversion belongs at the place its format threshold gives it.
  if (format_ == kAmbraDelayFormat && ConvertAmbraDelays(data)) {
    (void)StoreMixerSettings(subcueId, data, nullptr);  // unstored: still sent converted
    (void)WriteLogLine(kLogInfo, "Auto-converted Ambra Early Reflection Delay values in subcue %li to new format\n",
                       id);
  }
  // Recognised by the stored fields and not by the project format, so this step can also run
  // outside a load. `stored` is the Message as read, so the conversion above does not affect the
  // test.
  if (HasOldEntryForm(stored)) {
    // Only what was read can be written back: an entry that came out without an
    // address means the old fields were not understood, and storing would lose it.
    bool complete = true;
    // EntryHoldsAddress also rejects null references, which is what lets the marking loop below
    // dereference each entry without a test.
    for (uint32_t i = 0; i < data.GetEntries().GetNumItems(); ++i) complete &= EntryHoldsAddress(data.GetEntries()[i]);
    uint32_t newSize = 0;
    if (!complete) {
      (void)WriteLogLine(kLogWarning, "Subcue %li keeps its old entry format: its entries could not be read\n", id);
    } else {
      for (uint32_t i = 0; i < data.GetEntries().GetNumItems(); ++i) MarkConverted(*data.GetEntries()[i]);
      (void)StoreMixerSettings(subcueId, data, &newSize);
      (void)WriteLogLine(kLogInfo, "Auto-converted subcue %li to flattened-byte-buffer format (%lu -> %lu)\n", id,
                         static_cast<unsigned long>(stored.FlattenedSize()), static_cast<unsigned long>(newSize));
    }
  }
  if (format_ <= kPanoscapeAndEqFormat && ConvertPanoscapeBuses(data)) {
    (void)StoreMixerSettings(subcueId, data, nullptr);
    (void)WriteLogLine(kLogInfo,
                       "Auto-converted (Bus # Panoscape #) entry in subcue %li to the new (Bus # Panoscape A/B) "
                       "format\n",
                       id);
  }
  if (format_ <= kPanoscapeAndEqFormat && ConvertEqFilterTypes(data)) {
    (void)StoreMixerSettings(subcueId, data, nullptr);
    (void)WriteLogLine(kLogInfo, "Auto-converted old-style EQ filters in subcue %li to the new EQ filter types\n", id);
    (void)WriteLogLine(kLogWarning,
                       "PLEASE CHECK YOUR EQ SETTINGS FOR SUBCUE %li, EQ FILTERING ALGORITHMS HAVE CHANGED!\n", id);
  }
  if (format_ <= kDynamicsTimeFormat && ScaleDynamicsTimes(data)) {
    (void)StoreMixerSettings(subcueId, data, nullptr);
    (void)WriteLogLine(kLogInfo, "Auto-converted Dynamics-time values in subcue %li to new format\n", id);
  }
}

void SubcueFormatUpgrade::UpgradeExternals(int32_t subcueId, SysexSubcueData& data) {
  // Goes first so that the entries handed to the templates already carry the raised group numbers.
  UpgradeExternalsBeforeReprocessing(subcueId, data);
  if (ReprocessesExternals()) ReprocessExternalsHere(subcueId, data);
}

void SubcueFormatUpgrade::ReprocessExternalsHere(int32_t subcueId, SysexSubcueData& data) {
  // The store below recounts the references of the old and the new data, so the
  // entries are reprocessed without touching the use counts here.
  uint32_t reprocessed = 0;
  Queue<SysexEntryRef>& entries = data.GetEntries();
  // Walks from the last entry to the first. The test happens before the decrement, so an empty
  // list ends at once and the unsigned index is never used after wrapping.
  for (uint32_t i = entries.GetNumItems(); i-- > 0;) {
    if (entries[i] && host_.ReprocessExternalsEntry(subcueId, *entries[i], reprocessDebug_) == 0) ++reprocessed;
  }
  FinishReprocessedExternals(subcueId, data, reprocessed);
}

// The debug flag forces regeneration for any format, including outside a load, where the unsigned
// format is far above the threshold.
bool SubcueFormatUpgrade::ReprocessesExternals() const { return format_ < kReprocessBelowFormat || reprocessDebug_; }

void SubcueFormatUpgrade::FinishReprocessedExternals(int32_t subcueId, const SysexSubcueData& data,
                                                     uint32_t reprocessed) {
  // One store covers all regenerated entries, and a count of 0 leaves the project untouched. If
  // storing fails only the log line is dropped; the caller's `data` keeps the new entries.
  if (reprocessed > 0 && StoreExternals(subcueId, data) == 0) {
    (void)WriteLogLine(kLogInfo, "Auto-updated TrackFromTop defaults in %lu external entries of subcue #%li.\n",
                       static_cast<unsigned long>(reprocessed), static_cast<long>(subcueId));
  }
}

void SubcueFormatUpgrade::UpgradeExternalsBeforeReprocessing(int32_t subcueId, SysexSubcueData& data) {
  const long id = static_cast<long>(subcueId);
  if (format_ <= kTemplateGroupFormat) {
    uint32_t values = 0;
    uint32_t entries = 0;
    IncrementTemplateGroups(data, values, entries);
    // Without a group field in any entry there is nothing to store. After a failed store `data`
    // still holds the raised numbers.
    if (values > 0 && StoreExternals(subcueId, data) == 0) {
      (void)WriteLogLine(kLogInfo,
                         "Auto-incremented %lu PageGroup and/or EditorGroup values in %lu external entries of "
                         "subcue #%li.\n",
                         static_cast<unsigned long>(values), static_cast<unsigned long>(entries), id);
    }
  }
}

void SubcueFormatUpgrade::UpgradeDeck(int32_t subcueId, ReelixDeckData& deck) {
  if (format_ > kDeckModeFormat) return;
  // Read before the conversion, which overwrites the mode in place; the log line needs both.
  const int32_t oldMode = deck.GetOnRecall();
  if (!ConvertDeckMode(deck)) return;
  MessageRef saved = GetMessageFromPool();
  // Returning here skips storing and logging only: `deck` is already converted, and the caller
  // goes on with the new mode.
  if (!saved || deck.SaveToMessage(*saved) != 0) return;
  saved->what = kSubcueTypePlaybackDeck;
  const MessageRef packed = CompressMessage(saved, kStoredCompressionLevel, true);
  if (packed) (void)host_.StoreUpgradedSubcueData(subcueId, packed);  // unstored: still sent converted
  (void)WriteLogLine(kLogInfo, "Auto-converted Reelix Deck subcue #%li from %s to %s\n", static_cast<long>(subcueId),
                     GetRecallActionName(oldMode), GetRecallActionName(deck.GetOnRecall()));
}

}  // namespace msgkit
