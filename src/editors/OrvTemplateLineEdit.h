// OrvTemplateLineEdit.h — the "textentry" control of script templates.
#pragma once

#include "editors/ITemplateWidget.h"
#include "widgets/OrvLineEdit.h"

namespace msgkit {

/// A line edit tinted while its text differs from what was last written or read; the
/// finished edit is reported through the base's TextUpdated(QString). GUI thread only.
class OrvTemplateLineEdit : public OrvLineEdit, public ITemplateWidget {
  Q_OBJECT

 public:
  explicit OrvTemplateLineEdit(QWidget* parent);

  [[nodiscard]] int32_t WriteValueToMessage(Message& message, const String& name) override;
  [[nodiscard]] int32_t ReadValueFromMessage(const Message& message, const String& name, uint32_t index) override;
  [[nodiscard]] uint32_t GetValueTypeCode() const override;

 public Q_SLOTS:
  /// Marks the pending edit: a pink base in the active colour group.
  void TextChanged();
};

/// The pending-edit base colour of template text controls, and its text colour.
void ApplyPendingEditColors(QWidget* widget, QPalette::ColorGroup group, bool darkAdjust);

}  // namespace msgkit
