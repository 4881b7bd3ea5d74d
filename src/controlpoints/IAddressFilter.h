// IAddressFilter.h — a test that lets some control-point addresses through.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "msgkit/util/RefCount.h"

namespace msgkit {

/// Decides which addresses a filter set presents. Counted; implementations belong to
/// the daemons that need them. Asked on the thread that uses the filter set.
class IAddressFilter : public RefCountable {
 public:
  IAddressFilter() = default;
  IAddressFilter(const IAddressFilter&) = delete;
  IAddressFilter& operator=(const IAddressFilter&) = delete;
  ~IAddressFilter() override = default;

  [[nodiscard]] virtual bool AcceptsAddress(const ControlPointAddress& address) const = 0;
};

using AddressFilterRef = Ref<IAddressFilter>;

}  // namespace msgkit
