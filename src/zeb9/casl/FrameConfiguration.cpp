// FrameConfiguration.cpp — which channels this engine instance renders, with their roles, delays and dynamics links.
#include "zeb9/casl/FrameConfiguration.h"

#include "zeb9/subsys/IOPoints.h"

namespace msgkit::engine {

void FrameConfiguration::Clear() {
  for (auto& kind : items) {
    for (FrameChannelItem& item : kind) item = FrameChannelItem();
  }
  for (auto& kind : maxDelays) {
    for (float& delay : kind) delay = 0.0f;
  }
  renderedOutputCount = renderedInputCount = renderedAuxCount = 0;
  for (int32_t i = 0; i < kProcessingChannels; ++i) panPair[i] = pairChannel[i] = -1;
}

void FrameConfiguration::AddChannel(int32_t kind, int32_t channel, uint8_t role, float maxDelay) {
  if (kind < 0 || kind >= kProcessingKinds || channel < 0 || channel >= kProcessingChannels) return;
  FrameChannelItem& item = items[kind][channel];
  const bool added = !item.present;
  item.present = true;
  item.role = role;
  item.maxDelay = maxDelay;
  maxDelays[kind][channel] = maxDelay;
  item.dynamicsLink = uint8_t(channel & 0x7F);
  if (!added) return;
  if (kind == 0) ++renderedInputCount;
  if (kind == 1 && renderedOutputCount < kProcessingChannels) renderedOutputs[renderedOutputCount++] = channel;
  if (kind == 2 && renderedAuxCount < kProcessingChannels) renderedAux[renderedAuxCount++] = channel;
}

FrameConfiguration& GetFrameConfiguration() {
  static FrameConfiguration configuration;
  return configuration;
}

void FillFrameConfiguration(const IOPoints* points, FrameConfiguration* out) {
  out->Clear();
  if (points == nullptr) return;
  // Point types 0 (inputs), 1 (outputs) and 2 (aux outputs and listen sends) map to the
  // three channel kinds; a send's subtype is its aux role (1 mono, 2/3 matrix-panned pair,
  // 4-6 PFL, 7-12 and 15-20 the listen outputs of the two solo buses), an output's its
  // output role.
  for (int32_t kind = 0; kind < kProcessingKinds; ++kind) {
    for (int32_t number = 0; number < kProcessingChannels; ++number) {
      const IOPointRecord* p = points->FindIOPoint(kind, number);
      if (p == nullptr) continue;
      const float maxDelay = float(p->dly > 0 ? p->dly : 0);
      // The delay limit is the point's, also where another DSP executes the channel: the
      // link delivers the whole frame's points, and the simulator plays every channel.
      out->maxDelays[kind][number] = maxDelay;
      if (!points->IsOwnIOPoint(kind, number)) continue;
      const uint8_t role = p->subtype == kNoIOPoint ? 0 : p->subtype;
      out->AddChannel(kind, number, kind == 0 ? 0 : role, maxDelay);
    }
  }
  for (int32_t number = 0; number < kProcessingChannels; ++number) {
    const int32_t role = out->RoleOf(2, number);
    if (role != 2 && role != 3) continue;
    const int32_t pair = points->StereoAuxPairOf(number);
    if (pair < 0 || pair >= kProcessingChannels) continue;
    out->panPair[number] = int16_t(pair);
    if (role == 2 || out->pairChannel[pair] < 0) out->pairChannel[pair] = int16_t(number);
  }
}

}  // namespace msgkit::engine
