// SubcueCategory.h — a box of the subcue type check boxes of one category, with a master button.
#pragma once

#include "windows/cues/SubcueTypeItem.h"

#include <QGroupBox>
#include <QPointer>

#include <cstdint>
#include <utility>
#include <vector>

class QAction;
class QToolButton;

namespace msgkit {

class FlowLayout;

/// The check boxes of one category in columns under a master button that checks or
/// unchecks them all (with Ctrl held: all visible categories, through the window).
/// Owns its boxes through its container; the window owns the category and its menu
/// action. GUI thread only.
class SubcueCategory : public QGroupBox {
  Q_OBJECT
 public:
  SubcueCategory(QAction* showAction, const QString& name, QWidget* parent = nullptr);
  ~SubcueCategory() override;

  [[nodiscard]] const QString& GetName() const { return name_; }
  [[nodiscard]] QAction* GetShowAction() const { return showAction_; }
  [[nodiscard]] QToolButton* GetMasterButton() const { return masterButton_; }
  [[nodiscard]] FlowLayout* GetFlowLayout() const { return flow_; }
  /// Boxes in their sorted order.
  [[nodiscard]] const std::vector<std::pair<int32_t, SubcueTypeItem*>>& GetTypes() const { return types_; }
  [[nodiscard]] SubcueTypeItem* FindType(int32_t id) const;
  [[nodiscard]] bool HoldsBox(const QCheckBox* box) const;

  /// Takes `box` in at its sorted place; a box already there under `id` is deleted.
  void AddType(int32_t id, SubcueTypeItem* box);
  /// Takes the box out, hidden and without parent, for the caller to delete; null when absent.
  [[nodiscard]] SubcueTypeItem* RemoveType(int32_t id);
  /// Some box is enabled and checked.
  [[nodiscard]] bool HasCheckedType() const;
  /// Disabled boxes end up unchecked whatever `checked` says.
  void SetAllChecked(bool checked, bool underline);
  void SetUnderline(bool underline);
  /// Checked gives the master button a light blue.
  void SetMasterChecked(bool checked);

 Q_SIGNALS:
  void SetAllCategoriesChecked(bool checked);
  void RequestDelayedWindowStateUpload();

 public Q_SLOTS:
  void MasterButtonClicked();

 private:
  QAction* showAction_;
  QString name_;
  QToolButton* masterButton_;
  QWidget* container_;
  FlowLayout* flow_;
  std::vector<std::pair<int32_t, SubcueTypeItem*>> types_;
};

}  // namespace msgkit
