// EngineSystemItems.cpp — engine values of kinds 4 and 6: plug-in settings, labels, system items and routing texts.
#include "zeb9/casl/EngineValues.h"

#include "zeb9/casl/CaslSubsystem.h"
#include "zeb9/casl/CueListSysex.h"
#include "zeb9/casl/CueSysex.h"
#include "zeb9/casl/MixerCore.h"
#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/ZarudoduvoMain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace msgkit::engine {

namespace {

// Answers and stores the engine values that are not plain mixer parameters: plug-in settings,
// labels, cue-player fields and commands, system items and routing texts. Reads fill an
// EngineValue and return false when the address names nothing; sets return without a result. Items
// that stand for mixer state go through the core, while the rest live in members such as labels_,
// plugIns_ and routing_. System item 4 loops back into ReadParameter and SetParameter, so one
// address can touch many channels. Some reads change state: an unset plug-in value is stored as
// its default, and a routing read counts down to the next rebuild.
constexpr uint32_t kMaxLabelChars = 31;
constexpr uint32_t kMaxIpTextChars = 63;
// The change counter runs up to 1000 inclusive and then restarts at 0, so a reader has to compare
// it for inequality, not for order.
constexpr int32_t kLabelCounterWrap = 1000;
constexpr uint32_t kMaxRoutingChars = 4096;
// After a rebuild, nine reads of the same routing text come from the cache and the tenth builds it
// again.
constexpr int32_t kRoutingCountdown = 10;
// Upper end of the pan range in the routing test. The pan assumed without a pan bank, 630, is its
// middle.
constexpr int32_t kPanSideLimit = 1260;
// Equals 0x3FFF, the number the document interface also gives for a missing entry.
constexpr uint32_t kNoPlayerId = 16383;
// The table needs sixteen entries because its index is masked with 15. It skips 11, 19 and 59, so
// it cannot be replaced by a walk over consecutive primes.
constexpr int32_t kPrimes[16] = {3, 5, 7, 13, 17, 23, 29, 31, 37, 41, 43, 47, 53, 61, 67, 71};

// Gives the value of a plug-in setting that was never stored. For parameters 5 to 8 index2 picks
// one of two defaults by zero or non-zero, and for 13 it picks a prime. An unlisted parameter
// defaults to 0, and so does the type, parameter 1.
uint32_t PlugInDefault(int32_t parameter, int32_t index2) {
  const bool second = index2 != 0;
  switch (parameter) {
    case 2: case 9: return 4;
    case 3: return 2000;
    case 4: return 10000;
    case 5: return second ? 930 : 900;
    case 6: return second ? 1000 : 3500;
    case 7: return second ? 125 : 1000;
    case 8: return second ? 0 : 8000;
    case 11: return 5000;
    case 12: case 19: case 21: return 760;
    // index2 15 gives 48 × 71 = 3408, and 16 wraps round to 48 × 3 = 144.
    case 13: return 48u * uint32_t(kPrimes[index2 & 15]);
    default: return 0;
  }
}

// Raw reads check the plug-in's type: type 1 owns parameters 2-8, 15, 20 and 25, type 2 owns 9-13 and 21.
bool TypeAllows(uint32_t type, int32_t parameter) {
  const bool first = (parameter >= 2 && parameter <= 8) || parameter == 15 || parameter == 20 || parameter == 25;
  const bool second = (parameter >= 9 && parameter <= 13) || parameter == 21;
  // A parameter in neither set, such as 1 or 14, passes whatever the type is, so the type itself
  // can be read raw.
  if (!first && !second) return true;
  return (first && type == 1) || (second && type == 2);
}

// Cuts the fraction toward zero and goes through int64, so a negative value wraps to its 32-bit
// form: -3.7 goes out as 4294967293, which is -3. Casting a negative float straight to uint32_t
// would be undefined.
uint32_t ToWireNumber(float v) { return uint32_t(int64_t(std::trunc(double(v)))); }

// Packs the code above two 12-bit indexes: code 61 with a = 2 and b = 5 gives 0x3D002005. Indexes
// above 4095 lose their upper bits and would share a key with a lower one.
uint32_t LabelKey(int32_t code, int32_t a, int32_t b) {
  return uint32_t(code) << 24 | (uint32_t(a) & 0xFFF) << 12 | (uint32_t(b) & 0xFFF);
}

// Routing: kind letters in text order (aux outputs, inputs, buses, outputs).
enum RouteKind : int32_t { kRouteAux = 0, kRouteInput = 1, kRouteBus = 2, kRouteOutput = 3 };
// Indexed by RouteKind, so the letters must stay in the order of the enum. That order also decides
// how the groups are sorted in the text.
constexpr char kRouteLetters[4] = {'A', 'I', 'B', 'O'};

}  // namespace

