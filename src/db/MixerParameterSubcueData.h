// MixerParameterSubcueData.h — the content of a mixer-settings subcue ('dbon'): entries of address patterns and targets, and channel selections.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueNormalizer.h"
#include "controlpoints/IControlPointValueSet.h"
#include "controlpoints/IWildcardLookup.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "db/AutoSelectState.h"
#include "db/MixerParameterAddressesEntry.h"
#include "db/MixerParameterEntryPacking.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

class MultiAddressSet;
class MultiValueSet;

/// What-code of the wait and fade message a cue server keeps for a subcue.
constexpr uint32_t kWaitFadeMessageCode = MakeTypeCode("ovtO");

/// Entry edits of ModifyEntry and ApplyBatchOperation.
constexpr uint32_t kEntryOperationEnable = 0;
constexpr uint32_t kEntryOperationDisable = 1;
constexpr uint32_t kEntryOperationRemove = 2;
constexpr uint32_t kEntryOperationSet = 3;
constexpr uint32_t kEntryOperationAdd = 4;
constexpr uint32_t kEntryOperationSubtract = 5;
constexpr uint32_t kEntryOperationMultiply = 6;
constexpr uint32_t kEntryOperationDivide = 7;

/// Says which entries (by position) take part in a batch edit.
class IMixerParameterEntrySelector {
 public:
  virtual ~IMixerParameterEntrySelector() = default;
  [[nodiscard]] virtual bool IsEntrySelected(uint32_t position) const = 0;
};

/// The "scd" node of a mixer-settings subcue: an ordered list of entries (a later entry
/// wins over an earlier one for an address both name) plus channel selections.
/// Counted, not a database object; one thread at a time. A copy shares the entries
/// (and the selections' sets); operations that rebuild entries make new ones, and
/// SwapChannelIndices replaces what it changes, so only ModifyEntry and
/// ApplyBatchOperation change a shared entry. Status results: 0, or -1 (out of memory,
/// a refused size); see each operation for what a failure leaves behind. Entries whose
/// pattern names no concrete address (wildcards) pass through every packing unchanged.
class MixerParameterSubcueData : public RefCountable, public AutoSelectState {
 public:
  MixerParameterSubcueData() = default;
  /// The same selections and references to the same entries.
  MixerParameterSubcueData(const MixerParameterSubcueData& other);
  MixerParameterSubcueData& operator=(const MixerParameterSubcueData&) = delete;
  ~MixerParameterSubcueData() override = default;

  [[nodiscard]] MixerParameterEntryQueue& GetEntries() { return entries_; }
  [[nodiscard]] const MixerParameterEntryQueue& GetEntries() const { return entries_; }

  // Archive, texts and recall sets.

  /// What-code 'dbon', each entry's Message in "mpsd_ae", then the selections.
  [[nodiscard]] int32_t SaveToMessage(Message& message) const;
  /// Entries from every "mpsd_ae" Message (whatever the what-code), then the
  /// selections. Always 0 (an entry that cannot be allocated is left out, logged).
  [[nodiscard]] int32_t SetFromMessage(const Message& message);
  /// Each entry's text at `indent` and a line feed.
  [[nodiscard]] String ToString(uint32_t indent) const;
  /// The selections' text.
  using AutoSelectState::ToString;
  void PrintToStream() const;
  /// The sum of the entries' sizes (wildcard entries count 0), saturating.
  [[nodiscard]] uint32_t GetNumAddresses() const;
  /// A multi set of copies of the entries' patterns (enabled ones, or all), each
  /// followed by its WaitTime and FadeTime addresses when `includeTimes`. The copies
  /// are counted: the set may outlive edits. `asIndexedBlockCopies` is accepted for
  /// callers; every member is a copy either way. Null on failure.
  [[nodiscard]] ControlPointAddressSetRef GetAddressSet(bool includeTimes, bool asIndexedBlockCopies,
                                                        bool includeDisabled) const;
  /// The values in the order of GetAddressSet with the same flags: per entry a value
  /// run, then a wait run and a fade run (int32 milliseconds) when its times are sent.
  [[nodiscard]] ControlPointValueSetRef GetValueSet(bool includeTimes, bool includeDisabled) const;

  // Entry edits.

  /// Stable sort by pattern (IndexedBlockAddressSet::IsLessThan).
  void SortEntriesByAddress();
  /// Removes the entries whose value is unset (`unsetValues`) or set. 0.
  [[nodiscard]] int32_t RemoveEntriesByValueState(bool unsetValues);
  /// Removes the entries whose first component sets equal `prefix`'s. 0.
  [[nodiscard]] int32_t RemoveEntriesWithComponentPrefix(const IndexedBlockAddressSet& prefix);
  /// One edit (kEntryOperation…) of entry `index`; arithmetic results are clamped to the
  /// range of `positionNormalizer` when given. `changed` is set true only on a change.
  /// -1 for an index past the end.
  [[nodiscard]] int32_t ModifyEntry(uint32_t index, uint32_t operation, const ControlPointValue& operand,
                                    const ControlPointValueNormalizerRef& positionNormalizer, bool& changed);

  // Packing.

