// Zeb9CueProjectSessionMixerLink.cpp — the session on its link to the mixer daemon: configuration auto-send, active-cue updates, the monitor's configuration.
#include "cued/Zeb9CueProjectSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "cued/MixerMonitorSession.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <cstdio>
#include <cstdlib>

namespace msgkit {

namespace {

constexpr const char* kActiveCueKeyPrefix = "CUTK";

// Automation Active Cue ID <player>.
ControlPointAddress ActiveCueAddress(int16_t player) {
  return ControlPointAddress(component::kAutomation, component::kActive, component::kCue, component::kID, player);
}

// The key's flag at `position` (4, 6 or 8): set unless missing or '0'.
bool KeyFlag(const String& key, uint32_t position) { return key.Length() > position && key.Cstr()[position] != '0'; }

}  // namespace

void Zeb9CueProjectSession::GatewayConnectionChanged() {
  CueProjectSession::GatewayConnectionChanged();
  IControlPointValueUpdateGateway& gateway = MixerGateway();
  if (!gateway.IsConnected()) return;
  const DataNode* config = FindNodeByPath(ProjectPath() + "/config");
  if (config == nullptr || !config->GetPayload()) return;
  const MessageRef copy = ObtainMessageCopyFromPool(*config->GetPayload());
  if (!copy) return;
  // Inflating gives a new Message when the node is deflated; the node stays as stored.
  const MessageRef inflated = DecompressMessage(copy);
  if (!inflated || inflated->AppendBool("isautosent", true) != 0) return;
  (void)gateway.SendMessageToServer(inflated, nullptr);  // the link reports its own failures
}

int32_t Zeb9CueProjectSession::RequestActiveCueUpdate(uint8_t update, uint8_t flagB, uint8_t flagC, int32_t player) {
  char key[64];
  snprintf(key, sizeof(key), "%s%i_%i_%i_%i", kActiveCueKeyPrefix, int{update != 0}, int{flagB != 0},
           int{flagC != 0}, static_cast<int>(player));
  const ControlPointAddressSetRef addresses(
      NewObject<SingleAddressSet>(ActiveCueAddress(static_cast<int16_t>(player))));
  if (!addresses) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return RequestKeyedValues(String(key), addresses);
}

void Zeb9CueProjectSession::KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                                                const ControlPointValueSetRef& values) {
  CueProjectSession::KeyedValuesReceived(key, addresses, values);
  if (key.Length() < 4 || !key.StartsWith(kActiveCueKeyPrefix) || !addresses || !values) return;
  const int32_t underscore = key.LastIndexOfChar('_');
  const int16_t player = static_cast<int16_t>(underscore >= 0 ? atoi(key.Cstr() + underscore + 1) : 0);
  const ControlPointAddress wanted = ActiveCueAddress(player);
  AddressIteratorRef a;
  ValueIteratorRef v;
  if (addresses->GetIterator(a) != 0 || values->GetIterator(v) != 0) return;
  for (;;) {
    const ControlPointAddress* address = a->GetNextAddress();
    const ControlPointValue* value = v->GetNextValue();
    if (address == nullptr || value == nullptr) return;
    bool same = true;
    for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) same = same && (*address)[i] == wanted[i];
    if (!same || value->GetType() != kValueTypeInt32) continue;
    (void)UpdateCueFromMixer(value->GetInt32(), KeyFlag(key, 4), KeyFlag(key, 6), KeyFlag(key, 8));  // logged there
    return;
  }
}

ConfigRef Zeb9CueProjectSession::GetMixerConfig() {
  const AbstractReflectSessionRef owner = FindFirstMatchingSession(String("mixermonitor"), ConstQueryFilterRef(), false);
  const MixerMonitorSession* monitor = dynamic_cast<const MixerMonitorSession*>(owner.GetItem());
  return monitor != nullptr ? monitor->GetLatestConfig() : ConfigRef();
}

}  // namespace msgkit