// ---- I/O points ----

ChannelIOPoint* EngineValues::ChannelPointOf(int32_t kind, int32_t channel) const {
  // Null can mean that no back end is attached, so callers test the result before use. The point
  // is used in place: SetSystemItem writes its gain and switch directly.
  DSPPlugInManager* backEnd = core_->BackEnd();
  return backEnd != nullptr ? backEnd->ChannelPoint(kind, channel) : nullptr;
}

// ---- labels ----

void EngineValues::SetLabel(int32_t code, int32_t indexA, int32_t indexB, const char* text) {
  const uint32_t key = LabelKey(code, indexA, indexB);
  // A null text deletes the label together with its counter, while an empty text is kept as a
  // label and counts as a change.
  if (text == nullptr) {
    (void)labels_.RemoveEntry(key);  // absent is fine
    return;
  }
  Label* label = labels_.GetOrPut(key, Label());
  if (label == nullptr) return;  // the table logged its out-of-memory
  label->text = String(text, uint32_t(std::min<size_t>(strlen(text), kMaxLabelChars)));
  // Steps on every set, even with the same text, so it tells of a set and not of a difference. 999
  // goes to 1000, and 1000 goes to 0.
  label->counter = label->counter + 1 > kLabelCounterWrap ? 0 : label->counter + 1;
}

// A missing label is still an answer, with counter 0 and an empty text, which is why the callers
// return true without a test.
void EngineValues::ReadLabel(int32_t code, int32_t indexA, int32_t indexB, EngineValue* value) const {
  value->hasText = true;
  const Label* label = labels_.GetValuePointer(LabelKey(code, indexA, indexB));
  value->number = label != nullptr ? uint32_t(label->counter) : 0;
  value->text = label != nullptr ? label->text : String();
}

// ---- kind 4 ----

bool EngineValues::ReadPlugIn(const EngineAddress& a, bool raw, EngineValue* value) {
  // A raw read first finds the plug-in's type, stored as parameter 1 at index2 0 of the same
  // address, and refuses a parameter which that type does not own. Other reads skip the test.
  if (raw) {
    EngineAddress typeAddress = a;
    typeAddress.parameter = 1;
    typeAddress.index2 = 0;
    // Looked up directly and not through ReadPlugIn, so the type check never stores a default
    // type.
    const uint32_t* type = plugIns_.GetValuePointer(1u << 31 | (PackEngineKey(typeAddress) & 0x1FFFFFFF));
    if (!TypeAllows(type != nullptr ? *type : 0, a.parameter)) return false;
  }
  // Bit 31 is set and the low 29 bits come from the packed address. SetEngineValue builds the same
  // key; if the two differed, stored values would not be found here.
  const uint32_t key = 1u << 31 | (PackEngineKey(a) & 0x1FFFFFFF);
  if (const uint32_t* stored = plugIns_.GetValuePointer(key)) {
    value->number = *stored;
    return true;
  }
  // An unset parameter 5 at index2 1 answers 930 and stores it, so the next read returns through
  // the lookup above.
  value->number = PlugInDefault(a.parameter, a.index2);
  (void)plugIns_.PutValue(key, value->number);  // a default that cannot be kept is still answered
  return true;
}

