// DSPPlugInManager.h — the card's plug-in manager: the abstract base and the simulator's stand-in with its gain matrix.
#pragma once

#include <cstdint>

namespace msgkit::engine {

class IOPoints;
class MIDISubSystemManager;

constexpr int32_t kMatrixOutputs = 32;
constexpr int32_t kMatrixInputs = 400;
constexpr int32_t kChannelPointKinds = 3;
constexpr int32_t kChannelPoints = 512;

/// The I/O point of one channel (input, output or aux output) as the back end keeps it:
/// its gain, its switch, its kind (1 inputs, outputs and mono aux outputs, 2 the left and
/// 3 the right aux output of a matrix-panned pair; 0 no point) and its longest delay.
struct ChannelIOPoint {
  float gain = 0.0f;
  uint8_t switchOn = 0;
  uint8_t kind = 0;
  float maxDelay = 0.0f;
};

/// One CASL matrix object of one input: its kind (2 = aux sends, else outputs), its
/// input, and its destinations with their gains.
struct MatrixObjectView {
  int32_t kind = 0;
  int32_t input = 0;
  int32_t count = 0;
  const int32_t* destinations = nullptr;
  const float* gains = nullptr;
};

/// What the mixer core sends for one EQ band: linear gain, frequency × 2, Q × 0.01, type, bypass.
struct EqBandParameters {
  float gain = 1.0f;
  float frequency = 0.0f;
  float q = 0.0f;
  int32_t type = 0;
  bool bypassed = false;
};

/// One input's gains into aux outputs (kind 2), at most 400.
struct InputAuxGains {
  int32_t count = 0;
  int32_t kind = 2;
  int32_t input = 0;
  int32_t channels[kMatrixInputs] = {};
  float gains[kMatrixInputs] = {};
};

/// The processing card's plug-in manager as the engine sees it: plug-in count, matrix
/// dumps, meters and readiness, and the mixer core's processing and gain operations
/// (which the simulator accepts and drops unless a subclass records them). Engine thread only.
class DSPPlugInManager {
 public:
  virtual ~DSPPlugInManager() = default;
  [[nodiscard]] virtual bool SetEqBand(int32_t, int32_t, int32_t, const EqBandParameters&) { return false; }
  [[nodiscard]] virtual bool SetBypass(int32_t, int32_t, bool) { return false; }
  [[nodiscard]] virtual bool SetDelay(int32_t, int32_t, int32_t) { return false; }
  [[nodiscard]] virtual bool SetDynamicsParameter(int32_t, int32_t, int32_t, int32_t, float) { return false; }
  virtual void SetInputAuxGains(const InputAuxGains&) {}
  /// The 400 input gains of an output channel (kind 1), or null.
  [[nodiscard]] virtual float* GetOutputGainRow(int32_t kind, int32_t channel) {
    return kind == 1 && channel >= 0 && channel < kMatrixOutputs ? GainRow(channel) : nullptr;
  }
  /// The bus-matrix column that feeds an output: its own channel, so that every output
  /// takes its own matrix faders.
  [[nodiscard]] virtual int32_t GetOutputMatrixColumn(int32_t, int32_t channel) { return channel; }
  /// Asks for a matrix dump at the next tick.
  virtual void RequestMatrixDump() { changed_ = true; }
  virtual void PerformPendingDump() = 0;
  [[nodiscard]] virtual bool PollReady() = 0;
  virtual void GetMeterValue(int32_t type, int32_t channel, float* outValue, int32_t option) = 0;
  virtual void DumpMatrixObject(const MatrixObjectView& object) = 0;
  /// The 400 input gains of output `row` (0..31), or null outside the rows.
  [[nodiscard]] virtual float* GainRow(int32_t row) = 0;
  [[nodiscard]] virtual bool QueryPlugIn(int32_t) const { return false; }

  [[nodiscard]] int32_t Capacity() const { return capacity_; }
  [[nodiscard]] int32_t PlugInCount() const { return count_; }

  /// The I/O point of channel `channel` of a kind (0 inputs, 1 outputs, 2 aux outputs), or null outside.
  [[nodiscard]] ChannelIOPoint* ChannelPoint(int32_t kind, int32_t channel) {
    return kind >= 0 && kind < kChannelPointKinds && channel >= 0 && channel < kChannelPoints
               ? &channelPoints_[kind][channel]
               : nullptr;
  }
  /// Takes the kinds and delays from the I/O point table: inputs and outputs of kind 1,
  /// aux outputs by their send subtype (1-3; other sends 0). Gains and switches stay.
  void TakeChannelPoints(const IOPoints& points);

 protected:
  ChannelIOPoint channelPoints_[kChannelPointKinds][kChannelPoints];
  int32_t capacity_ = 64;
  int32_t count_ = 0;
  int32_t mask_ = 0xFFFFFF;
  int32_t defaults_[3] = {127, 127, 127};
  bool changed_ = false;
};

/// The simulator's plug-in manager: accepts every operation, answers every query "no",
/// reports zero meters and keeps a 32 x 400 gain matrix that it dumps to the host as
/// class-125 replies. At most one exists (`CreatePlugInManagerFake`); engine thread only.
class DSPPlugInManagerFake final : public DSPPlugInManager {
 public:
  DSPPlugInManagerFake(IOPoints* ioPoints, MIDISubSystemManager* manager);
  ~DSPPlugInManagerFake() override;

  void RequestMatrixDump() override { dumpRequested_ = true; }
  void PerformPendingDump() override;
  [[nodiscard]] bool PollReady() override { return true; }
  void GetMeterValue(int32_t, int32_t, float* outValue, int32_t) override { *outValue = 0.0f; }
  void DumpMatrixObject(const MatrixObjectView& object) override;
  [[nodiscard]] float* GainRow(int32_t row) override;
  /// An input's aux gains are reported like a matrix object while a dump is pending.
  void SetInputAuxGains(const InputAuxGains& list) override {
    DumpMatrixObject(MatrixObjectView{list.kind, list.input, list.count, list.channels, list.gains});
  }

 private:
  void SendGain(int32_t input, int32_t kind, int32_t destination, float gain);

  IOPoints* ioPoints_;
  MIDISubSystemManager* manager_;
  bool dumpRequested_ = false;
  float gains_[kMatrixOutputs][kMatrixInputs] = {};
};

/// Replaces the process-wide plug-in manager with a new stand-in (zero matrix). False when memory is short.
bool CreatePlugInManagerFake(IOPoints* ioPoints, MIDISubSystemManager* manager);
[[nodiscard]] DSPPlugInManager* GetPlugInManager();
[[nodiscard]] bool PlugInManagerExists();
void DestroyPlugInManager();

}  // namespace msgkit::engine
