// EngineValues.cpp — engine values by address: kind dispatch, the mixer parameters, meters, clips and isolation.
#include "zeb9/casl/EngineValues.h"

#include "zeb9/casl/EngineDocument.h"
#include "zeb9/casl/MapValues.h"
#include "zeb9/casl/MixerCore.h"
#include "zeb9/casl/Panoscape.h"
#include "zeb9/casl/ParameterIds.h"
#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/EngineLog.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace msgkit::engine {

namespace {

// Routes each engine address by kind to the store that holds its value, and reads or sets it
// there. GetEngineValue and SetEngineValue are the main entries; until the mixer is configured
// they accept only a short list of addresses. Mixer parameters are matched in a fixed order:
// special ids, faders, switches, dynamics, then a switch over the rest. Numbers arrive as
// uint32_t, are mostly kept as floats and lose their fraction on reading. Banks come from the core
// at each call and may be null, so they are tested before use. Recalls and set-all calls have
// range forms of their own.
constexpr int32_t kKindParam = 0;
constexpr int32_t kKindMeter = 1;
constexpr int32_t kKindClip = 2;
constexpr int32_t kKindMapValue = 3;
constexpr int32_t kKindPlugIn = 4;
constexpr int32_t kKindSystem = 6;
constexpr int32_t kKindMapMotion = 7;
// Kind 3 values an input's Panoscape parameters stand for, and the map number of none.
constexpr uint8_t kMapValueRate = 10;
constexpr uint8_t kMapValueMap = 15;
// Seen outside as the number of no map. Kind 3 itself uses 0 for none and the map number plus one
// otherwise, so both directions convert.
constexpr uint32_t kNoMapNumber = 0x3FFF;
constexpr int32_t kMiscValues = 117;
constexpr int32_t kShortLabel = 1;
constexpr int32_t kMapIsolation = 17;
// Limits meter reads and clip bits alike; 512 channels fill sixteen 32-bit clip words per meter
// kind.
constexpr int32_t kMeterChannels = 512;
// Kinds of an aux output's I/O point: aux sends read on mono and right points, the panner on left ones.
constexpr uint8_t kPointMono = 1;
constexpr uint8_t kPointPairLeft = 2;
constexpr uint8_t kPointPairRight = 3;
// Switch parameters: bank (0 meta, 1 input, 2 bus, 3 output, 4 aux) and bit (0 mute, 1 solo, 2 invert).
struct SwitchParameter {
  int32_t parameter;
  int32_t bank;
  int32_t bit;
};
// ReadParameter and SetParameter both search this table, so they agree on bank and bit. GuardOf
// and SetParameterForAll list switch ids separately and need their own change when a switch is
// added.
constexpr SwitchParameter kSwitchParameters[] = {
    {7, 0, 1},  {86, 0, 0}, {87, 0, 2}, {8, 1, 0},  {9, 1, 1},  {10, 1, 2}, {27, 2, 0}, {28, 2, 1},
    {29, 2, 2}, {35, 3, 0}, {36, 3, 1}, {37, 3, 2}, {42, 4, 0}, {43, 4, 1}, {44, 4, 2},
};

// Dynamics parameters by channel kind: enable, type, threshold, attack, release, ratio, output gain.
constexpr int32_t kDynamicsParameters[3][7] = {
    {18, 19, 20, 21, 22, 23, 24}, {25, 26, 53, 54, 58, 59, 89}, {98, 99, 113, 118, 119, 120, 121}};
// Column order of kDynamicsParameters. The two must match: parameter 23 is row 0, column 5, and so
// the ratio of an input.
constexpr DynamicsField kDynamicsFields[7] = {DynamicsField::kEnable,  DynamicsField::kType,
                                              DynamicsField::kThreshold, DynamicsField::kAttack,
                                              DynamicsField::kRelease, DynamicsField::kRatio,
                                              DynamicsField::kOutputGain};

// Parameters of the isolation table: guard parameter and the index that holds the channel.
struct IsolationGuard {
  // A guard of -1 means that the table does not protect the parameter. Otherwise channelIndex is 1
  // or 2, naming the address index that holds the channel.
  int32_t guard = -1;
  int32_t channelIndex = 0;
};

// Finds the isolation switch that protects a parameter: 97 for inputs, 101 for buses, 103 for
// outputs, 105 for aux outputs and 123 for metas. Parameter 62 gives {97, 2}, because EQ addresses
// hold the band in index1 and the channel in index2. The solo parameters 7, 9, 28, 36 and 43 are
// in no list, so they stay unguarded.
IsolationGuard GuardOf(int32_t p) {
  auto in = [p](std::initializer_list<int32_t> list) {
    for (int32_t x : list) {
      if (x == p) return true;
    }
    return false;
  };
  if (in({8, 10, 11, 14, 17, 88, 112})) return {97, 1};
  if ((p >= 18 && p <= 24) || in({51, 52, 56, 57}) || (p >= 61 && p <= 64)) return {97, 2};
  if (in({27, 29, 30, 90, 114})) return {101, 1};
  if (in({35, 37, 38, 41, 91, 115})) return {103, 1};
  if (in({25, 26, 53, 54, 58, 59, 89}) || (p >= 65 && p <= 68)) return {103, 2};
  if (in({42, 44, 45, 48, 92, 116})) return {105, 1};
  if ((p >= 69 && p <= 72) || in({98, 99, 113, 118, 119, 120, 121})) return {105, 2};
  if (in({6, 83, 86, 87})) return {123, 1};
  return {};
}

// The row found is the channel kind and the column the field; slot is that field as a number, for
// indexing a record. The outputs are written only on success, so they must not be used after
// false.
bool FindDynamics(int32_t parameter, int32_t* kind, DynamicsField* field, int32_t* slot) {
  for (int32_t k = 0; k < 3; ++k) {
    for (int32_t f = 0; f < 7; ++f) {
      if (kDynamicsParameters[k][f] == parameter) {
        *kind = k;
        *field = kDynamicsFields[f];
        *slot = int32_t(kDynamicsFields[f]);
        return true;
      }
    }
  }
  return false;
}

// These parameters have one fader bank each. 2 and 5 hold a single system-wide value, which
// callers address as channel 0. Matrix and aux send levels, 55 and 57, are left out because they
// need a row as well as a column.
bool IsFaderParameter(int32_t p) {
  switch (p) {
    case 2: case 5: case 6: case 14: case 30: case 38: case 45: case 83: case 112: case 114: case 115: case 116:
      return true;
    default:
      return false;
  }
}

// The engine's parameter names by id; ids that name no store are "cpUnused<id>".
constexpr const char* kParameterNames[128] = {
    "cpUnused0", "cpShortLabel", "cpSystemLevel", "cpSysLvlWaitTime", "cpUnused4", "cpManualSysLevel", "cpMetaTrim",
    "cpMetaSolo", "cpInputMute", "cpInputSolo", "cpInputInvert", "cpPan", "cpUnused12", "cpUnused13", "cpInputLevel",
    "cpUnused15", "cpUnused16", "cpInputDelayTime", "cpInputDynamicsEnable", "cpInputDynamicsType",
    "cpInputDynamicsThreshold", "cpInputDynamicsAttackTime", "cpInputDynamicsReleaseTime", "cpInputDynamicsRatio",
    "cpInputDynamicsOutputGain", "cpOutputDynamicsEnable", "cpOutputDynamicsType", "cpBusMute", "cpBusSolo",
    "cpBusInvert", "cpBusLevel", "cpUnused31", "cpUnused32", "cpUnused33", "cpUnused34", "cpOutputMute",
    "cpOutputSolo", "cpOutputInvert", "cpOutputLevel", "cpUnused39", "cpUnused40", "cpOutputDelayTime",
    "cpAuxOutMute", "cpAuxOutSolo", "cpAuxOutInvert", "cpAuxOutLevel", "cpUnused46", "cpUnused47",
    "cpAuxOutDelayTime", "cpUnused49", "cpUnused50", "cpBusAssign", "cpBusAssignNum", "cpOutputDynamicsThreshold",
    "cpOutputDynamicsAttackTime", "cpMatrixLevel", "cpAuxPrePost", "cpAuxLevel", "cpOutputDynamicsReleaseTime",
    "cpOutputDynamicsRatio", "cpUnused60", "cpInputEQType", "cpInputEQGain", "cpInputEQFreq", "cpInputEQ_Q",
    "cpOutputEQType", "cpOutputEQGain", "cpOutputEQFreq", "cpOutputEQ_Q", "cpAuxOutEQType", "cpAuxOutEQGain",
    "cpAuxOutEQFreq", "cpAuxOutEQ_Q", "cpInputMapA", "cpUnused74", "cpUnused75", "cpUnused76", "cpUnused77",
    "cpUnused78", "cpUnused79", "cpUnused80", "cpUnused81", "cpUnused82", "cpMetaFaderLevel", "cpUnused84",
    "cpUnused85", "cpMetaMute", "cpMetaInvert", "cpInputMetaNum", "cpOutputDynamicsOutputGain", "cpBusMetaNum",
    "cpOutputMetaNum", "cpAuxOutMetaNum", "cpInputMapB", "cpInputMapRate", "cpUnused95", "cpUnused96",
    "cpInputManIso", "cpAuxOutDynamicsEnable", "cpAuxOutDynamicsType", "cpUnused100", "cpBusManIso", "cpUnused102",
    "cpOutputManIso", "cpUnused104", "cpAuxOutManIso", "cpInputEQChanBypass", "cpOutputEQChanBypass",
    "cpAuxOutEQChanBypass", "cpInputEQBandBypass", "cpOutputEQBandBypass", "cpAuxOutEQBandBypass", "cpInputTrim",
    "cpAuxOutDynamicsThreshold", "cpGroupTrim", "cpOutputTrim", "cpAuxOutTrim", "cpMiscValues",
    "cpAuxOutDynamicsAttackTime", "cpAuxOutDynamicsReleaseTime", "cpAuxOutDynamicsRatio",
    "cpAuxOutDynamicsOutputGain", "cpUnused122", "cpMetaManIso", "cpInputPFL", "cpOutputAFL", "cpAuxOutAFL",
    "cpAuxOutPan",
};

// Cuts toward zero: 630.9 goes out as 630, and -1.5 as 4294967295, the 32-bit form of -1. The step
// through int64 is needed because a negative float cast straight to unsigned is undefined.
uint32_t ToWire(float v) { return uint32_t(int64_t(std::trunc(double(v)))); }

// Cuts an inclusive range end to the last existing item. A count of 0 gives -1, which leaves the
// caller's range empty.
int32_t ClampedLast(int32_t last, int32_t count) { return last > count - 1 ? count - 1 : last; }

}  // namespace

