// IChannelStripeIndexProvider.h — tells which channel stripes a change made with modifier keys reaches.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

/// Answers the list of stripe indices linked to a control (the indices a page
/// controller shows), and which of the two page dimensions counts stripes. Widgets and
/// the strips that contain them are providers; a widget may ask its strip first. GUI
/// thread only.
class IChannelStripeIndexProvider {
 public:
  IChannelStripeIndexProvider() = default;
  IChannelStripeIndexProvider(const IChannelStripeIndexProvider&) = delete;
  IChannelStripeIndexProvider& operator=(const IChannelStripeIndexProvider&) = delete;
  virtual ~IChannelStripeIndexProvider() = default;

  /// The linked stripe indices (owned by the provider's page source; valid until the
  /// paging changes) and, in `dimension`, the page dimension (0 or 1) that counts
  /// stripes; null when the provider has none. `depth` is how many parents may still be
  /// asked first; `ownAddress` (may be null) is the changing control's address;
  /// `modifiers` are the control-change modifier bits.
  [[nodiscard]] virtual const Queue<int32_t>* GetLinkedStripeIndices(int32_t depth, int32_t& dimension,
                                                                     const ControlPointAddress* ownAddress,
                                                                     uint32_t modifiers) const = 0;
};

}  // namespace msgkit
