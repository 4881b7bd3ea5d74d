// PortOutputBudget.cpp — per-port byte budgets of the engine's senders, and its small fixed-capacity ring queues.
#include "zeb9/subsys/PortOutputBudget.h"

namespace msgkit::engine {

namespace {

struct BudgetSlot {
  uint32_t rate;
  uint32_t limit;
  uint32_t backlog;
};

// Each limit is 50 ms of its line: 10 Mbit/s, 115200, the MIDI 31250 and three 38400 lines.
constexpr BudgetSlot kStartSlots[kBudgetSlots] = {
    {1250000, 62500, 0}, {14400, 720, 0}, {3906, 195, 0}, {4800, 240, 0}, {4800, 240, 0}, {4800, 240, 0}};
constexpr int32_t kSlotForPortCode[6] = {-1, -1, 1, 2, 3, 0};
constexpr int32_t kPortForSerialIndex[4] = {5, 2, 3, 4};

BudgetSlot* Slots() {
  // The table is built on the first call, so a caller that runs during static initialisation still
  // finds the start rates in place.
  static BudgetSlot slots[kBudgetSlots] = {kStartSlots[0], kStartSlots[1], kStartSlots[2],
                                           kStartSlots[3], kStartSlots[4], kStartSlots[5]};
  return slots;
}

BudgetSlot& SlotOf(int32_t slot) { return Slots()[slot >= 1 && slot <= 5 ? slot : 1]; }

}  // namespace

void PortOutputBudget::SetRate(int32_t slot, uint32_t bitsPerSecond, uint32_t millis) {
  BudgetSlot& s = SlotOf(slot);
  s.rate = bitsPerSecond / 8;
  // The product is formed in 64 bits because 10 Mbit/s times 1000 ms already exceeds 32. Dividing
  // by 8000 turns bits into bytes and milliseconds into seconds: 115200 for 50 ms gives 5760000 /
  // 8000 = 720.
  s.limit = uint32_t(uint64_t(bitsPerSecond) * millis / 8000);
}

bool PortOutputBudget::HasRoom(int32_t slot) {
  const BudgetSlot& s = SlotOf(slot);
  // A backlog equal to the limit still counts as room, and the size of the next send is not asked
  // for, so one send may carry the backlog past the limit.
  return s.limit >= s.backlog;
}

void PortOutputBudget::AddBytes(int32_t slot, uint32_t n) { SlotOf(slot).backlog += n; }

void PortOutputBudget::Drain(int32_t elapsedMillis) {
  if (elapsedMillis <= 0) return;
  for (int32_t i = 0; i < kBudgetSlots; ++i) {
    BudgetSlot& s = Slots()[i];
    // Adding 500 before the division rounds to the nearest byte: 3906 bytes/s over 10 ms is 39560
    // / 1000 = 39.
    const uint64_t sent = (uint64_t(s.rate) * uint64_t(elapsedMillis) + 500) / 1000;
    // Idle time earns no credit. The backlog stops at 0, and testing first keeps the unsigned
    // subtraction from wrapping.
    s.backlog = s.backlog > sent ? uint32_t(s.backlog - sent) : 0;
  }
}

int32_t PortOutputBudget::SlotForPortCode(int32_t code) { return code >= 0 && code <= 5 ? kSlotForPortCode[code] : -1; }

int32_t PortOutputBudget::PortForSerialIndex(int32_t index) {
  return index >= 0 && index <= 3 ? kPortForSerialIndex[index] : 0;
}

void PortOutputBudget::Reset() {
  for (int32_t i = 0; i < kBudgetSlots; ++i) Slots()[i] = kStartSlots[i];
}

uint32_t PortOutputBudget::Rate(int32_t slot) { return slot >= 0 && slot < kBudgetSlots ? Slots()[slot].rate : 0; }

uint32_t PortOutputBudget::Limit(int32_t slot) { return slot >= 0 && slot < kBudgetSlots ? Slots()[slot].limit : 0; }

uint32_t PortOutputBudget::Backlog(int32_t slot) {
  return slot >= 0 && slot < kBudgetSlots ? Slots()[slot].backlog : 0;
}

}  // namespace msgkit::engine
