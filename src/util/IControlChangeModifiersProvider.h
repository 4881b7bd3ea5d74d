// IControlChangeModifiersProvider.h — the modifier keys and buttons of the current control change.
#pragma once

#include <cstdint>

namespace msgkit {

class ListAddressSet;
class SingleAddressSubscriber;

/// Modifier bits of the last input event.
constexpr uint32_t kModifierShift = 1;
constexpr uint32_t kModifierCtrl = 2;
constexpr uint32_t kModifierMiddleButton = 4;
constexpr uint32_t kModifierAlt = 8;

/// The process-wide answer to "which modifiers came with this control change": the
/// application installs itself while it exists. GUI thread only.
class IControlChangeModifiersProvider {
 public:
  IControlChangeModifiersProvider() = default;
  IControlChangeModifiersProvider(const IControlChangeModifiersProvider&) = delete;
  IControlChangeModifiersProvider& operator=(const IControlChangeModifiersProvider&) = delete;
  virtual ~IControlChangeModifiersProvider() = default;

  /// The kModifier bits of the last input event.
  [[nodiscard]] virtual uint32_t GetControlChangeModifiers() const = 0;
  /// 0 vetoes linking other stripes to a change of `subscriber` that would send
  /// `addresses`; -1 (this version) allows it.
  [[nodiscard]] virtual int32_t AllowLinkedChange(const SingleAddressSubscriber& subscriber,
                                                  const ListAddressSet& addresses) const {
    (void)subscriber;
    (void)addresses;
    return -1;
  }
  /// Puts the addresses a change of `subscriber` goes to into `addresses` when this
  /// provider links it to others (its own address first); 0 when it did, -1 (this
  /// version) to leave the addresses to the subscriber.
  [[nodiscard]] virtual int32_t AddLinkedAddresses(const SingleAddressSubscriber& subscriber,
                                                   ListAddressSet& addresses) const {
    (void)subscriber;
    (void)addresses;
    return -1;
  }
};

/// Installs the provider (null removes it); the provider outlives its installation.
void SetControlChangeModifiersProvider(IControlChangeModifiersProvider* provider);
/// The installed provider, or null.
[[nodiscard]] IControlChangeModifiersProvider* GetControlChangeModifiersProvider();

}  // namespace msgkit
