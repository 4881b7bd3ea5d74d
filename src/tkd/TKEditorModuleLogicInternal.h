// TKEditorModuleLogicInternal.h — page helpers the editor logic's files share.
#pragma once

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "tkd/TKLCDButtonLinePolicy.h"
#include "util/PageIndexOffsets.h"

#include <cstdint>

namespace msgkit::editor_internal {

/// A channel view's page holds the channel kind + 1 and the channel index + 1.
inline int16_t KindOf(const PageIndexOffsets& page) { return static_cast<int16_t>(page.Primary() - 1); }
inline int16_t ChannelOf(const PageIndexOffsets& page) { return static_cast<int16_t>(page.Secondary() - 1); }

/// A value line bound by the editor itself, never following its key's address.
inline TKLCDButtonLinePolicyRef NewValueLine(IControlPointValueUpdateGateway* gateway) {
  TKLCDButtonLinePolicy* policy = NewObject<TKSingleAddressLinePolicy>(gateway, true, 0u);
  if (policy == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return TKLCDButtonLinePolicyRef(policy);
}

}  // namespace msgkit::editor_internal
