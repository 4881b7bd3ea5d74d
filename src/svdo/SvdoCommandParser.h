// SvdoCommandParser.h — turns svdo's command line into the Message to deliver and the daemon that takes it.
#pragma once

#include "msgkit/message/Message.h"

#include <cstdint>

namespace msgkit {

constexpr uint16_t kSvdoMixerPort = 14001;
constexpr uint16_t kSvdoCueServerPort = 14002;
/// The highest instance number "host:N" may name (the ports stay below 65536).
constexpr uint32_t kSvdoMaxInstance = 500;
/// The most ids an id list may expand to; a list such as "0-16382" is refused.
constexpr uint32_t kSvdoMaxIds = 4096;
/// The largest id of a project object (ids run 0 to 16382).
constexpr int32_t kSvdoMaxObjectId = 16382;

/// The command of a command line (words as main gets them: argv[1] the host, argv[2]
/// the command word, then its arguments): a Message (what 0) with int32 "ip" (IPv4, host
/// order), int16 "port" and Message "payload". The host is "address" or "address:N",
/// N choosing instance N (each port + 100 x N). Player commands and control-point
/// changes go to the mixer daemon (14001), database commands to the cue server (14002).
/// An empty reference when the words make no command (the caller prints the usage);
/// "set" and "copyset" log why. Also empty, with `*outRefused` set and the reason logged,
/// for a well-formed command that cannot be sent: a host that does not resolve, or a
/// "set" value the category's normalizer cannot read or would clamp.
[[nodiscard]] MessageRef ParseSvdoCommand(int32_t argc, const char* const* argv, bool* outRefused = nullptr);

/// The database path of object `id` of kind `kindWord` (lower case): "default/cues/12",
/// "default/cues/" for id -1, "log/I3" and "log" for log entries; empty for a kind
/// without a folder.
[[nodiscard]] String MakeDatabaseObjectPath(const String& kindWord, int32_t id);
/// What such a path names, for messages: "cue 12", "log entry 3"; the path itself for
/// one of another form.
[[nodiscard]] String DescribeDatabaseObjectPath(const String& path);

}  // namespace msgkit
