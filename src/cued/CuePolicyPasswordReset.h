// CuePolicyPasswordReset.h — `simframe cued resetpolicypasswords`: local recovery of forgotten policy passwords.
#pragma once

#include <cstdint>

namespace msgkit {

/// Whether a command line asks for the password reset: the role word "cued" followed,
/// anywhere, by "resetpolicypasswords". Such a run is a tool of the cue server, not a
/// second cue server: it never enters the daemon table.
[[nodiscard]] bool IsPolicyPasswordResetCommand(int32_t argc, const char* const* argv);

/// `simframe cued resetpolicypasswords [port=N] [shmem=<key>]`. The project lives only
/// in the running cue server (nothing of it is kept on disk), so the tool asks that
/// server: it connects to the cue port on 127.0.0.1 (N, else the cue server's default
/// 14002), logs in with the instance's operator token and has every access policy's
/// password cleared ('CuLg' with "token", then 'CuLx'; CuePolicyLogin.h). Clients see
/// the policies change at once; grants made with the old passwords stay void once new
/// passwords are set. Prints what it did. 0 when the server answered with the count;
/// 1 when no cue server could be reached or it refused (printed).
[[nodiscard]] int32_t ResetPolicyPasswordsMain(int32_t argc, char** argv);

}  // namespace msgkit
