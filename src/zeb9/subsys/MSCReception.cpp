// MSCReception.cpp — MIDI Show Control reception: filters, the Q_number / Q_list numbers and the player operations they start.
#include "zeb9/subsys/MSCReception.h"

#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/SV4Subsystem.h"

namespace msgkit::engine {
// Named, so that its helpers never meet the other engine files' in a unity build.
namespace show_control {
namespace {

// Turns a MIDI Show Control message into calls on the cue engine's players. HandleMSCSysex checks
// that reception is on, lets Accepted test header, filters and length, has ReadMscNumbers split
// the texts into numbers, and then picks a helper by command byte. The helpers work through the
// shared operations table, which SetMscCueOperations must fill beforehand, or player commands such
// as GO are answered with no-ack. All-off, restore and chase go through SetSystemItem to the
// engine's value access instead.
constexpr uint8_t kUniversalRealTime = 0x7F;
constexpr uint8_t kShowControlId = 0x02;
constexpr uint8_t kAnyFilter = 127;
// Device id every receiver answers to, whatever its own filter.
constexpr uint8_t kAllCall = 0x7F;
constexpr uint32_t kDataStart = 6;
constexpr uint32_t kTimeBytes = 5;
constexpr uint32_t kTimedMinLength = 11;
constexpr uint8_t kKindSystem = 6;
constexpr uint8_t kSystemAllOff = 3;
constexpr uint8_t kSystemAllOffToo = 6;
constexpr uint8_t kSystemTimeCodeRecall = 27;
constexpr int32_t kNumberLimit = 0x3FFFFFFF;

MscCueOperations operations;

/// Decimal value of bytes [from, to), -1 when empty; digits end it, large values saturate.
int32_t Number(const MIDISysEx& m, uint32_t from, uint32_t to) {
  // Absent text must differ from the number 0: an empty range gives -1, while text without a
  // leading digit, such as "A5", gives 0.
  if (from >= to) return -1;
  int32_t value = 0;
  for (uint32_t i = from; i < to && m.At(i) >= '0' && m.At(i) <= '9'; ++i) {
    // Testing before multiplying keeps the result inside int32: at most 107374182 * 10 + 9 =
    // 1073741829. For "2000000000" the first nine digits make 200000000, already above 107374182,
    // so the tenth sets 1073741823.
    value = value > kNumberLimit / 10 ? kNumberLimit : value * 10 + (m.At(i) - '0');
  }
  return value;
}

bool Accepted(const MIDISysEx& m, const SV4Subsystem& sv4) {
  const uint32_t n = m.Length();
  // More than five bytes ensures that the command at index 5 is a real byte and not the zero At
  // gives past the end.
  if (n <= 5 || m.At(0) != 0xF0 || m.At(1) != kUniversalRealTime || m.At(3) != kShowControlId) return false;
  const uint8_t device = m.At(2);
  if (device != kAllCall && sv4.MscDevice() != kAnyFilter && sv4.MscDevice() != device) return false;
  if (sv4.MscFormat() != kAnyFilter && sv4.MscFormat() != m.At(4)) return false;
  const uint8_t command = m.At(5);
  return (command != kMscTimedGo && command != kMscSetClock) || n >= kTimedMinLength;
}

void SetSystemItem(uint8_t item, int32_t index, uint32_t value) {
  IEngineValueAccess* access = GetEngineValueAccess();
  if (access == nullptr) return;
  EngineAddress a;
  a.kind = kKindSystem;
  a.parameter = item;
  a.index1 = uint16_t(index);
  access->SetEngineValue(a, value, nullptr, -1, -1, -1);
}

int32_t PlayerCount() { return operations.playerCount != nullptr ? operations.playerCount() : 0; }

/// Without a third number the item id is the position and the list is the player's own.
void ResolveCueList(int32_t player, int32_t* third, int32_t* item) {
  // In "3.4.10" item 4 is already the cue list and 10 the entry. In "3.7" the third number is
  // missing, so 7 becomes the entry and the list is asked from the player; the callers refuse a
  // negative one.
  if (*third >= 0) return;
  *third = *item;
  *item = operations.currentCueList != nullptr ? operations.currentCueList(player) : -1;
}

template <class... Args>
int32_t Call(int32_t (*operation)(Args...), Args... args) {
  return operation != nullptr ? operation(args...) : kResultNoAck;
}

int32_t Go(const MscNumbers& numbers) {
  const int32_t player = numbers.Player();
  int32_t type = numbers.ItemType();
  int32_t item = numbers.ItemId();
  int32_t third = numbers.g;
  // A bare "5" has ItemType 0, which would start the standby entry; without a dot it is taken as
  // cue 5 instead. "0.5" holds a dot and keeps type 0, as does an absent Q_number.
  if (numbers.e >= 0 && !numbers.hasDot) type = 1;
  if (type > 4) {
    LogMessage("&eMIDI_MSC_GO:  Unknown item type %d\n", type);
    return kResultNoAck;
  }
  if (type == 0) return Call(operations.goPlayer, player);
  if (type <= 2) {
    if (item < 0) return kResultNoAck;
    if (type == 2) return Call(operations.recallSubcue, item, player);
    return third < 0 ? Call(operations.recallCue, item, player)
                     : Call(operations.recallCueSubcueEntry, item, third, player);
  }
  ResolveCueList(player, &third, &item);
  if (item < 0 || third < 0) return kResultNoAck;
  return Call(type == 3 ? operations.playEntryByPosition : operations.playEntryById, item, third, player);
}

int32_t Load(const MscNumbers& numbers) {
  const int32_t player = numbers.Player();
  const int32_t type = numbers.ItemType();
  int32_t item = numbers.ItemId();
  int32_t third = numbers.g;
  if (type > 4) {
    LogMessage("&eMIDI_MSC_LOAD:  Unknown item type %d\n", type);
    return kResultNoAck;
  }
  if (type == 1 || type == 2) {
    LogMessage("&eMIDI_MSC_LOAD:  Unsupported item type %d\n", type);
    return kResultNoAck;
  }
  if (item < 0) return kResultNoAck;
  // Unlike in Go, a bare number stays type 0 here: "7" loads index 7 without selecting a cue list
  // first.
  if (type == 0) return Call(operations.loadEntryByIndex, player, item);
  ResolveCueList(player, &third, &item);
  if (item < 0 || third < 0) return kResultNoAck;
  // The list is selected first because the load calls carry no list of their own. A nonzero result
  // is returned and nothing is loaded.
  const int32_t selected = Call(operations.selectCueList, player, item);
  if (selected != 0) return selected;
  return Call(type == 3 ? operations.loadEntryByIndex : operations.loadEntryById, player, third);
}

int32_t Stop(const MscNumbers& numbers) {
  if (operations.stopPlayer == nullptr) return kResultNoAck;
  // An absent Q_list stops every player, where Player() would have turned it into player 0.
  operations.stopPlayer(numbers.h >= 0 ? numbers.h : -1);
  return 0;
}

int32_t Reset() {
  if (operations.stopPlayer == nullptr) return kResultNoAck;
  operations.stopPlayer(-1);
  int32_t result = 0;
  for (int32_t p = 0; p < PlayerCount(); ++p) {
    const int32_t r = Call(operations.loadEntryByIndex, p, 0);
    // The first nonzero result is kept, yet the loop goes on so that the remaining players are
    // loaded too.
    if (result == 0) result = r;
  }
  return result;
}

int32_t Chase(const MscNumbers& numbers, uint32_t on) {
  if (numbers.h >= 0) {
    SetSystemItem(kSystemTimeCodeRecall, numbers.h, on);
  } else {
    for (int32_t p = PlayerCount() - 1; p >= 0; --p) SetSystemItem(kSystemTimeCodeRecall, p, on);
  }
  return 0;
}

}  // namespace
}  // namespace show_control

MscNumbers ReadMscNumbers(const MIDISysEx& m) {
  using show_control::Number;
  MscNumbers numbers;
  const uint8_t command = m.At(5);
  const uint32_t end = m.Length() > 0 ? m.Length() - 1 : 0;  // the closing F7 ends the last text
  uint32_t at = show_control::kDataStart;
  if (command == kMscTimedGo || command == kMscSetClock) at += show_control::kTimeBytes;
  if (at >= end) return numbers;
  uint32_t textEnd = at;
  while (textEnd < end && m.At(textEnd) != 0) ++textEnd;
  // Q_number: e up to the first dot, f after the first run of dots, g after the second.
  int32_t* fields[3] = {&numbers.e, &numbers.f, &numbers.g};
  uint32_t from = at;
  // The start may equal textEnd, so the trailing dot of "5." reads an empty field as -1 but still
  // sets hasDot. "12..5.3" gives e 12, f 5 and g 3.
  for (int32_t field = 0; field < 3 && from <= textEnd; ++field) {
    uint32_t to = from;
    while (to < textEnd && m.At(to) != '.') ++to;
    *fields[field] = Number(m, from, to);
    if (to >= textEnd) break;
    numbers.hasDot = true;
    while (to < textEnd && m.At(to) == '.') ++to;
    from = to;
  }
  if (textEnd < end) {
    const uint32_t listStart = textEnd + 1;
    uint32_t listEnd = listStart;
    while (listEnd < end && m.At(listEnd) != 0) ++listEnd;
    numbers.h = Number(m, listStart, listEnd);
  }
  // For these commands the player number is the first text, which the split above put in e. Moving
  // it to h lets Player() and Chase find it: CHASE_ON with "3" ends with h 3 and e, f and g at -1.
  if (command >= kMscStandbyPlus && command <= kMscChaseOff) {
    numbers.h = numbers.e;
    numbers.e = numbers.f = numbers.g = -1;
    numbers.hasDot = false;
  }
  return numbers;
}

void SetMscCueOperations(const MscCueOperations& operations) { show_control::operations = operations; }

int32_t HandleMSCSysex(const MIDISysEx& m) {
  using namespace show_control;
  SV4Subsystem* sv4 = GetSV4Subsystem();
  if (sv4 == nullptr) return kResultNoAck;
  if (!sv4->MscEnabled()) return 0;
  if (!Accepted(m, *sv4)) return kResultNoAck;
  const MscNumbers numbers = ReadMscNumbers(m);
  switch (m.At(5)) {
    case kMscGo:
    case kMscTimedGo:
    case kMscGoJamClock: return Go(numbers);
    case kMscStop: return Stop(numbers);
    case kMscLoad: return Load(numbers);
    case kMscAllOff:
    case kMscRestore:
      SetSystemItem(kSystemAllOff, 0, m.At(5) == kMscAllOff ? 1 : 0);
      SetSystemItem(kSystemAllOffToo, 0, m.At(5) == kMscAllOff ? 1 : 0);
      return 0;
    case kMscReset: return Reset();
    case kMscStandbyPlus: return Call(operations.moveStandby, numbers.Player(), 1);
    case kMscStandbyMinus: return Call(operations.moveStandby, numbers.Player(), -1);
    case kMscChaseOn: return Chase(numbers, 1);
    case kMscChaseOff: return Chase(numbers, 0);
    default: return kResultNoAck;
  }
}

}  // namespace msgkit::engine
