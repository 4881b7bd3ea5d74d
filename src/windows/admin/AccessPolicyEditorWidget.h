// AccessPolicyEditorWidget.h — the privileges of one access policy as 37 tri-state boxes and rule fields.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "db/AccessPolicyTable.h"
#include "db/OrvAccessPolicyData.h"
#include "widgets/OrvTableWidget.h"
#endif

#include <QWidget>

#include <cstdint>
#include <vector>

class QFrame;
class QGridLayout;
class QScrollArea;

namespace msgkit {

class AccessPolicyCheckBoxWidget;

/// Shows and edits the grant and deny bits and the address rules of the policy at
/// "default/policies/<id>/apdata". Every change is written at once, as one undoable
/// batch; the boxes follow what the server reports, never the local edit. Disabled while
/// the policy is locked, the gateway is down, or "Edit Access Policies" is refused for
/// the policy. Hidden while no single policy is selected. GUI thread only.
class AccessPolicyEditorWidget : public QWidget, public IAutomationSubscriber {
  Q_OBJECT

 public:
  AccessPolicyEditorWidget(IAutomationUpdateGateway* gateway, QWidget* parent);
  ~AccessPolicyEditorWidget() override;

  /// The editor keeps no state of its own: both leave the message alone and return 0.
  [[nodiscard]] virtual int32_t SaveState(Message& state) const;
  [[nodiscard]] virtual int32_t RestoreState(const Message& state);

  void SetLocked(bool locked);
  [[nodiscard]] bool IsLocked() const { return locked_; }
  [[nodiscard]] int32_t GetAccessPolicyID() const { return policyId_; }
  /// The box of a privilege id, or null.
  [[nodiscard]] AccessPolicyCheckBoxWidget* GetCheckBox(int32_t privilegeId) const;
  /// The boxes in creation order.
  [[nodiscard]] const std::vector<AccessPolicyCheckBoxWidget*>& GetCheckBoxes() const { return boxes_; }
  /// The working copy with the boxes' and fields' state applied, into `out`.
  [[nodiscard]] int32_t SavePolicyDataToMessage(Message& out) const;

  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void GatewayConnectionChanged() override { UpdateEnabledState(); }
  void AccessPoliciesChanged() override { UpdateEnabledState(); }

 Q_SIGNALS:
  void LayoutChanged();

 public Q_SLOTS:
  void SelectedAccessPoliciesChanged(const msgkit::OrvTableSelection& selection);
  void SetAccessPolicyID(int32_t id);
  void AccessPolicyStateChangedLocally();
  void CheckBoxClicked();

 private:
  void AddCheckBox(int32_t privilegeId, const char* label, PrivilegeRuleKind kind, bool span);
  void UpdateFromPolicyData(const Message& data);
  void UpdateEnabledState();
  [[nodiscard]] IAutomationUpdateGateway* Gateway() const;
  [[nodiscard]] String HeaderPath() const;
  [[nodiscard]] String DataPath() const;

  int32_t policyId_ = -1;
  bool locked_ = false;
  QScrollArea* scrollArea_ = nullptr;
  QFrame* frame_ = nullptr;
  QGridLayout* grid_ = nullptr;
  int gridRow_ = 0;
  int gridColumn_ = 0;
  std::vector<AccessPolicyCheckBoxWidget*> boxes_;
  OrvAccessPolicyData working_;
};

}  // namespace msgkit
