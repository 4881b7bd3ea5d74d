// AutoSelectState.h — the channel selections a subcue makes when it is recalled, and the select message 'ovtE'.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IndexRangeSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

/// What-code of the select message that carries a subcue's selections alone.
constexpr uint32_t kSelectMessageCode = MakeTypeCode("ovtE");

/// The channel selections of a subcue: a table, in insertion order, from a kind address
/// (leading name codes, every other component 0; Input names every input) to the set of
/// zero-based channel indices selected (empty = every channel, "None" = none). A second
/// base of the subcue data kinds that carry selections; copies share the index sets
/// (counted), and the operations here replace a set rather than change it. One thread
/// at a time. SaveToMessage fails (-1) when a field cannot be added; the readers never fail.
class AutoSelectState {
 public:
  using SelectionTable = Hashtable<ControlPointAddress, Ref<IndexRangeSet>>;

  AutoSelectState() = default;
  /// The same keys, in the same order, referring to the same sets.
  AutoSelectState(const AutoSelectState& other);
  AutoSelectState& operator=(const AutoSelectState& other);
  virtual ~AutoSelectState() = default;

  /// Adds the keys as the single raw item of "a_n" (address-list form) and each set's
  /// one-based text to "v". An empty table adds nothing. -1 when a field cannot be
  /// added (the fields written so far stay).
  [[nodiscard]] int32_t SaveToMessage(Message& message) const;
  /// Replaces the table from "a_n" and "v": key i takes text i; a key without a text is
  /// skipped, a repeated key keeps its last set. Undecodable addresses leave the table
  /// empty. Always 0.
  [[nodiscard]] int32_t SetFromMessage(const Message& message);
  /// "Input 1-8,12; Output 3": each key (zero-based address text) and its one-based set;
  /// every-channel sets are left out.
  [[nodiscard]] String ToString() const;
  /// Replaces the table from operator text: tokens at ";", each a kind's names and then
  /// index components (united into one set). Tokens naming no kind or no indices are
  /// ignored; a later token for a kind replaces an earlier one.
  void SetFromString(const String& text);
  /// An 'ovtE' Message holding the selections (compressed at zlib level 1 when
  /// `compress`); null for an empty table or on failure.
  [[nodiscard]] MessageRef CreateSelectMessage(bool compress) const;

  [[nodiscard]] SelectionTable& GetSelectionTable() { return selections_; }
  [[nodiscard]] const SelectionTable& GetSelectionTable() const { return selections_; }
  [[nodiscard]] bool HasSelections() const { return selections_.HasItems(); }

 private:
  SelectionTable selections_;
};

class MultiAddressSet;

/// The "Select" control points that a table of channel selections names: one indexed
/// block per entry, in table order — the address's components up to its last non-zero
/// one, the name Select, then the entry's ranges (an empty range set is a wildcard).
/// An empty table gives an empty multi set; null on out of memory (nothing half built is
/// returned).
[[nodiscard]] Ref<MultiAddressSet> CreateMultiAddressSetFromTable(const Hashtable<ControlPointAddress, IndexRangeSet>& table);
/// The same for the counted sets that AutoSelectState keeps; every reference must hold a set.
[[nodiscard]] Ref<MultiAddressSet> CreateMultiAddressSetFromTable(const AutoSelectState::SelectionTable& table);

}  // namespace msgkit
