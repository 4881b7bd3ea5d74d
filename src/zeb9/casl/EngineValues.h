// EngineValues.h — engine values by address: the mixer store, meters, clips, plug-in settings, labels and system items.
#pragma once

#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"
#include "zeb9/casl/FaderBank.h"
#include "zeb9/subsys/SV4Subsystem.h"

#include <cstdint>

namespace msgkit::engine {

class MixerCore;
struct ChannelIOPoint;

/// What the project signature counts.
struct ProjectCounts {
  uint32_t cues = 0;
  uint32_t projectCount = 0;
  uint32_t trajectories = 0;
  uint32_t maps = 0;
  uint32_t cueLists = 0;
  uint32_t subcues = 0;
};
/// (cues + project count × 100000 + trajectories × 10000 + maps × 1000 + cue lists × 100)
/// × 1000 + subcues, wrapping at 32 bits.
[[nodiscard]] uint32_t ComputeProjectSignature(const ProjectCounts& counts);

/// A decibel reading 0..2047 (dB + 90) of a back-end level; 0 below -90 dB.
[[nodiscard]] uint32_t MeterReading(float level);
/// "Param", "Meter", "Clip" for kinds 0-2, "" for 3-7, "<unknown>" above.
[[nodiscard]] const char* GetKindName(int32_t kind);
/// The engine's name of a kind-0 parameter id ("cpInputLevel" for 14), "<unknown>" above 127.
[[nodiscard]] const char* GetParameterName(int32_t parameter);

/// Maps engine addresses (kind, parameter, index 1, index 2) onto the mixer core and a
/// few stores of its own (labels, plug-in settings, routing texts, system switches), for
/// the SV4 subsystem's get, set and subscribe. One per engine (`GetEngineValues`),
/// installed with SetEngineValueAccess; engine thread only. Invalid or out-of-range
/// addresses fail to read and are ignored when set; before the mixer is configured only
/// a few addresses are valid.
class EngineValues final : public IEngineValueAccess {
 public:
  explicit EngineValues(MixerCore* core);

  [[nodiscard]] bool GetEngineValue(const EngineAddress& address, bool raw, EngineValue* value) override;
  void SetEngineValue(const EngineAddress& address, uint32_t number, const char* text, int32_t wait, int32_t fade,
                      int32_t owner) override;
  [[nodiscard]] bool IsIsolated(const EngineAddress& address) override;
  /// Sets a kind-0 parameter for every channel of its bank (the cue engine's set-all);
  /// the address's other index keeps its meaning (processor, band, entry, bus or aux output).
  void SetParameterForAll(const EngineAddress& address, uint32_t value);
  [[nodiscard]] uint32_t ProjectSignature() override;

  /// The routing text of channel `channel` of the kind named by its level parameter
  /// (14 input, 30 bus, 38 output, 45 aux output), at most 4096 characters; empty before
  /// the mixer is configured or for another parameter.
  [[nodiscard]] String DescribeRouting(int32_t channel, int32_t levelParameter);
  /// Applies one recall item over index ranges of a fader parameter that has a fast
  /// handler (2, 5, 6, 11, 14, 30, 38, 45, 55, 57, 83, 112, 114-116, 127); ranges are
  /// cut to the bank. False when the parameter has none (the caller then recalls
  /// address by address).
  bool RecallByAccelerator(int32_t parameter, const RecallItem& item, int32_t first1, int32_t last1, int32_t first2,
                           int32_t last2);
  [[nodiscard]] static bool HasAccelerator(int32_t kind, int32_t parameter);

  /// Sets a back end clip indicator (the emulated back end never clips by itself).
  void SetClip(int32_t meterParameter, int32_t channel, bool on);
  /// The loaded project's counts (the document reports them); without a project the signature is 0.
  void SetProjectCounts(const ProjectCounts& counts, bool loaded) {
    project_ = counts;
    projectLoaded_ = loaded;
  }
  /// The project count a daemon sets; the document's counts carry it on.
  void SetProjectCount(uint32_t count) { project_.projectCount = count; }
  [[nodiscard]] uint32_t ProjectCount() const { return project_.projectCount; }
  /// Runs a player control set as a value (operation: load and go by index 0, load by
  /// index 1, select list 16, load and go by key 17, load by key 18, recall cue 19 or
  /// subcue 20); failures change nothing.
  static void ControlPlayer(int32_t operation, int32_t player, int32_t value);

