// ZebIndexSet.cpp — claim counting for configuration numbers.
#include "windows/frame/ZebIndexSet.h"

#include <algorithm>

namespace msgkit {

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
    if (index >= 0) set_->ClaimIndex(index, this);
  }
}

void ZebIndexWatcher::SetIndex(int32_t index) {
  if (index < 0) index = -1;
  if (index == index_) return;
  if (index_ >= 0 && set_ != nullptr) set_->ReleaseIndex(index_, this);
  index_ = index;
  if (index_ >= 0 && set_ != nullptr) set_->ClaimIndex(index_, this);
}

ZebIndexSet::ZebIndexSet(QObject* parent) : QObject(parent) {}

ZebIndexSet::~ZebIndexSet() {
  // Watchers outliving the set keep their number but no longer a set.
  for (ZebIndexWatcher* watcher : watchers_) watcher->set_ = nullptr;
}

void ZebIndexSet::AddWatcher(ZebIndexWatcher* watcher) {
  if (std::find(watchers_.begin(), watchers_.end(), watcher) == watchers_.end()) watchers_.push_back(watcher);
  watcher->index_ = -1;
}

void ZebIndexSet::RemoveWatcher(ZebIndexWatcher* watcher) {
  watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), watcher), watchers_.end());
}

ZebIndexSet::Claim* ZebIndexSet::FindClaim(int32_t index) {
  for (Claim& claim : claims_) {
    if (claim.index == index) return &claim;
  }
  return nullptr;
}

const ZebIndexSet::Claim* ZebIndexSet::FindClaim(int32_t index) const {
  return const_cast<ZebIndexSet*>(this)->FindClaim(index);
}

void ZebIndexSet::Sort() {
  std::stable_sort(claims_.begin(), claims_.end(), [](const Claim& a, const Claim& b) { return a.index < b.index; });
}

void ZebIndexSet::ClaimIndex(int32_t index, ZebIndexWatcher* watcher) {
  watcher->index_ = index;
  Claim* claim = FindClaim(index);
  if (claim == nullptr) {
    claims_.push_back(Claim{index, {}});
    if (sorted_) Sort();
    claim = FindClaim(index);
  }
  claim->watchers.push_back(watcher);
  // Copy: a watcher told its count may change the set.
  const std::vector<ZebIndexWatcher*> told = claim->watchers;
  for (ZebIndexWatcher* each : told) each->ClaimCountChanged(int32_t(told.size()));
  Q_EMIT ValidIndexSetChanged();
}

void ZebIndexSet::ReleaseIndex(int32_t index, ZebIndexWatcher* watcher) {
  watcher->index_ = -1;
  Claim* claim = FindClaim(index);
  if (claim == nullptr) return;
  auto found = std::find(claim->watchers.begin(), claim->watchers.end(), watcher);
  if (found == claim->watchers.end()) return;
  claim->watchers.erase(found);
  if (claim->watchers.empty()) {
    claims_.erase(claims_.begin() + (claim - claims_.data()));
  } else {
    const std::vector<ZebIndexWatcher*> told = claim->watchers;
    for (ZebIndexWatcher* each : told) each->ClaimCountChanged(int32_t(told.size()));
  }
  Q_EMIT ValidIndexSetChanged();
}

int32_t ZebIndexSet::GetClaimCount(int32_t index) const {
  const Claim* claim = FindClaim(index);
  return claim == nullptr ? 0 : int32_t(claim->watchers.size());
}

int32_t ZebIndexSet::GetNextFreeIndex(int32_t after) const {
  int32_t index = after < -1 ? 0 : after + 1;
  while (FindClaim(index) != nullptr) ++index;
  return index;
}

int32_t ZebIndexSet::GetMaxClaimedIndex() const {
  int32_t max = -1;
  for (const Claim& claim : claims_) max = std::max(max, claim.index);
  return max;
}

void ZebIndexSet::SetSortedByIndex(bool sorted) {
  sorted_ = sorted;
  if (sorted_) Sort();
}

std::vector<int32_t> ZebIndexSet::GetClaimedIndices() const {
  std::vector<int32_t> indices;
  indices.reserve(claims_.size());
  for (const Claim& claim : claims_) indices.push_back(claim.index);
  return indices;
}

}  // namespace msgkit
