// MixerConfiguration.cpp — sizing the mixer store for a configuration, freeing it, and the store-wide operations.
#include "zeb9/casl/MixerCore.h"

#include "zeb9/casl/EngineDocument.h"
#include "zeb9/casl/ParameterIds.h"
#include "zeb9/casl/Taper.h"
#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDISysEx.h"

#include <new>

namespace msgkit::engine {
namespace {

// Builds, releases and operates on the mixer's banks of faders, switches and pans.
// ConfigureFromSysex decodes the counts, empties the store and has ApplyConfiguration allocate it
// again step by step; the scheduler is switched on at the very end, so a failed set-up leaves it
// off. Banks for outputs, buses, metas and aux outputs exist when their count is above zero, which
// is why the later methods test pointers before use. The solo methods work on soloSlots_ alone and
// mark channels for resending.
constexpr float kTrimUnity = 760.0f;

// Seven bits per byte, low byte first: 0x10, 0x02 gives 16 + 2 × 128 = 272. The range is 0 to
// 16383.
int32_t Word14(const MIDISysEx& s, uint32_t at) { return int32_t(s.At(at) & 0x7F) | int32_t(s.At(at + 1) & 0x7F) << 7; }

// An initial position of 0 leaves the bank as Create made it. Null means the allocation failed.
std::unique_ptr<FaderBank> MakeBank(int32_t count, bool levels, float initial) {
  std::unique_ptr<FaderBank> bank = FaderBank::Create(count, levels);
  if (bank && initial != 0.0f) bank->SetAll(initial);
  return bank;
}

// An array of row banks; false when any allocation fails (the rows made so far stay).
bool MakeRows(std::unique_ptr<std::unique_ptr<FaderBank>[]>* rows, int32_t* rowCount, int32_t count, int32_t width) {
  if (!StoreAllocationAllowed()) return false;
  rows->reset(new (std::nothrow) std::unique_ptr<FaderBank>[count]);
  if (!*rows) return false;
  for (int32_t i = 0; i < count; ++i) {
    (*rows)[i] = FaderBank::Create(width, true);
    // The count moves on once a row exists. If row 3 fails it stays at 3, and loops bounded by it
    // meet no null row.
    if (!(*rows)[i]) return false;
    *rowCount = i + 1;
  }
  return true;
}

}  // namespace

// ---- small containers ----

bool BitVector::Allocate(int32_t bits) {
  // Freeing first means a failed call does not keep the old bits.
  Free();
  if (bits < 0 || !StoreAllocationAllowed()) return false;
  // Rounds up: 33 bits take two words. Zero bits still allocate one word below, so a null pointer
  // is left to mean failure.
  const int32_t words = (bits + 31) / 32;
  words_.reset(new (std::nothrow) uint32_t[words > 0 ? words : 1]());
  if (!words_) return false;
  bits_ = bits;
  return true;
}

// True only when the bit really flips, which is what lets SetMetaPfl detect a change and keeps
// count_ equal to the number of set bits. Bit 37 is bit 5 of word 1.
bool BitVector::Set(int32_t bit, bool on) {
  if (bit < 0 || bit >= bits_) return false;
  const uint32_t mask = 1u << (bit & 31);
  uint32_t& word = words_[bit >> 5];
  if (((word & mask) != 0) == on) return false;
  word ^= mask;
  count_ += on ? 1 : -1;
  return true;
}

std::unique_ptr<BusAssignLists> BusAssignLists::Create(int32_t inputs, int32_t capacity) {
  if (inputs <= 0 || capacity <= 0 || !StoreAllocationAllowed()) return nullptr;
  std::unique_ptr<BusAssignLists> lists(new (std::nothrow) BusAssignLists());
  if (!lists) return nullptr;
  // Widened before multiplying so the product cannot overflow 32 bits.
  lists->entries_.reset(new (std::nothrow) Entry[int64_t(inputs) * capacity]);
  lists->used_.reset(new (std::nothrow) int32_t[inputs]());
  if (!lists->entries_ || !lists->used_) return nullptr;
  lists->inputs_ = inputs;
  lists->capacity_ = capacity;
  // Slots start out naming the bus of their own index: with capacity 4, entry 6 is slot 2 of input
  // 1 and gets bus 2.
  for (int64_t i = 0; i < int64_t(inputs) * capacity; ++i) lists->entries_[i].bus = int16_t(i % capacity);
  return lists;
}

bool BusAssignLists::Set(int32_t input, int32_t slot, int32_t bus, int32_t side) {
  if (input < 0 || input >= inputs_ || slot < 0 || slot >= capacity_) return false;
  Entry& entry = entries_[int64_t(input) * capacity_ + slot];
  entry.bus = int16_t(bus);
  entry.side = side != 0 ? 1 : 0;
  // A high-water mark, not a tally: setting slot 3 first makes it 4, and slots 0 to 2 then count
  // as used with whatever bus they hold.
  if (used_[input] < slot + 1) used_[input] = slot + 1;
  return true;
}

// Resets the mark only. The entries keep their last bus and side, and a later Set on a higher slot
// brings them back into use.
void BusAssignLists::Clear(int32_t input) {
  if (input >= 0 && input < inputs_) used_[input] = 0;
}

// ---- set-up ----

MixerCore::MixerCore() : frame_(&GetFrameConfiguration()) {}
MixerCore::~MixerCore() = default;

MixerCore& GetMixerCore() {
  static MixerCore core;
  return core;
}

// A back end set on this object takes precedence over the process-wide plug-in manager.
DSPPlugInManager* MixerCore::BackEnd() const { return backEnd_ != nullptr ? backEnd_ : GetPlugInManager(); }

bool MixerCore::Init() {
  // A restarted engine starts its clock bookkeeping afresh: the first cycle after it has
  // no previous reading, so no stale gap reaches the sync maps or the refresh schedule.
  lastClock_ = 0;
  elapsedMs_ = 0;
  nextRefresh_ = 0;
  cycleStats_ = CycleStatistics();
  ResetTimeCode();
  ResetGlobals();
  // Players start over too: the next configuration sets them up even for an unchanged count.
  for (int32_t p = 0; p < playersAllocated_; ++p) ResetPlayer(p, PlayerMode::kUnused);
  playerCount_ = 0;
  playersPresent_ = false;
  timeCodeParsing_ = false;
  syncMapsFollow_ = false;
  (void)PanLawAt(0);
  (void)EqGainAt(0);
  return BuildTapers();
}

// Clears the bookkeeping and releases the store whether or not configured_ was set, so it also
// suits the first start.
void MixerCore::ResetGlobals() {
  configured_ = false;
  schedulerRunning_ = false;
  now_ = 0;
  counts_ = MixerCounts();
  previous_ = engineTimeSource_ != nullptr ? engineTimeSource_() : 0;
  metaPflChanged_ = true;
  // -1 means that nothing is soloed in the slot.
  for (int32_t& slot : soloSlots_) slot = -1;
  ReleaseStore();
}

// Leaves configured_ and counts_ as they are; ResetGlobals clears those.
void MixerCore::FreeConfiguration() {
  if (configured_) ReleaseStore();
}

// Can be called repeatedly, since resetting an empty pointer does nothing.
void MixerCore::ReleaseStore() {
  systemLevel_.reset();
  manualSystemLevel_.reset();
  metaFaders_.reset();
  metaTrims_.reset();
  inputLevels_.reset();
  inputTrims_.reset();
  busLevels_.reset();
  busTrims_.reset();
  outputLevels_.reset();
  outputTrims_.reset();
  auxLevels_.reset();
  auxTrims_.reset();
  matrixRows_.reset();
  // Zeroed together with the rows because FreezeOwner, CompleteOwner and the taper loop index the
  // array up to this count.
  matrixRowCount_ = 0;
  auxRows_.reset();
  auxRowCount_ = 0;
  // Members point into the metas bank: free them first.
  inputSwitches_.reset();
  busSwitches_.reset();
  outputSwitches_.reset();
  auxSwitches_.reset();
  systemSwitches_.reset();
  metaSwitches_.reset();
  pans_.reset();
  matrixPan_.reset();
  busAssigns_.reset();
  inputEnable_.reset();
  inputMirrors_.reset();
  auxPrePost_.reset();
  inputPfl_.Free();
  metaPfl_.Free();
  derivedPfl_.Free();
  // The movers live in the document, so they are released there, and only if this store had them
  // created.
  if (busMoversMade_ && document_ != nullptr) document_->FreeBusMovers();
  busMoversMade_ = false;
  cachedInput_ = -1;
  metaPflChanged_ = true;
}

// Counts sit at fixed byte positions, two bytes each. The old store is emptied before the new one
// is built, so after a failure there is no earlier configuration to fall back on.
int32_t MixerCore::ConfigureFromSysex(const MIDISysEx& s) {
  MixerCounts counts;
  counts.inputs = Word14(s, 10);
  int32_t players = Word14(s, 12);
  counts.buses = Word14(s, 14);
  counts.busAssign = Word14(s, 16);
  counts.metas = Word14(s, 22);
  const float manual = float(Word14(s, 32));
  // A short message ends before the output counts.
  if (s.At(34) != 0xF7 && s.At(35) != 0xF7) {
    counts.outputs = Word14(s, 34);
    counts.auxOutputs = Word14(s, 36);
  }
  FreeConfiguration();
  ResetGlobals();
  const int32_t result = ApplyConfiguration(counts, manual, players);
  if (result > 0) LogMessage("&c[ERROR] CASL_MixerConfig Allocation Failed\r\n");
  return result;
}

int32_t MixerCore::ApplyConfiguration(const MixerCounts& c, float manualSystemLevel, int32_t players) {
  // No inputs is not an error: nothing is allocated, and after ConfigureFromSysex the scheduler
  // stays off.
  if (c.inputs <= 0) return 0;
  constexpr int32_t kFailed = kResultConfigurationFailed;
  // Zero players become one, and larger numbers are cut to kMaxPlayers.
  SetPlayerCount(players <= 0 ? 1 : (players > kMaxPlayers ? kMaxPlayers : players));
  playersPresent_ = playerCount_ > 0;
  counts_ = c;
  // Set before the first allocation, so that FreeConfiguration also releases a store that was only
  // partly built.
  configured_ = true;
  if (c.outputs > 0) {
    if (!(systemLevel_ = MakeBank(1, true, 0.0f))) return kFailed;
    if (!(manualSystemLevel_ = MakeBank(1, false, manualSystemLevel))) return kFailed;
  }
  // Metas come before inputs, outputs, buses and aux outputs, because the switch banks of those
  // take a pointer to metaSwitches_. Without metas that pointer is null.
  if (c.metas > 0) {
    if (!(metaFaders_ = MakeBank(c.metas, true, kTrimUnity))) return kFailed;
    if (!metaPfl_.Allocate(c.metas)) return kFailed;
    if (!(metaSwitches_ = SwitchBank::Create(c.metas, nullptr, true))) return kFailed;
    if (!(metaTrims_ = MakeBank(c.metas, false, kTrimUnity))) return kFailed;
  }
  if (!(inputLevels_ = MakeBank(c.inputs, true, 0.0f))) return kFailed;
  if (!(inputTrims_ = MakeBank(c.inputs, false, kTrimUnity))) return kFailed;
  if (!StoreAllocationAllowed()) return kFailed;
  inputEnable_.reset(new (std::nothrow) uint8_t[c.inputs]);
  if (!inputEnable_) return kFailed;
  // The array is allocated without initial values, so this loop must cover all inputs; they start
  // enabled.
  for (int32_t i = 0; i < c.inputs; ++i) inputEnable_[i] = 1;
  // The trailing parentheses null the pointers, which MirrorInputTrim relies on to skip inputs
  // without a mirror.
  inputMirrors_.reset(new (std::nothrow) float*[c.inputs]());
  if (!inputMirrors_) return kFailed;
  if (!(inputSwitches_ = SwitchBank::Create(c.inputs, metaSwitches_.get(), false))) return kFailed;
  if (!(pans_ = PanBank::Create(c.inputs))) return kFailed;
  if (!inputPfl_.Allocate(c.inputs)) return kFailed;
  if (!derivedPfl_.Allocate(c.inputs)) return kFailed;
  if (c.outputs > 0) {
    if (!(outputLevels_ = MakeBank(c.outputs, true, 0.0f))) return kFailed;
    if (!(outputTrims_ = MakeBank(c.outputs, false, kTrimUnity))) return kFailed;
    if (!(outputSwitches_ = SwitchBank::Create(c.outputs, metaSwitches_.get(), false))) return kFailed;
    if (!(systemSwitches_ = SwitchBank::Create(1, nullptr, false))) return kFailed;
    for (int32_t& slot : soloSlots_) slot = -1;
  }
  if (c.buses > 0) {
    if (!(busTrims_ = MakeBank(c.buses, false, kTrimUnity))) return kFailed;
    if (!(busLevels_ = MakeBank(c.buses, true, 0.0f))) return kFailed;
    if (!(busSwitches_ = SwitchBank::Create(c.buses, metaSwitches_.get(), false))) return kFailed;
    if (document_ != nullptr) {
      document_->CreateBusMovers(c.buses);
      // Remembers that the movers were made, so ReleaseStore frees them exactly once.
      busMoversMade_ = true;
    }
    // One row per bus, as wide as the outputs: 3 buses and 8 outputs make 3 rows of 8.
    if (!MakeRows(&matrixRows_, &matrixRowCount_, c.buses, c.outputs)) return kFailed;
  }
  if (c.auxOutputs > 0) {
    if (!(auxLevels_ = MakeBank(c.auxOutputs, true, 0.0f))) return kFailed;
    if (!(auxTrims_ = MakeBank(c.auxOutputs, false, kTrimUnity))) return kFailed;
    if (!(auxSwitches_ = SwitchBank::Create(c.auxOutputs, metaSwitches_.get(), false))) return kFailed;
    // Rows are the aux outputs and columns the inputs, the same layout as auxPrePost_ below.
    if (!MakeRows(&auxRows_, &auxRowCount_, c.auxOutputs, c.inputs)) return kFailed;
    if (!StoreAllocationAllowed()) return kFailed;
    auxPrePost_.reset(new (std::nothrow) float[int64_t(c.auxOutputs) * c.inputs]());
    if (!auxPrePost_) return kFailed;
    if (!(matrixPan_ = MatrixPan::Create(c.inputs, c.auxOutputs))) return kFailed;
  }
  // At least 1, because BusAssignLists::Create refuses a capacity of 0 and a mixer without buses
  // would then fail to configure.
  const int32_t capacity = c.busAssign > 0 && c.buses > 0 ? c.busAssign : 1;
  if (!(busAssigns_ = BusAssignLists::Create(c.inputs, capacity))) return kFailed;
  ResetEqAndDynamics();
  now_ = previous_ = 0;
  if (document_ != nullptr) document_->RefreshMaps();
  // Set after the last step that can fail; the failure returns above all bypass it.
  schedulerRunning_ = true;
  nextRefresh_ = now_ + kRefreshTicks;
  return 0;
}

void MixerCore::ResetEqAndDynamics() {
  processing_.Reset();
  StoreDebugText(1, "CASLEQ: Malloced %d inputs, %d outputs and %d auxsends. Total memory %d bytes", counts_.inputs,
                 counts_.outputs, counts_.auxOutputs, int32_t(sizeof(ChannelEqRecord) * kProcessingKinds * kProcessingChannels));
}

int32_t MixerCore::CountSum() const {
  return counts_.inputs + counts_.buses + counts_.metas + counts_.outputs + counts_.auxOutputs;
}

// ---- store-wide operations ----

FaderBank* MixerCore::Faders(int32_t parameter) const {
  switch (parameter) {
    case kCpSystemLevel: return systemLevel_.get();
    case kCpManualSysLevel: return manualSystemLevel_.get();
    case kCpMetaTrim: return metaTrims_.get();
    case kCpInputLevel: return inputLevels_.get();
    case kCpBusLevel: return busLevels_.get();
    case kCpOutputLevel: return outputLevels_.get();
    case kCpAuxOutLevel: return auxLevels_.get();
    // Sends have a bank per row, and row 0 stands for the whole category here. Code that changes
    // the category has to loop over the rows itself, as SetTaperForCategory does.
    case kCpMatrixLevel: return MatrixRow(0);
    case kCpAuxLevel: return AuxSendRow(0);
    case kCpMetaFaderLevel: return metaFaders_.get();
    case kCpInputTrim: return inputTrims_.get();
    case kCpGroupTrim: return busTrims_.get();
    case kCpOutputTrim: return outputTrims_.get();
    case kCpAuxOutTrim: return auxTrims_.get();
    default: return nullptr;
  }
}

void MixerCore::SetTaperForCategory(int32_t parameter, int32_t taper) {
  // Limited to 0 to 2, so 5 is taken as 2.
  taper = taper < 0 ? 0 : (taper > 2 ? 2 : taper);
  if (parameter == kCpMatrixLevel || parameter == kCpAuxLevel) {
    const bool matrix = parameter == kCpMatrixLevel;
    const int32_t rows = matrix ? matrixRowCount_ : auxRowCount_;
    for (int32_t r = 0; r < rows; ++r) (matrix ? MatrixRow(r) : AuxSendRow(r))->SetTaper(taper);
    // With no rows, control falls through to the ordinary lookup below.
    if (rows > 0) return;
  }
  FaderBank* bank = Faders(parameter);
  if (bank == nullptr) {
    LogMessage("SetTaperForCategory:  No faders present in category 0x%x\n", unsigned(parameter));
    return;
  }
  bank->SetTaper(taper);
}

// Reading row 0 is enough for sends, since the setter gives the same taper to all rows. A missing
// bank returns 0, which looks the same as taper 0.
int32_t MixerCore::TaperForCategory(int32_t parameter) const {
  const FaderBank* bank = Faders(parameter);
  return bank != nullptr ? bank->TaperIndex() : 0;
}

void MixerCore::SetInputPfl(int32_t input, bool on) { (void)inputPfl_.Set(input, on); }

void MixerCore::SetMetaPfl(int32_t meta, bool on) {
  // Setting a meta to the state it already has does not raise the flag.
  if (metaPfl_.Set(meta, on)) metaPflChanged_ = true;
}

void MixerCore::SetInputEnabled(int32_t input, bool on) {
  if (inputEnable_ && input >= 0 && input < counts_.inputs) inputEnable_[input] = on ? 1 : 0;
}

void MixerCore::SetAuxPrePost(int32_t aux, const float* values, int32_t count) {
  if (!auxPrePost_ || aux < 0 || aux >= counts_.auxOutputs) return;
  // Inputs beyond count get 0: with 6 inputs and a count of 4, inputs 4 and 5 are cleared. With a
  // count of 0, values is not read at all.
  for (int32_t i = 0; i < counts_.inputs; ++i) auxPrePost_[int64_t(aux) * counts_.inputs + i] = i < count ? values[i] : 0.0f;
}

void MixerCore::SetAuxPrePostValue(int32_t aux, int32_t input, float value) {
  if (!auxPrePost_ || aux < 0 || aux >= counts_.auxOutputs || input < 0 || input >= counts_.inputs) return;
  // Rows are aux outputs: with 48 inputs, aux 2 and input 5 is element 101.
  auxPrePost_[int64_t(aux) * counts_.inputs + input] = value;
}

// On false, value is left untouched.
bool MixerCore::AuxPrePost(int32_t aux, int32_t input, float* value) const {
  if (!auxPrePost_ || aux < 0 || aux >= counts_.auxOutputs || input < 0 || input >= counts_.inputs) return false;
  *value = auxPrePost_[int64_t(aux) * counts_.inputs + input];
  return true;
}

// Registers the slot without writing to it; the gain arrives with the next MirrorInputTrim. The
// slot belongs to the caller and must stay valid until it is replaced by null or the store is
// released, which forgets all mirrors.
void MixerCore::SetInputTrimMirror(int32_t input, float* slot) {
  if (inputMirrors_ && input >= 0 && input < counts_.inputs) inputMirrors_[input] = slot;
}

void MixerCore::MirrorInputTrim(int32_t input) {
  if (!inputMirrors_ || !inputTrims_ || input < 0 || input >= counts_.inputs) return;
  // The mirror receives the gain, not the fader position.
  if (float* slot = inputMirrors_[input]) *slot = inputTrims_->Gain(input);
}

void MixerCore::SetAllInputTrims(float position) {
  if (!inputTrims_) return;
  inputTrims_->SetAll(position);
  // SetAll knows nothing of the mirrors, so they have to be brought up to date here.
  for (int32_t i = 0; i < counts_.inputs; ++i) MirrorInputTrim(i);
}

// A disabled input reads 0 while its trim stays unchanged, so enabling it again brings back the
// old gain.
float MixerCore::InputTrimGain(int32_t input) const {
  if (!inputEnable_ || input < 0 || input >= counts_.inputs || inputEnable_[input] != 1) return 0.0f;
  return inputTrims_ ? inputTrims_->Gain(input) : 0.0f;
}

// Stops one owner's ramps across the store. The trims and the manual system level are not in the
// list. CompleteOwner walks the same banks, so a bank added to one belongs in the other.
void MixerCore::FreezeOwner(int32_t owner) {
  for (FaderBank* bank : {systemLevel_.get(), metaFaders_.get(), inputLevels_.get(), busLevels_.get(),
                          outputLevels_.get(), auxLevels_.get()}) {
    if (bank != nullptr) bank->FreezeOwner(owner);
  }
  for (int32_t r = 0; r < matrixRowCount_; ++r) matrixRows_[r]->FreezeOwner(owner);
  for (int32_t r = 0; r < auxRowCount_; ++r) auxRows_[r]->FreezeOwner(owner);
  if (pans_) pans_->FreezeOwner(owner);
  if (matrixPan_) matrixPan_->CancelRamps(owner);
}

// The counterpart of FreezeOwner: it finishes the owner's ramps where that one halts them.
void MixerCore::CompleteOwner(int32_t owner) {
  for (FaderBank* bank : {systemLevel_.get(), metaFaders_.get(), inputLevels_.get(), busLevels_.get(),
                          outputLevels_.get(), auxLevels_.get()}) {
    if (bank != nullptr) bank->CompleteOwner(owner);
  }
  for (int32_t r = 0; r < matrixRowCount_; ++r) matrixRows_[r]->CompleteOwner(owner);
  for (int32_t r = 0; r < auxRowCount_; ++r) auxRows_[r]->CompleteOwner(owner);
  if (pans_) pans_->CompleteOwner(owner);
  if (matrixPan_) matrixPan_->FinishRamps(owner);
}

void MixerCore::RecombineAll() {
  // Metas go first because the input, output, aux and bus switches were created with a pointer to
  // their bank. They are also the only ones combined with a trim bank.
  if (metaSwitches_) metaSwitches_->Recombine(metaFaders_.get(), metaTrims_.get());
  if (inputSwitches_) inputSwitches_->Recombine(inputLevels_.get());
  if (outputSwitches_) outputSwitches_->Recombine(outputLevels_.get());
  if (auxSwitches_) auxSwitches_->Recombine(auxLevels_.get());
  if (busSwitches_) busSwitches_->Recombine(busLevels_.get());
  if (systemSwitches_) systemSwitches_->Recombine(systemLevel_.get());
}

// ---- solo buses ----

void MixerCore::SetOutputAfl(int32_t bus, int32_t output, float value) {
  // For solo bus b, slot b holds the soloed output, slot 2 + b the left aux and slot 4 + b the
  // right aux.
  if (bus < 0 || bus > 1) return;
  // Any value but 1 clears the slot, even if it holds a different output.
  if (value != 1.0f) {
    soloSlots_[bus] = -1;
    return;
  }
  // Repeating the current solo causes no resend. The aux slots need no clearing then, as output
  // and aux solos on a bus displace each other.
  if (soloSlots_[bus] == output) return;
  soloSlots_[bus] = output;
  processing_.MarkForResend(1, output);
  soloSlots_[2 + bus] = soloSlots_[4 + bus] = -1;
}

void MixerCore::SetAuxOutputAfl(int32_t bus, int32_t aux, float value) {
  if (bus < 0 || bus > 1) return;
  // Role 2 counts as left, 3 as right and 1 as both. An aux without a configured item has role -1
  // and takes neither side.
  const int32_t role = frame_->RoleOf(2, aux);
  const bool left = role == 2 || role == 1;
  const bool right = role == 3 || role == 1;
  if (value == 1.0f) {
    // An aux solo displaces the output solo of the same bus.
    soloSlots_[bus] = -1;
    if (left) {
      soloSlots_[2 + bus] = aux;
      processing_.MarkForResend(2, aux);
    }
    // Not an else: an aux of role 1 fills both slots, so aux 7 on bus 0 lands in slots 2 and 4.
    if (right) {
      processing_.MarkForResend(2, aux);
      soloSlots_[4 + bus] = aux;
    }
    return;
  }
  // Switching off either half of a pair clears both sides: with aux 6 left and aux 7 right,
  // turning off 6 also removes 7. An aux that is not soloed changes nothing.
  if ((left && soloSlots_[2 + bus] == aux) || (right && soloSlots_[4 + bus] == aux)) {
    soloSlots_[2 + bus] = soloSlots_[4 + bus] = -1;
  }
}

void MixerCore::ClearOutputAfl(int32_t bus) {
  if (bus >= 0 && bus <= 1) soloSlots_[bus] = -1;
}

void MixerCore::ClearAuxOutputAfl(int32_t bus) {
  if (bus >= 0 && bus <= 1) soloSlots_[2 + bus] = soloSlots_[4 + bus] = -1;
}

float MixerCore::OutputAfl(int32_t bus, int32_t output) const {
  // The test for a negative output matters because an empty slot holds -1 and would otherwise
  // match.
  return bus >= 0 && bus <= 1 && output >= 0 && soloSlots_[bus] == output ? 1.0f : 0.0f;
}

float MixerCore::AuxOutputAfl(int32_t bus, int32_t aux) const {
  if (bus < 0 || bus > 1 || aux < 0) return 0.0f;
  return soloSlots_[2 + bus] == aux || soloSlots_[4 + bus] == aux ? 1.0f : 0.0f;
}

}  // namespace msgkit::engine
