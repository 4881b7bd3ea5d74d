// KeyMappingTableWidget.h — the table of the project's key mappings ("default/kmaps/*").
#pragma once

#include "widgets/OrvTableWidget.h"

#include <QColor>

namespace msgkit {

/// Privilege to edit key mappings.
constexpr int32_t kEditKeyMappingsPrivilege = 34;

/// Key mappings: 0 ID, 1 Modifiers, 2 Key, 3 Action, 4 Target Type, 5 Target ID, 6 Client
/// IPs, 7 Comment, 8 Created, 9 Modified, 10 Enabled, 11 Locked. A mapping without a key
/// or with a combination the system keeps is drawn in the warning colour; one on a key a
/// window uses for itself says so in its tooltip. GUI thread only.
class KeyMappingTableWidget : public OrvTableWidget {
  Q_OBJECT
 public:
  enum Column : int32_t {
    kColumnId = 0,
    kColumnModifiers,
    kColumnKey,
    kColumnAction,
    kColumnTargetType,
    kColumnTargetId,
    kColumnClientIPs,
    kColumnComment,
    kColumnCreated,
    kColumnModified,
    kColumnEnabled,
    kColumnLocked,
    kNumColumns
  };

  KeyMappingTableWidget(IAutomationUpdateGateway* automationGateway, IAutomationUpdateGateway* hostGateway,
                        bool readOnly, QWidget* parent);

  [[nodiscard]] const QColor& GetWarningColor() const { return warningColor_; }

  void GetSubscriptionPath(String& out) const override { out = "default/kmaps/*"; }
  [[nodiscard]] int32_t GetAutoEditColumn() const override { return kColumnKey; }
  /// Control, no key, recall, subcue, no target, any client.
  [[nodiscard]] OrvDBObject* CreateObject() const override;
  [[nodiscard]] bool UsesServerCopy() const override { return false; }
  [[nodiscard]] int32_t GetEditPrivilege() const override { return kEditKeyMappingsPrivilege; }
  [[nodiscard]] QMenu* CreateContextMenu() override;

  void GetColumnTitle(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsColumnVisibleByDefault(int32_t column) const override;
  void GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const override;
  [[nodiscard]] Qt::Alignment GetColumnAlignment(int32_t column) const override;
  [[nodiscard]] QHeaderView::ResizeMode GetColumnResizeMode(int32_t column) const override;
  /// Unreadable texts fall back to the fields' defaults; the mapping always changes.
  [[nodiscard]] int32_t SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const override;
  void GetColumnSizingText(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsCellEditable(int32_t row, int32_t column) const override;
  [[nodiscard]] int32_t CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2, const OrvDBObject* object2,
                                     int32_t column, const QString* text) const override;
  [[nodiscard]] bool IsLockedColumn(int32_t column) const override { return column == kColumnLocked; }
  [[nodiscard]] int32_t GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                       std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                       const QPoint& position) const override;
  void GetCellBackgroundColor(QColor& out, const QModelIndex& index, const OrvDBObject* object,
                              bool& handled) const override;
  /// The Key and Modifiers cells of a mapping on a key that windows use for themselves
  /// say so: the mapping takes that key first.
  void GetCellToolTip(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const override;

 private:
  [[nodiscard]] static int32_t ToStandardColumn(int32_t column);

  QColor warningColor_;  // fixed at construction, as the scheme was then
};

}  // namespace msgkit