// ---- kind 0, parameter 117 ----

bool EngineValues::ReadMisc(const EngineAddress& a, EngineValue* value) {
  // Here index1 is the item and index2 the player. Sets of the same parameter use that order for
  // operation and player.
  const int32_t item = a.index1;
  const int32_t p = a.index2;
  const CueListPlayer* player = core_->GetPlayer(p);
  // A player field, or none without the player; negative ids (-1: none) read as none.
  const auto fieldOr = [&](int32_t CueListPlayer::*field) {
    const int32_t v = player != nullptr ? player->*field : -1;
    return v >= 0 ? uint32_t(v) : kNoPlayerId;
  };
  if (item >= 3 && item <= 10) {
    // Item 3 reads byte 5 and items 4 to 8 read bytes 0 to 4. The last two are crossed: item 9
    // reads byte 7 and item 10 byte 6. The player does not matter for these items.
    static constexpr int32_t kTimeCodeBytes[8] = {5, 0, 1, 2, 3, 4, 7, 6};
    value->number = core_->TimeCode().last[kTimeCodeBytes[item - 3]];
    return true;
  }
  switch (item) {
    case 0: value->number = fieldOr(&CueListPlayer::currentIndex); return true;      // active entry index
    case 1: value->number = uint32_t(GetCurrentEntryIndex(p)); return true;          // on-deck index
    case 2: value->number = uint32_t(GetCueListEntryCount(p)); return true;
    case 16: value->number = uint32_t(GetCurrentCueListId(p)); return true;
    case 17: value->number = fieldOr(&CueListPlayer::currentEntryKey); return true;  // active entry key
    case 18: value->number = uint32_t(GetCurrentEntryRef(p)); return true;           // on-deck entry key
    case 19: value->number = fieldOr(&CueListPlayer::currentCue); return true;       // active cue
    case 20: value->number = fieldOr(&CueListPlayer::lastSubcue); return true;       // active subcue
    case 21: value->number = uint32_t(GetCurrentEntryCueId(p)); return true;         // on-deck cue
    case 22: value->number = fieldOr(&CueListPlayer::pending); return true;          // waiting entry key
    default: break;
  }
  // The cycle figures belong to the engine, not to a player: they answer only the
  // engine's own port code.
  if (item < 11 || item > 14 || p != core_->OwnDevice()) return false;  // 15 fails too
  const MixerCore::CycleStatistics& stats = core_->CycleStats();
  switch (item) {
    case 11: value->number = stats.busyClocks / uint32_t(kClockTicksPerMs); break;
    case 12:  // percent of the cycle period spent in the cycle
      // The product is widened to 64 bits because a 32-bit one would overflow above 42,949,672
      // busy clocks. 250,000 busy clocks in a period of 1,000,000 give 25, and a period of 0 reads
      // as 0 instead of dividing by zero.
      value->number = stats.periodClocks != 0 ? uint32_t(uint64_t(stats.busyClocks) * 100 / stats.periodClocks) : 0;
      break;
    case 13: value->number = stats.periodClocks / uint32_t(kClockTicksPerMs); break;
    default: value->number = stats.cycles; break;
  }
  return true;
}

