// ReelixDeckEntryItem.h — one row of the Reelix deck editor's entry list: shows, sorts and edits one deck entry.
#pragma once

#include "db/ReelixDeckEntry.h"
#include "qtsupport/OrvListWidget.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace msgkit {

/// Deck entry list columns.
enum class DeckColumn : int32_t {
  kHandle = 0,
  kType = 1,
  kFileName = 2,
  kSends = 3,
  kPlayAt = 4,
  kPlayLength = 5,
  kLoops = 6,
  kLevel = 7,
  kLoopStart = 8,
  kLoopEnd = 9,
  kFileOffset = 10,
  kFileFormat = 11,
  kID = 12,
  kEnabled = 13,
};
constexpr int32_t kDeckColumnCount = 14;
/// Entry kinds 0-13 have names; others show "???".
constexpr uint8_t kDeckEntryKindCount = 14;
/// Typed IDs must stay below this: a deck's per-entry control points are laid out with
/// a stride of 128 per deck, so a larger ID would address the next deck's entry.
constexpr uint32_t kDeckEntryIDStride = 128;

/// For each entry, whether it conflicts with another of `entries` (both enabled, both
/// playing media, their spans of `lengths[i]` samples meeting, a send shared). `out` gets
/// one flag per entry.
void MarkDeckEntryConflicts(const std::vector<const ReelixDeckEntry*>& entries, const std::vector<int64_t>& lengths,
                            std::vector<uint8_t>& out);

/// The translated name of an entry kind ("???" beyond the known ones).
[[nodiscard]] QString GetDeckEntryKindName(uint8_t kind);

/// What a row asks of the deck editor that owns it.
class IReelixDeckEntryOwner {
 public:
  virtual ~IReelixDeckEntryOwner() = default;
  [[nodiscard]] virtual QString DeckTimeText(int64_t samples) const = 0;
  [[nodiscard]] virtual int64_t DeckReadTime(const QString& text) const = 0;
  [[nodiscard]] virtual int64_t DeckPlayOffset() const = 0;
  [[nodiscard]] virtual uint32_t DeckTimeFormat() const = 0;
  /// Reported duration of entry `id`'s track; -1 when none is known.
  [[nodiscard]] virtual int64_t TrackDuration(uint8_t id) const = 0;
  /// A typed value changed the row's entry.
  virtual void DeckEntryChanged() = 0;
  /// Gives the row holding `newID` the ID `currentID`.
  virtual void SwapEntryID(uint8_t currentID, uint8_t newID) = 0;
};

/// A list row owning one deck entry by value, with its ID in the deck (shown one-based)
/// and its conflict mark. Kind and file format are chosen from menus, not typed. GUI
/// thread only; a typed text that cannot be read stores the column's fallback.
class ReelixDeckEntryItem : public OrvListItem {
 public:
  ReelixDeckEntryItem(IReelixDeckEntryOwner* owner, OrvListWidget* list, uint8_t id);

  [[nodiscard]] bool operator<(const QTreeWidgetItem& other) const override;
  void CellTextEdited(int column, const QString& text) override { SetFromEditedText(column, text); }
  void SetFromEditedText(int column, const QString& text);
  [[nodiscard]] bool IsColumnReadOnly(int column) const override;
  void SetItemEnabled(bool enabled) override;
  [[nodiscard]] bool IsItemEnabled() const override { return entry_.IsEnabled(); }

  /// Texts and colours of all 14 cells; `conflict` marks an overlap on a shared send.
  void UpdateTexts(bool conflict);
  void UpdateTexts() { UpdateTexts(conflict_); }
  /// Remembers the file name under the current kind and takes the one of `kind`.
  void ChangeKind(uint8_t kind);
  /// Format and bit depth from words in `text` ("AIFF / 24bit"); true when either changed.
  bool SetFileFormatFromText(const QString& text);
  /// The play length, else the track duration, else the length hint expanded by the
  /// loops (a missing hint counting as 0).
  [[nodiscard]] int64_t EffectivePlayLength() const;
  /// The column 5 text.
  [[nodiscard]] QString PlayLengthText() const;

  [[nodiscard]] const ReelixDeckEntry& GetEntry() const { return entry_; }
  [[nodiscard]] ReelixDeckEntry& GetEntry() { return entry_; }
  [[nodiscard]] uint8_t GetID() const { return id_; }
  void SetID(uint8_t id) { id_ = id; }
  [[nodiscard]] bool IsMarkedConflicting() const { return conflict_; }
  [[nodiscard]] QColor BackgroundColor() const;

 private:
  /// What the cells were last drawn from: a row redrawn from the same sets no cell again.
  struct DrawnFrom {
    ReelixDeckEntry entry;
    uint8_t id = 0;
    bool conflict = false;
    int64_t playOffset = 0;
    int64_t duration = -1;
    uint32_t format = 0;
    QRgb background = 0;
  };

  IReelixDeckEntryOwner* owner_;
  ReelixDeckEntry entry_;
  bool conflict_ = false;
  uint8_t id_;
  std::unique_ptr<DrawnFrom> drawn_;
};

}  // namespace msgkit
