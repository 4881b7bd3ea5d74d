// OrvToggleButtonWidget.h — the latching button bound to a boolean control point, with state colours and labels.
#pragma once

#include "widgets/OrvButtonWidget.h"

#include <QColor>
#include <QString>

#include <optional>
#include <typeinfo>

namespace msgkit {

/// A checkable button: a click sends the new checked state as a bool, a value from the
/// mixer sets the checked state without sending it back (non-bool values show
/// unchecked). Optional state colours and a second label for the checked state. GUI
/// thread only.
class OrvToggleButtonWidget : public OrvButtonWidget {
  Q_OBJECT

 public:
  OrvToggleButtonWidget(const QString& text, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                        QWidget* parent);
  OrvToggleButtonWidget(const QString& uncheckedLabel, const QString& checkedLabel,
                        IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);

  /// Turns the state colours on and applies the current state's at once.
  void SetStateColors(const QColor& checked, const QColor& unchecked);
  /// The text colour over the state colour; none: a readable one is picked.
  [[nodiscard]] virtual std::optional<QColor> GetCustomTextColor() const { return std::nullopt; }

  void RefreshDisplay() override;

 public Q_SLOTS:
  void Clicked();
  void Toggled();

 protected:
  [[nodiscard]] bool ArchivesAsSubscriber() const override { return typeid(*this) == typeid(OrvToggleButtonWidget); }

 private:
  bool colorsActive_ = false;
  bool twoLabels_;
  QString uncheckedLabel_;
  QString checkedLabel_;
  QColor checkedColor_;
  QColor uncheckedColor_;
};

}  // namespace msgkit
