// IControlChangeModifiersProvider.cpp — the process-wide modifiers provider slot.
#include "util/IControlChangeModifiersProvider.h"

#include <atomic>

namespace msgkit {

namespace {
// Holds the one installed modifiers provider as a pointer it does not own; the release store in
// the setter pairs with the acquire load in the getter.
std::atomic<IControlChangeModifiersProvider*> installedProvider{nullptr};
}  // namespace

void SetControlChangeModifiersProvider(IControlChangeModifiersProvider* provider) {
  installedProvider.store(provider, std::memory_order_release);
}

IControlChangeModifiersProvider* GetControlChangeModifiersProvider() {
  return installedProvider.load(std::memory_order_acquire);
}

}  // namespace msgkit
