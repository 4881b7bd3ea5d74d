// SimplePageController.h — a page source that hands one page to every subscriber, itself following an outer source.
#pragma once

#include "msgkit/util/Hashtable.h"
#include "util/IPageChangeSubscriber.h"
#include "util/IPageController.h"
#include "util/PageIndexOffsets.h"

namespace msgkit {

/// Holds the current page and gives that same page to each subscriber (a derived class
/// may filter or scale per subscriber by overriding `NotifyPageSubscriber`). As a
/// subscriber of an outer source it stores each page it is given and passes it on.
/// Subscribers register through their `SetPageSource`; adding one delivers nothing (the
/// owner notifies once its page is set). On destruction every subscriber is left without
/// a page source, unnotified. One thread.
class SimplePageController : public IPageController, public IPageChangeSubscriber {
 public:
  SimplePageController() = default;
  ~SimplePageController() override;

  /// A subscriber gets `PageChanged` with the page; null re-publishes the page to all.
  void NotifyPageSubscriber(IPageChangeSubscriber* subscriber) override;
  void AddPageSubscriber(IPageChangeSubscriber* subscriber) override;
  void RemovePageSubscriber(IPageChangeSubscriber* subscriber) override;
  /// Stores the page and notifies every subscriber in registration order.
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;
  void PageChanged(const PageIndexOffsets& page);

  [[nodiscard]] const PageIndexOffsets& GetPage() const { return page_; }
  [[nodiscard]] uint32_t GetNumPageSubscribers() const { return subscribers_.GetNumItems(); }

 protected:
  /// Hands `page` to one subscriber (the one place a page leaves the controller).
  static void DeliverPage(IPageChangeSubscriber& subscriber, const PageIndexOffsets& page) {
    subscriber.PageChanged(page.component[0], page.component[1], page.component[2]);
  }

 private:
  Hashtable<IPageChangeSubscriber*, bool> subscribers_;
  PageIndexOffsets page_;
};

}  // namespace msgkit
