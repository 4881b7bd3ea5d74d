// InstanceToken.h — the instance's secret tokens: random, each kept in a 0600 file of the instance's private folder.
#pragma once

#include "msgkit/util/String.h"

#include <cstddef>
#include <cstdint>

namespace msgkit {

/// Characters of a token: 32 random bytes written as lower-case hexadecimal.
constexpr size_t kInstanceTokenChars = 64;
/// Kind of the operator token: Simframe's own window and the instance's local tools
/// present it (to `cued`, which then grants every privilege; to the web server's forms).
constexpr const char* kOperatorTokenKind = "operator";
/// The operator token's file name inside the instance's private folder.
constexpr const char* kInstanceTokenFileName = "operator.token";

/// Reads the operator token of the private folder `folder`, creating it when the file
/// does not exist (see below). `out` must hold at least kInstanceTokenChars + 1
/// characters. 0, or -1 (logged, without the token) when no token can be had; the caller
/// then refuses everything the token guards.
[[nodiscard]] int32_t LoadOrCreateInstanceToken(const char* folder, char* out, size_t outSize);

/// The token of kind `kind` of instance `instance`, kept in "<private instance
/// folder>/<kind>.token" (so kind "operator" is the file above). Made when missing: 32
/// bytes from getrandom, written to a private temporary file and then linked into place,
/// so no reader ever sees a half-written token and two processes starting at once end up
/// with the same one. An existing file is used only when it is a regular file (never
/// followed through a symlink) owned by this user, closed to group and others, and holds
/// exactly a token (and an optional line end). Empty (logged with the path, never with
/// the token) when the folder, the file or the randomness is unusable, or `kind` is not a
/// short plain word of [a-z0-9_-].
[[nodiscard]] String LoadOrCreateInstanceToken(uint32_t instance, const char* kind);

/// The instance number in an instance key "Simframe-<n>"; 0 for any other key.
[[nodiscard]] uint32_t InstanceNumberFromKey(const String& key);

/// Compares a presented token with the expected one in time that depends only on the
/// expected token's length, so the answer time tells nothing about how much matched. An
/// empty expected token matches nothing.
[[nodiscard]] bool InstanceTokensEqual(const char* presented, size_t presentedLength, const char* expected,
                                       size_t expectedLength);
/// The same for two Strings.
[[nodiscard]] bool InstanceTokensMatch(const String& presented, const String& expected);

}  // namespace msgkit
