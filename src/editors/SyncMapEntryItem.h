// SyncMapEntryItem.h — one row of the sync-map editor's list: shows, sorts and edits one trajectory run.
#pragma once

#include "db/SyncMapData.h"
#include "qtsupport/OrvListWidget.h"

#include <QString>

#include <cstdint>

namespace msgkit {

/// Sync-map list columns.
enum class SyncMapColumn : int32_t {
  kHandle = 0,
  kTime = 1,
  kTrajectory = 2,
  kMapA = 3,
  kMapB = 4,
  kBus = 5,
  kDuration = 6,
  kRepetitions = 7,
  kXScale = 8,
  kLevel = 15,
  kEnabled = 16,
};
constexpr int32_t kSyncMapColumnCount = 17;

/// Highest bus index and repetition count a row stores.
constexpr int32_t kSyncMapMaxBus = 16383;
constexpr int32_t kSyncMapMaxRepetitions = 16382;

/// What a row asks of its editor: the names of maps and trajectories by id.
class ISyncMapNameSource {
 public:
  virtual ~ISyncMapNameSource() = default;
  /// The name of trajectory (`map` false) or map `id`; empty when it is not known.
  [[nodiscard]] virtual QString GetSyncMapObjectName(bool map, int32_t id) const = 0;
};

/// The number a typed text starts with, read as C's atol does (leading blanks, one sign,
/// digits), saturated to the int64 range instead of wrapping; 0 when there are no digits.
[[nodiscard]] int64_t ParseEditedInteger(const QString& text);
/// A decimal number with optional sign and point at the start of the text (after
/// blanks); 0 when none. Only sign, digits and point are read, so "inf" and "nan" give 0.
[[nodiscard]] double ParseEditedDecimal(const QString& text);
/// "(None)" for a negative id, else "<id>. <name>".
[[nodiscard]] QString FormatIdAndName(int32_t id, const QString& name);

/// A list row owning one sync-map entry by value: 17 cells, typed texts turned back into
/// the entry within each column's limits, sorted by the list's sort column. Column 0 is
/// never edited. GUI thread only; a text that cannot be read stores the column's fallback.
class SyncMapEntryItem : public OrvListItem {
 public:
  /// `names` may be null (every id then shows an empty name).
  SyncMapEntryItem(const ISyncMapNameSource* names, OrvListWidget* list);

  [[nodiscard]] bool operator<(const QTreeWidgetItem& other) const override;
  void CellTextEdited(int column, const QString& text) override { SetFromEditedText(column, text); }
  /// Applies `text` typed into `column`; a changed value emits the list's DataChanged.
  /// The row then shows its values in normal form either way.
  void SetFromEditedText(int column, const QString& text);
  [[nodiscard]] bool IsColumnReadOnly(int column) const override;
  void SetItemEnabled(bool enabled) override;
  [[nodiscard]] bool IsItemEnabled() const override { return entry_.IsEnabled(); }

  /// Texts and colours of all 17 cells from the entry.
  void UpdateTexts();

  [[nodiscard]] const SyncMapEntry& GetEntry() const { return entry_; }
  [[nodiscard]] SyncMapEntry& GetEntry() { return entry_; }

 private:
  const ISyncMapNameSource* names_;
  SyncMapEntry entry_;
};

}  // namespace msgkit
