// OrvTableDragSlots.h — host-daemon keys of a table's server-copy drags and the drops waiting for them.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace msgkit {

/// The rotating slots of a table's server-copy drags ("__asyncdrag:<table id>:<slot>",
/// slots 0-19) and its pending drops. Each drag writes the current slot after the
/// slot ten ahead was removed, so the last ten drags of a table stay on the host
/// daemon. A pending drop expires when its host node has not come within
/// kPendingDropExpiryMicros (the dragging process may have quit).
class OrvTableDragSlots {
 public:
  static constexpr uint32_t kNumSlots = 20;
  static constexpr uint64_t kPendingDropExpiryMicros = 60'000'000;

  struct Drag {
    QString keyToRemove;  ///< the node to delete before writing
    QString key;          ///< the node this drag's trees go to
  };
  struct PendingDrop {
    QString sourcePath;
    int32_t row = -1;
    bool reorder = false;
    uint64_t sinceMicros = 0;
  };

  explicit OrvTableDragSlots(uint64_t tableId) : tableId_(tableId) {}

  [[nodiscard]] QString KeyOfSlot(uint32_t slot) const;
  /// The keys of the next drag; advances the slot counter.
  [[nodiscard]] Drag NextDrag();

  void AddPendingDrop(const QString& key, const PendingDrop& drop);
  /// Removes and returns the drop waiting for `key`; false when none waits.
  [[nodiscard]] bool TakePendingDrop(const QString& key, PendingDrop* out);
  /// Forgets drops older than the expiry; returns how many went, their keys appended to
  /// `expiredKeys` when given.
  int32_t ExpirePendingDrops(uint64_t nowMicros, QStringList* expiredKeys = nullptr);
  [[nodiscard]] int32_t GetNumPendingDrops() const { return static_cast<int32_t>(pending_.size()); }

 private:
  uint64_t tableId_;
  uint32_t slot_ = 0;
  QHash<QString, PendingDrop> pending_;
};

}  // namespace msgkit
