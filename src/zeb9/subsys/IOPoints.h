// IOPoints.h — the frame's I/O points as the mixer daemon configures them, and the check of its send tables.
#pragma once

#include <cstdint>

namespace msgkit::engine {

class MIDISysEx;

constexpr int32_t kIOPointFrames = 64;
constexpr int32_t kIOPointSubchains = 32;
constexpr int32_t kIOPointPositions = 32;
constexpr int32_t kIOPointTypes = 7;
constexpr int32_t kIOPointNumbers = 512;
/// Byte value of an unset frame, subchain or position.
constexpr uint8_t kNoIOPoint = 127;

/// One signal point of the frame (32 bytes, as the configuration sysex fills it).
struct IOPointRecord {
  uint8_t caslFrame = kNoIOPoint;
  uint8_t subchain = kNoIOPoint;
  uint8_t position = kNoIOPoint;
  uint8_t reserved = 0;
  int32_t attenuation = 6;
  uint8_t nd = 0;
  uint8_t type = kNoIOPoint;
  uint8_t subtype = kNoIOPoint;
  uint8_t tapxMeterFrame = kNoIOPoint;
  int16_t slot = -1;
  int16_t linkChannel = -1;
  int16_t number = -1;  // CASL index 0: the point's number within its type
  int16_t localIndex = -1;
  uint8_t physicalFrame = kNoIOPoint;
  uint8_t expansionFrame = kNoIOPoint;
  uint8_t expansionSlot = 0;
  uint8_t linkTransmitFrame = kNoIOPoint;
  uint8_t meterFrame = kNoIOPoint;
  uint8_t meterSubchain = kNoIOPoint;
  int16_t expansionChannel = -1;
  int16_t linkTransmitChannel = -1;
  int16_t dly = 0;
};
static_assert(sizeof(IOPointRecord) == 32, "an I/O point record is 32 bytes");

/// Report counters of the check, in the order they are reported.
enum IOPointOverflow : int32_t {
  kTooManyAuxSends,
  kTooManyLocalMonoAux,
  kTooManyLocalMonoPflAfl,
  kTooManyLocalMonoPfl,
  kTooManyLocalMonoAfl,
  kTooManyLocalStereoPflAfl,
  kTooManyLocalStereoPfl,
  kTooManyLocalStereoAfl,
  kTooManyStereoAux,
  kTooManyLocalStereoAux,
  kTooManyLocalAuxSends,
  kNumIOPointOverflows,
};

/// The I/O point table of the simulated card: 64 frames x 32 subchains x 32 positions,
/// indexed by type and number and by link channel, plus the send tables that the mixer
/// configuration check derives. One per simulator; engine thread only. A configuration
/// that breaks a limit is reported and the table cleared.
class IOPoints {
 public:
  IOPoints() = default;
  ~IOPoints();
  IOPoints(const IOPoints&) = delete;
  IOPoints& operator=(const IOPoints&) = delete;

  /// Allocates the point storage and clears everything. False when memory is short.
  [[nodiscard]] bool Init(int32_t ownFrame);
  void ClearIOPoints();
  /// Stores a point; null when its frame or position is unset (127) or any of the three is out of range.
  IOPointRecord* StoreIOPoint(const IOPointRecord& record);
  /// One configuration sysex (28 to 35 bytes); 0, or 124 (logged) for a bad length or position.
  [[nodiscard]] int32_t ParseIOPointSysex(const MIDISysEx& sysex);
  /// Derives the send tables; false when a limit was broken (reported, table cleared).
  bool CheckMixerConfiguration();

  [[nodiscard]] IOPointRecord* FindIOPoint(int32_t type, int32_t number) const;
  [[nodiscard]] bool IsOwnIOPoint(int32_t type, int32_t number) const;
  [[nodiscard]] const IOPointRecord* PointAt(int32_t frame, int32_t subchain, int32_t position) const;

