// TKControlLogic.h — executes the frame's console-control sysexes and stores the console's own control points.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "support/IPAliasTable.h"
#include "support/TKControlLogicMaster.h"

#include <cstdint>
#include <memory>

namespace msgkit {

class IAutomationUpdateGateway;
class IUDPGateway;

/// The console daemon's brain between the frame and the console modules. It executes
/// the frame's console-control sysexes (payload 1F 7E 32 …): it makes, on demand, the
/// sessions to the mixer and cue daemons and one session per module address, forwards
/// module data to them, keeps the frame's IP alias table, moves and publishes page
/// groups, sets LED brightness, the console lock and the debounce time, picks TCP or UDP
/// per module and prints diagnostics. As a control-point gateway it is the target of the
/// console gateway: the store of the console's own control points, which every module
/// session shares. Sessions are made and connected through its `TKControlLogicMaster`
/// and belong to the server. Loop thread only. Malformed sysexes are ignored; a daemon
/// or module session that cannot be made or connected is retried by the next sysex.
class TKControlLogic : public IControlPointValueUpdateGateway {
 public:
  static constexpr uint64_t kDefaultPeakHoldMicros = 1200000;
  static constexpr uint32_t kAllModules = 0xFFFFFFFF;

  /// Keeps the mixer's page group positions in step with the process's page groups:
  /// subscribed to ("PageGroup", "Position", 0..127, 0..1) at the mixer gateway, it moves
  /// a group when the mixer changes its position and writes clamped positions back.
  class PageGroupWatcher : public IControlPointValueSubscriber {
   public:
    PageGroupWatcher(TKControlLogic& logic, IControlPointValueUpdateGateway* mixerGateway);
    ~PageGroupWatcher() override;

    /// Only int32 values of page group position addresses count.
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
    /// Writes the group's position and size to the mixer in one batch.
    void PublishPageGroup(uint8_t group);

   private:
    TKControlLogic& logic_;
  };

  /// `mixerGateway` and `automationGateway` may be null (then made on demand through the
  /// master); `udpGateway` may be null. A negative `softwareModuleInstance` means real
  /// hardware. Nothing connects yet, and the master is not called.
  TKControlLogic(const String& programPath, TKControlLogicMaster* master,
                 IControlPointValueUpdateGateway* mixerGateway, IAutomationUpdateGateway* automationGateway,
                 IUDPGateway* udpGateway, uint16_t cuedPort, uint16_t mixerdPort, bool udpBroadcastMetering,
                 bool forwardLogLines, int32_t softwareModuleInstance);
  /// Tells the console gateway it is disconnected and detaches its subscribers; the
  /// sessions stay with the server.
  ~TKControlLogic() override;

