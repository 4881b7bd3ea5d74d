// Zeb9IsolatesWatcher.cpp — isolate switches followed per configuration, and the wait/fade filter they drive.
#include "cued/Zeb9IsolatesWatcher.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/FilterAddressSet.h"
#include "controlpoints/FilterValueSet.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

namespace msgkit {

namespace {

constexpr uint32_t kIsolatesWaitFade = MakeTypeCode("ovtO");
// The channel kinds whose isolate switches are subscribed. Wait and fade times of a kind not
// listed here always pass, since none of its switches can enter the table.
constexpr int16_t kIsolateKinds[] = {component::kInput, component::kBus, component::kOutput, component::kAux,
                                     component::kSystem};

// Used both to subscribe and to tell a configuration update from a switch update, so the two must
// stay the same address.
const ControlPointAddress kSystemConfig(component::kSystem, component::kConfig);

}  // namespace

// With a null gateway nothing is subscribed. The isolates themselves are subscribed only once a
// configuration has arrived and its batch of updates is done.
Zeb9CueProjectSession::IsolatesWatcher::IsolatesWatcher(IControlPointValueUpdateGateway* gateway)
    : IControlPointValueSubscriber(gateway, true) {
  if (gateway != nullptr) (void)gateway->AddMixerSubscription(SingleAddressSet(kSystemConfig), this);  // unwatched on failure
}

Zeb9CueProjectSession::IsolatesWatcher::~IsolatesWatcher() {
  isolatedChannels_.Clear();
  watchedConfig_.ReleaseItem();
  // Leaves the gateway while this class's members and overrides still exist; in the base
  // destructor they would already be gone.
  SetGateway(nullptr);
}

void Zeb9CueProjectSession::IsolatesWatcher::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                      const ControlPointValue& value) {
  if (address == kSystemConfig) {
    // A value of another type counts as no configuration, which leads to a rebuild without any
    // isolates.
    const ConfigRef config = value.GetType() == kValueTypeConfig ? value.GetConfig() : ConfigRef();
    // Compares the objects and not their contents, so the same configuration reported again causes
    // no rebuild.
    if (config.GetItem() != watchedConfig_.GetItem()) {
      watchedConfig_ = config;
      // Only marks the change. The rebuild waits for ControlPointValueUpdatesDone, so several
      // changes in one round cost a single rebuild.
      configChanged_ = true;
    }
    return;
  }
  // Only a positive integer switches isolation on. Zero, a negative number or a value of another
  // type takes the channel out of the table.
  if (value.GetType() == kValueTypeInt32 && value.GetInt32() > 0) {
    (void)isolatedChannels_.PutValue(address, true);  // out of memory: the channel stays unfiltered
  } else {
    (void)isolatedChannels_.RemoveEntry(address);
  }
}

void Zeb9CueProjectSession::IsolatesWatcher::ControlPointValueUpdatesDone() {
  if (!configChanged_) return;
  // Cleared before resubscribing, so a configuration that arrives from here on sets it again and
  // is not lost.
  configChanged_ = false;
  IControlPointValueUpdateGateway* gateway = GetGateway();
  // The old entries belong to the previous configuration. The new subscriptions have to fill the
  // table again, and until then no channel counts as isolated.
  isolatedChannels_.Clear();
  if (gateway == nullptr) return;
  (void)gateway->RemoveAllMixerSubscriptions(this);  // what was not removed is rebuilt below anyway
  // Nothing may return between here and EndBatch, or the batch would stay open.
  gateway->BeginBatch();
  // Kept even without a configuration, so that the next one is seen.
  (void)gateway->AddMixerSubscription(SingleAddressSet(kSystemConfig), this);
  if (watchedConfig_) {
    // Results are ignored so that one kind that fails does not keep the others from being watched.
    for (int16_t kind : kIsolateKinds) (void)SubscribeIsolates(*watchedConfig_, kind);
  }
  (void)gateway->EndBatch();
}

int32_t Zeb9CueProjectSession::IsolatesWatcher::SubscribeIsolates(const Config& config, int16_t kind) {
  const Ref<IndexRangeSet> channels = config.GetSingleMapping(ControlPointAddress(kind));
  IControlPointValueUpdateGateway* gateway = GetGateway();
  if (!channels || gateway == nullptr) return 0;
  IndexedBlockAddressSet isolates;
  Queue<IndexRangeSet>& components = isolates.GetComponents();
  // The address block has three components: the kind, Isolate, and the channels the configuration
  // maps. For inputs 1-48 this one subscription covers Input Isolate 1 to 48. If a component
  // cannot be added, nothing is subscribed, as a shorter block would name other addresses.
  if (components.AppendItem(IndexRangeSet(kind)) != 0 ||
      components.AppendItem(IndexRangeSet(component::kIsolate)) != 0 || components.AppendItem(*channels) != 0) {
    return -1;
  }
  return gateway->AddMixerSubscription(isolates, this);
}

bool Zeb9CueProjectSession::IsolatesWatcher::AcceptsAddress(const ControlPointAddress& address) const {
  if (address[0] != component::kWaitTime && address[0] != component::kFadeTime) return true;
  // WaitTime Input Level 5 belongs to Input 5, whose switch is Input Isolate 5.
  ControlPointAddress isolate(address, 1);
  isolate.SetComponent(1, component::kIsolate);
  // Clears the flag so that an address carrying one finds the same entry as the plain switch
  // address.
  isolate.SetFlag(0);
  return !isolatedChannels_.ContainsKey(isolate);
}

int32_t Zeb9CueProjectSession::IsolatesWatcher::SendFilteredMessage(const MessageRef& message,
                                                                    const AddressFilterRef& filter) {
  IControlPointValueUpdateGateway* gateway = GetGateway();
  const MessageRef inflated = DecompressMessage(message);
  if (gateway == nullptr || !inflated) return -1;
  // With no channel isolated the whole message goes out and `filter` is not consulted.
  if (isolatedChannels_.IsEmpty()) return gateway->SendMessageToServer(inflated, nullptr);
  const ControlPointAddressSetRef addresses = GetArchivedAddressSet(*inflated, 0);
  const ControlPointValueSetRef values = GetArchivedValueSet(*inflated, 0);
  if (!addresses || !values) return -1;
  // Both views apply the same filter to the same addresses, so they stay in step: if the second of
  // three addresses is dropped, the first and third values remain with their own addresses.
  const FilterAddressSet keptAddresses(addresses, filter);
  const FilterValueSet keptValues(addresses, filter, values);
  const MessageRef filtered = CreateAddressValueMessage(kIsolatesWaitFade, &keptAddresses, &keptValues);
  if (!filtered) return -1;
  return gateway->SendMessageToServer(filtered, nullptr);
}

}  // namespace msgkit
