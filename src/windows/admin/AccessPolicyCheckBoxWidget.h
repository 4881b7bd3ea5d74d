// AccessPolicyCheckBoxWidget.h — one privilege's tri-state box in the access policy editor.
#pragma once

#include "db/AccessPolicyTable.h"

#include <QCheckBox>

#include <cstdint>

namespace msgkit {

class OrvLineEdit;

/// A tri-state check box for one privilege: checked grants it, unchecked denies it,
/// partially checked leaves it to other policies. Draws a green tick or a red cross
/// over the style's indicator. A privilege with an address rule has a rule field beside
/// it. GUI thread only; owned by its Qt parent.
class AccessPolicyCheckBoxWidget : public QCheckBox {
  Q_OBJECT

 public:
  AccessPolicyCheckBoxWidget(int32_t privilegeId, PrivilegeRuleKind ruleKind, OrvLineEdit* ruleField,
                             const QString& label, QWidget* parent);

  [[nodiscard]] int32_t GetPrivilegeID() const { return privilegeId_; }
  [[nodiscard]] PrivilegeRuleKind GetRuleKind() const { return ruleKind_; }
  /// The rule field, or null for a privilege without rules.
  [[nodiscard]] OrvLineEdit* GetRuleField() const { return ruleField_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void DrawStateMark(QPainter& painter, const QRect& box, int dx, int dy, Qt::CheckState state) const;

  int32_t privilegeId_;
  PrivilegeRuleKind ruleKind_;
  OrvLineEdit* ruleField_;
};

}  // namespace msgkit
