// ChannelSelector.h — one select key in the capture window's channel selector list: the index set chosen for it, or indices typed by hand.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IndexRangeSet.h"
#include "db/OrvChannelSet.h"
#endif
#include "qtsupport/OrvListWidget.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace msgkit {

class CaptureWindow;
class IWildcardLookup;

/// Popup id of the manual entry (index set ids stay below it).
constexpr int32_t kManualIndexSetChoice = 100000;

/// A row of the channel selector list for one select key (the inputs, say): the project's
/// index sets of that key, the one chosen (-1: the manual indices), and the indices typed
/// by hand. Columns: the key, the chosen set's name, the indices in force. Owned by the
/// window (its tree item by the list as well; deleting the selector removes the row).
/// GUI thread only; refused choices return -1 and change nothing.
class ChannelSelector : public QObject, public OrvListItem {
  Q_OBJECT
 public:
  ChannelSelector(CaptureWindow* window, const QString& manualName, const ControlPointAddress& key,
                  OrvListWidget* list);
  ~ChannelSelector() override;

  [[nodiscard]] const ControlPointAddress& GetKey() const { return key_; }
  [[nodiscard]] int32_t GetChosenIndexSet() const { return chosen_; }
  [[nodiscard]] const IndexRangeSet& GetManualIndices() const { return manual_; }
  void SetManualIndices(const IndexRangeSet& indices) { manual_ = indices; }
  [[nodiscard]] bool HoldsIndexSet(int32_t id) const { return sets_.count(id) != 0; }
  [[nodiscard]] size_t GetNumIndexSets() const { return sets_.size(); }
  /// The index sets in name order (ignoring case, then id).
  [[nodiscard]] std::vector<int32_t> GetIndexSetIds() const;
  [[nodiscard]] const OrvChannelSet* FindIndexSet(int32_t id) const;
  [[nodiscard]] bool IsShown() const { return shown_; }
  void SetShown(bool shown) { shown_ = shown; }

  /// Takes `set` under `id` (replacing one of that id); a lone set becomes the choice.
  int32_t AddIndexSet(int32_t id, std::unique_ptr<OrvChannelSet> set);
  /// -1 for an unknown id; a chosen set falls back to the manual indices.
  int32_t RemoveIndexSet(int32_t id);
  /// -1 when `id` is neither -1 (manual) nor held, or is the choice already.
  int32_t SetChosenIndexSet(int32_t id);
  /// Chooses the first set whose first word, lower-cased, is `word`; -1 when none is.
  int32_t SelectIndexSetByName(const QString& word);
  /// Refreshes the set name and indices columns.
  void UpdateDisplay();
  /// The popup of column 1: the manual entry, then every index set.
  void ShowContextMenu(int column);

  [[nodiscard]] bool IsColumnReadOnly(int column) const override;
  void CellTextEdited(int column, const QString& text) override;

 public Q_SLOTS:
  void ChannelSetChosen(int value1, int value2, int id);

 private:
  CaptureWindow* window_;
  QString manualName_;
  ControlPointAddress key_;
  int32_t chosen_ = -1;
  std::map<int32_t, std::unique_ptr<OrvChannelSet>> sets_;
  IndexRangeSet manual_;
  bool shown_ = false;
};

/// The first word of an index set's name, lower-cased: what Ctrl-choosing matches on.
[[nodiscard]] QString IndexSetFirstWord(const String& name);

}  // namespace msgkit
