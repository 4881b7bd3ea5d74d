// DSPPlugInManager.cpp — the card's plug-in manager: the abstract base and the simulator's stand-in with its gain matrix.
#include "zeb9/subsys/DSPPlugInManager.h"

#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/IOPoints.h"
#include "zeb9/subsys/MIDISubSystemManager.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace msgkit::engine {

namespace {

// Holds the single plug-in manager and reports its gain matrix to the host on request. A request
// only sets a flag; while it is set, DumpMatrixObject reports the objects it is given, and
// PerformPendingDump then sends the matrix and an end mark and clears the flag. Objects meant for
// a dump must therefore be passed in before PerformPendingDump runs.
constexpr uint8_t kClassDsp = 125;
constexpr uint8_t kCmdGain = 96;
constexpr uint8_t kCmdDumpEnd = 98;
// Equals -80 dB; gains at or below it are left out of dumps.
constexpr float kAudibleGain = 0.0001f;

std::unique_ptr<DSPPlugInManager>& Instance() {
  static std::unique_ptr<DSPPlugInManager> instance;
  return instance;
}

}  // namespace

void DSPPlugInManager::TakeChannelPoints(const IOPoints& points) {
  for (int32_t kind = 0; kind < kChannelPointKinds; ++kind) {
    for (int32_t channel = 0; channel < kChannelPoints; ++channel) {
      ChannelIOPoint& point = channelPoints_[kind][channel];
      const IOPointRecord* record = points.FindIOPoint(kind, channel);
      if (record == nullptr) {
        point.kind = 0;
        point.maxDelay = 0.0f;
        continue;
      }
      if (kind == 2) {
        // An aux send of another subtype gets kind 0 like a missing point, yet still takes its
        // delay below.
        point.kind = record->subtype >= 1 && record->subtype <= 3 ? record->subtype : 0;
      } else {
        point.kind = 1;
      }
      point.maxDelay = float(record->dly > 0 ? record->dly : 0);
    }
  }
}

DSPPlugInManagerFake::DSPPlugInManagerFake(IOPoints* ioPoints, MIDISubSystemManager* manager)
    : ioPoints_(ioPoints), manager_(manager) {
  // The table is copied once here, so later changes to it need another TakeChannelPoints call.
  if (ioPoints_ != nullptr) TakeChannelPoints(*ioPoints_);
}

DSPPlugInManagerFake::~DSPPlugInManagerFake() = default;

float* DSPPlugInManagerFake::GainRow(int32_t row) {
  return row >= 0 && row < kMatrixOutputs ? gains_[row] : nullptr;
}

// Data bytes carry 7 bits, so the 32 float bits are cut into five groups, lowest first: 1.0 is
// 0x3F800000 and becomes 00 00 00 7C 03. Input and destination take two bytes each.
void DSPPlugInManagerFake::SendGain(int32_t input, int32_t kind, int32_t destination, float gain) {
  uint32_t bits = 0;
  memcpy(&bits, &gain, sizeof(bits));
  const uint8_t data[10] = {uint8_t(input & 0x7F),        uint8_t((input >> 7) & 0x7F),
                            uint8_t(kind & 0x7F),         uint8_t(destination & 0x7F),
                            uint8_t((destination >> 7) & 0x7F), uint8_t(bits & 0x7F),
                            uint8_t((bits >> 7) & 0x7F),  uint8_t((bits >> 14) & 0x7F),
                            uint8_t((bits >> 21) & 0x7F), uint8_t((bits >> 28) & 0x7F)};
  if (manager_ != nullptr) (void)manager_->SendReply(kClassDsp, kCmdGain, sizeof(data), data);
}

void DSPPlugInManagerFake::PerformPendingDump() {
  if (!dumpRequested_) return;
  for (int32_t o = 0; o < kMatrixOutputs; ++o) {
    for (int32_t i = 0; i < kMatrixInputs; ++i) {
      const float g = gains_[o][i];
      // Compares the magnitude, so inverted gains are reported too. This also keeps zero away from
      // the logarithm.
      if (std::fabs(g) <= kAudibleGain) continue;
      LogMessage("in %d  %s %d  gain=%f db", i + 1, "Out", o + 1, 20.0 * std::log10(std::fabs(double(g))));
      // Replies number inputs and outputs from 0, the log from 1.
      SendGain(i, 1, o, g);
    }
  }
  // Sent even when no gain was audible, so the host can tell that the dump is over.
  if (manager_ != nullptr) (void)manager_->SendReply(kClassDsp, kCmdDumpEnd, 0, nullptr);
  dumpRequested_ = false;
}

void DSPPlugInManagerFake::DumpMatrixObject(const MatrixObjectView& object) {
  if (!dumpRequested_) return;
  for (int32_t k = 0; k < object.count; ++k) {
    const float g = object.gains[k];
    if (std::fabs(g) <= kAudibleGain) continue;
    LogMessage("in %d  %s %d  gain=%f db", object.input + 1, object.kind == 2 ? "Aux" : "Out",
               object.destinations[k] + 1, 20.0 * std::log10(std::fabs(double(g))));
    SendGain(object.input, object.kind, object.destinations[k], g);
  }
}

bool CreatePlugInManagerFake(IOPoints* ioPoints, MIDISubSystemManager* manager) {
  // The old manager is destroyed first, so pointers from GetPlugInManager become invalid, and a
  // failed allocation leaves none.
  Instance().reset();
  Instance().reset(new (std::nothrow) DSPPlugInManagerFake(ioPoints, manager));
  return Instance() != nullptr;
}

// Null before creation and after destruction; the slot keeps ownership.
DSPPlugInManager* GetPlugInManager() { return Instance().get(); }

bool PlugInManagerExists() { return Instance() != nullptr; }

void DestroyPlugInManager() { Instance().reset(); }

}  // namespace msgkit::engine
