// ParameterSetsTableWidget.h — the table of the project's control-point sets.
#pragma once

#include "widgets/OrvTableWidget.h"

namespace msgkit {

/// Privilege "Edit Control Point Sets".
constexpr int32_t kEditControlPointSetsPrivilege = 28;

/// The control-point sets ("default/psets/*") with the seven standard columns; sets
/// are named after the kind when created without a name, and deletes let the server
/// refuse sets still in use.
class ParameterSetsTableWidget : public OrvTableWidget {
  Q_OBJECT
 public:
  ParameterSetsTableWidget(IAutomationUpdateGateway* automationGateway, IAutomationUpdateGateway* hostGateway,
                           bool readOnly, QWidget* parent);

  void GetSubscriptionPath(String& out) const override { out = "default/psets/*"; }
  [[nodiscard]] int32_t GetAutoEditColumn() const override { return kTableColumnName; }
  [[nodiscard]] QMenu* CreateContextMenu() override;
  [[nodiscard]] OrvDBObject* CreateObject() const override;
  [[nodiscard]] bool IsCellEditable(int32_t row, int32_t column) const override;
  [[nodiscard]] bool UsesServerCopy() const override { return false; }
  [[nodiscard]] int32_t GetEditPrivilege() const override { return kEditControlPointSetsPrivilege; }
  void GetReferenceCheckText(String& out) const override { out = "psets"; }
};

}  // namespace msgkit