  // The target side of the console gateway.
  void BeginBatch(const char* undoTitle = nullptr) override;
  [[nodiscard]] int32_t EndBatch() override;
  /// -1: the console's store has no server.
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber* subscriber) override;
  void BeginIncomingBatch() override;
  void EndIncomingBatch() override;
  void DetachAllSubscribers() override;
  [[nodiscard]] bool IsConnected() const override { return true; }
  /// Hands the stored values of the set's addresses to `subscriber` at once; keeps no
  /// subscription (the console gateway does). -1 for a set too large to walk.
  [[nodiscard]] int32_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                             IControlPointValueSubscriber* subscriber) override;
  [[nodiscard]] int32_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                IControlPointValueSubscriber* subscriber) override;
  [[nodiscard]] int32_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override;
  /// Stores the values (walked in step with the addresses). -1 for a set too large to
  /// walk or out of memory.
  [[nodiscard]] int32_t SetControlPointValues(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values, IControlPointValueSubscriber* origin,
                                              int32_t flags) override;
  /// Stored value + delta (with the delta's auxiliary word), held within the bounds; the
  /// delta itself for an address without a value. A bound set that runs out keeps its
  /// last value.
  [[nodiscard]] int32_t AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                 const IControlPointValueSet& deltas,
                                                 const IControlPointValueSet* minimums,
                                                 const IControlPointValueSet* maximums,
                                                 IControlPointValueSubscriber* origin) override;
  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses, int32_t flags,
                                           IControlPointValueSubscriber* subscriber) override;
  [[nodiscard]] int32_t CancelKeyedValues(const String& key, IControlPointValueSubscriber* subscriber) override;
  [[nodiscard]] int32_t CopyControlPointValues(const ControlPointAddressSetRef& source,
                                               const ControlPointAddressSetRef& destination) override;
  void DeliverValueUpdates(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) override;
  [[nodiscard]] bool IsEchoingLocalChange() const override { return echoDepth_ > 0; }
  void DeliverKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                          const ControlPointValueSetRef& values) override;
  [[nodiscard]] const ControlPointValue* GetCachedValue(const ControlPointAddress& address) const override;
  void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsUpdatesDone) override;
  void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) override;
  void GatewayDisconnected() override;
  void GatewayConnected() override;

  /// Executes one console-control sysex payload (from its 1F); anything else (4 bytes or
  /// fewer, byte 2 not 0x32) and sub-commands shorter than their minimum are ignored.
  void HandleControlSysex(const uint8_t* payload, uint32_t length);

  /// The mixer daemon's control-point gateway, making and connecting its session when
  /// needed; null when that failed (the next call tries again).
  [[nodiscard]] IControlPointValueUpdateGateway* GetMixerGateway();
  /// The cue daemon's automation gateway, likewise.
  [[nodiscard]] IAutomationUpdateGateway* GetAutomationGateway();
  /// The module session of `address` (node name: the dotted address), made and connected
  /// when there is none; null before both daemon gateways exist or when it cannot be made
  /// or connected.
  [[nodiscard]] AbstractReflectSessionRef CreateModuleSession(uint32_t address, const String& alias);
  /// Flags bit 0: downstream over UDP; bit 1: upstream over UDP; bit 2: make these the
  /// defaults. Applies to the module of `address`, or every module for all ones.
  void SetCommunicationsMethod(uint32_t flags, uint32_t address);
  /// Nothing without a module packet gateway or when both routes already hold.
  void SetModuleCommunicationsMethod(ITKModuleSession& session, bool upstreamUDP, bool downstreamUDP);
  void PrintModuleEventLogs(uint32_t address, bool print, bool clear);
  /// Kind bit 1 ends the session(s); otherwise sends an empty control message per set
  /// kind bit (0..15) and logic bit (0..7).
  void SendModuleControlKinds(uint8_t logicMask, uint16_t kindMask, uint32_t address);
  void SetModulePeakHoldTime(uint64_t micros, uint32_t address);
  /// Redraws every module session's controls.
  void RefreshAllModules(bool faders, uint32_t updateMask);
  /// Forwards the sysex to the modules named by the 12-character target at
  /// `targetOffset`, making their sessions when needed.
  void ForwardToModules(const uint8_t* payload, uint32_t length, uint32_t targetOffset);
  /// The watcher, made when needed; null while there is no mixer gateway.
  [[nodiscard]] PageGroupWatcher* GetPageGroupWatcher();
  /// 12304 for hardware; 29000 + 100 × min(instance, 100) + (address & 0x3FF) otherwise.
  [[nodiscard]] uint16_t GetModulePort(uint32_t address) const;
  /// The session publishing `nodeName`, when exactly one does; else null.
  [[nodiscard]] AbstractReflectSessionRef FindSessionByName(const String& nodeName) const;
  /// The gateway module sessions use for the console's own control points.
  [[nodiscard]] IControlPointValueUpdateGateway& GetConsoleGateway();

  [[nodiscard]] const IPAliasTable& GetIPAliasTable() const { return aliases_; }
  [[nodiscard]] bool GetDefaultDownstreamUDP() const { return defaultDownstreamUDP_; }
  [[nodiscard]] bool GetDefaultUpstreamUDP() const { return defaultUpstreamUDP_; }
  [[nodiscard]] uint64_t GetDefaultPeakHoldTime() const { return defaultPeakHoldMicros_; }
  [[nodiscard]] TKControlLogicMaster* GetMaster() const { return master_; }

 private:
  void MovePageGroupFromSysex(const uint8_t* payload, uint32_t length);
  void SetPageGroupRangeFromSysex(const uint8_t* payload, uint32_t length);
  void SetBrightnessFromSysex(const uint8_t* payload);
  void SetLockFromSysex(const uint8_t* payload);
  void PrintDiagnosticsFromSysex(const uint8_t* payload, uint32_t length);
  void SetPeakHoldFromSysex(const uint8_t* payload);
  void PublishPageGroup(uint8_t group);
  // The addresses named by the 12-character target at `offset`.
  void ResolveTarget(const uint8_t* target, Queue<uint32_t>& out) const;
  // The module sessions of `address`, or all of them for kAllModules.
  void CollectModuleSessions(uint32_t address, Queue<AbstractReflectSessionRef>& out) const;

  TKControlLogicMaster* master_;
  IControlPointValueUpdateGateway* mixerGateway_;
  IAutomationUpdateGateway* automationGateway_;
  AbstractReflectSessionRef mixerSession_;       // keeps the made gateway's owner alive
  AbstractReflectSessionRef automationSession_;
  std::unique_ptr<PageGroupWatcher> pageGroupWatcher_;
  ControlPointValueUpdateGatewayRef consoleGateway_;
  bool consoleGatewayAsked_ = false;
  bool udpBroadcastMetering_;
  bool forwardLogLines_;
  int32_t softwareModuleInstance_;
  Hashtable<ControlPointAddress, ControlPointValue> consoleValues_;
  IPAliasTable aliases_;
  IUDPGateway* udpGateway_;
  bool defaultDownstreamUDP_ = true;
  bool defaultUpstreamUDP_ = true;
  uint16_t cuedPort_;
  uint16_t mixerdPort_;
  int32_t echoDepth_ = 0;
  String programPath_;
  uint64_t defaultPeakHoldMicros_ = kDefaultPeakHoldMicros;
};

}  // namespace msgkit
