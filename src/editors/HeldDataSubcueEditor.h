// HeldDataSubcueEditor.h — the editor of a subcue kind without an editor of its own: it holds the data as loaded.
#pragma once

#ifndef Q_MOC_RUN
#include "editors/OrvSubcueEditor.h"
#endif

namespace msgkit {

/// Shows no entries; keeps the loaded subcue-data Message and gives it back unchanged,
/// so a host round trip loses nothing. `ReplaceHeldData` stands for a user's edit.
class HeldDataSubcueEditor : public OrvSubcueEditor {
  Q_OBJECT
 public:
  HeldDataSubcueEditor(uint32_t type, QWidget* parent);

  [[nodiscard]] int32_t SetSubcueData(const Message& data) override;
  [[nodiscard]] int32_t GetSubcueData(Message& out) override;
  [[nodiscard]] int32_t GetSubcueType() const override { return int32_t(type_); }
  [[nodiscard]] bool AcceptsSubcueType(uint32_t code) const override;
  [[nodiscard]] bool MatchesTypeCode(uint32_t typeCode) const override;
  [[nodiscard]] String GetItemTypeName(bool plural) const override;
  void NewSubcueCreated() override { ++newSubcueCalls_; }

  /// Takes `data`'s fields as the held data and emits DataChanged; -1 on out of memory.
  int32_t ReplaceHeldData(const Message& data);
  [[nodiscard]] const Message& GetHeldData() const { return held_; }
  [[nodiscard]] int32_t GetNewSubcueCalls() const { return newSubcueCalls_; }

 public Q_SLOTS:
  void AddNewItem() override {}
  void DuplicateSelectedItems() override {}
  QMimeData* CreateMimeDataFromSelection(const msgkit::OrvListItem* item) override;
  void SelectionChanged() override {}
  void ShowContextMenu(const msgkit::OrvListItem& item, const QModelIndex& index) override;

 private:
  uint32_t type_;
  Message held_;
  int32_t newSubcueCalls_ = 0;
};

}  // namespace msgkit
