// IndexTextWidget.h — a text cell showing a zero-based index as a one-based number.
#pragma once

#include "widgets/OrvTextWidget.h"

namespace msgkit {

/// Index 0 shows as "1"; a negative or non-int32 value as a blank. Typed numbers are
/// one-based (a non-number reads as index -1). Home and Z preset the minimum like End.
/// GUI thread only.
class IndexTextWidget : public OrvTextWidget {
  Q_OBJECT

 public:
  IndexTextWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent)
      : OrvTextWidget(gateway, pageSource, parent) {}

  [[nodiscard]] QString FormatValue(const ControlPointValue& value) const override;
  [[nodiscard]] ControlPointValue ParseText(const QString& text) const override;
  void PresetEditText(int32_t which) override { OrvTextWidget::PresetEditText(which == 0 ? -1 : which); }
  [[nodiscard]] int32_t GetArchiveKeyNumber() const override { return 10; }
};

}  // namespace msgkit
