// DaemonTable.h — the instance's daemon table: daemon kinds and names, process registration, verified stopping.
#pragma once

#include "msgkit/util/String.h"

#include <sys/types.h>

#include <cstdint>

namespace msgkit {

/// Daemon kinds, in the fixed order that indexes the daemon table.
constexpr int32_t kDaemonKindZebtcpcomd = 0;
constexpr int32_t kDaemonKindRavozo = 1;
constexpr int32_t kDaemonKindCued = 2;
constexpr int32_t kDaemonKindTkd = 3;
constexpr int32_t kDaemonKindZarudoduvo = 4;
constexpr int32_t kDaemonKindTapxd = 5;
constexpr int32_t kNumDaemonKinds = 6;
/// "No daemon named".
constexpr int32_t kNoDaemonKind = 6;

/// The daemon table ("<key>_pids2"): six records of a process id (0 = none) followed
/// by the ten-word checkpoint ring, all little-endian 32-bit words.
constexpr uint32_t kDaemonRecordBytes = 44;
constexpr uint32_t kDaemonTableBytes = kDaemonRecordBytes * kNumDaemonKinds;  // 264
/// Beside it ("<key>_pids2_owners"), per kind: the process id again, 4 spare bytes, then
/// the process's start time and the device and inode of its executable (64 bits each),
/// so a stop request can tell the registered daemon from a process that reuses its id.
constexpr uint32_t kDaemonOwnerRecordBytes = 32;
constexpr uint32_t kDaemonOwnersBytes = kDaemonOwnerRecordBytes * kNumDaemonKinds;  // 192

/// The name of a kind ("zebtcpcomd", "ravozo", "cued", "tkd", "zarudoduvo", "tapxd"),
/// or null outside 0..5.
[[nodiscard]] const char* DaemonKindName(int32_t kind);
/// The first kind (in kind order) whose name occurs anywhere in `text`, so a path
/// ending in "/usr/bin/ravozo" is kind 1; -1 when none occurs (or `text` is null).
[[nodiscard]] int32_t DaemonKindFromName(const char* text);

[[nodiscard]] String DaemonTableAreaName(const String& key);
[[nodiscard]] String DaemonOwnersAreaName(const String& key);

/// Writes `pid` into the record of `kind` (creating and zeroing the table when it is
/// new) and the process's identity beside it. 0, or -1 (logged) when the table cannot
/// be opened; a missing identity only logs a warning (that daemon then cannot be
/// stopped by "stopall").
[[nodiscard]] int32_t RegisterDaemonProcess(const String& key, int32_t kind, pid_t pid);
/// Clears the record of `kind` (process id, ring, identity) when it still names `pid`.
void UnregisterDaemonProcess(const String& key, int32_t kind, pid_t pid);
/// The six process ids of the table; -1 when it does not exist or cannot be read.
[[nodiscard]] int32_t ReadRegisteredDaemonPids(const String& key, uint32_t outPids[kNumDaemonKinds]);

/// The registered daemon of `kind` while it is still the process that registered (same
/// start time and executable); 0 when there is none (no record, ended, or its id reused).
[[nodiscard]] pid_t RunningRegisteredDaemon(const String& key, int32_t kind);
/// Result of `StopRegisteredDaemons`.
struct DaemonStopCounts {
  uint32_t stopped = 0;    // registered daemons that were running and are gone now
  uint32_t stale = 0;      // records that named no daemon of ours any more (cleared, nothing signalled)
  uint32_t failed = 0;     // daemons that could not be checked or would not end (records kept)
};

/// Stops every daemon of the table that is still the process that registered: SIGTERM,
/// and SIGKILL when it has not ended after `graceMicros`. A process whose start time or
/// executable differs from the record is never signalled. Records of ended or stale
/// daemons are cleared. -1 (logged) when the table cannot be opened.
[[nodiscard]] int32_t StopRegisteredDaemons(const String& key, uint64_t graceMicros, DaemonStopCounts* outCounts);

/// Stops, without any table, the daemons and web server of instance `key` that this user
/// runs from this same program: processes whose executable is ours and whose command
/// line names a role as a whole word and "shmem=<key>" (no key word for "Simframe-0").
/// For an instance whose tables cannot be opened. Counts go to `stopped` and `failed`;
/// -1 (logged) when /proc cannot be read.
[[nodiscard]] int32_t StopInstanceProcessesByCommandLine(const String& key, uint64_t graceMicros,
                                                         DaemonStopCounts* outCounts);

/// Remembers the key of this process's instance for `KillLocalMasterDaemons`.
void SetLauncherInstanceKey(const String& key);
/// Ends (SIGKILL, no wait) the registered ravozo, cued, tkd and zarudoduvo of this
/// process's instance, each only while it is still the process that registered, and
/// clears their records. Returns how many were signalled; 0 when no key was stored.
[[nodiscard]] uint32_t KillLocalMasterDaemons();

}  // namespace msgkit
