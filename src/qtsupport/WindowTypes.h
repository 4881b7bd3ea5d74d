// WindowTypes.h — the 32 window-type codes, their display names, the Windows-menu order and permission masks.
#pragma once

#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <QString>

#include <cstdint>

namespace msgkit {

/// Window types are 'ovw1' + n for n = 0..31; bit n of a permission mask allows type n.
constexpr uint32_t kFirstWindowType = 0x6F767731;  // 'ovw1'
constexpr uint32_t kLastWindowType = kFirstWindowType + 31;  // 'ovwP'
constexpr uint32_t kMixerConfigurationWindowType = kFirstWindowType + 13;  // 'ovw>'
constexpr uint32_t kMatrixWindowType = kFirstWindowType + 11;              // 'ovw<'
constexpr uint32_t kAllWindowTypesAllowed = 0xFFFFFFFF;

[[nodiscard]] constexpr bool IsWindowTypeCode(uint32_t code) {
  return code >= kFirstWindowType && code <= kLastWindowType;
}
[[nodiscard]] constexpr bool IsWindowTypeAllowed(uint32_t mask, uint32_t code) {
  return IsWindowTypeCode(code) && (mask & (1u << (code - kFirstWindowType))) != 0;
}

/// The translated display name of a type ("Unknown" for any other code).
[[nodiscard]] QString GetWindowTypeName(uint32_t code);
/// Appends the Windows-menu order: type codes, 0 for a separator.
void FillWindowsMenu(Queue<uint32_t>& out);
/// False for 0; true for a code listed in the Windows menu.
[[nodiscard]] bool IsWindowTypeInWindowsMenu(uint32_t code);

/// What a program file's name allows: a file named after display names (ignoring case,
/// or with the name's last blank removed) allows those types only and opens the first by
/// default; any other name allows all types with no default.
struct WindowPermissions {
  uint32_t mask = kAllWindowTypesAllowed;
  uint32_t defaultType = 0;
};
[[nodiscard]] WindowPermissions ComputeWindowPermissions(const char* programPath);

}  // namespace msgkit
