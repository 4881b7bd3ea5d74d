// TKEditorModuleLogicInternal.h — page helpers the editor logic's files share.
#pragma once

#include "util/PageIndexOffsets.h"

#include <cstdint>

namespace msgkit::editor_internal {

/// A channel view's page holds the channel kind + 1 and the channel index + 1.
inline int16_t KindOf(const PageIndexOffsets& page) { return static_cast<int16_t>(page.Primary() - 1); }
inline int16_t ChannelOf(const PageIndexOffsets& page) { return static_cast<int16_t>(page.Secondary() - 1); }

}  // namespace msgkit::editor_internal
