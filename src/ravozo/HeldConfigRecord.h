// HeldConfigRecord.h — which configuration each frame target runs, kept across restarts of the mixer daemon.
#pragma once

#include "msgkit/util/String.h"

#include <array>
#include <cstdint>
#include <string>

namespace msgkit {

class Message;

/// Per frame target, the boot ID it ran and the fingerprint of the configuration it
/// confirmed. A configuration sent to a target restarts its mix from the initial values,
/// so an automatic send (a target first seen, the cue server handing over its copy) skips
/// a target that still runs the same boot with the same configuration. Kept in a file
/// when given a path, so that it outlives the daemon and its link to the hub; a record
/// that cannot be read or written is logged and kept in memory only. One thread.
class HeldConfigRecord {
 public:
  /// Targets 0..kNumTargets-1 can be recorded (the frame's DSPs and playback units).
  static constexpr uint32_t kNumTargets = 128;
  /// Largest record file read; a longer one is refused.
  static constexpr size_t kMaxFileBytes = 8192;

  /// Uses `path` from now on (empty: memory only) and reads what it holds. 0, or -1
  /// (logged) when the file exists but is unreadable or malformed: the record starts empty.
  [[nodiscard]] int32_t SetPath(std::string path);
  [[nodiscard]] const std::string& GetPath() const { return path_; }

  /// Whether `target`, running `bootId`, confirmed the configuration of `fingerprint`.
  [[nodiscard]] bool Holds(uint8_t target, uint16_t bootId, uint32_t fingerprint) const;
  /// Whether `target`, running `bootId`, confirmed any configuration.
  [[nodiscard]] bool HoldsAny(uint8_t target, uint16_t bootId) const;
  /// Records that `target`, running `bootId`, holds the configuration of `fingerprint`.
  void Put(uint8_t target, uint16_t bootId, uint32_t fingerprint);
  /// `target` holds no configuration known here (one is on its way to it).
  void Forget(uint8_t target);

  /// A fingerprint of `config`'s flattened form, never 0; 0 when it cannot be made
  /// (out of memory), which matches no record.
  [[nodiscard]] static uint32_t Fingerprint(const Message& config);

 private:
  struct Entry {
    bool known = false;
    uint16_t bootId = 0;
    uint32_t fingerprint = 0;
  };
  [[nodiscard]] int32_t Load();
  // Writes the record beside the file and moves it over; -1 (logged) on failure.
  [[nodiscard]] int32_t Save() const;

  std::array<Entry, kNumTargets> entries_{};
  std::string path_;
};

/// The record's file for the instance of `sharedMemoryKey` ("Simframe-<n>") in that
/// instance's private folder; empty (memory only) for another key or without the folder.
[[nodiscard]] std::string HeldConfigRecordPath(const String& sharedMemoryKey);

}  // namespace msgkit
