// TKEditorModuleLogicInternal.h — page and crosspoint helpers the editor logic's files share.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "tkd/TKLCDButtonLinePolicy.h"
#include "util/PageIndexOffsets.h"

#include <cstdint>

namespace msgkit {
class TKSingleControl;
}

namespace msgkit::editor_internal {

/// A channel view's page holds the channel kind + 1 and the channel index + 1.
inline int16_t KindOf(const PageIndexOffsets& page) { return static_cast<int16_t>(page.Primary() - 1); }
inline int16_t ChannelOf(const PageIndexOffsets& page) { return static_cast<int16_t>(page.Secondary() - 1); }

inline bool ContainsName(const ControlPointAddress& address, int16_t name) {
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    if (address.GetComponent(i) == name) return true;
  }
  return false;
}

/// Binds a crosspoint strip's meter, encoder or centre/down key to `address` (zero:
/// none) as a pan (`panned`) or a level crosspoint.
void BindStripControl(TKSingleControl& control, const ControlPointAddress& address, bool panned);

/// A value line bound by the editor itself, never following its key's address.
inline TKLCDButtonLinePolicyRef NewValueLine(IControlPointValueUpdateGateway* gateway) {
  TKLCDButtonLinePolicy* policy = NewObject<TKSingleAddressLinePolicy>(gateway, true, 0u);
  if (policy == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return TKLCDButtonLinePolicyRef(policy);
}

}  // namespace msgkit::editor_internal