// Turns a linear level into decibels plus 90, limited to 0 to 2047. It approximates the logarithm
// by the binary exponent plus a linear fraction, at 6.0206 dB per doubling. A level of 2^31 comes
// out just above 0 dB and reads 90.
uint32_t MeterReading(float level) {
  // The added 1000 keeps silence away from frexp's zero case. Level 0 comes to about -127 dB and
  // reads 0; without the offset, fraction 0 and exponent 0 would come to -12 dB and read 77.
  const double l = (std::fabs(double(level)) + 1000.0) * 4.6588877e-10;
  int exponent = 0;
  const double fraction = std::frexp(l, &exponent);  // l = fraction × 2^exponent, fraction in [0.5, 1)
  // Rewrites l as (1 + m) × 2^e with m from 0 up to 1, and takes m for the logarithm of 1 + m. For
  // l = 0.75 that is e = -1 and m = 0.5, so -3.01 dB where the exact figure is -2.50.
  const double e = double(exponent - 1);
  const double m = fraction * 2.0 - 1.0;
  const double decibels = 6.0206 * (e + m);
  if (decibels < -90.0) return 0;
  const double reading = decibels + 90.0;
  return reading > 2047.0 ? 2047u : uint32_t(reading);
}

const char* GetKindName(int32_t kind) {
  switch (kind) {
    case 0: return "Param";
    case 1: return "Meter";
    case 2: return "Clip";
    default: return kind >= 0 && kind <= 7 ? "" : "<unknown>";
  }
}

