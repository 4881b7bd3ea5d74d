// TKPageGroup.cpp — the console's page groups: modules that page together, numbered 0..255, made on first use.
#include "tkd/TKPageGroup.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

namespace {

// Keeps a process-wide table of page-group controllers and moves their pages. The free functions
// look a controller up by number through GetPageGroup; those that subscribe, step or set limits
// create it when absent, while the two getters fall back to defaults. Step and SetLimits both end
// in PageChanged with a page already brought within the limits. The page is kept unscaled, and the
// scale is applied only as it is delivered to a subscriber. The table is a function-local static,
// so it is built on first use.
Hashtable<uint8_t, Ref<PageGroupController>>& PageGroupRegistry() {
  static Hashtable<uint8_t, Ref<PageGroupController>> registry;
  return registry;
}

}  // namespace

void PageGroupController::NotifyPageSubscriber(IPageChangeSubscriber* subscriber) {
  if (subscriber == nullptr) {
    SimplePageController::NotifyPageSubscriber(nullptr);
    return;
  }
  // Works on a copy, so the group's own page stays unscaled and a later Step does not compound the
  // scale.
  PageIndexOffsets scaled = GetPage();
  for (uint32_t i = 0; i < PageIndexOffsets::kNumComponents; ++i) {
    // The product of two 16-bit values fits in int32_t; the casts then keep its low 16 bits. Page
    // 3 at scale 8 is delivered as 24.
    scaled.component[i] = static_cast<int16_t>(static_cast<uint16_t>(int32_t(scaled.component[i]) * scale_.component[i]));
  }
  DeliverPage(*subscriber, scaled);
}

// With limits 0..8, old 8 and delta 4 give 12, which wraps to 0; old 0 and delta -4 come in at 8.
int16_t WrapPageComponent(int16_t value, int16_t old, int16_t delta, int16_t lo, int16_t hi) {
  if (lo <= value && value <= hi) return value;
  const int32_t range = int32_t(hi) - lo;
  // Equal or reversed limits leave nothing to wrap within, and returning here also keeps a zero
  // divisor out of the modulo below.
  if (range <= 0) return lo;
  int32_t w = (int32_t(old) - lo) % range;
  // C++ remainders take the sign of the dividend: with limits 0..8, an old value of -3 gives -3,
  // moved up here to 5.
  if (w < 0) w += range;
  // Both ends fold to offset 0, so a downward step from lo needs the full range to land on hi.
  if (delta < 0 && old == lo) w = range;
  int32_t r = lo + w;
  // An unchanged result means the step began inside and overshot. With limits 0..8, old 6 and
  // delta 4 fold back to 6, so the step stops at 8 instead of standing still.
  if (delta != 0 && r == old) r = delta > 0 ? hi : lo;
  return static_cast<int16_t>(r);
}

// Starts from the page the caller passes, not from the stored one. With the default limits, 510
// plus 4 is clamped to 512.
void PageGroupController::Step(const PageIndexOffsets& page, const PageIndexOffsets& delta, uint8_t wrapMask) {
  PageIndexOffsets next = page + delta;
  for (uint32_t i = 0; i < PageIndexOffsets::kNumComponents; ++i) {
    const int16_t lo = minimum_.component[i];
    const int16_t hi = maximum_.component[i];
    int16_t& v = next.component[i];
    if ((wrapMask & (1u << i)) != 0) {
      v = WrapPageComponent(v, page.component[i], delta.component[i], lo, hi);
    } else if (v < lo) {
      v = lo;
    } else if (v > hi) {
      v = hi;
    }
  }
  PageChanged(next);
}

void PageGroupController::SetLimits(const PageIndexOffsets& minimum, const PageIndexOffsets& maximum,
                                    const PageIndexOffsets& scale) {
  minimum_ = minimum;
  maximum_ = maximum;
  scale_ = scale;
  // A zero delta with no wrap bits just clamps the current page. The fields must be assigned first
  // because Step reads them: page 100 under a new maximum of 64 becomes 64.
  Step(GetPage(), PageIndexOffsets(), 0);
}

// The pointer is borrowed: the table holds the reference, so callers must not release it.
PageGroupController* GetPageGroup(uint8_t group, bool create) {
  Hashtable<uint8_t, Ref<PageGroupController>>& registry = PageGroupRegistry();
  if (Ref<PageGroupController>* found = registry.GetValuePointer(group); found != nullptr) return found->GetItem();
  if (!create) return nullptr;
  Ref<PageGroupController> controller(NewObject<PageGroupController>());
  // If the table refuses the entry, the local reference lets the new controller go on return, so
  // no unregistered group is handed out.
  if (!controller || registry.PutValue(group, controller) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  return controller.GetItem();
}

void SubscribeToPageGroup(IPageChangeSubscriber& subscriber, uint8_t group) {
  PageGroupController* controller = GetPageGroup(group, true);
  if (controller == nullptr) return;
  subscriber.SetPageSource(controller);
  // Notifies just this subscriber, so the others in the group are not sent the page again.
  controller->NotifyPageSubscriber(&subscriber);
}

void StepPageGroup(uint8_t group, const PageIndexOffsets& page, const PageIndexOffsets& delta, uint8_t wrapMask) {
  if (PageGroupController* controller = GetPageGroup(group, true); controller != nullptr) {
    controller->Step(page, delta, wrapMask);
  }
}

void SetPageGroupLimits(uint8_t group, const PageIndexOffsets& minimum, const PageIndexOffsets& maximum,
                        const PageIndexOffsets& scale) {
  if (PageGroupController* controller = GetPageGroup(group, true); controller != nullptr) {
    controller->SetLimits(minimum, maximum, scale);
  }
}

PageIndexOffsets GetPageGroupPage(uint8_t group) {
  const PageGroupController* controller = GetPageGroup(group, false);
  return controller != nullptr ? controller->GetPage() : PageIndexOffsets();
}

PageIndexOffsets GetPageGroupScale(uint8_t group) {
  const PageGroupController* controller = GetPageGroup(group, false);
  // A scale of one in each component leaves a page unchanged when multiplied by it.
  return controller != nullptr ? controller->GetScale() : PageIndexOffsets(1, 1, 1);
}

void ClearPageGroupsForTesting() { PageGroupRegistry().Clear(); }

}  // namespace msgkit