// Runs one player command. Operations 0 and 1 find an entry by index, 17 and 18 by id; 0 and 17
// also start it, while 1 and 18 only load it. Results are dropped, so a failed command is not
// reported from here.
void EngineValues::ControlPlayer(int32_t operation, int32_t player, int32_t value) {
  // A pick or a go made while the project is still on its way waits for it.
  if (HoldPlayerControl(operation, player, value)) return;
  switch (operation) {
    case 0:
      // The go depends on the load returning 0; after any other result the player gets no go for
      // this command.
      if (LoadEntryByIndex(player, value) == 0) (void)GoPlayer(player, false);
      return;
    case 1: (void)LoadEntryByIndex(player, value); return;
    // The outside form of no cue list, 16383, becomes -1 for the call.
    case 16: (void)SelectCueList(player, value == int32_t(kNoPlayerId) ? -1 : value, false); return;
    case 17:
      // Only the low 16 bits count as the entry id, so 65537 loads entry 1. The go passes true
      // here, where operation 0 passes false.
      if (LoadEntryById(player, value & 0xFFFF) == 0) (void)GoPlayer(player, true);
      return;
    case 18: (void)LoadEntryById(player, value & 0xFFFF); return;
    case 19: (void)RecallCue(value, player, false); return;
    case 20: (void)RecallSubcue(value, player, false); return;
    default: return;
  }
}

// ---- kind 6 ----

bool EngineValues::ChannelExists(int32_t kind, int32_t channel) const {
  // A channel must lie below both the configured count of its kind and kProcessingChannels. An
  // unknown kind has a count of 0, so it has no channels.
  const MixerCounts& n = core_->Counts();
  const int32_t count = kind == 0 ? n.inputs : (kind == 1 ? n.outputs : (kind == 2 ? n.auxOutputs : 0));
  return channel >= 0 && channel < count && channel < kProcessingChannels;
}

