// FrameLocalAnswerFilters.cpp — the frame session's local-answer address and value filters.
#include "ravozo/FrameLocalAnswerFilters.h"

#include "controlpoints/ComponentCodes.h"
#include "db/ReelixDeckData.h"
#include "msgkit/message/Message.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "zeb9/Zeb9SubscriptionScheduler.h"

#include <cstdint>

namespace msgkit {

bool FrameLocalAddressFilter::AcceptsAddress(const ControlPointAddress& address) const {
  const int16_t first = address.GetComponent(0);
  if (first == component::kWaitTime || first == component::kFadeTime) {
    const ControlPointValue* time = scheduler_.GetLocalValue(address);
    return time != nullptr && time->GetType() == kValueTypeInt32 && time->GetInt32() > 0;
  }
  return scheduler_.TargetForAddress(address) == kTargetLocal;
}

const ControlPointValue* FrameLocalValueFilter::FilterValue(const ControlPointAddress& address) {
  const ControlPointValue* stored = scheduler_.GetLocalValue(address);
  if (stored == nullptr) return nullptr;
  if (address.GetComponent(0) != component::kReelix || address.GetComponent(1) != component::kDeck ||
      address.GetComponent(2) != component::kMedia || stored->GetType() != kValueTypeMessage) {
    return stored;
  }
  // The stored pointer may not survive the next look-up: keep the media value first.
  const MessageRef media = stored->GetMessage();
  ControlPointAddress positionAddress(address);
  positionAddress.SetComponent(2, component::kPosition);
  const ControlPointValue* position = scheduler_.GetLocalValue(positionAddress);
  stored = scheduler_.GetLocalValue(address);
  if (stored == nullptr) return nullptr;
  if (position == nullptr || position->GetType() != kValueTypeInt64 || position->GetInt64() == INT64_MAX || !media) {
    return stored;
  }
  const int64_t samples = position->GetInt64();
  // Deck values are often stored compressed.
  const MessageRef archive = DecompressMessage(media);
  if (!archive) return stored;
  ReelixDeckData deck;
  if (deck.SetFromMessage(*archive) != 0) return stored;
  deck.SetRecallPosition(samples);
  MessageRef rewritten = ObtainMessageFromPool();
  if (!rewritten || deck.SaveToMessage(*rewritten) != 0) return stored;
  scratch_.SetMessage(rewritten);
  return &scratch_;
}

}  // namespace msgkit