  [[nodiscard]] int32_t OwnFrame() const { return ownFrame_; }
  void SetOwnFrame(int32_t frame) { ownFrame_ = frame; }
  [[nodiscard]] bool HasError() const { return error_; }
  [[nodiscard]] int32_t StoredCount() const { return storedCount_; }
  [[nodiscard]] int32_t LocalChannelCount() const { return localChannelCount_; }
  [[nodiscard]] int32_t LowestLocalNumber() const { return lowestLocal_; }
  [[nodiscard]] int32_t HighestLocalNumber() const { return highestLocal_; }
  [[nodiscard]] int32_t MonoAuxCount() const { return monoAuxCount_; }
  [[nodiscard]] int32_t StereoAuxPairCount() const { return stereoAuxPairs_; }
  [[nodiscard]] int32_t MonoAuxIndexOf(int32_t number) const;
  [[nodiscard]] int32_t StereoAuxPairOf(int32_t number) const;
  [[nodiscard]] int32_t MonoAflCount() const { return monoCount_[1]; }
  [[nodiscard]] int32_t AflKindCount() const { return aflKindCount_; }
  [[nodiscard]] int32_t Overflow(IOPointOverflow which) const { return overflow_[which]; }

 private:
  void ClearDerived();
  // StoreIOPoint past its checks: storage exists and frame, subchain and position are in range.
  IOPointRecord* StoreInRange(const IOPointRecord& record);
  // The slot of an in-range point, noted as written when it was empty.
  IOPointRecord* SlotFor(uint8_t frame, uint8_t subchain, uint8_t position);
  // Enters a stored point in the number and link maps and the counts.
  void IndexStored(IOPointRecord* p);
  // Sets a map slot, noting it when it was empty so that a clear resets only the slots used.
  void SetMapSlot(uint32_t slot, IOPointRecord* point);
  void AddMono(int32_t table, const IOPointRecord* point);
  void AddStereo(int32_t table, bool left, const IOPointRecord* point);
  void AddStereoAux(bool left, bool own, const IOPointRecord* point);

  IOPointRecord* points_ = nullptr;  // accounted storage, 64 x 32 x 32 records
  uint32_t* storedIndexes_ = nullptr;  // the slots written since the last clear
  IOPointRecord* typeMap_[kIOPointTypes][kIOPointNumbers] = {};
  IOPointRecord* linkMap_[kIOPointNumbers] = {};
  // The map slots set since the last clear (type maps first, then the link map), up to
  // kMapSlotLog of them; past that a clear resets the whole maps.
  static constexpr uint32_t kMapSlotLog = 1024;
  uint16_t setMapSlots_[kMapSlotLog];
  uint32_t setMapSlotCount_ = 0;
  int32_t ownFrame_ = 0;
  int32_t storedCount_ = 0;
  int32_t routedCount_ = 0;     // types 0, 3, 5
  int32_t channelCount_ = 0;    // type 1
  int32_t ownRoutedCount_ = 0;  // own-frame types 0, 3, 5 (96 kept)
  int32_t ownChannelCount_ = 0; // own-frame type 1 (64 kept)
  // Derived by the check.
  int32_t localChannelCount_ = 0;
  int32_t lowestLocal_ = 513;
  int32_t highestLocal_ = -1;
  int32_t localAuxSends_ = 0;
  int32_t monoAuxCount_ = 0;
  int16_t monoAuxIndex_[kIOPointNumbers] = {};
  int32_t stereoAuxPairs_ = 0;
  bool stereoAuxLeftOpen_ = false;
  int16_t stereoAuxIndex_[kIOPointNumbers] = {};
  int32_t ownMonoAux_ = 0;
  int32_t ownStereoAuxPairs_ = 0;
  bool ownStereoAuxLeftOpen_ = false;
  int32_t stereoPairs_[3] = {};    // PFL, AFL, PFL/AFL pairs of this frame
  bool stereoLeftOpen_[3] = {};    // a left send waiting for its right
  int32_t monoCount_[3] = {};      // PFL, AFL, PFL/AFL sends of other frames
  int32_t aflKindCount_ = 0;
  int32_t type2Seen_ = 0;
  int32_t overflow_[kNumIOPointOverflows] = {};
  bool missingAuxRight_ = false;
  bool error_ = false;
};

}  // namespace msgkit::engine