const char* GetParameterName(int32_t parameter) {
  return parameter >= 0 && parameter < 128 ? kParameterNames[parameter] : "<unknown>";
}

EngineValues::EngineValues(MixerCore* core) : core_(core) {
  std::fill(std::begin(inputFlags_), std::end(inputFlags_), uint8_t(1));  // inputs start enabled
}

EngineValues& GetEngineValues() {
  // Built on the first call, which also fetches the core. The pointer is then kept for the life of
  // the program.
  static EngineValues values(&GetMixerCore());
  return values;
}

// Names the addresses that work without a mixer configuration: short labels, player values and
// some system items. Reads and sets both ask here, so an item that must work before configuration
// has to be listed.
bool EngineValues::IsValidUnconfigured(const EngineAddress& a) const {
  if (a.kind == kKindParam) return a.parameter == kShortLabel || a.parameter == kMiscValues;
  if (a.kind != kKindSystem) return false;
  switch (a.parameter) {
    case 5: case 10: case 11: case 13: case 15: case 34: case 47: case 48: case 49: case 50: case 51:
      return true;
    default:
      return false;
  }
}

// Shortcut for internal reads of a number, without the raw check. On failure the output keeps its
// old content, so the result must be tested first.
bool EngineValues::ReadNumber(uint8_t kind, uint8_t parameter, uint16_t i1, uint16_t i2, uint32_t* number) {
  EngineAddress a;
  a.kind = kind;
  a.parameter = parameter;
  a.index1 = i1;
  a.index2 = i2;
  EngineValue v;
  if (!GetEngineValue(a, false, &v)) return false;
  *number = v.number;
  return true;
}

// Clears the value before anything else, so a refused read leaves a default value and the readers
// fill in only what they use. The raw flag matters only for plug-in settings.
bool EngineValues::GetEngineValue(const EngineAddress& a, bool raw, EngineValue* value) {
  *value = EngineValue();
  if (!core_->IsConfigured() && !IsValidUnconfigured(a)) return false;
  switch (a.kind) {
    case kKindParam: return ReadParameter(a, value);
    case kKindMeter: return ReadMeter(a, value);
    case kKindClip: return ReadClip(a, value);
    case kKindPlugIn: return ReadPlugIn(a, raw, value);
    case kKindSystem: return ReadSystemItem(a, value);
    case kKindMapValue: return ReadMapValue(GetPanoscape(), a.index1, a.parameter, a.index2, &value->number);
    case kKindMapMotion: return ReadMapMotion(GetPanoscape(), a.index1, a.parameter, &value->number);
    default: return false;
  }
}

// Wait, fade and owner reach only kind 0; the other kinds take effect without a ramp. Kind 4
// stores the number under the key that ReadPlugIn looks up.
void EngineValues::SetEngineValue(const EngineAddress& a, uint32_t number, const char* text, int32_t wait,
                                  int32_t fade, int32_t owner) {
  if (!core_->IsConfigured() && !IsValidUnconfigured(a)) return;
  switch (a.kind) {
    case kKindPlugIn:
      (void)plugIns_.PutValue(1u << 31 | (PackEngineKey(a) & 0x1FFFFFFF), number);  // logged by the table on failure
      return;
    case kKindSystem: return SetSystemItem(a, number, text);
    case kKindMapValue:
    case kKindMapMotion: return SetMapItem(a, number);
    case kKindClip: return SetClipItem(a, number);
    case kKindParam: {
      // Signed: the text sets pass -1, and every store converts the float back to int32.
      const float v = float(int32_t(number));
      // A -1 in either place asks for an immediate set. Zero does not: wait 0 with fade 0 still
      // takes the ramped path.
      if (wait == -1 || fade == -1) return SetParameter(a, v, text);
      return SetParameterRamped(a, v, text, wait, fade, owner);
    }
    default: return;  // meters and kind 5 are read-only
  }
}

// ---- kinds 3 and 7 ----

// A bus changed by a set is rendered once its set batch ends, or at once outside one.
// While a recall batch is open, a stored motion setting also takes effect.
void EngineValues::SetMapItem(const EngineAddress& a, uint32_t number) {
  SV4Subsystem* sv4 = GetSV4Subsystem();
  PanoscapeRuntime& runtime = GetPanoscape();
  const bool inRecall = sv4 != nullptr && sv4->RecallBatchDepth() > 0;
  const bool set = a.kind == kKindMapValue ? SetMapValue(runtime, a.index1, a.parameter, a.index2, number)
                                           : SetMapMotion(runtime, a.index1, a.parameter, number, inRecall);
  // A set that reports false ends here, with no render and no mark for the batch.
  if (!set) return;
  // Inside a batch the bus is only marked, so many sets to one bus lead to a single render at the
  // end.
  if (sv4 != nullptr && sv4->SetBatchDepth() > 0) return sv4->TouchMap(a.index1);
  if (PanoscapeEngineBus* bus = runtime.Bus(a.index1)) bus->Render();
}

// Each input plays through the Panoscape bus of its own index: its maps A and B are that
// bus's map slots, its rate the bus's rate (in the bus rate's wire form). A map number
// that names no map (16383 among them) leaves the slot empty.
void EngineValues::SetInputPanoscape(const EngineAddress& a, uint32_t number) {
  EngineAddress bus;
  bus.kind = kKindMapValue;
  bus.index1 = a.index1;
  if (a.parameter == 94) {
    bus.parameter = kMapValueRate;
    return SetMapItem(bus, number);
  }
  bus.parameter = kMapValueMap;
  bus.index2 = a.parameter == 73 ? 0 : 1;
  // The limit is tested before the lookup, so 16383 and larger numbers never reach FindMap.
  const bool known = number < kNoMapNumber && GetPanoscape().FindMap(int32_t(number)) != nullptr;
  // Kind 3 takes the map number plus one, so that 0 can mean an empty slot: map 4 is set as 5.
  SetMapItem(bus, known ? number + 1 : 0);
}

// ---- kind 0 ----

