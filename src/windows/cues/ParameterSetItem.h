// ParameterSetItem.h — one control-point set in the capture window's check list: its set, whether the configuration resolves it, and whether the focused type uses it.
#pragma once

#include "db/OrvParameterSet.h"

#include <QListWidgetItem>

namespace msgkit {

class IWildcardLookup;

/// A checkable row of the control-point set list that is also the set it shows. The check
/// mark says whether the focused subcue type captures the set; the row is off while the set
/// is disabled, its wildcards do not resolve, or the focused type may not be edited. Owned
/// by its list widget; GUI thread only. A restore that fails returns -1 and keeps the text.
class ParameterSetItem : public QListWidgetItem, public OrvParameterSet {
 public:
  ParameterSetItem(bool checked, QListWidget* list);

  /// The set and its name as the row's text; -1 (text unchanged) when the message is not a set.
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;

  /// Recomputes usability through `configuration` and the row's enabled flag; true when the
  /// enabled flag changed.
  bool UpdateUsable(const IWildcardLookup& configuration, bool focusedTypeEditable);
  [[nodiscard]] bool IsUsable() const { return usable_; }
  [[nodiscard]] bool IsRowChecked() const { return checkState() == Qt::Checked; }
  /// True when the check mark differs from the one last taken (the list reports flag and
  /// text changes through the same signal); takes the current one.
  bool TakeCheckChange() {
    const bool changed = IsRowChecked() != takenChecked_;
    takenChecked_ = IsRowChecked();
    return changed;
  }

 private:
  bool usable_ = true;
  bool takenChecked_ = false;
};

}  // namespace msgkit
