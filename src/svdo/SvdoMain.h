// SvdoMain.h — the svdo program: usage, black-box word, and one pass of a server loop that delivers the command.
#pragma once

#include <cstdint>

namespace msgkit {

constexpr int32_t kSvdoDelivered = 0;
constexpr int32_t kSvdoNotDelivered = 1;
constexpr int32_t kSvdoUsage = 2;

/// The banner line of the usage text: "svdo v4.6.1 (Build #8819, Jan  2 2008)".
void PrintSvdoUsage();

/// The whole tool: 0 when the command's payload was written to the daemon and the daemon
/// told that it took effect, 1 when not (no connection, the connection closed, the
/// black-box collector missing, a host that does not resolve, a value that cannot be
/// read, a refusal, a missing object, player or control point, no answer), 2 with the usage text when the
/// words make no command.
[[nodiscard]] int32_t SvdoMain(int32_t argc, char** argv);

}  // namespace msgkit
