// ZebTCPComSettings.cpp — the frame link hub's daemon-wide settings and the names of their values.
#include "zebtcpcomd/ZebTCPComSettings.h"

namespace msgkit {

namespace {
ZebTCPComSettings gSettings;
// Plain counters without a destructor: trees that die at exit may still give nodes back.
CustomPrefixNodeBudget gPrefixNodeBudget;
}  // namespace

ZebTCPComSettings& GetZebTCPComSettings() { return gSettings; }

CustomPrefixNodeBudget& GetCustomPrefixNodeBudget() { return gPrefixNodeBudget; }

void ResetZebTCPComSettings() { gSettings = ZebTCPComSettings(); }

FrameLinkDaemonSettings GetFrameLinkDaemonSettings() {
  FrameLinkDaemonSettings settings;
  settings.ownDeviceId = gSettings.ownDeviceId;
  settings.linkType = gSettings.linkType;
  return settings;
}

const char* GetTimeCodeRatePreferenceName(uint8_t preference) {
  switch (preference) {
    case kTimeCodeRateBestGuess:
      return "Best Guess";
    case kTimeCodeRatePrefer2997:
      return "29.97fps preferred";
    case kTimeCodeRatePrefer30:
      return "30fps preferred";
    default:
      return "Unknown";
  }
}

const char* GetTimeCodeDropModeName(uint8_t mode) {
  switch (mode) {
    case kTimeCodeDropDetect:
      return "Detect from Stream";
    case kTimeCodeDropForce:
      return "Force Drop Frame";
    case kTimeCodeDropForceNon:
      return "Force Non-Drop";
    default:
      return "Unknown";
  }
}

}  // namespace msgkit
