// MatrixView.h — the page view of control points addressed by one or two channel kinds: a strip per primary channel, a cell per secondary one.
#pragma once

#include "widgets/OrvPageView.h"

#ifndef Q_MOC_RUN
#include "util/SingleAddressSubscriber.h"
#endif

#include <cstdint>

namespace msgkit {

class MatrixHeaderStrip;

// Matrix flags of the constructor.
/// The strips sit in a scroll area.
constexpr uint32_t kMatrixFlagScrolls = 0x20;
/// The view gets a horizontal pager.
constexpr uint32_t kMatrixFlagHorizontalPager = 0x40;
/// The view gets a vertical pager.
constexpr uint32_t kMatrixFlagVerticalPager = 0x80;

/// Strips are indexed by component 0 of the base address; when component 1 names a second
/// kind, every strip holds one cell per channel of it and the header strip labels those
/// rows. The host gateway carries selection and paging, the mixer gateway the values
/// (null: the default gateway). Subclasses make the strips. The view's stripe-index
/// subscriber, a widgetless subscriber that never subscribes, pages with the view over
/// the primary indices: cells that take it as their stripe provider extend a linked
/// change across the strips' channels. GUI thread only.
class MatrixView : public OrvPageView {
  Q_OBJECT

 public:
  MatrixView(const ControlPointAddress& baseAddress, IControlPointValueUpdateGateway* hostGateway,
             IControlPointValueUpdateGateway* mixerGateway, uint32_t flags, int32_t horizontalDefault,
             int32_t horizontalMaximum, int32_t verticalDefault, int32_t verticalMaximum, QWidget* parent = nullptr);

  /// (kind) for axis 0, (secondary kind) for axis 1, else empty.
  [[nodiscard]] ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override;
  [[nodiscard]] ControlPointAddress GetBaseAddress() const { return baseAddress_; }
  [[nodiscard]] uint32_t GetMatrixFlags() const { return flags_; }
  [[nodiscard]] IControlPointValueUpdateGateway* GetHostGateway() const { return hostGateway_; }
  [[nodiscard]] IControlPointValueUpdateGateway* GetMixerGateway() const { return mixerGateway_; }
  /// The header strip of the rows; null when the base address has no second kind.
  OrvPageStrip* CreateSecondaryIndexStrip(QWidget* container) override;
  virtual MatrixHeaderStrip* CreateHeaderStrip(QWidget* container) {
    (void)container;
    return nullptr;
  }

  /// The list entries of the axis that are on screen now, in list order.
  void GetVisibleIndices(int32_t axis, Queue<int32_t>& out) const;

  /// The stripe provider cells hand to SetParentStripeProvider: it answers the view's
  /// primary index list, stepped at its offset component.
  [[nodiscard]] IChannelStripeIndexProvider* GetStripeIndexProvider() { return &stripeIndexSubscriber_; }
  [[nodiscard]] const SingleAddressSubscriber& GetStripeIndexSubscriber() const { return stripeIndexSubscriber_; }
  /// Moves the channel step to `component` (default: the base address's first zero
  /// component); an aux-send view puts it where the channel sits in its cells' addresses.
  void SetStripeIndexComponent(uint32_t component);

 private:
  ControlPointAddress baseAddress_;
  IControlPointValueUpdateGateway* hostGateway_;
  IControlPointValueUpdateGateway* mixerGateway_;
  uint32_t flags_;
  NullSingleAddressSubscriber stripeIndexSubscriber_;
};

}  // namespace msgkit
