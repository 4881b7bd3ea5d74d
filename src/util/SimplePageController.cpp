// SimplePageController.cpp — a page source that hands one page to every subscriber, itself following an outer source.
#include "util/SimplePageController.h"

namespace msgkit {

SimplePageController::~SimplePageController() {
  // Each subscriber forgets this source without calling back into it.
  Hashtable<IPageChangeSubscriber*, bool> subscribers;
  subscribers.SwapContents(subscribers_);
  HashtableIterator<IPageChangeSubscriber*, bool> it(subscribers);
  for (IPageChangeSubscriber* const* subscriber = it.NextKey(); subscriber != nullptr; subscriber = it.NextKey()) {
    (*subscriber)->SetPageSource(nullptr);
  }
  SetPageSource(nullptr);
}

void SimplePageController::NotifyPageSubscriber(IPageChangeSubscriber* subscriber) {
  if (subscriber != nullptr) {
    DeliverPage(*subscriber, page_);
  } else {
    PageChanged(page_);
  }
}

void SimplePageController::AddPageSubscriber(IPageChangeSubscriber* subscriber) {
  if (subscriber != nullptr) (void)subscribers_.PutValue(subscriber, true);  // logged by the table
}

void SimplePageController::RemovePageSubscriber(IPageChangeSubscriber* subscriber) {
  (void)subscribers_.RemoveEntry(subscriber);
}

void SimplePageController::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  PageChanged(PageIndexOffsets(index0, index1, empty));
}

void SimplePageController::PageChanged(const PageIndexOffsets& page) {
  page_ = page;
  // The table's iteration survives a subscriber leaving during its own notification.
  HashtableIterator<IPageChangeSubscriber*, bool> it(subscribers_);
  for (IPageChangeSubscriber* const* subscriber = it.NextKey(); subscriber != nullptr; subscriber = it.NextKey()) {
    NotifyPageSubscriber(*subscriber);
  }
}

}  // namespace msgkit