  /// Puts every address of every entry with a copy of its target (later entries win).
  /// Wildcard entries are resolved through `lookup` (setting `hadWildcards`), or
  /// skipped without one. -1 on out of memory, or (logged) when an entry or the table
  /// would pass kMaxTargetTableAddresses.
  [[nodiscard]] int32_t GetTargetTable(MixerParameterTargetTable& table, const IWildcardLookup* lookup,
                                       bool& hadWildcards) const;
  /// Replaces the concrete entries by the packed form of `table`; entries that name no
  /// concrete address stay, first, in their order. -1 on out of memory (the entries
  /// then stay as they were).
  [[nodiscard]] int32_t SetFromTargetTable(const MixerParameterTargetTable& table);
  /// CompactEntries of this data's entries.
  [[nodiscard]] int32_t Compact() { return CompactEntries(entries_, false); }
  /// Packs `entries` in place into fewer entries naming the same (address, target)
  /// pairs (with `ignoreValues`, only addresses and times count, and a packed entry
  /// takes the value of the first entry of its group). Overlapping entries are first
  /// resolved (later wins); entries naming no concrete address keep their place
  /// relative to the entries they may overlap. -1 (entries unchanged) on failure.
  [[nodiscard]] static int32_t CompactEntries(MixerParameterEntryQueue& entries, bool ignoreValues);
  /// The normalized text of the one entry the addresses pack into; "" when they need more.
  [[nodiscard]] String GetCombinedAddressText() const;

  // Merging, batch edits and messages.

  /// Merges address/value pairs (WaitTime and FadeTime addresses set the times of the
  /// address they prefix, taking part only with a value for it). Existing addresses
  /// take new values keeping their enabled flag; new ones are added when `addNew`.
  [[nodiscard]] int32_t MergeValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                    bool addNew, const IWildcardLookup* lookup, bool* changed);
  /// Drops every address `keep` lacks (an empty `keep` drops every entry).
  [[nodiscard]] int32_t RestrictToAddresses(const IControlPointAddressSet& keep, const IWildcardLookup* lookup,
                                            bool* changed);
  /// Merges `other`'s entries (enabled ones, or all) and selections into this data; the
  /// entries of the kinds `other` names move to the end, merged and packed.
  [[nodiscard]] int32_t MergeFrom(const MixerParameterSubcueData& other, bool addNew, bool includeDisabled,
                                  const IWildcardLookup* lookup, bool* changed);
  /// Applies a kEntryOperation… to the targets of the addresses that match `filter`
  /// (all others with `invert`); an entry that matches in part is cut exactly, the
  /// pieces following it (so later entries still win over them). The operand is
  /// `operandText` read by the display normalizer of each entry's category. 0 when
  /// something changed, -1 when nothing did or on failure.
  [[nodiscard]] int32_t ApplyBatchOperation(uint32_t operation, bool invert, const Queue<IndexedBlockAddressSet>& filter,
                                            const String& operandText, int32_t timeCodeFormat,
                                            const IMixerParameterEntrySelector* selector);
  /// Exchanges channel indices `indexA` and `indexB` of kind `kindCode` in the patterns
  /// (kind looked for at component positions start..start+count-1; index component
  /// number `indexOrdinal`) and in the kind's selection. Changed entries and sets are
  /// replaced by changed copies. 0 when something changed, -1 otherwise.
  [[nodiscard]] int32_t SwapChannelIndices(uint32_t start, uint32_t count, int16_t kindCode, int16_t indexA,
                                           int16_t indexB, uint32_t indexOrdinal);
  /// Moves every entry whose value is a Message out into one new data per address,
  /// appended to `subcues`, each with a label of its one-based indices (" (2,3)").
  [[nodiscard]] int32_t SplitOutMessageValues(Queue<Ref<MixerParameterSubcueData>>& subcues, Queue<String>& labels);
  /// The 'ovtO' message of the enabled entries' wait and fade times (and, when
  /// `includeScriptAndPlayback`, the values of Script and Reelix entries). Null on failure.
  [[nodiscard]] MessageRef CreateWaitFadeMessage(bool includeScriptAndPlayback, bool compress) const;

 private:
  struct TargetTableLayout;

  [[nodiscard]] int32_t CollectTargetTable(MixerParameterTargetTable& table, const IWildcardLookup* lookup,
                                           bool& hadWildcards, TargetTableLayout* layout) const;
  [[nodiscard]] int32_t RebuildFromTargetTable(const MixerParameterTargetTable& table, const TargetTableLayout& layout);

  MixerParameterEntryQueue entries_;
};

using MixerParameterSubcueDataRef = Ref<MixerParameterSubcueData>;

/// Appends a copy of `entry`'s pattern (behind a `prefixCode` component set when that
/// is negative) to `addresses` and `value` for each of its addresses to `values`,
/// growing the last single value set of `values` when it holds an equal value. 0 (also
/// for an entry of no addresses), or -1 on failure with both sets as they were.
[[nodiscard]] int32_t AppendEntryToSets(const MixerParameterAddressesEntry& entry, int16_t prefixCode,
                                        const ControlPointValue& value, MultiAddressSet& addresses,
                                        MultiValueSet& values);

}  // namespace msgkit