bool EngineValues::ReadParameter(const EngineAddress& a, EngineValue* value) {
  // The first group that knows the parameter answers, and the final switch sees only what is left.
  // Index1 is usually the channel, but EQ bands, dynamics and bus assigns keep the channel in
  // index2. The indexes come from unsigned fields, so only upper limits are tested.
  MixerCore& c = *core_;
  const int32_t p = a.parameter;
  const int32_t i1 = a.index1;
  const int32_t i2 = a.index2;
  if (p == kShortLabel) {
    // Index2 goes in first, as it does in SetParameter; another order would look for a different
    // label.
    ReadLabel(1, i2, i1, value);
    return true;
  }
  if (p == kMiscValues) return ReadMisc(a, value);
  if (IsFaderParameter(p)) {
    FaderBank* bank = c.Faders(p);
    const int32_t channel = (p == 2 || p == 5) ? 0 : i1;
    if (bank == nullptr || channel >= bank->Count()) return false;
    value->number = ToWire(bank->Value(channel));
    return true;
  }
  for (const SwitchParameter& s : kSwitchParameters) {
    if (s.parameter != p) continue;
    // The order must follow the bank numbers in kSwitchParameters.
    SwitchBank* banks[5] = {c.MetaSwitches(), c.InputSwitches(), c.BusSwitches(), c.OutputSwitches(),
                            c.AuxOutputSwitches()};
    SwitchBank* bank = banks[s.bank];
    if (bank == nullptr || i1 >= bank->Count()) return false;
    const float bit = s.bit == 0 ? bank->Mute(i1) : (s.bit == 1 ? bank->Solo(i1) : bank->Invert(i1));
    value->number = bit != 0.0f ? 1 : 0;
    return true;
  }
  int32_t kind = 0;
  DynamicsField field;
  int32_t slot = 0;
  if (FindDynamics(p, &kind, &field, &slot)) {
    const DynamicsRecord* record = c.Processing().Dynamics(kind, i1, i2);
    if (record == nullptr) return false;
    value->number = ToWire(record->field[slot]);
    return true;
  }
  switch (p) {
    case 11: {
      float pan = 0.0f;
      if (c.Pans() == nullptr || !c.Pans()->Read(i1, &pan)) return false;
      value->number = ToWire(pan);
      return true;
    }
    case 17: case 41: case 48: {
      const ChannelEqRecord* eq = c.Processing().Eq(p == 17 ? 0 : (p == 41 ? 1 : 2), i1);
      if (eq == nullptr) return false;
      value->number = ToWire(eq->delay);
      return true;
    }
    case 51: case 52: {
      BusAssignLists* lists = c.BusAssigns();
      // Index2 is the input and index1 a position in its assign list, tested against the list's
      // capacity and not its used length.
      if (lists == nullptr || i2 >= c.Counts().inputs || i1 >= lists->Capacity()) return false;
      // 51 tells whether the position is in use and 52 which bus it holds. For a position past the
      // used ones, 52 still answers with the bus in the entry.
      value->number = p == 51 ? (i1 < lists->Used(i2) ? 1 : 0) : uint32_t(lists->Entries(i2)[i1].bus);
      return true;
    }
    case 55: {
      // Index1 picks the bus row and index2 the output within it.
      FaderBank* row = c.MatrixRow(i1);
      if (row == nullptr || i2 >= row->Count()) return false;
      value->number = ToWire(row->Value(i2));
      return true;
    }
    case 56: {
      float prePost = 0.0f;
      // Sends read only on a mono point or the right point of a pair. On the left point this
      // fails, and parameter 127 answers with the pan position instead.
      if (!AuxSendsReadable(i1) || !c.AuxPrePost(i1, i2, &prePost)) return false;
      value->number = ToWire(prePost);
      return true;
    }
    case 57: {
      FaderBank* row = c.AuxSendRow(i1);
      if (!AuxSendsReadable(i1) || row == nullptr || i2 >= row->Count()) return false;
      value->number = ToWire(row->Value(i2));
      return true;
    }
    case 61: case 62: case 63: case 64: case 65: case 66: case 67: case 68: case 69: case 70: case 71: case 72: {
      // 61 to 72 are three groups of four. The quotient is the channel kind and the remainder the
      // field: 70 - 61 = 9 gives kind 2, aux outputs, and field 1, gain.
      const ChannelEqRecord* eq = c.Processing().Eq((p - 61) / 4, i2);
      if (eq == nullptr || i1 >= kEqBands) return false;
      const float fields[4] = {eq->type[i1], eq->gain[i1], eq->frequency[i1], eq->q[i1]};
      value->number = ToWire(fields[(p - 61) % 4]);
      return true;
    }
    case 88: case 90: case 91: case 92: {
      SwitchBank* bank = p == 88 ? c.InputSwitches() : (p == 90 ? c.BusSwitches() : (p == 91 ? c.OutputSwitches() : c.AuxOutputSwitches()));
      if (bank == nullptr || i1 >= bank->Count() || i2 > 1) return false;
      value->number = uint32_t(bank->MetaNumber(i1, i2));
      return true;
    }
    case 97: case 101: case 103: case 105: case 123: {
      SwitchBank* bank = p == 97 ? c.InputSwitches()
                                 : (p == 101 ? c.BusSwitches()
                                             : (p == 103 ? c.OutputSwitches() : (p == 105 ? c.AuxOutputSwitches() : c.MetaSwitches())));
      if (bank == nullptr || i1 >= bank->Count() || i2 > 1) return false;
      // These five are the guards named by GuardOf. IsIsolated reads them through here at index2
      // 0.
      value->number = uint32_t(bank->IsolationValue(i1, i2));
      return true;
    }
    case 106: case 107: case 108: {
      const ChannelEqRecord* eq = c.Processing().Eq(p - 106, i1);
      if (eq == nullptr) return false;
      value->number = ToWire(eq->channelBypass);
      return true;
    }
    case 109: case 110: case 111: {
      const ChannelEqRecord* eq = c.Processing().Eq(p - 109, i2);
      if (eq == nullptr || i1 >= kEqBands) return false;
      value->number = ToWire(eq->bandBypass[i1]);
      return true;
    }
    case 124:
      if (i1 >= c.InputPfl().Bits()) return false;
      value->number = c.InputPfl().Test(i1) ? 1 : 0;
      return true;
    case 125: case 126:
      if (i2 > 1) return false;
      // Slots 0 and 1 belong to the outputs and 2 and 3 to the aux outputs, with index2 choosing
      // within the pair.
      value->number = uint32_t(c.SoloSlots()[p == 125 ? i2 : 2 + i2]);
      return true;
    case 127: {
      float position = 0.0f;
      // The tests run left to right, so the panner is used only once it is known to exist and the
      // point to be a left one.
      if (AuxPointKind(i2) != kPointPairLeft || c.Panner() == nullptr ||
          !c.Panner()->GetPoint(i1, PannerSlot(i2), &position)) {
        return false;
      }
      value->number = ToWire(position);
      return true;
    }
    case 73: case 93: {
      uint32_t idPlusOne = 0;
      if (!ReadMapValue(GetPanoscape(), i1, kMapValueMap, p == 73 ? 0 : 1, &idPlusOne)) return false;
      // Undoes the plus one of kind 3: 5 becomes map 4, and 0 becomes 16383. A number read here
      // can be set again unchanged.
      value->number = idPlusOne > 0 ? idPlusOne - 1 : kNoMapNumber;
      return true;
    }
    default:
      return false;  // 3, 4, 12, 13, 15, 16, 31-34, ... name nothing readable
  }
}

