// IAccessPolicyProvider.h — answers whether the current user may perform an action.
#pragma once

#include "controlpoints/ControlPointAddress.h"

#include <cstdint>

namespace msgkit {

/// Tells whether the user of a window may perform an action now: every update gateway
/// is one, and a window answers from its access policies. Stateless as an interface;
/// asked on the thread that owns the gateway chain.
class IAccessPolicyProvider {
 public:
  IAccessPolicyProvider() = default;
  virtual ~IAccessPolicyProvider() = default;

  /// True when `action` (a privilege id) is permitted, on the one control point
  /// `address` when one is given (null: the action in general). By default everything
  /// is permitted.
  [[nodiscard]] virtual bool IsActionPermitted(int32_t action, const ControlPointAddress* address) const {
    (void)action;
    (void)address;
    return true;
  }

 protected:
  IAccessPolicyProvider(const IAccessPolicyProvider&) = default;
  IAccessPolicyProvider& operator=(const IAccessPolicyProvider&) = default;
};

/// Whether `provider` permits `privilege` on the object `index`: the address whose first
/// component is the index (as int16) and whose other components are 0.
[[nodiscard]] inline bool CheckPermissionForIndex(const IAccessPolicyProvider& provider, int32_t privilege,
                                                  int32_t index) {
  const ControlPointAddress address{int16_t(uint16_t(index))};
  return provider.IsActionPermitted(privilege, &address);
}

}  // namespace msgkit
