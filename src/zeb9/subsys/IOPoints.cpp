// IOPoints.cpp — the frame's I/O points as the mixer daemon configures them, and the check of its send tables.
#include "zeb9/subsys/IOPoints.h"

#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDISysEx.h"
#include "zebcpxd/MemoryAccounting.h"

namespace msgkit::engine {

namespace {

// One slot for each frame, subchain and position: a point's place decides its slot, not its type
// or number.
constexpr uint32_t kPointCount = uint32_t(kIOPointFrames) * kIOPointSubchains * kIOPointPositions;
// Bytes 0 to 27 are read without further checks, so the minimum must not drop below 28.
constexpr uint32_t kMinPointSysexBytes = 28;
constexpr uint32_t kMaxPointSysexBytes = 35;

// Table sizes of the derived send lists.
constexpr int32_t kMaxLocalAuxSends = 64;
constexpr int32_t kMaxMonoAux = 512;
constexpr int32_t kMaxStereoAuxPairs = 256;
constexpr int32_t kMaxOwnMonoAux = 64;
constexpr int32_t kMaxOwnStereoAuxPairs = 32;
constexpr int32_t kMaxStereoPairs = 32;
constexpr int32_t kMaxMonoSends = 64;

// Send kinds of type-2 points: the table index of PFL, AFL and PFL/AFL sends.
constexpr int32_t kPfl = 0;
constexpr int32_t kAfl = 1;
constexpr int32_t kPflAfl = 2;
// Both overflow tables are indexed by the send kind, so their entries must keep the order PFL,
// AFL, PFL/AFL.
constexpr IOPointOverflow kStereoOverflow[3] = {kTooManyLocalStereoPfl, kTooManyLocalStereoAfl,
                                                kTooManyLocalStereoPflAfl};
constexpr IOPointOverflow kMonoOverflow[3] = {kTooManyLocalMonoPfl, kTooManyLocalMonoAfl, kTooManyLocalMonoPflAfl};

// Indexed by IOPointOverflow: a new or moved enum value needs its text at the same position.
constexpr const char* kOverflowText[kNumIOPointOverflows] = {
    "Too many aux sends",
    "Too many local mono aux sends",
    "Too many local mono pflafl sends",
    "Too many local mono pfl sends",
    "Too many local mono afl sends",
    "Too many local stereo pflafl sends",
    "Too many local stereo pfl sends",
    "Too many local stereo afl sends",
    "Too many stereo auxsends",
    "Too many local stereo auxsends",
    "Too many local auxsends",
};
constexpr const char* kMissingRightText[3] = {"&e[ERROR] missing Aux Out PFL Right", "&e[ERROR] missing Aux Out AFL Right",
                                              "&e[ERROR] missing Aux Out PFL/AFL Right"};

// Joins two 7-bit bytes, low first: 44 and 2 give 44 + 128 * 2 = 300.
int16_t Word(const uint8_t* bytes, uint32_t low) { return int16_t(bytes[low] + 128 * bytes[low + 1]); }

bool InNumberRange(int32_t n) { return n >= 0 && n < kIOPointNumbers; }

// The position varies fastest, then the subchain, then the frame. Nothing is range-checked here,
// so callers must do that first.
uint32_t PointIndex(int32_t frame, int32_t subchain, int32_t position) {
  return (uint32_t(frame) * kIOPointSubchains + uint32_t(subchain)) * kIOPointPositions + uint32_t(position);
}

}  // namespace

// The type and link maps only point into `points_`, so these two arrays are all there is to free.
IOPoints::~IOPoints() {
  msgkitFree(points_);
  msgkitFree(storedIndexes_);
}

bool IOPoints::Init(int32_t ownFrame) {
  if (points_ == nullptr) {
    points_ = static_cast<IOPointRecord*>(msgkitAlloc(sizeof(IOPointRecord) * kPointCount));
    storedIndexes_ = static_cast<uint32_t*>(msgkitAlloc(sizeof(uint32_t) * kPointCount));
    if (points_ == nullptr || storedIndexes_ == nullptr) return false;
    // Fresh memory holds no valid records; the default record marks a slot as empty, which PointAt
    // and SlotFor recognize by its caslFrame.
    for (uint32_t i = 0; i < kPointCount; ++i) points_[i] = IOPointRecord();
    storedCount_ = 0;
  }
  // On a repeated Init the arrays are kept and only their contents are dropped, so the own frame
  // can change without a new allocation.
  ClearIOPoints();
  ownFrame_ = ownFrame;
  return true;
}

void IOPoints::ClearDerived() {
  localChannelCount_ = 0;
  // These start values lie outside each other, so the first type-1 point replaces both. Without
  // one in the own frame they stay 513 and -1.
  lowestLocal_ = 513;
  highestLocal_ = -1;
  localAuxSends_ = 0;
  monoAuxCount_ = 0;
  stereoAuxPairs_ = 0;
  stereoAuxLeftOpen_ = false;
  for (int32_t i = 0; i < kIOPointNumbers; ++i) monoAuxIndex_[i] = stereoAuxIndex_[i] = -1;
  ownMonoAux_ = 0;
  ownStereoAuxPairs_ = 0;
  ownStereoAuxLeftOpen_ = false;
  for (int32_t k = 0; k < 3; ++k) {
    stereoPairs_[k] = 0;
    stereoLeftOpen_[k] = false;
    monoCount_[k] = 0;
  }
  aflKindCount_ = 0;
  type2Seen_ = 0;
  for (int32_t& o : overflow_) o = 0;
  missingAuxRight_ = false;
}

void IOPoints::ClearIOPoints() {
  // Only the slots that were written need resetting: a configuration fills a few hundred
  // of the 65536, and every configuration starts with a clear.
  if (points_ != nullptr) {
    // Relies on `storedCount_` and the index list still describing the old configuration, so the
    // counters are zeroed only further down.
    for (int32_t i = 0; i < storedCount_; ++i) points_[storedIndexes_[i]] = IOPointRecord();
  }
  // A count within the log means each set slot is listed and can be cleared singly. One above it
  // means the log ran out, and both maps are swept whole. Clearing through SetMapSlot logs
  // nothing, so the loop bound holds still.
  if (setMapSlotCount_ <= kMapSlotLog) {
    for (uint32_t i = 0; i < setMapSlotCount_; ++i) SetMapSlot(setMapSlots_[i], nullptr);
  } else {
    for (auto& map : typeMap_) {
      for (IOPointRecord*& p : map) p = nullptr;
    }
    for (IOPointRecord*& p : linkMap_) p = nullptr;
  }
  setMapSlotCount_ = 0;
  storedCount_ = routedCount_ = channelCount_ = ownRoutedCount_ = ownChannelCount_ = 0;
  ClearDerived();
  error_ = false;
}

const IOPointRecord* IOPoints::PointAt(int32_t frame, int32_t subchain, int32_t position) const {
  if (points_ == nullptr || frame < 0 || frame >= kIOPointFrames || subchain < 0 || subchain >= kIOPointSubchains ||
      position < 0 || position >= kIOPointPositions) {
    return nullptr;
  }
  const IOPointRecord* p = &points_[PointIndex(frame, subchain, position)];
  return p->caslFrame == kNoIOPoint ? nullptr : p;
}

// Slots form one number range: first the type map, row by row, then the link map. Type 2, number 5
// is slot 2 * kIOPointNumbers + 5. Only a change from null to a point is logged, so replacing an
// entry does not use up the log.
void IOPoints::SetMapSlot(uint32_t slot, IOPointRecord* point) {
  IOPointRecord*& entry = slot < uint32_t(kIOPointTypes * kIOPointNumbers)
                              ? typeMap_[slot / kIOPointNumbers][slot % kIOPointNumbers]
                              : linkMap_[slot - uint32_t(kIOPointTypes * kIOPointNumbers)];
  if (entry == nullptr && point != nullptr) {
    if (setMapSlotCount_ < kMapSlotLog) setMapSlots_[setMapSlotCount_] = uint16_t(slot);
    if (setMapSlotCount_ <= kMapSlotLog) ++setMapSlotCount_;  // one past the log: clear all
  }
  entry = point;
}

IOPointRecord* IOPoints::StoreIOPoint(const IOPointRecord& record) {
  if (points_ == nullptr || record.caslFrame == kNoIOPoint || record.position == kNoIOPoint) return nullptr;
  // The three bytes address fixed storage: an out-of-range one must never pick a slot.
  if (record.caslFrame >= kIOPointFrames || record.subchain >= kIOPointSubchains ||
      record.position >= kIOPointPositions) {
    return nullptr;
  }
  return StoreInRange(record);
}

IOPointRecord* IOPoints::StoreInRange(const IOPointRecord& record) {
  IOPointRecord* p = SlotFor(record.caslFrame, record.subchain, record.position);
  *p = record;
  IndexStored(p);
  return p;
}

// Must run before the slot is written, because the old caslFrame tells whether it was empty. A
// slot stored again is therefore not listed twice, and the list cannot outgrow its kPointCount
// entries. The caller has checked the ranges and then fills in a real frame.
IOPointRecord* IOPoints::SlotFor(uint8_t frame, uint8_t subchain, uint8_t position) {
  const uint32_t index = PointIndex(frame, subchain, position);
  IOPointRecord* p = &points_[index];
  if (p->caslFrame == kNoIOPoint) storedIndexes_[storedCount_++] = index;
  return p;
}

// Enters a stored point in the lookup maps and the counters. When two points share a type and
// number, the later one takes the map entry.
void IOPoints::IndexStored(IOPointRecord* p) {
  const int32_t type = p->type;
  const int32_t number = p->number;
  const bool numbered = InNumberRange(number);
  if (type < kIOPointTypes && numbered) SetMapSlot(uint32_t(type * kIOPointNumbers + number), p);
  // Type 5 points also appear in the row of type 0: after one with number 12 is stored,
  // FindIOPoint(0, 12) returns it.
  if ((type == 0 || type == 5) && numbered) SetMapSlot(uint32_t(number), p);
  if (type == 0 || type == 3 || type == 5) {
    ++routedCount_;
    if (p->caslFrame == ownFrame_) ++ownRoutedCount_;  // the list keeps the first 96; the count counts all
    if (InNumberRange(p->linkChannel)) SetMapSlot(uint32_t(kIOPointTypes * kIOPointNumbers + p->linkChannel), p);
  } else if (type == 1) {
    ++channelCount_;
    if (p->caslFrame == ownFrame_) ++ownChannelCount_;
  }
}

int32_t IOPoints::ParseIOPointSysex(const MIDISysEx& s) {
  const uint32_t length = s.Length();
  if (length < kMinPointSysexBytes || length > kMaxPointSysexBytes) {
    LogMessage("&c[ERROR] IO Point configuration A is len %d", int(length));
    return 124;
  }
  // Bytes 0-27 are there by the length check; the later ones are read only when present.
  const uint8_t* b = s.Data();
  const uint8_t frame = b[6];
  const uint8_t subchain = b[7];
  const uint8_t position = b[8];
  // Tested before the ranges, so an unset point answers 0 even when its other bytes are out of
  // range.
  if (frame == kNoIOPoint || position == kNoIOPoint) return 0;  // an unset point: nothing to store
  if (frame >= kIOPointFrames || subchain >= kIOPointSubchains || position >= kIOPointPositions) {
    LogMessage("&c[ERROR] IO Point position %d.%d.%d is out of range", frame, subchain, position);
    return 124;
  }
  if (points_ == nullptr) return 0;
  // Every field is written: the slot's earlier contents never show through.
  IOPointRecord& r = *SlotFor(frame, subchain, position);
  r.caslFrame = frame;
  r.subchain = subchain;
  r.position = position;
  r.reserved = 0;
  r.attenuation = b[12] == 2 ? 26 : b[12] == 1 ? 16 : 6;
  // Each optional field is read only when two more bytes follow it, since a message ends with
  // checksum and F7. At length 30, byte 28 is the checksum, so the default 1 applies; from 31 on
  // it is data, capped at 2.
  r.nd = length <= 30 ? 1 : (b[28] > 2 ? 2 : b[28]);
  r.type = b[11];
  r.subtype = length > 28 ? b[26] : 0;
  r.tapxMeterFrame = length >= 32 ? b[29] : kNoIOPoint;
  r.slot = b[15];
  r.linkChannel = Word(b, 9);
  r.number = Word(b, 13);
  // Stays -1 until CheckMixerConfiguration numbers the points of the own frame.
  r.localIndex = -1;
  r.physicalFrame = b[16];
  r.expansionFrame = b[17];
  r.expansionSlot = b[18];
  r.linkTransmitFrame = b[21];
  r.meterFrame = b[24];
  r.meterSubchain = b[25];
  r.expansionChannel = Word(b, 19);
  r.linkTransmitChannel = Word(b, 22);
  r.dly = length >= 34 ? Word(b, 30) : 0;
  // Comes last because it reads the type, number, link channel and frame set above.
  IndexStored(&r);
  return 0;
}

IOPointRecord* IOPoints::FindIOPoint(int32_t type, int32_t number) const {
  if (type < 0 || type >= kIOPointTypes || !InNumberRange(number)) return nullptr;
  return typeMap_[type][number];
}

bool IOPoints::IsOwnIOPoint(int32_t type, int32_t number) const {
  const IOPointRecord* p = FindIOPoint(type, number);
  return p != nullptr && p->caslFrame == ownFrame_;
}

int32_t IOPoints::MonoAuxIndexOf(int32_t number) const { return InNumberRange(number) ? monoAuxIndex_[number] : -1; }

// Left and right of a pair share one index; -1 means the number is no stereo aux or got no place
// in the table.
int32_t IOPoints::StereoAuxPairOf(int32_t number) const {
  return InNumberRange(number) ? stereoAuxIndex_[number] : -1;
}

void IOPoints::AddMono(int32_t table, const IOPointRecord*) {
  // Counted before the limit check, so sends that overflow the table are included.
  if (table != kPfl) ++aflKindCount_;
  if (monoCount_[table] < kMaxMonoSends) {
    ++monoCount_[table];
  } else {
    ++overflow_[kMonoOverflow[table]];
  }
}

// A left only opens a pair; the right completes and counts it. With 32 pairs present, a further
// left and right each add one to the overflow count.
void IOPoints::AddStereo(int32_t table, bool left, const IOPointRecord*) {
  if (table != kPfl) ++aflKindCount_;
  if (stereoPairs_[table] >= kMaxStereoPairs) {
    ++overflow_[kStereoOverflow[table]];
    return;
  }
  if (left) {
    stereoLeftOpen_[table] = true;
  } else {
    ++stereoPairs_[table];
    stereoLeftOpen_[table] = false;
  }
}

void IOPoints::AddStereoAux(bool left, bool own, const IOPointRecord* point) {
  if (left) {
    // The left takes the current pair number without advancing it, and the right takes the same
    // one and then advances. With 3 pairs so far, both sides get index 3 and the count becomes 4.
    if (stereoAuxPairs_ < kMaxStereoAuxPairs) stereoAuxIndex_[point->number] = int16_t(stereoAuxPairs_);
    missingAuxRight_ = true;
    if (own) {
      if (ownStereoAuxPairs_ < kMaxOwnStereoAuxPairs) {
        ownStereoAuxLeftOpen_ = true;
      } else {
        ++overflow_[kTooManyLocalStereoAux];
      }
    }
    return;
  }
  if (stereoAuxPairs_ < kMaxStereoAuxPairs) {
    stereoAuxIndex_[point->number] = int16_t(stereoAuxPairs_);
    ++stereoAuxPairs_;
  } else {
    ++overflow_[kTooManyStereoAux];
  }
  // Each left sets this flag and each right clears it, so after the walk it reflects the last
  // stereo aux point met.
  missingAuxRight_ = false;
  if (own) {
    if (ownStereoAuxPairs_ < kMaxOwnStereoAuxPairs) {
      ++ownStereoAuxPairs_;
      ownStereoAuxLeftOpen_ = false;
    } else {
      ++overflow_[kTooManyLocalStereoAux];
    }
  }
}

// Rebuilds the derived counts and indexes from the stored points and logs the problems it finds.
// On failure the whole configuration is discarded, so callers must not keep record pointers as
// valid points after a false result.
bool IOPoints::CheckMixerConfiguration() {
  ClearDerived();
  if (points_ != nullptr && ownFrame_ >= 0 && ownFrame_ < kIOPointFrames) {
    for (int32_t sub = 0; sub < kIOPointSubchains; ++sub) {
      for (int32_t pos = 0; pos < kIOPointPositions; ++pos) {
        IOPointRecord* p = &points_[PointIndex(ownFrame_, sub, pos)];
        if (p->caslFrame == kNoIOPoint || (p->type != 1 && p->type != 2)) continue;
        // Type 1 and type 2 points share one numbering from 0, in subchain and position order.
        // Points of types 1, 0 and 2 in a row get 0, none and 1.
        p->localIndex = int16_t(localChannelCount_++);
        if (p->type == 1) {
          if (p->number < lowestLocal_) lowestLocal_ = p->number;
          if (p->number > highestLocal_) highestLocal_ = p->number;
        }
      }
    }
  }
  // The walk goes by ascending number, which the stereo pairing depends on: a left has to be met
  // before its right.
  for (int32_t number = 0; number < kIOPointNumbers; ++number) {
    const IOPointRecord* p = typeMap_[2][number];
    if (p == nullptr) continue;
    ++type2Seen_;
    const bool own = p->caslFrame == ownFrame_;
    if (own) {
      // Counts own type-2 points of whatever subtype, apart from the per-kind tables below.
      if (localAuxSends_ < kMaxLocalAuxSends) {
        ++localAuxSends_;
      } else {
        ++overflow_[kTooManyLocalAuxSends];
      }
    }
    switch (p->subtype) {
      case 1:
        if (monoAuxCount_ < kMaxMonoAux) {
          // Aux indexes are given to points of all frames, while the own-frame count below has its
          // own, smaller limit.
          monoAuxIndex_[number] = int16_t(monoAuxCount_++);
        } else {
          ++overflow_[kTooManyAuxSends];
        }
        if (own) {
          if (ownMonoAux_ < kMaxOwnMonoAux) {
            ++ownMonoAux_;
          } else {
            ++overflow_[kTooManyLocalMonoAux];
          }
        }
        break;
      case 2: AddStereoAux(true, own, p); break;
      case 3: AddStereoAux(false, own, p); break;
      // Mono PFL and AFL sends are counted for points of other frames only, the stereo ones below
      // for the own frame only.
      case 4: if (!own) AddMono(kPfl, p); break;
      case 7: case 15: if (!own) AddMono(kAfl, p); break;
      case 10: case 18: if (!own) AddMono(kPflAfl, p); break;
      case 5: if (own) AddStereo(kPfl, true, p); break;
      case 6: if (own) AddStereo(kPfl, false, p); break;
      case 8: case 16: if (own) AddStereo(kAfl, true, p); break;
      case 9: case 17: if (own) AddStereo(kAfl, false, p); break;
      case 11: case 19: if (own) AddStereo(kPflAfl, true, p); break;
      case 12: case 20: if (own) AddStereo(kPflAfl, false, p); break;
      default: break;
    }
  }
  // Reporting goes on after the first problem, so one run logs each kind of overflow with its
  // count.
  for (int32_t i = 0; i < kNumIOPointOverflows; ++i) {
    if (overflow_[i] == 0) continue;
    LogMessage("&[ERROR] %s. Count: %d", kOverflowText[i], overflow_[i]);
    error_ = true;
  }
  if (missingAuxRight_) {
    LogMessage("&e[ERROR] missing Aux Out Right");
    error_ = true;
  }
  for (int32_t k = 0; k < 3; ++k) {
    if (!stereoLeftOpen_[k]) continue;
    LogMessage("%s", kMissingRightText[k]);
    error_ = true;
  }
  if (!error_) return true;
  LogMessage("&e[ERROR] Please fix mixer configuration");
  // This also resets `error_` and the overflow counts, so the next configuration starts fresh and
  // the reasons remain only in the log.
  ClearIOPoints();
  return false;
}

}  // namespace msgkit::engine
