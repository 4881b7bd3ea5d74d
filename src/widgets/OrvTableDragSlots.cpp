// OrvTableDragSlots.cpp — host-daemon keys of a table's server-copy drags and the drops waiting for them.
#include "widgets/OrvTableDragSlots.h"

namespace msgkit {

// Hands out rotating keys for drags and keeps drops under their key until TakePendingDrop collects
// them or ExpirePendingDrops gives them up.
QString OrvTableDragSlots::KeyOfSlot(uint32_t slot) const {
  return QStringLiteral("__asyncdrag:%1:%2").arg(tableId_).arg(slot % kNumSlots);
}

OrvTableDragSlots::Drag OrvTableDragSlots::NextDrag() {
  // The modulo in KeyOfSlot wraps the slot ahead: at slot 15 the key to remove is that of slot 5.
  Drag drag{KeyOfSlot(slot_ + kNumSlots / 2), KeyOfSlot(slot_)};
  slot_ = (slot_ + 1) % kNumSlots;
  return drag;
}

void OrvTableDragSlots::AddPendingDrop(const QString& key, const PendingDrop& drop) { pending_.insert(key, drop); }

bool OrvTableDragSlots::TakePendingDrop(const QString& key, PendingDrop* out) {
  auto it = pending_.find(key);
  if (it == pending_.end()) return false;
  *out = it.value();
  pending_.erase(it);
  return true;
}

int32_t OrvTableDragSlots::ExpirePendingDrops(uint64_t nowMicros, QStringList* expiredKeys) {
  int32_t removed = 0;
  for (auto it = pending_.begin(); it != pending_.end();) {
    // The first test keeps the unsigned subtraction from wrapping to a huge age when a drop's time
    // is later than nowMicros.
    if (nowMicros >= it->sinceMicros && nowMicros - it->sinceMicros >= kPendingDropExpiryMicros) {
      if (expiredKeys != nullptr) expiredKeys->append(it.key());
      it = pending_.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

}  // namespace msgkit