 private:
  struct Label {
    int32_t counter = 0;
    String text;
  };
  struct RoutingCache {
    uint32_t counter = 0;
    int32_t countdown = 0;
    String text;
  };

  [[nodiscard]] bool IsValidUnconfigured(const EngineAddress& a) const;
  [[nodiscard]] bool ReadParameter(const EngineAddress& a, EngineValue* value);
  void SetParameter(const EngineAddress& a, float v, const char* text);
  void SetParameterRamped(const EngineAddress& a, float v, const char* text, int32_t wait, int32_t fade, int32_t owner);
  [[nodiscard]] bool ReadMeter(const EngineAddress& a, EngineValue* value);
  [[nodiscard]] bool ReadClip(const EngineAddress& a, EngineValue* value);
  void SetClipItem(const EngineAddress& a, uint32_t number);
  void SetMapItem(const EngineAddress& a, uint32_t number);
  [[nodiscard]] bool ReadPlugIn(const EngineAddress& a, bool raw, EngineValue* value);
  [[nodiscard]] bool ReadSystemItem(const EngineAddress& a, EngineValue* value);
  void SetSystemItem(const EngineAddress& a, uint32_t number, const char* text);
  [[nodiscard]] bool ReadMisc(const EngineAddress& a, EngineValue* value);
  void SetLabel(int32_t code, int32_t indexA, int32_t indexB, const char* text);
  void ReadLabel(int32_t code, int32_t indexA, int32_t indexB, EngineValue* value) const;
  void SetPfl(bool metas, int32_t channel, bool on);
  /// The kind of aux output `aux`'s I/O point at the back end (0 without one).
  /// Whether the mixer has channel `channel` of kind 0 (inputs), 1 (outputs) or 2 (aux
  /// outputs): the per-channel system items of a channel it lacks read as missing.
  [[nodiscard]] bool ChannelExists(int32_t kind, int32_t channel) const;
  void SetInputPanoscape(const EngineAddress& a, uint32_t number);
  [[nodiscard]] uint8_t AuxPointKind(int32_t aux) const;
  /// Aux send levels and pre/post values read only for mono and pair-right aux outputs.
  [[nodiscard]] bool AuxSendsReadable(int32_t aux) const;
  /// The matrix panner's slot of an aux output: its pan pair, -1 outside a pair.
  [[nodiscard]] int32_t PannerSlot(int32_t aux) const;
  /// The back end's I/O point of a channel (null without a back end or outside 512).
  [[nodiscard]] ChannelIOPoint* ChannelPointOf(int32_t kind, int32_t channel) const;
  [[nodiscard]] bool ReadNumber(uint8_t kind, uint8_t parameter, uint16_t i1, uint16_t i2, uint32_t* number);

  MixerCore* core_;
  Hashtable<uint32_t, Label> labels_;
  Hashtable<uint32_t, uint32_t> plugIns_;
  Hashtable<uint32_t, RoutingCache> routing_;
  uint32_t clips_[3][16] = {};  // 512 channels of inputs, outputs, aux outputs
  uint8_t metaPfl_[64] = {};
  uint8_t inputFlags_[400];
  bool additiveInputPfl_ = false;
  bool additiveMetaPfl_ = false;
  float auxMute_ = 0.0f;
  // Stored inverted, so 1 reads as 0: the frame link's Automation Enable, which this
  // item carries, starts on (fades running), as the engine plays every fade from start-up.
  uint8_t engineSwitch_ = 1;
  uint8_t storedByte_ = 255;
  uint32_t rampRate_ = 106;  // 64 of the back end, as kept for reading
  bool timeCodeParsing_ = false;
  bool syncMapsFollow_ = false;
  uint32_t ipTextCounter_ = 0;
  String ipText_;
  uint32_t engineNumber_ = 0;
  ProjectCounts project_;
  bool projectLoaded_ = false;
};

/// The engine's one value access, on the process-wide mixer core.
[[nodiscard]] EngineValues& GetEngineValues();

}  // namespace msgkit::engine