// Indexes mean something different from item to item. The caller has cleared the value beforehand,
// so an item sets only the fields it uses.
bool EngineValues::ReadSystemItem(const EngineAddress& a, EngineValue* value) {
  MixerCore& c = *core_;
  const int32_t i1 = a.index1;
  const int32_t i2 = a.index2;
  switch (a.parameter) {
    case 0:
      if (i1 >= c.Counts().metas || i1 >= 512) return false;
      // One bit per meta, kept by SetPfl: meta 10 is bit 2 of byte 1.
      value->number = (metaPfl_[i1 / 8] >> (i1 % 8)) & 1u;
      return true;
    case 1: value->number = additiveInputPfl_ ? 1 : 0; return true;
    case 2:
      if (c.SystemSwitches() == nullptr || i2 > 1) return false;
      value->number = uint32_t(c.SystemSwitches()->IsolationValue(0, i2));
      return true;
    case 3:
      if (c.SystemSwitches() == nullptr) return false;
      value->number = c.SystemSwitches()->Mute(0) != 0.0f ? 1 : 0;
      return true;
    case 4: {
      // This pair asks whether any meta has PFL on. Index1 0, handled further down, asks the same
      // of the channels of the parameter named by index2.
      if (i1 == 6 && i2 == 0) {
        value->number = 0;
        for (uint8_t byte : metaPfl_) value->number |= byte != 0 ? 1 : 0;
        return true;
      }
      if (i1 != 0) return false;
      value->number = 0;
      EngineAddress each;
      each.parameter = uint8_t(i2);
      for (int32_t ch = 0; ch < 400; ++ch) {
        each.index1 = uint16_t(ch);
        EngineValue v;
        // The first channel that cannot be read ends the search. With a bank of 48 switches the
        // read of index 48 fails, so the loop needs no count for each parameter.
        if (!ReadParameter(each, &v)) break;
        if (v.number != 0) {
          value->number = 1;
          break;
        }
      }
      return true;
    }
    case 5: value->number = storedByte_ == 255 ? 0 : storedByte_; return true;
    case 7: case 8: case 9: {
      const ChannelIOPoint* point = ChannelPointOf(a.parameter - 7, i1);
      if (point == nullptr) return false;
      // The offset keeps gains down to -2048 from going negative: a gain of 0 is sent as 4194304
      // and -6 as 2042 × 2048 = 4182016.
      value->number = uint32_t(int64_t((double(point->gain) + 2048.0) * 2048.0));
      return true;
    }
    case 17: {
      const ChannelIOPoint* point = ChannelPointOf(0, i1);
      if (point == nullptr) return false;
      value->number = point->switchOn != 0 ? 1 : 0;
      return true;
    }
    case 30: case 31: case 32: case 41: case 42: case 43: case 44: case 45: case 46: {
      // Gives 0 for inputs, 1 for outputs and 2 for aux outputs. Item 45 comes to (45 - 41) % 3 =
      // 1. Items 41 to 43 then read the link source and 44 to 46 the link enable.
      const int32_t kind = (a.parameter - (a.parameter <= 32 ? 30 : 41)) % 3;
      const DynamicsRecord* record = c.Processing().Dynamics(kind, i1, i2);
      if (record == nullptr) return false;
      if (a.parameter <= 32) {
        value->number = ToWireNumber(record->field[int32_t(DynamicsField::kFifth)]);
      } else {
        value->number = a.parameter <= 43 ? uint32_t(record->linkSource) : record->linkEnable;
      }
      return true;
    }
    case 6: value->number = uint32_t(int64_t(auxMute_)); return true;
    // The switch is stored inverted, and the set inverts it in the same way, so a value reads back
    // as it was set.
    case 10: value->number = engineSwitch_ == 0 ? 1 : 0; return true;
    case 11:
      if (i1 != OwnDeviceNumber()) return false;
      value->hasText = true;
      return true;
    case 13: case 34:
      if (i1 != OwnDeviceNumber()) return false;
      value->number = 0;
      return true;
    case 12:
      if (i1 >= c.Counts().inputs || i1 >= 400) return false;
      value->number = inputFlags_[i1];
      return true;
    case 15: value->number = ProjectSignature(); return true;
    case 20: case 21: case 22:
      if (!ChannelExists(a.parameter - 20, i1)) return false;
      value->number = c.Processing().FlushSummary(a.parameter - 20, i1);
      return true;
    case 23: case 24: case 25:
      if (!ChannelExists(a.parameter - 23, i1)) return false;
      // Sent one higher than stored, so -1 goes out as 0. The set takes the one off again.
      value->number = uint32_t(int32_t(c.Processing().Assignment(a.parameter - 23, i1)) + 1);
      return true;
    case 38: case 39: case 40: {
      const ChannelEqRecord* eq = c.Processing().Eq(a.parameter - 38, i1);
      if (eq == nullptr || !ChannelExists(a.parameter - 38, i1)) return false;
      value->number = eq->delayEnable;
      return true;
    }
    case 18: value->number = rampRate_; return true;
    case 19: value->number = uint32_t(c.TaperForCategory(i1)); return true;
    case 26: value->number = timeCodeParsing_ ? 1 : 0; return true;
    case 27: {
      CueListPlayer* player = c.GetPlayer(i1);
      if (player == nullptr) return false;
      value->number = player->timeCodeRecall ? 1 : 0;
      return true;
    }
    case 28: value->number = syncMapsFollow_ ? 1 : 0; return true;
    case 29:
      value->number = ipTextCounter_;
      value->hasText = true;
      value->text = ipText_;
      return true;
    case 33: value->number = engineNumber_; return true;
    case 35: {
      // Index1 is the level parameter and index2 the channel: parameter 14 with channel 3 has the
      // key 0x000E0003.
      const uint32_t key = uint32_t(i1) << 16 | uint32_t(i2);
      RoutingCache* cache = routing_.GetOrPut(key, RoutingCache());
      if (cache == nullptr) return false;
      // The countdown belongs to one cached text and moves only when that text is read. A routing
      // change can therefore stay unseen for up to nine reads.
      if (--cache->countdown <= 0) {
        const String text = DescribeRouting(i2, i1);
        // The counter moves only for a different text, so a reader can skip a text whose counter
        // stands still. The countdown restarts either way.
        if (!(text == cache->text)) {
          cache->text = text;
          ++cache->counter;
        }
        cache->countdown = kRoutingCountdown;
      }
      value->number = cache->counter;
      value->hasText = true;
      value->text = cache->text;
      return true;
    }
    case 36: value->number = 0; return true;
    case 37: value->number = additiveMetaPfl_ ? 1 : 0; return true;
    case 47: case 48: case 49:
      // Items 47, 48 and 49 use label codes 61, 65 and 69. Index2 goes in first, and the set must
      // keep that order to reach the same label.
      ReadLabel(61 + 4 * (a.parameter - 47), i2, i1, value);
      return true;
    default:
      return false;
  }
}

