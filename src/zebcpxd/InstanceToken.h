// InstanceToken.h — per-instance secret tokens kept in the instance's private folder.
#pragma once

#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Kind of the operator token: Simframe's own window and local tools present it to `cued`,
/// which then grants every privilege.
constexpr const char* kOperatorTokenKind = "operator";

/// The token of kind `kind` of instance `instance`: 64 lowercase hex digits (32 random
/// bytes from getrandom) kept in "<private instance folder>/<kind>.token" with mode 0600.
/// Made when missing (written to a private temporary file, then linked into place, so
/// two processes starting at once end up with the same token). An existing file is used
/// only when it is a regular file (never followed through a symlink) owned by this user,
/// closed to group and others, and holds exactly a token. Empty (logged with the path,
/// never with the token) when the folder, the file or the randomness is unusable, or
/// `kind` is not a short plain word of [a-z0-9_-].
[[nodiscard]] String LoadOrCreateInstanceToken(uint32_t instance, const char* kind);

/// The instance number in an instance key "Simframe-<n>"; 0 for any other key.
[[nodiscard]] uint32_t InstanceNumberFromKey(const String& key);

/// Whether `presented` equals `expected`, in a time that does not depend on where they
/// differ. An empty `expected` matches nothing.
[[nodiscard]] bool InstanceTokensMatch(const String& presented, const String& expected);

}  // namespace msgkit
