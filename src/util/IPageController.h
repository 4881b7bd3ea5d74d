// IPageController.h — a source of page indices that paged controls follow.
#pragma once

#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

class IPageChangeSubscriber;

/// Tells its page subscribers which indices to show at their positions (through their
/// PageChanged). A controller that pages over a list of indices hands out that list,
/// which linked-stripe changes walk. Not owned by its subscribers, which unregister
/// before they go; GUI thread only.
class IPageController {
 public:
  IPageController() = default;
  IPageController(const IPageController&) = delete;
  IPageController& operator=(const IPageController&) = delete;
  virtual ~IPageController() = default;

  /// Delivers the current page to `subscriber`, or to every subscriber for null. This
  /// version has no page of its own to give.
  virtual void NotifyPageSubscriber(IPageChangeSubscriber* subscriber) { (void)subscriber; }
  virtual void AddPageSubscriber(IPageChangeSubscriber* subscriber) = 0;
  virtual void RemovePageSubscriber(IPageChangeSubscriber* subscriber) = 0;
  /// The indices being paged, for a controller over a list of indices; null (this
  /// version) for any other controller. The flag is not used.
  [[nodiscard]] virtual const Queue<int32_t>* GetIndexList(bool unused) const {
    (void)unused;
    return nullptr;
  }
};

}  // namespace msgkit