void EngineValues::SetSystemItem(const EngineAddress& a, uint32_t number, const char* text) {
  MixerCore& c = *core_;
  const int32_t i1 = a.index1;
  const int32_t i2 = a.index2;
  // Items 10 and 17 compare with 0.5 instead; for whole numbers that comes to the same.
  const bool on = number != 0;
  switch (a.parameter) {
    case 0: return SetPfl(true, i1, on);
    case 1: additiveInputPfl_ = on; return;
    case 2:
      if (c.SystemSwitches() != nullptr) c.SystemSwitches()->SetIsolated(0, i2, int32_t(number));
      return;
    case 3:
      if (c.SystemSwitches() != nullptr) c.SystemSwitches()->SetMute(0, on);
      return;
    case 4: {
      if (i1 == 6 && i2 == 0) {
        for (int32_t m = 0; m < c.Counts().metas; ++m) SetPfl(true, m, on);
        return;
      }
      if (i1 == 2 && number == 0) {
        // Index2 names the meter whose clip bits are all cleared. Clips can only be cleared this
        // way: a non-zero number falls through to the test below and returns.
        const int32_t kind = i2 == 14 ? 0 : (i2 == 38 ? 1 : (i2 == 45 ? 2 : -1));
        if (kind >= 0) std::fill(std::begin(clips_[kind]), std::end(clips_[kind]), 0u);
        return;
      }
      if (i1 != 0) return;
      EngineAddress each;
      each.parameter = uint8_t(i2);
      for (int32_t ch = 0; ch < 400; ++ch) {
        each.index1 = uint16_t(ch);
        EngineValue v;
        // The read only tests that the channel exists; its value is unused. The first failure ends
        // the loop before the set.
        if (!ReadParameter(each, &v)) break;
        SetParameter(each, float(number), nullptr);
      }
      return;
    }
    case 6: auxMute_ = float(number); c.SetAuxMute(auxMute_); return;
    case 7: case 8: case 9:
      // Undoes the read form: 4182016 / 2048 - 2048 = -6.
      if (ChannelIOPoint* point = ChannelPointOf(a.parameter - 7, i1)) point->gain = float(number) / 2048.0f - 2048.0f;
      return;
    case 17:
      if (ChannelIOPoint* point = ChannelPointOf(0, i1)) point->switchOn = float(number) > 0.5f ? 1 : 0;
      return;
    case 30: case 31: case 32:
      (void)c.Processing().SetDynamics(a.parameter - 30, i1, i2, DynamicsField::kFifth, float(number));
      return;
    case 41: case 42: case 43: case 44: case 45: case 46: {
      const int32_t kind = (a.parameter - 41) % 3;
      const DynamicsRecord* record = c.Processing().Dynamics(kind, i1, i2);
      if (record == nullptr) return;
      // The core takes source and enable together, so the half that is not being set is passed
      // back as stored.
      const bool source = a.parameter <= 43;
      (void)c.Processing().SetDynamicsLink(kind, i1, i2, source ? record->linkEnable != 0 : on,
                                           source ? int32_t(number) : record->linkSource);
      return;
    }
    case 12:
      if (i1 >= c.Counts().inputs || i1 >= 400) return;
      inputFlags_[i1] = on ? 1 : 0;
      c.SetInputEnabled(i1, on);
      return;
    case 23: case 24: case 25:
      if (i1 < 400) c.Processing().SetAssignment(a.parameter - 23, i1, int16_t(int32_t(number) - 1));
      return;
    case 38: case 39: case 40: (void)c.Processing().SetDelayEnable(a.parameter - 38, i1, on); return;
    case 10: engineSwitch_ = float(number) <= 0.5f ? 1 : 0; return;
    case 18:
      if (number > 50) {
        // The number is scaled by 0.6, rounded, clamped to 64 to 2000 and scaled back, so it may
        // read back changed: 1000 stays 1000, 100 becomes 106 and 5000 becomes 3333. Numbers up to
        // 50 are ignored.
        int64_t rate = int64_t(double(number) * 0.0001 * 6000 + 0.5);
        rate = std::clamp<int64_t>(rate, 64, 2000);
        rampRate_ = uint32_t(rate * 10000 / 6000);
      }
      return;
    case 19: c.SetTaperForCategory(i1, int32_t(number)); return;
    case 26:
      // Acts only on a change, so repeating the same set neither logs nor notifies again.
      if (timeCodeParsing_ != on) {
        timeCodeParsing_ = on;
        c.SetTimeCodeParsing(on);
        LogMessage("All parsing of incoming time code is now %s", on ? "ENABLED" : "DISABLED");
        if (SV4Subsystem* sv4 = GetSV4Subsystem()) sv4->NotifyDSPSwitch(on ? 1 : 0);
      }
      return;
    case 27: c.SetTimeCodeRecall(i1, on); return;
    case 28:
      if (syncMapsFollow_ != on) {
        syncMapsFollow_ = on;
        c.SetSyncMapsFollowTimeCode(on);
        LogMessage("Playing SyncMaps in response to incoming time code is now %s", on ? "ENABLED" : "DISABLED");
      }
      return;
    case 29:
      // A null text leaves text and counter alone, unlike a label, which it deletes.
      if (text == nullptr) return;
      ipText_ = String(text, uint32_t(std::min<size_t>(strlen(text), kMaxIpTextChars)));
      ++ipTextCounter_;
      return;
    case 33: engineNumber_ = number; return;
    case 37: additiveMetaPfl_ = on; return;
    case 47: case 48: case 49: return SetLabel(61 + 4 * (a.parameter - 47), i2, i1, text);
    default: return;  // read-only items, and items above 49
  }
}

