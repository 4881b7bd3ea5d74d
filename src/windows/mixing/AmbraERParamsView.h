// AmbraERParamsView.h — one early-reflection zone's taps as strips of delay and level cells, following the unit column's page.
#pragma once

#ifndef Q_MOC_RUN
#include "util/SimplePageController.h"
#endif
#include "widgets/OrvPageStrip.h"
#include "widgets/OrvPageView.h"

#include <cstdint>

namespace msgkit {

class OrvTextWidget;

/// Lists taps first .. first + count − 1 of the unit that the column's page names, one
/// strip per tap with its delay (samples shown as milliseconds) and level (dB). Strips
/// exist while the mixer has a configuration; a new unit re-pages the strips' cells.
/// Owned by its region; GUI thread only.
class AmbraERParamsView : public OrvPageView {
  Q_OBJECT

 public:
  AmbraERParamsView(int16_t firstTap, int32_t tapCount, IControlPointValueUpdateGateway* hostGateway,
                    IControlPointValueUpdateGateway* mixerGateway, IPageController* column, QWidget* parent = nullptr);
  ~AmbraERParamsView() override;

  [[nodiscard]] ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override;
  void FillIndexList(int32_t axis, Queue<int32_t>& list) override;
  OrvPageStrip* CreateStrip(QWidget* container) override;
  /// The column's page: index0 is the unit; an empty page leaves the view without one.
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

  [[nodiscard]] int16_t GetUnit() const { return unit_; }
  [[nodiscard]] int16_t GetFirstTap() const { return firstTap_; }
  [[nodiscard]] IControlPointValueUpdateGateway* GetHostGateway() const { return hostGateway_; }
  [[nodiscard]] IControlPointValueUpdateGateway* GetMixerGateway() const { return mixerGateway_; }

 private:
  int16_t firstTap_;
  int32_t tapCount_;
  int16_t unit_ = -1;
  IControlPointValueUpdateGateway* hostGateway_;
  IControlPointValueUpdateGateway* mixerGateway_;
};

/// One tap of the zone: its number, its delay cell (0 to 32767 samples, shown in
/// milliseconds with five decimals) and its level cell (−90 to +10 dB). Takes its tap
/// from the view and hands its cells the page (unit, tap). Made and deleted by its view.
class AmbraERParam : public OrvPageStrip, public SimplePageController {
  Q_OBJECT

 public:
  AmbraERParam(AmbraERParamsView* view, int16_t tap, QWidget* parent);
  ~AmbraERParam() override;

  [[nodiscard]] bool IsVertical() const override { return true; }
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

  [[nodiscard]] int16_t GetTap() const { return tap_; }
  [[nodiscard]] OrvTextWidget* GetDelayCell() const { return delay_; }
  [[nodiscard]] OrvTextWidget* GetLevelCell() const { return level_; }
  [[nodiscard]] QString GetNumberText() const;

 private:
  AmbraERParamsView* view_;
  int16_t tap_;
  class QLabel* number_ = nullptr;
  OrvTextWidget* delay_ = nullptr;
  OrvTextWidget* level_ = nullptr;
};

}  // namespace msgkit
