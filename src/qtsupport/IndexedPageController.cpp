// IndexedPageController.cpp — a page source that maps each subscriber's position onto a paged list of indices.
#include "qtsupport/IndexedPageController.h"

namespace msgkit {

IndexedPageController::IndexedPageController(const PageIndexOffsets& step) : step_(step) {}

IndexedPageController::~IndexedPageController() {
  // Each subscriber forgets this source without calling back into it.
  Hashtable<IPageChangeSubscriber*, int32_t> subscribers;
  subscribers.SwapContents(subscribers_);
  HashtableIterator<IPageChangeSubscriber*, int32_t> it(subscribers);
  for (IPageChangeSubscriber* const* subscriber = it.NextKey(); subscriber != nullptr; subscriber = it.NextKey()) {
    (*subscriber)->SetPageSource(nullptr);
  }
  SetPageSource(nullptr);
}

void IndexedPageController::NotifyPageSubscriber(IPageChangeSubscriber* subscriber) {
  if (subscriber == nullptr) {
    NotifyAllPageSubscribers();
    return;
  }
  const int32_t* position = subscribers_.GetValuePointer(subscriber);
  if (position == nullptr) return;
  // Unsigned, so a negative list position is past the end too.
  const uint32_t k = static_cast<uint32_t>(first_ + *position);
  PageIndexOffsets page = PageIndexOffsets::Blank();
  if (indexList_ != nullptr && k < indexList_->GetNumItems()) {
    const auto index = static_cast<int16_t>(static_cast<uint16_t>((*indexList_)[k]));
    page = base_ + step_ * index;
  }
  subscriber->PageChanged(page.component[0], page.component[1], page.component[2]);
}

void IndexedPageController::NotifyAllPageSubscribers() {
  // The table's iteration survives a subscriber leaving during its own notification.
  HashtableIterator<IPageChangeSubscriber*, int32_t> it(subscribers_);
  for (IPageChangeSubscriber* const* subscriber = it.NextKey(); subscriber != nullptr; subscriber = it.NextKey()) {
    NotifyPageSubscriber(*subscriber);
  }
}

void IndexedPageController::AddPageSubscriber(IPageChangeSubscriber* subscriber) {
  if (subscriber != nullptr) (void)subscribers_.PutValue(subscriber, nextPosition);  // logged by the table
}

void IndexedPageController::RemovePageSubscriber(IPageChangeSubscriber* subscriber) {
  (void)subscribers_.RemoveEntry(subscriber);
}

const Queue<int32_t>* IndexedPageController::GetIndexList(bool selectedOnly) const {
  (void)selectedOnly;
  return indexList_;
}

void IndexedPageController::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  PageChanged(PageIndexOffsets(index0, index1, empty));
}

void IndexedPageController::PageChanged(const PageIndexOffsets& page) {
  base_ = page;
  NotifyAllPageSubscribers();
}

bool IndexedPageController::SetIndexList(const Queue<int32_t>* list, int32_t first) {
  if (list == indexList_ && first == first_) return false;
  indexList_ = list;
  first_ = first;
  return true;
}

}  // namespace msgkit