// ---- routing text ----

String EngineValues::DescribeRouting(int32_t channel, int32_t levelParameter) {
  // Lists a channel and everything it connects to, in one-based numbers. Input 2 feeding buses 0
  // and 1 and outputs 0 and 3 gives I3;B1-2;O1,4. An unconfigured mixer, an unknown channel or
  // another level parameter gives an empty text.
  MixerCore& c = *core_;
  if (!c.IsConfigured()) return String();
  const MixerCounts& n = c.Counts();
  std::vector<std::pair<int32_t, int32_t>> found;
  auto add = [&](int32_t kind, int32_t number) { found.emplace_back(kind, number); };
  auto reaches = [&](int32_t input, int32_t bus) {
    BusAssignLists* lists = c.BusAssigns();
    if (lists == nullptr || input >= n.inputs) return false;
    // The middle position leaves both sides open, so without a pan bank each assigned bus counts
    // as reached.
    float pan = 630.0f;
    if (c.Pans() != nullptr) (void)c.Pans()->Read(input, &pan);
    const BusAssignLists::Entry* entries = lists->Entries(input);
    for (int32_t j = 0; j < lists->Used(input); ++j) {
      if (entries[j].bus != bus) continue;
      // Even list positions close at a pan of 1260, odd ones at 0. A bus listed at both an even
      // and an odd position is therefore reached at any pan.
      const bool sideOpen = (j % 2) == 0 ? pan < float(kPanSideLimit) : pan > 0.0f;
      if (sideOpen) return true;
    }
    return false;
  };
  auto matrixFeeds = [&](int32_t bus, int32_t output) {
    FaderBank* row = c.MatrixRow(bus);
    // Wire reads cut fractions, so 1.0 is the lowest level that reads as non-zero.
    return row != nullptr && output < row->Count() && row->Value(output) >= 1.0f;
  };
  auto auxFeeds = [&](int32_t input, int32_t aux) {
    FaderBank* row = c.AuxSendRow(aux);
    return row != nullptr && input < row->Count() && row->Value(input) >= 1.0f;
  };
  // The level parameter sets the direction: 14 goes from an input through its buses to outputs and
  // also to aux outputs, 38 goes back from an output to inputs, 30 looks both ways from a bus, and
  // 45 finds the inputs of an aux output.
  switch (levelParameter) {
    case 45:
      if (channel >= n.auxOutputs) return String();
      add(kRouteAux, channel);
      for (int32_t i = 0; i < n.inputs; ++i) {
        if (auxFeeds(i, channel)) add(kRouteInput, i);
      }
      break;
    case 14:
      if (channel >= n.inputs) return String();
      add(kRouteInput, channel);
      for (int32_t b = 0; b < n.buses; ++b) {
        if (!reaches(channel, b)) continue;
        add(kRouteBus, b);
        for (int32_t o = 0; o < n.outputs; ++o) {
          if (matrixFeeds(b, o)) add(kRouteOutput, o);
        }
      }
      for (int32_t x = 0; x < n.auxOutputs; ++x) {
        if (auxFeeds(channel, x)) add(kRouteAux, x);
      }
      break;
    case 30:
      if (channel >= n.buses) return String();
      add(kRouteBus, channel);
      for (int32_t i = 0; i < n.inputs; ++i) {
        if (reaches(i, channel)) add(kRouteInput, i);
      }
      for (int32_t o = 0; o < n.outputs; ++o) {
        if (matrixFeeds(channel, o)) add(kRouteOutput, o);
      }
      break;
    case 38:
      if (channel >= n.outputs) return String();
      add(kRouteOutput, channel);
      for (int32_t b = 0; b < n.buses; ++b) {
        if (!matrixFeeds(b, channel)) continue;
        add(kRouteBus, b);
        for (int32_t i = 0; i < n.inputs; ++i) {
          if (reaches(i, b)) add(kRouteInput, i);
        }
      }
      break;
    default:
      return String();
  }
  // Sorting groups the kinds and orders the numbers, which the loop below relies on. It must come
  // before unique, which removes only neighbouring repeats, such as an output fed by two buses.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::string text;
  char piece[32];
  for (size_t k = 0; k < found.size();) {
    const int32_t kind = found[k].first;
    // Turns the comma left by the previous group into the separator between groups.
    if (!text.empty()) text.back() = ';';
    text += kRouteLetters[kind];
    while (k < found.size() && found[k].first == kind) {
      size_t end = k;
      // Extends the run while the next number follows directly: 0, 1, 2 and 5 are printed as
      // 1-3,6.
      while (end + 1 < found.size() && found[end + 1].first == kind && found[end + 1].second == found[end].second + 1) {
        ++end;
      }
      if (end == k) {
        snprintf(piece, sizeof(piece), "%lu,", static_cast<unsigned long>(found[k].second + 1));
      } else {
        snprintf(piece, sizeof(piece), "%lu-%lu,", static_cast<unsigned long>(found[k].second + 1),
                 static_cast<unsigned long>(found[end].second + 1));
      }
      text += piece;
      k = end + 1;
    }
  }
  if (!text.empty()) text.pop_back();  // the final comma
  if (text.size() > kMaxRoutingChars) text.resize(kMaxRoutingChars);
  return String(text.c_str());
}

}  // namespace msgkit::engine
