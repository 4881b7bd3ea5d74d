// SysexEntryItem.h — one row of the externals editor's entry list: shows, sorts and edits one externals entry.
#pragma once

#include "db/SysexEntry.h"
#include "qtsupport/OrvListWidget.h"

#include <QString>

#include <cstdint>

namespace msgkit {

class SysexEntryItem;

/// What a row asks of the editor that owns it.
class ISysexEntryItemOwner {
 public:
  virtual ~ISysexEntryItemOwner() = default;
  /// The row's entry changed in a way that needs the editor (remembered settings, bytes).
  virtual void EntryEdited(SysexEntryItem* item, bool applyRememberedSettings, bool emitChanged) = 0;
};

/// Entry list columns.
enum class SysexEntryColumn : int32_t {
  kHandle = 0,
  kType = 1,
  kCommand = 2,
  kFrame = 3,
  kWait = 4,
  kPort = 5,
  kTrackFromTop = 6,
  kComment = 7,
  kEnabled = 8,
};

/// "None", "Cubrelay", "C (RS-232)", "A (RS-422)", "B (RS-422)", "MIDI" for 0-5, else "Unknown".
[[nodiscard]] QString GetPortName(uint8_t port);
/// "Yes", "No", "Key" for 0-2, else "???".
[[nodiscard]] QString GetTrackFromTopModeName(int32_t mode);
/// The mode's name; for the key mode followed by ": " and the key.
[[nodiscard]] QString GetTrackFromTopText(const SysexEntry& entry);

/// A list row owning one entry by value. Category and template cells are never edited
/// in place; the other cells turn typed text back into the entry's fields. GUI thread only.
class SysexEntryItem : public OrvListItem {
 public:
  /// `owner` may be null.
  SysexEntryItem(ISysexEntryItemOwner* owner, OrvListWidget* list);

  [[nodiscard]] bool operator<(const QTreeWidgetItem& other) const override;
  void CellTextEdited(int column, const QString& text) override { SetFromEditedText(column, text); }
  /// Applies `text` typed into `column` to the entry, then refreshes the row.
  void SetFromEditedText(int column, const QString& text);
  [[nodiscard]] bool IsColumnReadOnly(int column) const override;
  void SetItemEnabled(bool enabled) override;
  [[nodiscard]] bool IsItemEnabled() const override { return entry_.IsEnabled(); }

  /// Texts and colours of all nine columns from the entry.
  void UpdateTexts();
  /// "Lights : Go -- Frame 1 Wait=0.50s Port=Cubrelay [abc]" (one line, for drag data).
  [[nodiscard]] String GetDescription() const;

  [[nodiscard]] const SysexEntry& GetEntry() const { return entry_; }
  [[nodiscard]] SysexEntry& GetEntry() { return entry_; }

 private:
  ISysexEntryItemOwner* owner_;
  SysexEntry entry_;
};

}  // namespace msgkit
