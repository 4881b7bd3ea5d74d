// ValueBurst.cpp — the numbered values of one delivery pass and the replies shared from them.
#include "controlpoints/ValueBurst.h"

namespace msgkit {

// Keeps addresses and values in two parallel queues, where one index names one entry, and beside
// them a small ring of replies looked up by what-code and positions. Append undoes its first half
// when the second fails, so the queues stay equally long.
int64_t ValueBurst::Append(const ControlPointAddress& address, const ControlPointValue& value) {
  if (addresses_.AppendItem(address) != 0) return -1;
  if (values_.AppendItem(value) != 0) {
    (void)addresses_.DropTailItem();  // present: appended above
    return -1;
  }
  return int64_t(addresses_.GetNumItems()) - 1;
}

void ValueBurst::Clear() {
  addresses_.RemoveAllItems();
  values_.RemoveAllItems();
  for (KeptReply& kept : replies_) {
    kept.positions.ReleaseItem();
    kept.reply.ReleaseItem();
  }
  nextReply_ = 0;
}

namespace {

bool SamePositions(const Queue<uint32_t>& a, const Queue<uint32_t>& b) {
  const uint32_t count = a.GetNumItems();
  if (count != b.GetNumItems()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

MessageRef ValueBurst::FindReply(uint32_t what, const BurstPositions& positions) const {
  // Tries object identity across all slots before the second loop compares positions item by item.
  for (const KeptReply& kept : replies_) {
    if (kept.reply && kept.reply->what == what && kept.positions.GetItem() == &positions) return kept.reply;
  }
  for (const KeptReply& kept : replies_) {
    if (kept.reply && kept.reply->what == what && SamePositions(kept.positions->items, positions.items)) {
      return kept.reply;
    }
  }
  return MessageRef();
}

void ValueBurst::KeepReply(const Ref<const BurstPositions>& positions, const MessageRef& reply) const {
  // Refusing an empty reference lets FindReply dereference the positions of any slot that holds a
  // reply.
  if (!positions) return;
  KeptReply& kept = replies_[nextReply_];
  // Wraps 3 to 0, so a fifth reply overwrites the first.
  nextReply_ = (nextReply_ + 1) % kMaxKeptReplies;
  kept.positions = positions;
  kept.reply = reply;
}

}  // namespace msgkit
