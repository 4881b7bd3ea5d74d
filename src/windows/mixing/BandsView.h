// BandsView.h — the band table of an EQ column: one column per configured band of the column's channel, captions that sort.
#pragma once

#ifndef Q_MOC_RUN
#include "util/SimplePageController.h"
#endif
#include "widgets/OrvPageStrip.h"
#include "widgets/OrvPageView.h"

#include <cstdint>

namespace msgkit {

class IChannelStripeIndexProvider;

/// The bands of one channel of mixer section `kind`, as the configuration's (kind, EQ)
/// mapping lists them for that channel. It follows the EQ column's page: a new channel
/// rebuilds the band columns for it. Double-clicking a caption sorts the channel's bands
/// by that attribute on the mixer (all or nothing). Owned by its column; GUI thread only.
class BandsView : public OrvPageView {
  Q_OBJECT

 public:
  /// `stripeProvider` (not owned) links band controls across channels; `column` is the
  /// page controller this view follows.
  BandsView(int16_t kind, IChannelStripeIndexProvider* stripeProvider, IControlPointValueUpdateGateway* hostGateway,
            IControlPointValueUpdateGateway* mixerGateway, IPageController* column, QWidget* parent);
  ~BandsView() override;

  [[nodiscard]] ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override;
  OrvPageStrip* CreateStrip(QWidget* container) override;
  OrvPageStrip* CreateSecondaryIndexStrip(QWidget* container) override;
  /// The column's page: index0 is the channel; an empty page leaves the view without one.
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

  [[nodiscard]] int16_t GetKind() const { return kind_; }
  /// The column's channel, -1 while there is none.
  [[nodiscard]] int16_t GetChannel() const { return channel_; }
  [[nodiscard]] IChannelStripeIndexProvider* GetStripeProvider() const { return stripeProvider_; }
  [[nodiscard]] IControlPointValueUpdateGateway* GetHostGateway() const { return hostGateway_; }
  [[nodiscard]] IControlPointValueUpdateGateway* GetMixerGateway() const { return mixerGateway_; }

 public Q_SLOTS:
  /// Sorts the channel's bands by the attribute `component` (Label, Type, Level,
  /// Frequency, Q); nothing without a channel or when the sort refuses to write.
  void SortEQs(int component);

 private:
  int16_t kind_;
  int16_t channel_ = -1;
  IChannelStripeIndexProvider* stripeProvider_;
  IControlPointValueUpdateGateway* hostGateway_;
  IControlPointValueUpdateGateway* mixerGateway_;
};

/// One band of the table: bypass, label, type, gain, frequency and Q of band b of the
/// view's channel n, each at (kind, EQ, attribute, n, b). It takes its band from the
/// view and hands its controls the page (n, b). Made and deleted by its view.
class BandsColumn : public OrvPageStrip, public SimplePageController {
  Q_OBJECT

 public:
  /// `position` numbers the column from 0 ("Bypass #1" for 0).
  BandsColumn(BandsView* view, int32_t position, QWidget* parent);
  ~BandsColumn() override;

  [[nodiscard]] bool IsVertical() const override { return false; }
  /// The band from the view (index0); passes (channel, band) on to the controls.
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

  [[nodiscard]] QWidget* GetBypassButton() const { return bypass_; }
  [[nodiscard]] QWidget* GetTypeChooser() const { return type_; }
  /// The row control bound to `attribute` (BandEnable, Label, Type, Level, Frequency, Q), or null.
  [[nodiscard]] QWidget* GetControl(int16_t attribute) const;

 private:
  BandsView* view_;
  QWidget* bypass_ = nullptr;
  QWidget* type_ = nullptr;
};

/// The caption column at the left of the band columns. Its captions (all but the blank
/// one beside the bypass buttons) sort the bands when double-clicked.
class BandsViewHeaderStrip : public OrvPageStrip {
  Q_OBJECT

 public:
  BandsViewHeaderStrip(BandsView* view, QWidget* parent);
  ~BandsViewHeaderStrip() override;

  [[nodiscard]] bool IsVertical() const override { return false; }
};

}  // namespace msgkit
