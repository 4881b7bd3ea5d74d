// RenderedMixes.cpp — the gains of every input into this instance's outputs and aux outputs, and the solo follow.
#include "zeb9/casl/MixerCore.h"

#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/EngineLog.h"

namespace msgkit::engine {
namespace {

// Turns switch, fader, pan and send state into one gain per input and output, and per input and
// aux. ComputeRenderedMixes drives it: for outputs it multiplies input gain, bus sum and output
// gain into back-end matrix rows; for aux outputs it asks AuxGainByRole, which picks a path by the
// channel's role, and hands over one list per input. SoloFollow computes no gains; it copies
// channel processing onto listen outputs, using the same solo slots that AuxGainByRole reads.
constexpr int32_t kRoleMonoAux = 1;
constexpr int32_t kRolePairLeft = 2;
constexpr int32_t kRolePairRight = 3;
constexpr int32_t kRolePfl = 4;
constexpr int32_t kRolePflLeft = 5;
constexpr int32_t kRolePflRight = 6;
constexpr int32_t kRoleListen0 = 7;
constexpr int32_t kRoleListen1 = 15;
constexpr int32_t kListenRoles = 6;
constexpr int32_t kRoleNoSystemA = 13;
constexpr int32_t kRoleNoSystemB = 14;

// Listen role → (solo bus, j), or false.
bool ListenRole(int32_t role, int32_t* bus, int32_t* j) {
  // Roles 7 to 12 belong to bus 0 and 15 to 20 to bus 1, so role 17 gives bus 1 and j 2; 13 and 14
  // lie between the runs and match neither.
  if (role >= kRoleListen0 && role < kRoleListen0 + kListenRoles) {
    *bus = 0;
    *j = role - kRoleListen0;
    return true;
  }
  if (role >= kRoleListen1 && role < kRoleListen1 + kListenRoles) {
    *bus = 1;
    *j = role - kRoleListen1;
    return true;
  }
  return false;
}

struct RenderedOutput {
  int32_t channel = 0;
  float gain = 0.0f;
  int32_t column = 0;
  float* row = nullptr;
  float accumulator = 0.0f;
};

}  // namespace

float MixerCore::InputGain(int32_t input) const {
  if (!inputSwitches_) return 0.0f;
  return InputTrimGain(input) * inputSwitches_->Effective(input);
}

// withSystem is false where the caller has already applied the system gains or the channel's role
// leaves them out. A missing system bank or level silences the output instead of passing it at
// unity.
float MixerCore::OutputGain(int32_t channel, bool withSystem) const {
  if (!outputSwitches_ || !outputTrims_) return 0.0f;
  float gain = outputTrims_->Gain(channel) * outputSwitches_->Effective(channel);
  if (withSystem) {
    gain *= systemSwitches_ ? systemSwitches_->Effective(0) : 0.0f;
    gain *= manualSystemLevel_ ? manualSystemLevel_->Gain(0) : 0.0f;
  }
  return gain;
}

// Once a meta is in PFL the derived set replaces the inputs' own set; the two are not merged.
bool MixerCore::InPflSet(int32_t input) const {
  return metaPfl_.Count() > 0 ? derivedPfl_.Test(input) : inputPfl_.Test(input);
}

float MixerCore::BusPathSum(int32_t input, int32_t column) {
  if (!busAssigns_ || !busSwitches_ || !busTrims_ || !pans_) return 0.0f;
  const PanRamp* pan = pans_->At(input);
  if (pan == nullptr) return 0.0f;
  const BusAssignLists::Entry* entries = busAssigns_->Entries(input);
  float sum = 0.0f;
  for (int32_t e = 0, used = busAssigns_->Used(input); e < used; ++e) {
    const int32_t bus = entries[e].bus;
    const FaderBank* row = MatrixRow(bus);
    if (row == nullptr) continue;
    const float coefficient = (entries[e].side != 0 ? pan->right : pan->left) * busSwitches_->Effective(bus) *
                              busTrims_->Gain(bus);
    sum += coefficient * row->Gain(column);
  }
  return sum;
}

// Send level and pre/post value come from sourceAux, trim and switches from aux, so one channel of
// a pair can use the other's send.
float MixerCore::AuxSend(int32_t input, int32_t aux, int32_t sourceAux) const {
  if (auxMute_ >= 0.5f || !auxSwitches_ || !auxTrims_ || !auxPrePost_ || !inputSwitches_) return 0.0f;
  const FaderBank* send = AuxSendRow(sourceAux);
  if (send == nullptr || input < 0 || input >= counts_.inputs) return 0.0f;
  // A p of 0 is post-fader and 1 is pre-fader, with a blend between: p 0.25 and an effective gain
  // of 0.4 give 0.75 × 0.4 + 0.25 × 1.0 = 0.55.
  const float p = auxPrePost_[int64_t(sourceAux) * counts_.inputs + input];
  // Pre-fader sends take the input's meta gain (1.0), not its switches and level.
  const float source = (1.0f - p) * inputSwitches_->Effective(input) + p * inputSwitches_->MetaGain(input);
  return auxTrims_->Gain(aux) * auxSwitches_->Effective(aux) * send->Gain(input) * source * InputTrimGain(input);
}

float MixerCore::InputToOutputGain(int32_t input, int32_t output) {
  const float g = InputGain(input) * (manualSystemLevel_ ? manualSystemLevel_->Gain(0) : 0.0f) *
                  (systemSwitches_ ? systemSwitches_->Effective(0) : 0.0f);
  if (g == 0.0f) return 0.0f;
  // The system gains are already in g; passing true here would apply them twice.
  const float f = OutputGain(output, false);
  if (f == 0.0f) return 0.0f;
  cachedInput_ = input;
  return f * g * BusPathSum(input, output);
}

// The listen branch calls back in at most once, because the fallbacks pass a PFL role and a
// followed slot's role must lie below the listen roles.
float MixerCore::AuxGainByRole(int32_t input, int32_t aux, int32_t role) {
  int32_t bus = 0;
  int32_t j = 0;
  if (ListenRole(role, &bus, &j)) {
    const int32_t o = soloSlots_[bus];
    if (o >= 0) {
      const float gain = InputToOutputGain(input, o);
      return j == 0 || j == 3 ? gain : gain * kListenScale;
    }
    const int32_t left = soloSlots_[2 + bus];
    const int32_t right = soloSlots_[4 + bus];
    const int32_t source = j == 2 || j == 5 ? right : left;
    // With neither an output nor an aux in the slot, j 3 to 5 fall back to PFL while j 0 to 2 stay
    // silent.
    if (source < 0) {
      if (j == 3) return AuxGainByRole(input, aux, kRolePfl);
      if (j == 4) return AuxGainByRole(input, aux, kRolePflLeft);
      if (j == 5) return AuxGainByRole(input, aux, kRolePflRight);
      return 0.0f;
    }
    const int32_t sourceRole = frame_->RoleOf(2, source);
    // A solo slot only ever holds an aux send; a listen role there would loop.
    if (sourceRole >= kRoleListen0) return 0.0f;
    return AuxGainByRole(input, source, sourceRole);
  }
  switch (role) {
    case kRolePairLeft: {
      const int32_t pair = aux >= 0 && aux < kProcessingChannels ? frame_->panPair[aux] : -1;
      // The left side takes its send from the pair's registered channel, the right side from its
      // own aux.
      const int32_t source = pair >= 0 ? frame_->pairChannel[pair] : aux;
      if (auxMute_ >= 0.5f || !matrixPan_) return 0.0f;
      float left = 1.0f;
      float right = 0.0f;
      matrixPan_->Gains(input, pair, &left, &right);
      return AuxSend(input, aux, source >= 0 ? source : aux) * left;
    }
    case kRolePairRight: {
      const int32_t pair = aux >= 0 && aux < kProcessingChannels ? frame_->panPair[aux] : -1;
      if (auxMute_ >= 0.5f || !matrixPan_) return 0.0f;
      float left = 1.0f;
      float right = 0.0f;
      matrixPan_->Gains(input, pair, &left, &right);
      return AuxSend(input, aux, aux) * right;
    }
    // PFL bypasses faders, trims and switches: a member plays at 1.0, or at its pan gains in the
    // left and right roles.
    case kRolePfl:
      return InPflSet(input) ? 1.0f : 0.0f;
    case kRolePflLeft:
    case kRolePflRight: {
      if (!InPflSet(input) || !pans_ || pans_->At(input) == nullptr) return 0.0f;
      return role == kRolePflLeft ? pans_->At(input)->left : pans_->At(input)->right;
    }
    default:
      return AuxSend(input, aux, aux);
  }
}

void MixerCore::ComputeRenderedMixes() {
  DSPPlugInManager* backEnd = BackEnd();
  if (backEnd == nullptr || !configured_) return;
  const FrameConfiguration& frame = *frame_;
  // The array below has a fixed size and is indexed up to this count, so the check must come
  // first. Returning here leaves all gains unwritten.
  if (frame.renderedOutputCount > kMaxRenderedOutputs) {
    LogMessage("&cToo many local outputs (%d)", frame.renderedOutputCount);
    return;
  }
  if (frame.renderedInputCount > kMaxRenderedInputs) {
    LogMessage("&cToo many local inputs (%d)", frame.renderedInputCount);
    return;
  }
  RenderedOutput outputs[kMaxRenderedOutputs];
  const int32_t outputCount = frame.renderedOutputCount;
  for (int32_t o = 0; o < outputCount; ++o) {
    RenderedOutput& out = outputs[o];
    out.channel = frame.renderedOutputs[o];
    const int32_t role = frame.RoleOf(1, out.channel);
    out.gain = OutputGain(out.channel, role != kRoleNoSystemA && role != kRoleNoSystemB);
    out.row = backEnd->GetOutputGainRow(1, out.channel);
    out.column = backEnd->GetOutputMatrixColumn(1, out.channel);
  }
  const int32_t inputs = counts_.inputs < kMatrixInputs ? counts_.inputs : kMatrixInputs;
  if (outputCount > 0) {
    for (int32_t i = 0; i < inputs; ++i) {
      const float inputGain = InputGain(i);
      for (int32_t o = 0; o < outputCount; ++o) {
        RenderedOutput& out = outputs[o];
        if (out.row == nullptr) continue;
        // Zero is written rather than skipped, so the row cannot keep an earlier gain; the test
        // also spares the bus sum for silent pairs.
        out.row[i] = inputGain == 0.0f || out.gain == 0.0f ? 0.0f : inputGain * BusPathSum(i, out.column) * out.gain;
      }
    }
  }
  if (frame.renderedAuxCount <= 0) return;
  InputAuxGains list;
  for (int32_t i = 0; i < inputs; ++i) {
    if (frame.Item(0, i) == nullptr) continue;
    list.count = 0;
    list.kind = 2;
    list.input = i;
    for (int32_t a = 0; a < frame.renderedAuxCount && list.count < kMatrixInputs; ++a) {
      const int32_t aux = frame.renderedAux[a];
      list.channels[list.count] = aux;
      list.gains[list.count] = AuxGainByRole(i, aux, frame.RoleOf(2, aux));
      ++list.count;
    }
    backEnd->SetInputAuxGains(list);
  }
}

void MixerCore::CopyToListenOutputs(int32_t fromKind, int32_t fromChannel, int32_t bus, const bool* roles) {
  const FrameConfiguration& frame = *frame_;
  const int32_t first = bus == 0 ? kRoleListen0 : kRoleListen1;
  for (int32_t a = 0; a < frame.renderedAuxCount; ++a) {
    const int32_t aux = frame.renderedAux[a];
    const int32_t j = frame.RoleOf(2, aux) - first;
    // The range test must precede roles[j], since other roles land outside 0 to 5. On bus 0, role
    // 9 gives j 2.
    if (j < 0 || j >= kListenRoles || !roles[j]) continue;
    processing_.CopyChannel(fromKind, fromChannel, 2, aux, frame);
  }
}

void MixerCore::SoloFollow() {
  static constexpr bool kAll[kListenRoles] = {true, true, true, true, true, true};
  // kLeft and kRight split the roles as AuxGainByRole does: j 2 and 5 follow the right slot, the
  // others the left.
  static constexpr bool kLeft[kListenRoles] = {true, true, false, true, true, false};
  static constexpr bool kRight[kListenRoles] = {false, false, true, false, false, true};
  for (int32_t bus = 0; bus < 2; ++bus) {
    const int32_t o = soloSlots_[bus];
    const int32_t left = soloSlots_[2 + bus];
    const int32_t right = soloSlots_[4 + bus];
    if (o >= 0 && processing_.MaskOf(1, o) != 0) CopyToListenOutputs(1, o, bus, kAll);
    if (left >= 0 && processing_.MaskOf(2, left) != 0) CopyToListenOutputs(2, left, bus, kLeft);
    if (right >= 0 && processing_.MaskOf(2, right) != 0) CopyToListenOutputs(2, right, bus, kRight);
  }
}

}  // namespace msgkit::engine
