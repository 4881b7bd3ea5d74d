// AddressSetItem.h — one row of the mixer-settings editor's list: an address set with its value, wait, fade and enabled state.
#pragma once

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "db/MixerParameterAddressesEntry.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvListWidget.h"

#include <QString>

#include <cstdint>

namespace msgkit {

class OrvSubcueEditor;

/// Mixer-settings list columns.
enum class AddressSetColumn : int32_t {
  kHandle = 0,
  kControlPoints = 1,
  kValue = 2,
  kWait = 3,
  kFade = 4,
  kEnabled = 5,
};
constexpr int kAddressSetColumnCount = 6;

/// How a row is coloured, from its first address and its enabled state.
enum class AddressSetRowKind : int32_t { kUnknown = 0, kWildcard = 1, kPlain = 2, kDisabled = 3 };

/// The longest wait or fade a row takes: 999.99 s.
constexpr int32_t kMaxAddressSetTimeMillis = 999990;

/// Drops surplus trailing component sets and appends missing ones (index 0) so the set
/// has as many components as its first address's kind; nothing for an unknown kind.
void FitToControlPointKind(IndexedBlockAddressSet& addresses);

/// One entry of a mixer-settings subcue as a list row: it renders its six columns,
/// colours itself by kind and conflict, turns typed cells back into the entry's
/// addresses, value, times and enabled state (reporting whether anything changed), and
/// sorts by the list's sort column. `editor` (may be null) gives the time-code format of
/// value texts. GUI thread only.
class AddressSetItem : public OrvListItem {
 public:
  AddressSetItem(const OrvSubcueEditor* editor, OrvListWidget* list);

  [[nodiscard]] bool operator<(const QTreeWidgetItem& other) const override;
  void CellTextEdited(int column, const QString& text) override { (void)SetFromEditedText(column, text); }
  /// Applies `text` typed into `column`; true when the row changed (else it is drawn
  /// again from its stored state).
  bool SetFromEditedText(int column, const QString& text);
  [[nodiscard]] bool IsColumnReadOnly(int column) const override;
  void SetItemEnabled(bool enabled) override;
  [[nodiscard]] bool IsItemEnabled() const override { return target_.enabled; }

  /// Takes an entry's addresses (fitted to their kind) and target, and draws the row.
  void SetFromEntry(const IndexedBlockAddressSet& addresses, const MixerParameterTarget& target);
  /// Stores the duplicate mark and renders every column.
  void UpdateDisplay(bool duplicated);
  /// Cuts the address set into blocks again; -1 when it cannot (the blocks are empty then).
  [[nodiscard]] int32_t UpdateBlocks();
  /// Both rows enabled and some block of each overlaps in all eight components.
  [[nodiscard]] bool Meets(const AddressSetItem& other) const;
  /// The drag text: addresses, value, then "Wait=…s" and "Fade=…s" where the row has them.
  [[nodiscard]] QString GetDescription() const;

  [[nodiscard]] const IndexedBlockAddressSet& GetAddresses() const { return addresses_; }
  [[nodiscard]] const MixerParameterTarget& GetTarget() const { return target_; }
  [[nodiscard]] const Queue<BlockAddressSet>& GetBlocks() const { return blocks_; }
  [[nodiscard]] AddressSetRowKind GetRowKind() const { return rowKind_; }
  [[nodiscard]] bool IsDuplicated() const { return duplicated_; }
  [[nodiscard]] bool HasWait() const { return hasWait_; }
  [[nodiscard]] bool HasFade() const { return hasFade_; }
  /// The set's first address: each component's first index (0 for a wildcard).
  [[nodiscard]] ControlPointAddress GetFirstAddress() const;

 private:
  [[nodiscard]] QString ValueText() const;
  [[nodiscard]] bool SetValueFromText(const QString& text);
  [[nodiscard]] QString AddressText() const;

  const OrvSubcueEditor* editor_;
  MixerParameterTarget target_;
  IndexedBlockAddressSet addresses_;
  Queue<BlockAddressSet> blocks_;
  AddressSetRowKind rowKind_ = AddressSetRowKind::kUnknown;
  bool duplicated_ = false;
  bool hasWait_ = false;
  bool hasFade_ = false;
};

}  // namespace msgkit
