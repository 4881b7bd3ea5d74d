// HostMixerSession.h — the host daemon's mixer: a value table shared by every window of the machine.
#pragma once

#include "controlpoints/ValueTableMasters.h"
#include "ravozo/MixerSession.h"

#include <cstdint>

namespace msgkit {

class IndexRangeSet;
class MixerServer;

/// The mixer of the host daemon, with no frame behind it: a table of control-point values
/// (an address is in it only while it holds a set value) that answers subscriptions and
/// keyed requests, takes sets, adjustments and copies, and keeps "Select" points in line
/// with index-range selections ("ovtE"). Stores go through the Master rule, and every
/// further point that rule changes is delivered to the subscribers. Made by the host
/// daemon's server when its loop starts (MakeHostMixerSession); loop thread only.
/// Operations that get sets they cannot iterate store nothing.
class HostMixerSession : public MixerSession {
 public:
  HostMixerSession();

  [[nodiscard]] const char* TypeName() const override { return "HostMixerSession"; }

  /// There is no server behind the table: 0, nothing sent.
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber* subscriber) override;
  /// Delivers every address with its stored value, or bool false when it has none, to
  /// every subscriber of those addresses. 0.
  [[nodiscard]] int32_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                             IControlPointValueSubscriber* subscriber) override;
  /// The local gateway keeps the subscriptions: 0.
  [[nodiscard]] int32_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                IControlPointValueSubscriber* subscriber) override;
  [[nodiscard]] int32_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override;
  /// Stores the values; delivers what the Master rule changed besides them, and the
  /// written addresses too when `flags` keeps them out of the local cache. 0.
  [[nodiscard]] int32_t SetControlPointValues(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values, IControlPointValueSubscriber* origin,
                                              int32_t flags) override;
  /// Stored value + delta, clamped to the bounds (a bound set that ends keeps its last
  /// value); an address without a value takes the delta itself. 0.
  [[nodiscard]] int32_t AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                 const IControlPointValueSet& deltas,
                                                 const IControlPointValueSet* minimums,
                                                 const IControlPointValueSet* maximums,
                                                 IControlPointValueSubscriber* origin) override;
  /// Answers at once with the addresses that hold a value (empty sets without
  /// addresses); -1 when the set cannot be iterated or the answer cannot be built.
  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                                           int32_t flags, IControlPointValueSubscriber* subscriber) override;
  /// Answers are immediate, so nothing is ever outstanding: -1.
  [[nodiscard]] int32_t CancelKeyedValues(const String& key, IControlPointValueSubscriber* subscriber) override;
  /// Each destination takes the next source's value (sources start over when they run
  /// out; a source without a value clears the destination). -1 without both sets, or
  /// with no source address.
  [[nodiscard]] int32_t CopyControlPointValues(const ControlPointAddressSetRef& source,
                                               const ControlPointAddressSetRef& destination) override;
  /// True while a write made for a source subscriber runs.
  [[nodiscard]] bool IsEchoingLocalChange() const override { return echoDepth_ > 0; }

  /// Tells every subscriber of the addresses their new values, as one incoming burst.
  virtual void DeliverChanges(const IControlPointAddressSet& addresses, const IControlPointValueSet& values);

  /// "ovtE" (possibly compressed) is handled here; everything else as by MixerSession.
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;

  /// Applies a select message: for each kind address in "a_n" with its one-based index
  /// text in "v", exactly the listed indices of that kind are selected. The empty text
  /// ("*") selects every Select point of the kind the table holds; "None" selects none.
  void SelectIndexRanges(const Message& selection);

  [[nodiscard]] const ControlPointValueTable& GetValueTable() const { return values_; }

 private:
  /// Selects exactly `indices` among the Select points below the kind address `prefix`;
  /// what changed goes into `changes`.
  void SelectUnderPrefix(const ControlPointAddress& prefix, const IndexRangeSet& indices,
                         ControlPointValueTable& changes);
  void Store(const ControlPointAddress& address, const ControlPointValue& value, ControlPointValueTable& changes,
             bool record);
  /// Delivers `changes` when it holds anything.
  void DeliverChangeTable(ControlPointValueTable& changes);

  ControlPointValueTable values_;
  uint32_t echoDepth_ = 0;
};

/// The maker the host daemon installs on its MixerServer: a new HostMixerSession, or an
/// empty reference when memory runs out (logged).
[[nodiscard]] AbstractReflectSessionRef MakeHostMixerSession(MixerServer& server);

}  // namespace msgkit
