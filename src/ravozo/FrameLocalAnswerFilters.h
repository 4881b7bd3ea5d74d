// FrameLocalAnswerFilters.h — which requested addresses the mixer daemon answers itself, and with what value.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IAddressFilter.h"
#include "ravozo/FrameValueRequestTable.h"

namespace msgkit {

class Zeb9SubscriptionScheduler;

/// Lets through the addresses the mixer daemon serves itself: crosspoint wait and fade
/// times whose local value is an int32 above 0, and every address the scheduler routes
/// to the local target. Borrows the scheduler, which must outlive it; server loop only.
class FrameLocalAddressFilter : public IAddressFilter {
 public:
  explicit FrameLocalAddressFilter(Zeb9SubscriptionScheduler& scheduler) : scheduler_(scheduler) {}
  [[nodiscard]] bool AcceptsAddress(const ControlPointAddress& address) const override;

 private:
  Zeb9SubscriptionScheduler& scheduler_;
};

/// The local value of an address; a deck's media value answers with the deck's current
/// position filled in when the position is known. Borrows the scheduler, which must
/// outlive it; server loop only. A deck value that cannot be rewritten is answered as
/// stored.
class FrameLocalValueFilter : public IValueFilter {
 public:
  explicit FrameLocalValueFilter(Zeb9SubscriptionScheduler& scheduler) : scheduler_(scheduler) {}
  /// Null when the address has no local value.
  [[nodiscard]] const ControlPointValue* FilterValue(const ControlPointAddress& address) override;

 private:
  Zeb9SubscriptionScheduler& scheduler_;
  ControlPointValue scratch_;  // the rewritten deck value, kept until the next call
};

}  // namespace msgkit
