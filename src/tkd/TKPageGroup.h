// TKPageGroup.h — the console's page groups: modules that page together, numbered 0..255, made on first use.
#pragma once

#include "msgkit/util/RefCount.h"
#include "util/SimplePageController.h"

#include <cstdint>

namespace msgkit {

/// One page group: the current page, per-component limits and a scale. Subscribers (module
/// strips) get the page multiplied by the scale; moves are clamped into the limits, or
/// wrapped to the other end on the components the caller asks to wrap. Registered
/// process-wide and never removed. Loop thread only.
class PageGroupController : public SimplePageController, public RefCountable {
 public:
  static constexpr int16_t kDefaultMinimum = -512;
  static constexpr int16_t kDefaultMaximum = 512;

  /// A subscriber gets the page times the scale; null re-publishes to every subscriber.
  void NotifyPageSubscriber(IPageChangeSubscriber* subscriber) override;

  /// page + delta, each component wrapped (bit i of `wrapMask`) or clamped into the
  /// limits; stored and published.
  void Step(const PageIndexOffsets& page, const PageIndexOffsets& delta, uint8_t wrapMask);
  /// Stores the limits and scale, then re-applies the current page within them.
  void SetLimits(const PageIndexOffsets& minimum, const PageIndexOffsets& maximum, const PageIndexOffsets& scale);

  [[nodiscard]] const PageIndexOffsets& GetMinimum() const { return minimum_; }
  [[nodiscard]] const PageIndexOffsets& GetMaximum() const { return maximum_; }
  [[nodiscard]] const PageIndexOffsets& GetScale() const { return scale_; }

 private:
  PageIndexOffsets minimum_{kDefaultMinimum, kDefaultMinimum, kDefaultMinimum};
  PageIndexOffsets maximum_{kDefaultMaximum, kDefaultMaximum, kDefaultMaximum};
  PageIndexOffsets scale_{1, 1, 1};
};

/// `value` (= old + delta) brought into lo..hi by wrapping: a step that leaves the range
/// from its last value comes in at the other end, one that overshoots from inside stops
/// at the end it crosses, and an old value outside the range is folded in modulo the range.
[[nodiscard]] int16_t WrapPageComponent(int16_t value, int16_t old, int16_t delta, int16_t lo, int16_t hi);

/// The group's controller; with `create`, made when absent. Null when absent and not
/// made, or out of memory (logged).
[[nodiscard]] PageGroupController* GetPageGroup(uint8_t group, bool create);
/// Makes `subscriber` follow the group (made when absent) and gives it the current page.
void SubscribeToPageGroup(IPageChangeSubscriber& subscriber, uint8_t group);
void StepPageGroup(uint8_t group, const PageIndexOffsets& page, const PageIndexOffsets& delta, uint8_t wrapMask);
void SetPageGroupLimits(uint8_t group, const PageIndexOffsets& minimum, const PageIndexOffsets& maximum,
                        const PageIndexOffsets& scale);
/// The current page; (0, 0, 0) for a group never used, which asking does not make.
[[nodiscard]] PageIndexOffsets GetPageGroupPage(uint8_t group);
/// The scale; (1, 1, 1) for a group never used.
[[nodiscard]] PageIndexOffsets GetPageGroupScale(uint8_t group);
/// Drops every group (for tests: the registry otherwise lives as long as the process).
void ClearPageGroupsForTesting();

}  // namespace msgkit