// A missing back end or point gives 0, which is none of the three kinds, so neither sends nor pan
// can be read there.
uint8_t EngineValues::AuxPointKind(int32_t aux) const {
  DSPPlugInManager* backEnd = core_->BackEnd();
  const ChannelIOPoint* point = backEnd != nullptr ? backEnd->ChannelPoint(2, aux) : nullptr;
  return point != nullptr ? point->kind : 0;
}

bool EngineValues::AuxSendsReadable(int32_t aux) const {
  const uint8_t kind = AuxPointKind(aux);
  return kind == kPointMono || kind == kPointPairRight;
}

int32_t EngineValues::PannerSlot(int32_t aux) const {
  // The range test protects the panPair lookup. Callers treat a negative slot as an aux output
  // without a panner.
  return aux >= 0 && aux < kProcessingChannels ? core_->Frame().panPair[aux] : -1;
}

// Switches PFL for one meta or input and ignores a channel outside the configuration. Metas below
// 512 are also mirrored in metaPfl_, which system items 0 and 4 read, so the core and the bitmap
// have to change together.
void EngineValues::SetPfl(bool metas, int32_t channel, bool on) {
  MixerCore& c = *core_;
  const int32_t count = metas ? c.Counts().metas : c.Counts().inputs;
  if (channel < 0 || channel >= count) return;
  // PFL is exclusive unless the additive switch is on: turning one on clears the others.
  if (on && !(metas ? additiveMetaPfl_ : additiveInputPfl_)) {
    // The others are cleared before the channel is set, so exactly one is on at the end. The
    // channel itself is left out of the loop, so it is not switched off in between if it was
    // already on.
    for (int32_t other = 0; other < count; ++other) {
      if (other != channel) metas ? c.SetMetaPfl(other, false) : c.SetInputPfl(other, false);
      if (metas && other < 512) metaPfl_[other / 8] &= uint8_t(~(1u << (other % 8)));
    }
  }
  metas ? c.SetMetaPfl(channel, on) : c.SetInputPfl(channel, on);
  if (metas && channel < 512) {
    if (on) {
      metaPfl_[channel / 8] |= uint8_t(1u << (channel % 8));
    } else {
      metaPfl_[channel / 8] &= uint8_t(~(1u << (channel % 8)));
    }
  }
}

