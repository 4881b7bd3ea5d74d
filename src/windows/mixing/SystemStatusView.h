// SystemStatusView.h — the system status window's paged rows of frames or playback units and their cells.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/IControlPointValueNormalizer.h"
#include "util/IPageChangeSubscriber.h"
#include "util/SingleAddressSubscriber.h"
#include "widgets/OrvPageStrip.h"
#include "widgets/OrvPageView.h"
#endif

#include <QString>
#include <QWidget>

#include <cstdint>

class QBoxLayout;
class QLabel;

namespace msgkit {

class SystemStatusView;

/// A text normalizer that maps minimum..maximum linearly onto low..high and prints the
/// result with `format` (a float conversion); other value types, and no value, print
/// nothing.
/// Null when out of memory (logged).
[[nodiscard]] ControlPointValueNormalizerRef MakeScaledTextNormalizer(float minimum, float maximum, float low,
                                                                      float high, const char* format);

/// The contents of a row: enabled only while (kind, Enable, n) is the boolean true, so a
/// frame or unit that is switched off shows greyed cells. Subscribes while shown.
class StatusBackgroundWidget : public QWidget, public SingleAddressSubscriber {
 public:
  StatusBackgroundWidget(int16_t kind, QWidget* parent, IControlPointValueUpdateGateway* gateway,
                         IPageController* pageSource);

  void RefreshDisplay() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
};

/// One frame (temperatures, lag, mix points, loads, supply voltages, checksum,
/// subscriptions, DSP status text, link lights) or one playback unit (CPU and RAM bars),
/// titled by its one-based index ("3", "RL3"). Made and paged by its view; GUI thread only.
class SystemStatusRow : public OrvPageStrip, public IPageChangeSubscriber {
  Q_OBJECT

 public:
  SystemStatusRow(int16_t kind, SystemStatusView* view, QWidget* parent);

  [[nodiscard]] bool IsVertical() const override { return true; }
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

  [[nodiscard]] QLabel* GetTitle() const { return title_; }
  [[nodiscard]] StatusBackgroundWidget* GetBackground() const { return background_; }

 private:
  void BuildFrameContents(QBoxLayout* layout);
  void BuildReelixContents(QBoxLayout* layout);
  /// A caption ("Front:") and a value label bound to `address` with the page index at
  /// component `indexPosition`.
  QWidget* AddStatusCell(QWidget* parent, QBoxLayout* layout, const QString& caption, const ControlPointAddress& address,
                         const ControlPointValueNormalizerRef& normalizer, uint32_t indexPosition, bool trailingStretch);

  int16_t kind_;
  SystemStatusView* view_;
  QString prefix_;
  QLabel* title_ = nullptr;
  StatusBackgroundWidget* background_ = nullptr;
};

/// Rows of one kind (Frame or Reelix) paged by one vertical pager. Holds the display
/// normalizers its rows share. GUI thread only.
class SystemStatusView : public OrvPageView {
  Q_OBJECT

 public:
  SystemStatusView(int16_t kind, IControlPointValueUpdateGateway* valueGateway, IControlPointValueUpdateGateway* gateway,
                   QWidget* parent);

  [[nodiscard]] ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override;
  OrvPageStrip* CreateStrip(QWidget* container) override;
  QLayout* CreateStripLayout(QWidget* container, bool vertical) override;
  // A configuration without playback units (or frames) has no rows here: nothing to show.
  [[nodiscard]] bool ShowsPlaceholderWithoutStrips() const override { return false; }

  [[nodiscard]] int16_t GetKind() const { return kind_; }
  [[nodiscard]] IControlPointValueUpdateGateway* GetValueGateway() const { return valueGateway_; }
  [[nodiscard]] IControlPointValueUpdateGateway* GetWatcherGateway() const { return gateway_; }
  [[nodiscard]] SystemStatusRow* GetRow(uint32_t i) const { return qobject_cast<SystemStatusRow*>(GetStrip(i)); }

  [[nodiscard]] const ControlPointValueNormalizerRef& GetPercentNormalizer() const { return percent_; }
  [[nodiscard]] const ControlPointValueNormalizerRef& GetTemperatureNormalizer() const { return temperature_; }
  [[nodiscard]] const ControlPointValueNormalizerRef& GetLagNormalizer() const { return lag_; }
  [[nodiscard]] ControlPointValueNormalizerRef GetCountNormalizer() const { return count_; }
  [[nodiscard]] const ControlPointValueNormalizerRef& GetVoltageNormalizer() const { return voltage_; }
  [[nodiscard]] const ControlPointValueNormalizerRef& GetNegativeVoltageNormalizer() const { return negativeVoltage_; }
  [[nodiscard]] const ControlPointValueNormalizerRef& GetLinkNormalizer() const { return link_; }

 private:
  int16_t kind_;
  IControlPointValueUpdateGateway* valueGateway_;
  IControlPointValueUpdateGateway* gateway_;
  ControlPointValueNormalizerRef onOff_;
  ControlPointValueNormalizerRef percent_;
  ControlPointValueNormalizerRef temperature_;
  ControlPointValueNormalizerRef lag_;
  ControlPointValueNormalizerRef count_;
  ControlPointValueNormalizerRef voltage_;
  ControlPointValueNormalizerRef negativeVoltage_;
  ControlPointValueNormalizerRef link_;
};

/// The title of a row or of the server panel: 24 px, centred, wide enough for the prefix
/// and two digits.
QLabel* NewStatusTitleLabel(QWidget* parent, const QString& prefix);

}  // namespace msgkit
