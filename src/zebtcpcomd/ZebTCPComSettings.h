// ZebTCPComSettings.h — the frame link hub's daemon-wide settings and the names of their values.
#pragma once

#include "support/FrameLinkRouting.h"

#include <cstdint>

namespace msgkit {

/// Kinds of the first upstream link (`linkType`).
constexpr uint8_t kLinkTypeNone = 0;
constexpr uint8_t kLinkTypeTCP = 1;
constexpr uint8_t kLinkTypeSerial = 3;

/// The device number of the hub (and of the simulator) on the frame sysex bus.
constexpr uint8_t kZebTCPComOwnDeviceId = 56;

/// Time-code rate preference (link command 16).
constexpr uint8_t kTimeCodeRateBestGuess = 0;
constexpr uint8_t kTimeCodeRatePrefer2997 = 1;
constexpr uint8_t kTimeCodeRatePrefer30 = 2;
/// Time-code drop-frame handling (link command 16).
constexpr uint8_t kTimeCodeDropDetect = 0;
constexpr uint8_t kTimeCodeDropForce = 1;
constexpr uint8_t kTimeCodeDropForceNon = 2;

/// The settings every session of the hub reads. One per process, kept across the
/// restart cycles of the server loop; loop thread only, no lock.
struct ZebTCPComSettings {
  uint8_t ownDeviceId = kZebTCPComOwnDeviceId;
  uint8_t linkType = kLinkTypeNone;
  bool masterMode = false;
  uint8_t timeCodeRatePreference = kTimeCodeRateBestGuess;
  uint8_t timeCodeDropMode = kTimeCodeDropDetect;
  /// Custom link prefix nodes that all client sessions may hold together.
  uint64_t maxCustomPrefixNodes = CustomPrefixNodeBudget::kDefaultMaxNodes;
};

/// The process's settings.
[[nodiscard]] ZebTCPComSettings& GetZebTCPComSettings();
/// Back to the start values (tests, and a fresh program entry).
void ResetZebTCPComSettings();
/// The process's count of custom prefix nodes, shared by every session's parse tree;
/// its cap is `maxCustomPrefixNodes`, read again at each registration.
[[nodiscard]] CustomPrefixNodeBudget& GetCustomPrefixNodeBudget();
/// The part of the settings the routing rules read.
[[nodiscard]] FrameLinkDaemonSettings GetFrameLinkDaemonSettings();

/// "Best Guess", "29.97fps preferred", "30fps preferred"; "Unknown" otherwise.
[[nodiscard]] const char* GetTimeCodeRatePreferenceName(uint8_t preference);
/// "Detect from Stream", "Force Drop Frame", "Force Non-Drop"; "Unknown" otherwise.
[[nodiscard]] const char* GetTimeCodeDropModeName(uint8_t mode);

}  // namespace msgkit
