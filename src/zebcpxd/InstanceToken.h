// InstanceToken.h — the instance's secret operator token: random, kept in a 0600 file of the instance's private folder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace msgkit {

/// Characters of a token: 32 random bytes written as lower-case hexadecimal.
constexpr size_t kInstanceTokenChars = 64;
/// The token's file name inside the instance's private folder.
constexpr const char* kInstanceTokenFileName = "operator.token";

/// Reads the token of the private folder `folder`, creating it (32 bytes from
/// getrandom, mode 0600, never through a symlink) when the file does not exist. The
/// file is used only when it is a regular file owned by this user with no group or
/// other permissions and holds exactly one token. `out` must hold at least
/// kInstanceTokenChars + 1 characters. 0, or -1 (logged, without the token) when no
/// token can be had; the caller then refuses everything the token guards.
[[nodiscard]] int32_t LoadOrCreateInstanceToken(const char* folder, char* out, size_t outSize);

/// Compares a presented token with the expected one in time that depends only on the
/// expected token's length, so the answer time tells nothing about how much matched.
[[nodiscard]] bool InstanceTokensEqual(const char* presented, size_t presentedLength, const char* expected,
                                       size_t expectedLength);

}  // namespace msgkit
