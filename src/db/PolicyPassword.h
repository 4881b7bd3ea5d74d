// PolicyPassword.h — salted PBKDF2 hashes of access-policy passwords and their comparison.
#pragma once

#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Iterations new hashes use unless changed with SetPolicyPasswordIterations.
constexpr uint32_t kDefaultPolicyPasswordIterations = 600000;
/// Stored forms asking for more iterations are refused: verifying one would stall the
/// loop that reads a hostile project file.
constexpr uint32_t kMaxPolicyPasswordIterations = 10000000;
constexpr uint32_t kPolicyPasswordSaltBytes = 16;
constexpr uint32_t kPolicyPasswordHashBytes = 32;

/// Iterations of every hash made from now on (clamped to 1 … kMaxPolicyPasswordIterations).
/// Process-wide; set it at start-up, before hashing begins.
void SetPolicyPasswordIterations(uint32_t iterations);
[[nodiscard]] uint32_t GetPolicyPasswordIterations();

/// True for a well-formed stored form "pbkdf2-sha256$<iterations>$<32 hex salt>$<64 hex hash>"
/// (lower-case hex, iterations 1 … kMaxPolicyPasswordIterations).
[[nodiscard]] bool IsPolicyPasswordHash(const String& text);

/// Fills `outForm` with the stored form of `password` under a fresh random salt.
/// -1 (logged, `outForm` unchanged) when the random source or the hash fails.
[[nodiscard]] int32_t HashPolicyPassword(const String& password, String& outForm);

/// The stored form `password` would have under the salt and iterations of `storedForm`:
/// equal to `storedForm` exactly when the password is the one it was made from. Empty
/// when `storedForm` is not a stored form or hashing fails (an empty text never equals
/// a stored form). The password cannot be computed back from it.
[[nodiscard]] String GetPasswordComparisonText(const String& password, const String& storedForm);

/// Compares two comparison texts in time that depends on their length only.
[[nodiscard]] bool PolicyPasswordFormsMatch(const String& a, const String& b);

/// True when `password` hashes to `storedForm`; false for a malformed stored form.
[[nodiscard]] bool VerifyPolicyPassword(const String& password, const String& storedForm);

}  // namespace msgkit
