// OrvSetMultiValuesButtonWidget.h — a button that writes one fixed value to its control point and to a list of others at once.
#pragma once

#include "controlpoints/ValueTableMasters.h"
#include "widgets/OrvButtonWidget.h"

#include <cstdint>

namespace msgkit {

/// Writes its preset to its own control point and, in one further set, to every extra
/// control point the user may write; the extras page with the button. With `disable
/// unless enough differ` it is enabled only while at least `threshold` of them (its own
/// included) hold another value: the solo-clear button. An empty extra list keeps it
/// disabled. GUI thread only.
class OrvSetMultiValuesButtonWidget : public OrvButtonWidget {
  Q_OBJECT

 public:
  OrvSetMultiValuesButtonWidget(int32_t threshold, bool disableUnlessEnoughDiffer, const QString& text,
                                const ControlPointValue& preset, IControlPointValueUpdateGateway* gateway,
                                IPageController* pageSource, QWidget* parent);

  /// Adds an extra control point, given on the base page; -1 when it cannot be stored.
  [[nodiscard]] int32_t AddControlPoint(const ControlPointAddress& address);
  [[nodiscard]] int32_t GetDifferingCount() const { return differingCount_; }
  [[nodiscard]] bool HasEnoughDifferences() const;

  [[nodiscard]] bool ComputeEnabledState() const override;
  [[nodiscard]] bool IsValueKnown() const override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  [[nodiscard]] int32_t SubscribeAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t UnsubscribeAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const override;
  [[nodiscard]] int32_t SaveToMessage(Message& archive, uint32_t flags) const override;
  [[nodiscard]] QString GetToolTipText(const QPoint& position) const override;

 public Q_SLOTS:
  void Clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  /// The extra control points on the base page, in the order added, with their latest
  /// raw values (unset until the first arrives).
  [[nodiscard]] const ControlPointValueTable& GetExtraValues() const { return extras_; }

 private:
  [[nodiscard]] ControlPointAddress PageOffset() const { return GetSubscribedAddress() - GetBaseAddress(); }
  /// The extras' addresses moved by `offset`, with the preset.
  [[nodiscard]] int32_t FillExtras(ControlPointValueTable& table, const ControlPointAddress& offset,
                                   bool permittedOnly) const;

  int32_t differingCount_ = 0;
  int32_t threshold_;
  ControlPointValue preset_;
  ControlPointValueTable extras_;
  bool inPress_ = false;
  bool disableUnlessEnoughDiffer_;
};

}  // namespace msgkit
