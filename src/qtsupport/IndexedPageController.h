// IndexedPageController.h — a page source that maps each subscriber's position onto a paged list of indices.
#pragma once

#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "util/IPageChangeSubscriber.h"
#include "util/IPageController.h"
#include "util/PageIndexOffsets.h"

#include <cstdint>

namespace msgkit {

/// Each subscriber registers with the position current at that time (`nextPosition`);
/// position p shows list entry (first + p): the page base + step × index, where base is
/// the page this controller's own source last delivered. A position past the end of the
/// list (or with no list) gets the blank page (0, 0, 1). Adding a subscriber delivers
/// nothing: the owner sets the list, first and positions, then calls
/// `NotifyAllPageSubscribers`. On destruction every subscriber is left without a page
/// source, unnotified. GUI thread only.
class IndexedPageController : public IPageController, public IPageChangeSubscriber {
 public:
  /// (1, 0, 0) pages primary indices, (0, 1, 0) secondary ones.
  explicit IndexedPageController(const PageIndexOffsets& step);
  ~IndexedPageController() override;

  /// One subscriber's page (see above); null: every subscriber's. Nothing for a
  /// subscriber that is not registered.
  void NotifyPageSubscriber(IPageChangeSubscriber* subscriber) override;
  /// Registers the subscriber at `nextPosition` (one already present moves there).
  void AddPageSubscriber(IPageChangeSubscriber* subscriber) override;
  void RemovePageSubscriber(IPageChangeSubscriber* subscriber) override;
  /// The list being paged (not owned); derived controllers may answer the selected
  /// indices instead when `selectedOnly`.
  [[nodiscard]] const Queue<int32_t>* GetIndexList(bool selectedOnly) const override;

  /// Calls `NotifyPageSubscriber` for every subscriber in registration order.
  void NotifyAllPageSubscribers();
  /// Stores the outer page as the base and re-notifies every subscriber.
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;
  void PageChanged(const PageIndexOffsets& page);

  /// Stores the list (not owned; only each entry's low 16 bits are used) and the list
  /// position shown at position 0. True when either changed. Does not notify.
  bool SetIndexList(const Queue<int32_t>* list, int32_t first);

  [[nodiscard]] int32_t GetFirst() const { return first_; }
  [[nodiscard]] const PageIndexOffsets& GetBase() const { return base_; }
  [[nodiscard]] const PageIndexOffsets& GetStep() const { return step_; }
  [[nodiscard]] uint32_t GetNumPageSubscribers() const { return subscribers_.GetNumItems(); }
  /// Exchanges the subscriber table with `other`, so a stand-in set of widgets can
  /// register alone for a while and the real ones come back untouched.
  void SwapPageSubscribers(Hashtable<IPageChangeSubscriber*, int32_t>& other) { subscribers_.SwapContents(other); }

  /// The position new subscribers register with; the owner sets it before it makes the
  /// widgets of one strip or cell.
  int32_t nextPosition = 0;

 private:
  PageIndexOffsets base_;
  PageIndexOffsets step_;
  Hashtable<IPageChangeSubscriber*, int32_t> subscribers_;
  const Queue<int32_t>* indexList_ = nullptr;
  int32_t first_ = 0;
};

}  // namespace msgkit
