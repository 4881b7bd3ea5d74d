// ZebIndexSet.cpp — claim counting for configuration numbers.
#include "windows/frame/ZebIndexSet.h"

#include <algorithm>

namespace msgkit {

// Tracks which watchers hold which number, so that duplicates show up as a claim count above one.
// A watcher changes its number through SetIndex, which releases the old claim before making the
// new one; the set writes the result back into the watcher's index_. After each change the set
// tells the number's current claimants their count, then emits ValidIndexSetChanged.
ZebIndexWatcher::ZebIndexWatcher(ZebIndexSet* set) { ZebIndexWatcher::SetIndexSet(set); }

ZebIndexWatcher::~ZebIndexWatcher() {
  if (set_ == nullptr) return;
  if (index_ >= 0) set_->ReleaseIndex(index_, this);
  set_->RemoveWatcher(this);
}

void ZebIndexWatcher::SetIndexSet(ZebIndexSet* set) {
  if (set == set_) return;
  const int32_t index = index_;
  if (set_ != nullptr) {
    if (index >= 0) set_->ReleaseIndex(index, this);
    set_->RemoveWatcher(this);
  }
  set_ = set;
  index_ = index;  // releasing recorded none; the number itself moves with the watcher
  if (set_ != nullptr) {
    set_->AddWatcher(this);
    // Uses the saved local because AddWatcher has just reset index_ to -1.
    if (index >= 0) set_->ClaimIndex(index, this);
  }
}

void ZebIndexWatcher::SetIndex(int32_t index) {
  if (index < 0) index = -1;
  if (index == index_) return;
  if (index_ >= 0 && set_ != nullptr) set_->ReleaseIndex(index_, this);
  // Without a set the number is only stored; SetIndexSet claims it later.
  index_ = index;
  if (index_ >= 0 && set_ != nullptr) set_->ClaimIndex(index_, this);
}

ZebIndexSet::ZebIndexSet(QObject* parent) : QObject(parent) {}

ZebIndexSet::~ZebIndexSet() {
  // Watchers outliving the set keep their number but no longer a set.
  for (ZebIndexWatcher* watcher : watchers_) watcher->set_ = nullptr;
}

void ZebIndexSet::AddWatcher(ZebIndexWatcher* watcher) {
  watchers_.insert(watcher);
  watcher->index_ = -1;
}

void ZebIndexSet::RemoveWatcher(ZebIndexWatcher* watcher) {
  watchers_.erase(watcher);
}

void ZebIndexSet::ClaimIndex(int32_t index, ZebIndexWatcher* watcher) {
  watcher->index_ = index;
  auto [found, added] = claims_.try_emplace(index);
  // Only a number's first claimant sets its order: claiming 5, 2, then 5 again lists 5, 2. Once
  // fully released, a number gets a new order when next claimed.
  if (added) found->second.order = nextOrder_++;
  found->second.watchers.push_back(watcher);
  // Copy: a watcher told its count may change the set.
  const Claimants told = found->second.watchers;
  for (ZebIndexWatcher* each : told) each->ClaimCountChanged(int32_t(told.size()));
  Q_EMIT ValidIndexSetChanged();
}

void ZebIndexSet::ReleaseIndex(int32_t index, ZebIndexWatcher* watcher) {
  watcher->index_ = -1;
  auto claim = claims_.find(index);
  if (claim == claims_.end()) return;
  Claimants& watchers = claim->second.watchers;
  auto found = std::find(watchers.begin(), watchers.end(), watcher);
  if (found == watchers.end()) return;
  watchers.erase(found);
  if (watchers.empty()) {
    // Entries never stay behind empty, since the lookups treat any key present as claimed.
    claims_.erase(claim);
  } else {
    const Claimants told = watchers;
    // The leaving watcher is already erased and is not told; of three claimants, the remaining two
    // hear 2.
    for (ZebIndexWatcher* each : told) each->ClaimCountChanged(int32_t(told.size()));
  }
  Q_EMIT ValidIndexSetChanged();
}

int32_t ZebIndexSet::GetClaimCount(int32_t index) const {
  auto claim = claims_.find(index);
  return claim == claims_.end() ? 0 : int32_t(claim->second.watchers.size());
}

int32_t ZebIndexSet::GetNextFreeIndex(int32_t after) const {
  // Anything below -1 starts at 0. With 0, 1 and 3 claimed, -1 gives 2 and 2 gives 4.
  int32_t index = after < -1 ? 0 : after + 1;
  while (claims_.count(index) != 0) ++index;
  return index;
}

int32_t ZebIndexSet::GetMaxClaimedIndex() const {
  int32_t max = -1;
  for (const auto& [index, claim] : claims_) max = std::max(max, index);
  return max;
}

void ZebIndexSet::SetSortedByIndex(bool sorted) { sorted_ = sorted; }

std::vector<int32_t> ZebIndexSet::GetClaimedIndices() const {
  std::vector<std::pair<uint64_t, int32_t>> keyed;
  keyed.reserve(claims_.size());
  // Subtracting INT32_MIN shifts the index to be non-negative, so the unsigned keys keep numeric
  // order: -1 becomes 2147483647 and 0 becomes 2147483648.
  for (const auto& [index, claim] : claims_) keyed.emplace_back(sorted_ ? uint64_t(int64_t(index) - INT32_MIN) : claim.order, index);
  std::sort(keyed.begin(), keyed.end());
  std::vector<int32_t> indices;
  indices.reserve(keyed.size());
  for (const auto& entry : keyed) indices.push_back(entry.second);
  return indices;
}

void ZebIndexSet::GetClaimedIndices(std::vector<int32_t>& out) const {
  if (!sorted_) {
    out = GetClaimedIndices();
    return;
  }
  // Clearing keeps the caller's capacity, so repeated sorted queries can avoid allocating.
  out.clear();
  for (const auto& [index, claim] : claims_) out.push_back(index);
  std::sort(out.begin(), out.end());
}

}  // namespace msgkit