// Follows the same order of groups as ReadParameter. A missing store or unknown parameter is
// skipped in silence, and the text is used only by the short label.
void EngineValues::SetParameter(const EngineAddress& a, float v, const char* text) {
  MixerCore& c = *core_;
  const int32_t p = a.parameter;
  const int32_t i1 = a.index1;
  const int32_t i2 = a.index2;
  const bool on = v != 0.0f;
  if (p == kShortLabel) return SetLabel(1, i2, i1, text);
  // Not the reverse of the read: index1 is a command here, and the set makes the player act.
  if (p == kMiscValues) return ControlPlayer(i1, i2, int32_t(v));
  if (IsFaderParameter(p)) {
    if (FaderBank* bank = c.Faders(p)) bank->SetImmediate((p == 2 || p == 5) ? 0 : i1, v);
    // The call gets only the channel and no value, so it has to come after the bank has taken the
    // new trim.
    if (p == kCpInputTrim) c.MirrorInputTrim(i1);  // the back end's trim slot of the input
    return;
  }
  for (const SwitchParameter& s : kSwitchParameters) {
    if (s.parameter != p) continue;
    SwitchBank* banks[5] = {c.MetaSwitches(), c.InputSwitches(), c.BusSwitches(), c.OutputSwitches(),
                            c.AuxOutputSwitches()};
    SwitchBank* bank = banks[s.bank];
    if (bank == nullptr) return;
    if (s.bit == 0) bank->SetMute(i1, on);
    if (s.bit == 1) bank->SetSolo(i1, on);
    if (s.bit == 2) bank->SetInvert(i1, on);
    return;
  }
  int32_t kind = 0;
  DynamicsField field;
  int32_t slot = 0;
  if (FindDynamics(p, &kind, &field, &slot)) {
    (void)c.Processing().SetDynamics(kind, i1, i2, field, v);
    return;
  }
  switch (p) {
    case 11:
      if (c.Pans() != nullptr) c.Pans()->SetImmediate(i1, v);
      return;
    case 17: case 41: case 48:
      (void)c.Processing().SetDelay(p == 17 ? 0 : (p == 41 ? 1 : 2), i1, v, c.Frame());
      return;
    case 51: case 52: {
      BusAssignLists* lists = c.BusAssigns();
      if (lists == nullptr || i2 >= c.Counts().inputs || i1 >= lists->Capacity()) return;
      // A copy of the entry, so the part that is not being set can be written back. 52 changes the
      // bus and keeps the side; a non-zero 51 writes the entry back as it is.
      const BusAssignLists::Entry current = lists->Entries(i2)[i1];
      if (p == 52) {
        // Bus numbers start at 0: with 8 buses, 0 to 7 pass and 8 is refused. The sign is tested
        // first because a text set arrives as -1.
        if (v < 0.0f || int32_t(v) >= c.Counts().buses) {
          LogMessage("[ERROR] Attempt to set a bus assign to a nonexistant bus.\n");
          return;
        }
        (void)lists->Set(i2, i1, int32_t(v), current.side);
      } else if (on) {
        (void)lists->Set(i2, i1, current.bus, current.side);
      }
      return;
    }
    case 55:
      if (FaderBank* row = c.MatrixRow(i1)) row->SetImmediate(i2, v);
      return;
    case 56:
      return c.SetAuxPrePostValue(i1, i2, v);
    case 57:
      if (FaderBank* row = c.AuxSendRow(i1)) row->SetImmediate(i2, v);
      return;
    case 61: case 62: case 63: case 64: case 65: case 66: case 67: case 68: case 69: case 70: case 71: case 72: {
      const int32_t kindOf = (p - 61) / 4;
      // Same split as in the read. The setters take the channel, index2, before the band, index1.
      switch ((p - 61) % 4) {
        case 0: (void)c.Processing().SetBandType(kindOf, i2, i1, v); break;
        case 1: (void)c.Processing().SetBandGain(kindOf, i2, i1, v); break;
        case 2: (void)c.Processing().SetBandFrequency(kindOf, i2, i1, v); break;
        default: (void)c.Processing().SetBandQ(kindOf, i2, i1, v); break;
      }
      return;
    }
    case 88: case 90: case 91: case 92: {
      SwitchBank* bank = p == 88 ? c.InputSwitches() : (p == 90 ? c.BusSwitches() : (p == 91 ? c.OutputSwitches() : c.AuxOutputSwitches()));
      if (bank != nullptr) bank->SetMetaMembership(i1, i2, int32_t(v));
      return;
    }
    case 97: case 101: case 103: case 105: case 123: {
      SwitchBank* bank = p == 97 ? c.InputSwitches()
                                 : (p == 101 ? c.BusSwitches()
                                             : (p == 103 ? c.OutputSwitches() : (p == 105 ? c.AuxOutputSwitches() : c.MetaSwitches())));
      if (bank != nullptr) bank->SetIsolated(i1, i2, int32_t(v));
      return;
    }
    case 106: case 107: case 108:
      (void)c.Processing().SetChannelBypass(p - 106, i1, v);
      return;
    case 109: case 110: case 111:
      (void)c.Processing().SetBandBypass(p - 109, i2, i1, v);
      return;
    case 124:
      return SetPfl(false, i1, on);
    case 125:
      return c.SetOutputAfl(i2, i1, v);
    case 126:
      return c.SetAuxOutputAfl(i2, i1, v);
    case 127:
      if (c.Panner() != nullptr && PannerSlot(i2) >= 0) c.Panner()->SetPoint(i1, PannerSlot(i2), v);
      return;
    case 73: case 93: case 94:
      // A negative value has no defined conversion to unsigned, so it is replaced by 16383, which
      // names no map.
      return SetInputPanoscape(a, v >= 0.0f ? uint32_t(v) : kNoMapNumber);
    default:
      return;
  }
}

void EngineValues::SetParameterRamped(const EngineAddress& a, float v, const char* text, int32_t wait, int32_t fade,
                                      int32_t owner) {
  // Levels, pans and panner points can ramp. Everything else falls through to SetParameter and
  // changes at once, including the trims 6, 112 and 114 to 116, although they are faders too.
  MixerCore& c = *core_;
  const int32_t p = a.parameter;
  switch (p) {
    case 2: case 5: case 14: case 30: case 38: case 45: case 83:
      if (FaderBank* bank = c.Faders(p)) bank->SetRamped((p == 2 || p == 5) ? 0 : a.index1, v, wait, fade, owner);
      return;
    case 55:
      if (FaderBank* row = c.MatrixRow(a.index1)) row->SetRamped(a.index2, v, wait, fade, owner);
      return;
    case 57:
      if (FaderBank* row = c.AuxSendRow(a.index1)) row->SetRamped(a.index2, v, wait, fade, owner);
      return;
    case 11:
      if (c.Pans() != nullptr) c.Pans()->SetRamped(a.index1, v, wait, fade, owner);
      return;
    case 127:
      if (c.Panner() != nullptr && PannerSlot(a.index2) >= 0) {
        c.Panner()->RampPoint(a.index1, PannerSlot(a.index2), v, wait, fade, owner);
      }
      return;
    default:
      return SetParameter(a, v, text);
  }
}

// ---- kinds 1 and 2 ----

bool EngineValues::ReadMeter(const EngineAddress& a, EngineValue* value) {
  // Meters reuse parameter ids: the level ids 14, 38 and 45 give level meters, and the ratio ids
  // 23, 59 and 120 give the reduction meters of the same channel kinds.
  const int32_t p = a.parameter;
  const int32_t channel = a.index1;
  if (channel >= kMeterChannels) return false;
  int32_t type = -1;
  bool reduction = false;
  if (p == 14 || p == 38 || p == 45) type = p == 14 ? 0 : (p == 38 ? 1 : 2);
  if (p == 23 || p == 59 || p == 120) {
    type = p == 23 ? 0 : (p == 59 ? 1 : 2);
    reduction = true;
  }
  if (type < 0) return false;
  DSPPlugInManager* backEnd = core_->BackEnd();
  // Without a back end the level stays 0, so the read still succeeds and answers 0.
  float level = 0.0f;
  if (backEnd != nullptr) backEnd->GetMeterValue(type, channel, &level, reduction ? 1 : 0);
  // Only the input level meter is scaled by the trim; the reduction meters and the other levels
  // are taken as delivered.
  if (type == 0 && !reduction) level *= core_->InputTrimGain(channel);
  value->number = MeterReading(level);
  return true;
}

