// MixerConfigFuzz.cpp — a client's "ovt5" configuration, as it arrives off the wire, through the configuration summary and the frame set-up sysexes.
#include "support/FuzzSetup.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/ObjectPool.h"
#include "ravozo/Zeb9ConfigGenerator.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr size_t kConfigMaxInputBytes = 1u << 18;
constexpr uint32_t kInstallConfigWhat = msgkit::MakeTypeCode("ovt5");
// What one configuration may make the daemon send: far beyond any real frame, yet small
// enough that an input multiplying its own size shows up as a crash, not a slow run.
constexpr uint64_t kMaxSysexBytesPerConfig = 64ull << 20;

// The frame link: counts what it is handed and traps on an amplification.
class CountingSender : public msgkit::ISysexSender {
 public:
  int32_t SendSysex(const msgkit::SysexWriter& writer) override {
    bytes_ += writer.GetLength();
    if (bytes_ > kMaxSysexBytesPerConfig) __builtin_trap();
    return 0;
  }

 private:
  uint64_t bytes_ = 0;
};

void RunConfig(const uint8_t* data, size_t size) {
  msgkit::MessageRef config = msgkit::ObtainMessageFromPool();
  if (!config || config->Unflatten(data, uint32_t(size)) != 0) return;
  config->what = kInstallConfigWhat;

  msgkit::Hashtable<msgkit::ControlPointAddress, uint8_t> routing;
  msgkit::Hashtable<int16_t, uint8_t> playbackUnits;
  msgkit::ControlPointValueTable initialValues;
  msgkit::Zeb9ConfigGenerator::ConfigSummaryCounts counts;
  (void)msgkit::Zeb9ConfigGenerator::BuildConfigSummary(*config, routing, playbackUnits, initialValues, counts);

  // The labels the mixer publishes for each row: bounded per channel.
  msgkit::MessageRef frame;
  for (uint32_t f = 0; config->ReadMessage("frame", f, frame) == 0; ++f) {
    msgkit::MessageRef state;
    if (!frame || !msgkit::ReadTakingPartState(*frame, state) || !state) continue;
    msgkit::MessageRef slot;
    for (uint32_t s = 0; state->ReadMessage("slot", s, slot) == 0; ++s) {
      msgkit::MessageRef card;
      if (!slot || slot->ReadMessage("card", card) != 0 || !card) continue;
      msgkit::MessageRef row;
      for (uint32_t r = 0; card->ReadMessage("row", r, row) == 0; ++r) {
        if (row && msgkit::ReadRowEQBandCount(*row) > msgkit::kMaxEQBandsPerChannel) __builtin_trap();
      }
    }
  }

  CountingSender sender;
  msgkit::Zeb9ConfigGenerator generator(&sender);
  const msgkit::TargetDSPSet targets = msgkit::Zeb9ConfigGenerator::GetConfigTargets(*config);
  // The request, when the configuration carries one, selects the controller settings sent.
  msgkit::MessageRef request;
  const msgkit::Message* sendRequest = config->ReadMessage("sendrequest", request) == 0 && request ? request.GetItem()
                                                                                                 : nullptr;
  uint8_t firstNetworkFrame = 0;
  generator.SendConfig(targets, *config, sendRequest, true, false, &firstNetworkFrame);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kConfigMaxInputBytes) return 0;
  RunConfig(data, size);
  // Pooled spares would hide what they hold from the leak check between inputs.
  msgkit::FlushAllObjectPools();
  return 0;
}
