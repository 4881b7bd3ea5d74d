// ChannelSetsTableWidget.h — the table of the project's index sets.
#pragma once

#include "widgets/OrvTableWidget.h"

#include <vector>

namespace msgkit {

class ControlPointAddress;

/// Privilege "Edit Index Sets".
constexpr int32_t kEditIndexSetsPrivilege = 29;

/// The index sets ("default/csets/*"): the standard columns without Enabled, plus the
/// index type and the default and allowed indices. New sets are named by the server
/// after "Index Set"; deletes let the server refuse sets still in use. GUI thread only.
class ChannelSetsTableWidget : public OrvTableWidget {
  Q_OBJECT
 public:
  /// Column types of this table, in their default order.
  enum Column : int32_t {
    kId = 0,
    kName = 1,
    kIndexType = 2,
    kDefaultIndices = 3,
    kAllowedIndices = 4,
    kComment = 5,
    kCreated = 6,
    kModified = 7,
    kLocked = 8,
    kNumColumns = 9,
  };

  ChannelSetsTableWidget(IAutomationUpdateGateway* automationGateway, IAutomationUpdateGateway* hostGateway,
                         bool readOnly, QWidget* parent);

  /// The index types the Index Type popup offers, in menu order; built once.
  [[nodiscard]] static const std::vector<ControlPointAddress>& GetIndexTypes();

  void GetSubscriptionPath(String& out) const override { out = "default/csets/*"; }
  [[nodiscard]] int32_t GetAutoEditColumn() const override { return kName; }
  [[nodiscard]] QMenu* CreateContextMenu() override;
  [[nodiscard]] OrvDBObject* CreateObject() const override;
  void GetColumnTitle(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsColumnVisibleByDefault(int32_t column) const override;
  void GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const override;
  [[nodiscard]] Qt::Alignment GetColumnAlignment(int32_t column) const override;
  [[nodiscard]] Qt::TextElideMode GetColumnElideMode(int32_t column) const override;
  [[nodiscard]] QHeaderView::ResizeMode GetColumnResizeMode(int32_t column) const override;
  /// Index Type: a text that parses to an address with a non-zero first component
  /// replaces the type, anything else keeps it. Always 0 for this table's own columns.
  [[nodiscard]] int32_t SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const override;
  void GetColumnSizingText(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsCellEditable(int32_t row, int32_t column) const override;
  [[nodiscard]] int32_t CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2, const OrvDBObject* object2,
                                     int32_t column, const QString* text) const override;
  /// Index Type: every offered index type (key: its text, label with "&" doubled),
  /// the first object's type current (-1 when it is none of them).
  [[nodiscard]] int32_t GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                       std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                       const QPoint& position) const override;
  [[nodiscard]] bool IsLockedColumn(int32_t column) const override { return column == kLocked; }
  [[nodiscard]] bool UsesServerCopy() const override { return false; }
  [[nodiscard]] int32_t GetEditPrivilege() const override { return kEditIndexSetsPrivilege; }
  void GetReferenceCheckText(String& out) const override { out = "csets"; }
  /// The base's operations without Enable and Disable: index sets have no such state.
  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;
};

}  // namespace msgkit