bool EngineValues::ReadClip(const EngineAddress& a, EngineValue* value) {
  const int32_t p = a.parameter;
  if (p == 23 || p == 59 || p == 120) return true;  // reads 0
  if (p != 14 && p != 38 && p != 45) return false;
  if (a.index1 >= kMeterChannels) return false;
  const int32_t kind = p == 14 ? 0 : (p == 38 ? 1 : 2);
  // 32 channels share a word: channel 70 is bit 6 of word 2.
  value->number = (clips_[kind][a.index1 / 32] >> (a.index1 % 32)) & 1u;
  return true;
}

// Sets or clears one clip bit for a level meter id; any other id or a channel outside 0 to 511 is
// ignored.
void EngineValues::SetClip(int32_t meterParameter, int32_t channel, bool on) {
  const int32_t p = meterParameter;
  if ((p != 14 && p != 38 && p != 45) || channel < 0 || channel >= kMeterChannels) return;
  uint32_t& word = clips_[p == 14 ? 0 : (p == 38 ? 1 : 2)][channel / 32];
  // The shifted one is unsigned, so bit 31 of a word can be used without signed overflow.
  word = on ? word | (1u << (channel % 32)) : word & ~(1u << (channel % 32));
}

void EngineValues::SetClipItem(const EngineAddress& a, uint32_t number) {
  // An address can only clear a clip. A non-zero number is ignored, and switching one on takes a
  // direct call to SetClip.
  if (number == 0) SetClip(a.parameter, a.index1, false);
}

// ---- isolation ----

bool EngineValues::IsIsolated(const EngineAddress& a) {
  // Tells whether the value at an address is protected by an isolation switch. It finds the guard
  // for the address and reads it like any other parameter.
  uint32_t guardValue = 0;
  auto guarded = [&](uint8_t kind, uint8_t parameter, uint16_t channel) {
    // A guard that cannot be read counts as not isolated. The order matters, because a failed read
    // leaves guardValue as it was.
    return ReadNumber(kind, parameter, channel, 0, &guardValue) && guardValue != 0;
  };
  if (a.kind == kKindParam) {
    if (a.parameter == 2 || a.parameter == 5) {
      SwitchBank* system = core_->SystemSwitches();
      // The system levels have no channel, so either isolation slot of the system bank's channel 0
      // protects them.
      return system != nullptr && (system->IsIsolated(0, 0) || system->IsIsolated(0, 1));
    }
    if (a.parameter == kShortLabel) {
      // For labels index1 tells what is labelled and index2 which channel: 3 is an input, 5 a bus,
      // 7 an output, 8 an aux output and 12 a meta. Other labels are never isolated.
      switch (a.index1) {
        case 3: return guarded(0, 97, a.index2);
        case 5: return guarded(0, 101, a.index2);
        case 7: return guarded(0, 103, a.index2);
        case 8: return guarded(0, 105, a.index2);
        case 12: return guarded(0, 123, a.index2);
        default: return false;
      }
    }
    const IsolationGuard g = GuardOf(a.parameter);
    if (g.guard < 0) return false;
    // For parameter 62 with index2 12 this reads guard 97 of input 12.
    return guarded(0, uint8_t(g.guard), g.channelIndex == 1 ? a.index1 : a.index2);
  }
  if (a.kind == kKindSystem) {
    switch (a.parameter) {
      case 3: return ReadNumber(6, 2, a.index1, 0, &guardValue) && guardValue != 0;
      // Input gain, enable flag and point switch all follow the isolation of their input.
      case 7: case 12: case 17: return guarded(0, 97, a.index1);
      case 8: return guarded(0, 103, a.index1);
      case 9: return guarded(0, 105, a.index1);
      default: return false;
    }
  }
  if (a.kind == kKindMapValue || a.kind == kKindMapMotion) {
    // A map's values follow the map's own isolation flag (its sub-parameter 17), which itself is never guarded.
    if (a.kind == kKindMapValue && a.parameter == kMapIsolation) return false;
    return ReadNumber(kKindMapValue, kMapIsolation, a.index1, 0, &guardValue) && guardValue != 0;
  }
  return false;
}

// ---- fast recall ----

bool EngineValues::HasAccelerator(int32_t kind, int32_t parameter) {
  // Must stay in step with RecallByAccelerator, which handles exactly these ids. The system levels
  // 2 and 5 are faders but have no fast form.
  if (kind != kKindParam) return false;
  switch (parameter) {
    case 6: case 11: case 14: case 30: case 38: case 45: case 55: case 57: case 83: case 112: case 114: case 115:
    case 116: case 127:
      return true;
    default:
      return false;
  }
}

