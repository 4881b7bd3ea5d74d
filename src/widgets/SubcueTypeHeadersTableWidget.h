// SubcueTypeHeadersTableWidget.h — the table of the project's subcue types.
#pragma once

#include "widgets/OrvTableWidget.h"

namespace msgkit {

/// Privilege "Edit Subcue Types".
constexpr int32_t kEditSubcueTypesPrivilege = 27;

/// The subcue types ("default/stypes/*"): the standard columns plus each type's
/// category and display order. A new type is made together with its empty "stdata"
/// node in one undo step; the category cell offers the categories in use. GUI thread only.
class SubcueTypeHeadersTableWidget : public OrvTableWidget {
  Q_OBJECT
 public:
  /// Column types of this table, in their default order.
  enum Column : int32_t {
    kId = 0,
    kName = 1,
    kCategory = 2,
    kDisplayOrder = 3,
    kComment = 4,
    kCreated = 5,
    kModified = 6,
    kEnabled = 7,
    kLocked = 8,
    kNumColumns = 9,
  };

  SubcueTypeHeadersTableWidget(IAutomationUpdateGateway* automationGateway, IAutomationUpdateGateway* hostGateway,
                               bool readOnly, QWidget* parent);

  void GetSubscriptionPath(String& out) const override { out = "default/stypes/*"; }
  [[nodiscard]] int32_t GetAutoEditColumn() const override { return kName; }
  [[nodiscard]] QMenu* CreateContextMenu() override;
  [[nodiscard]] OrvDBObject* CreateObject() const override;
  void GetColumnTitle(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsColumnVisibleByDefault(int32_t column) const override;
  void GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const override;
  [[nodiscard]] Qt::Alignment GetColumnAlignment(int32_t column) const override;
  [[nodiscard]] Qt::TextElideMode GetColumnElideMode(int32_t column) const override;
  [[nodiscard]] QHeaderView::ResizeMode GetColumnResizeMode(int32_t column) const override;
  /// Category: the text as typed; Display Order: its leading decimal number, 0 when none.
  [[nodiscard]] int32_t SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const override;
  void GetColumnSizingText(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsCellEditable(int32_t row, int32_t column) const override;
  [[nodiscard]] int32_t CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2, const OrvDBObject* object2,
                                     int32_t column, const QString* text) const override;
  /// Category: one choice per distinct category of the rows, sorted, "&" doubled in
  /// the labels; the first object's category current.
  [[nodiscard]] int32_t GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                       std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                       const QPoint& position) const override;
  [[nodiscard]] bool IsLockedColumn(int32_t column) const override { return column == kLocked; }
  [[nodiscard]] bool UsesServerCopy() const override { return true; }
  [[nodiscard]] int32_t GetEditPrivilege() const override { return kEditSubcueTypesPrivilege; }

 public Q_SLOTS:
  /// One batch "Create Subcue Type" holding the new header and its empty type data.
  void NewItemRequested() override;
};

}  // namespace msgkit
