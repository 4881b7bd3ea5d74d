// IPageChangeSubscriber.h — something that follows the page indices of one page controller.
#pragma once

#include "util/IPageController.h"

#include <cstdint>

namespace msgkit {

/// Registered with one page source (not owned, may be null) from SetPageSource until
/// the next SetPageSource or destruction, and told the indices of its position through
/// PageChanged. GUI thread only.
class IPageChangeSubscriber {
 public:
  IPageChangeSubscriber() = default;
  IPageChangeSubscriber(const IPageChangeSubscriber&) = delete;
  IPageChangeSubscriber& operator=(const IPageChangeSubscriber&) = delete;
  /// Unregisters from the page source.
  virtual ~IPageChangeSubscriber() { SetPageSource(nullptr); }

  /// The indices for the two page offsets at this position; a non-zero `empty` marks a
  /// position with nothing to show.
  virtual void PageChanged(int16_t index0, int16_t index1, int16_t empty) = 0;

  /// Unregisters from the old source and registers with `source` (null: none). The
  /// source already held: nothing.
  void SetPageSource(IPageController* source) {
    if (source == pageSource_) return;
    if (pageSource_ != nullptr) pageSource_->RemovePageSubscriber(this);
    pageSource_ = source;
    if (pageSource_ != nullptr) pageSource_->AddPageSubscriber(this);
  }
  [[nodiscard]] IPageController* GetPageSource() const { return pageSource_; }

 private:
  IPageController* pageSource_ = nullptr;
};

}  // namespace msgkit
