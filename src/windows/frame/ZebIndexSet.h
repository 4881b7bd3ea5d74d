// ZebIndexSet.h — the register of one kind of configuration number (channels, DSP IDs, ...):
// watchers claim numbers and are told how many claim the same one.
#pragma once

#include <QObject>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace msgkit {

class ZebIndexSet;

/// Index-set kinds of the configuration window.
constexpr int32_t kIndexKindInputs = 0;
constexpr int32_t kIndexKindOutputs = 1;
constexpr int32_t kIndexKindAuxes = 2;
constexpr int32_t kIndexKindDSPIDs = 3;
constexpr int32_t kIndexKindAmbraIDs = 4;
constexpr int32_t kIndexKindReelixIDs = 5;
constexpr int32_t kNumIndexKinds = 6;

/// A holder of one number of a set. The claim follows the watcher between sets.
class ZebIndexWatcher {
 public:
  explicit ZebIndexWatcher(ZebIndexSet* set = nullptr);
  ZebIndexWatcher(const ZebIndexWatcher&) = delete;
  ZebIndexWatcher& operator=(const ZebIndexWatcher&) = delete;
  virtual ~ZebIndexWatcher();

  /// Releases the claim in the old set and claims the same index in `set`.
  virtual void SetIndexSet(ZebIndexSet* set);
  /// A negative index becomes -1 (none); the claim moves to the new index.
  virtual void SetIndex(int32_t index);
  /// The number of watchers that claim this watcher's index, after a change.
  virtual void ClaimCountChanged(int32_t count) = 0;

  [[nodiscard]] ZebIndexSet* GetIndexSet() const { return set_; }
  [[nodiscard]] int32_t GetIndex() const { return index_; }

 private:
  friend class ZebIndexSet;
  ZebIndexSet* set_ = nullptr;
  int32_t index_ = -1;
};

/// Claims are counted, never refused: a configuration passes through states with duplicates.
/// GUI thread only; every count and the change signal are delivered synchronously.
class ZebIndexSet : public QObject {
  Q_OBJECT

 public:
  explicit ZebIndexSet(QObject* parent = nullptr);
  ~ZebIndexSet() override;

  void AddWatcher(ZebIndexWatcher* watcher);
  void RemoveWatcher(ZebIndexWatcher* watcher);
  void ClaimIndex(int32_t index, ZebIndexWatcher* watcher);
  void ReleaseIndex(int32_t index, ZebIndexWatcher* watcher);

  [[nodiscard]] int32_t GetClaimCount(int32_t index) const;
  /// The smallest index above `after` that nobody claims.
  [[nodiscard]] int32_t GetNextFreeIndex(int32_t after) const;
  /// -1 when nothing is claimed.
  [[nodiscard]] int32_t GetMaxClaimedIndex() const;
  /// While on, the claimed indices are held and listed in ascending order.
  void SetSortedByIndex(bool sorted);
  /// The claimed indices, in claim order or ascending while sorted.
  [[nodiscard]] std::vector<int32_t> GetClaimedIndices() const;
  /// The same into `out`, whose storage is reused.
  void GetClaimedIndices(std::vector<int32_t>& out) const;
  [[nodiscard]] int32_t GetNumWatchers() const { return int32_t(watchers_.size()); }

  void SetKind(int32_t kind) { kind_ = kind; }
  [[nodiscard]] int32_t GetKind() const { return kind_; }

 Q_SIGNALS:
  void ValidIndexSetChanged();

 private:
  using Claimants = std::vector<ZebIndexWatcher*>;
  struct Claim {
    Claimants watchers;
    uint64_t order;  // when the index was first claimed, for the claim-order listing
  };

  // The claimants of each claimed index: a configuration claims hundreds of channel numbers,
  // so neither a claim nor a release may search a list; the listing orders on demand.
  std::unordered_map<int32_t, Claim> claims_;
  uint64_t nextOrder_ = 0;
  std::unordered_set<ZebIndexWatcher*> watchers_;
  int32_t kind_ = -1;
  bool sorted_ = false;
};

}  // namespace msgkit