// Applies one recall item to inclusive channel ranges. False means that the parameter has no fast
// form; a missing bank still gives true, as there is nothing to recall into. The second range is
// used only by the matrix, the aux sends and the panner.
bool EngineValues::RecallByAccelerator(int32_t parameter, const RecallItem& item, int32_t first1, int32_t last1,
                                       int32_t first2, int32_t last2) {
  if (!HasAccelerator(kKindParam, parameter)) return false;
  MixerCore& c = *core_;
  if (SV4Subsystem* sv4 = GetSV4Subsystem()) sv4->CountAcceleration();
  if (parameter == 55 || parameter == 57) {
    const int32_t rows = parameter == 55 ? c.Counts().buses : c.Counts().auxOutputs;
    // A negative start becomes 0 and the end is cut to the rows that exist: with 8 buses, -1 to 20
    // covers rows 0 to 7.
    for (int32_t r = first1 < 0 ? 0 : first1; r <= ClampedLast(last1, rows); ++r) {
      FaderBank* row = parameter == 55 ? c.MatrixRow(r) : c.AuxSendRow(r);
      if (row == nullptr) continue;
      const int32_t last = ClampedLast(last2, row->Count());
      // A start beyond the cut end means an empty range, so the row is left alone.
      if (first2 <= last) row->RecallRange(nullptr, item, first2 < 0 ? 0 : first2, last);
    }
    return true;
  }
  if (parameter == 127) {
    MatrixPan* panner = c.Panner();
    if (panner == nullptr) return true;
    for (int32_t i = first1 < 0 ? 0 : first1; i <= ClampedLast(last1, panner->InputCount()); ++i) {
      for (int32_t o = first2 < 0 ? 0 : first2; o <= ClampedLast(last2, c.Counts().auxOutputs); ++o) {
        const int32_t slot = PannerSlot(o);
        // Aux outputs without a panner slot inside the range are passed over.
        if (slot < 0) continue;
        // An immediate item is done as a ramp with no wait and no fade.
        panner->RampPoint(i, slot, float(item.value), item.immediate ? 0 : item.wait, item.immediate ? 0 : item.fade,
                          item.owner);
      }
    }
    return true;
  }
  SwitchBank* switches = nullptr;
  // Picks the switch bank of the same channels as the parameter, to go with the recall. Only the
  // meta parameters 6 and 83 reach the default.
  switch (parameter) {
    case 11: case 14: case 112: switches = c.InputSwitches(); break;
    case 30: case 114: switches = c.BusSwitches(); break;
    case 38: case 115: switches = c.OutputSwitches(); break;
    case 45: case 116: switches = c.AuxOutputSwitches(); break;
    default: switches = c.MetaSwitches(); break;
  }
  if (parameter == 11) {
    PanBank* pans = c.Pans();
    if (pans == nullptr) return true;
    const int32_t last = ClampedLast(last1, pans->Count());
    if (first1 <= last) pans->RecallRange(switches, item, first1 < 0 ? 0 : first1, last);
    return true;
  }
  FaderBank* bank = c.Faders(parameter);
  if (bank == nullptr) return true;
  const int32_t last = ClampedLast(last1, bank->Count());
  if (first1 <= last) bank->RecallRange(switches, item, first1 < 0 ? 0 : first1, last);
  return true;
}

// Sets one parameter on every channel of its kind, without ramps and without looking at isolation.
// Faders are set by their bank in one call, while the rest repeats SetParameter with the other
// index kept from the address.
void EngineValues::SetParameterForAll(const EngineAddress& a, uint32_t value) {
  MixerCore& c = *core_;
  if (!c.IsConfigured() || a.kind != kKindParam) return;
  const MixerCounts& n = c.Counts();
  const int32_t p = a.parameter;
  int32_t count = 0;
  bool channelInIndex2 = false;
  int32_t kind = 0;
  DynamicsField field;
  int32_t slot = 0;
  if (p == kCpInputTrim) return c.SetAllInputTrims(float(value));  // refreshes every trim slot too
  if (IsFaderParameter(p)) {
    if (FaderBank* bank = c.Faders(p)) bank->SetAll(float(value));
    return;
  }
  if (FindDynamics(p, &kind, &field, &slot) || (p >= 61 && p <= 72) || (p >= 109 && p <= 111)) {
    // The kind decides which channel count applies. Parameter 67 gives (67 - 61) / 4 = 1, the
    // outputs, and 111 gives 2, the aux outputs.
    const int32_t k = FindDynamics(p, &kind, &field, &slot) ? kind : (p >= 109 ? p - 109 : (p - 61) / 4);
    count = k == 0 ? n.inputs : (k == 1 ? n.outputs : n.auxOutputs);
    // The loop then moves index2, while index1 keeps the band or dynamics unit from the address.
    channelInIndex2 = true;
  } else {
    switch (p) {
      case 7: case 86: case 87: case 123: count = n.metas; break;
      case 8: case 9: case 10: case 11: case 17: case 73: case 88: case 93: case 97: case 106: case 124:
        count = n.inputs;
        break;
      case 27: case 28: case 29: case 90: case 101: count = n.buses; break;
      case 35: case 36: case 37: case 41: case 91: case 103: case 107: count = n.outputs; break;
      case 42: case 43: case 44: case 48: case 92: case 105: case 108: count = n.auxOutputs; break;
      case 51: case 52: case 56: case 57: count = n.inputs; channelInIndex2 = true; break;
      case 55: count = n.outputs; channelInIndex2 = true; break;
      // AFL is kept in slots and not as a value for each output, so a single set is enough.
      case 125: case 126: return SetParameter(a, float(value), nullptr);
      case 127: {  // every input's pan into aux output i1 (the single form names the input first)
        EngineAddress each = a;
        each.index2 = a.index1;
        for (int32_t ch = 0; ch < n.inputs && ch < 2048; ++ch) {
          each.index1 = uint16_t(ch);
          SetParameter(each, float(value), nullptr);
        }
        return;
      }
      default: return;  // nothing else has a set-all form
    }
  }
  // Switching off cannot disturb other channels, so it goes straight to the core without the
  // exclusive handling.
  if (p == 124 && value == 0) {
    for (int32_t ch = 0; ch < count; ++ch) c.SetInputPfl(ch, false);
    return;
  }
  const bool wasAdditive = additiveInputPfl_;
  if (p == 124) additiveInputPfl_ = true;  // every bit on: exclusivity would undo it
  EngineAddress each = a;
  for (int32_t ch = 0; ch < count && ch < 2048; ++ch) {
    (channelInIndex2 ? each.index2 : each.index1) = uint16_t(ch);
    SetParameter(each, float(value), nullptr);
  }
  // Puts the additive switch back as it was; it was changed only for 124, during the loop.
  additiveInputPfl_ = wasAdditive;
}

// Packs the project's counts into one number: 12 cues, 1 project, 2 trajectories, 3 maps, 1 cue
// list and 5 subcues give 123112 × 1000 + 5 = 123112005. The places overlap, since 10 maps weigh
// as much as one trajectory, so equal signatures do not prove equal projects.
uint32_t ComputeProjectSignature(const ProjectCounts& c) {
  // Unsigned arithmetic throughout: the frame's signature wraps at 32 bits.
  return (c.cues + c.projectCount * 100000u + c.trajectories * 10000u + c.maps * 1000u + c.cueLists * 100u) * 1000u +
         c.subcues;
}

// Reads as 0 until a project is loaded, whatever the counts hold.
uint32_t EngineValues::ProjectSignature() { return projectLoaded_ ? ComputeProjectSignature(project_) : 0; }

}  // namespace msgkit::engine
