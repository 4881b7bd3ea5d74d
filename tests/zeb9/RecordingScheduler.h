// RecordingScheduler.h — a scheduler whose outward operations record what the frame session would see.
#pragma once

#include "controlpoints/ValueTestSupport.h"
#include "controlpoints/ListAddressSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "zeb9/Zeb9SubscriptionScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace msgkit::testkit {

using AddressList = std::vector<ControlPointAddress>;
using ValuePairs = std::vector<std::pair<ControlPointAddress, ControlPointValue>>;

// Replaces the scheduler's outward calls with recorders, so a test can see what would have been
// sent, forgotten and delivered. Subscribe, Unsubscribe, Report and GoAway drive the real base
// class, which then calls the overridden methods. `events` keeps the order across calls, while the
// other members keep the details of each sort of call. Recorders that unpack address sets first
// suspend injected allocation failures, so the failure count applies to the scheduler's own work.
struct SentCommand {
  uint8_t target;
  std::string kind;
  AddressList addresses;  // sorted
};

// Reads the code as four characters, highest byte first; the conversion to char keeps the low byte
// of each shifted value. For example 0x73636432 gives "scd2".
inline std::string KindText(uint32_t kind) {
  return std::string{char(kind >> 24), char(kind >> 16), char(kind >> 8), char(kind)};
}

// Takes the list by value, so sorting leaves the caller's copy alone. Tests can then compare
// addresses without depending on the order in which a set yields them.
inline AddressList Sorted(AddressList addresses) {
  std::sort(addresses.begin(), addresses.end());
  return addresses;
}

inline ListAddressSet ListOf(std::initializer_list<ControlPointAddress> addresses) {
  ListAddressSet set;
  for (const ControlPointAddress& a : addresses) EXPECT_EQ(set.GetAddresses().AppendItem(a), 0);
  return set;
}

// The session's side of a call is not under test: an armed allocation failure waits
// until the recorder has returned.
class InjectionPause {
 public:
  // A countdown of zero means no failure is armed. The destructor puts the saved count back, so
  // allocations made in between are not counted.
  InjectionPause() : saved_(internal::allocationFailureCountdown) { internal::allocationFailureCountdown = 0; }
  ~InjectionPause() { internal::allocationFailureCountdown = saved_; }
  // A copy would restore the saved count a second time, at some later moment, so copying is ruled
  // out.
  InjectionPause(const InjectionPause&) = delete;
  InjectionPause& operator=(const InjectionPause&) = delete;

 private:
  uint32_t saved_;
};

// Every outward call is appended to `events` as a short text ("begin", "scd2 5",
// "forget", "scd1 7", "end", "deliver", "local-begin", "local-done"), so tests can check
// the order the session would see.
class RecordingScheduler : public Zeb9SubscriptionScheduler {
 public:
  std::vector<std::string> events;
  std::vector<SentCommand> commands;
  std::vector<AddressList> forgotten;
  std::vector<ValuePairs> deliveries;
  ValuePairs scriptChanges;
  int32_t pulseChanges = 0;
  int32_t localBegins = 0;
  int32_t localDones = 0;
  // Returned by each send after the command has been recorded, so a test can simulate a failing
  // session and still see what was attempted.
  int32_t sendResult = 0;
  // Runs inside ScriptControlPointChanged, to make side effects nest.
  std::function<void(const ControlPointAddress&, const ControlPointValue&)> onScriptChange;

  // Leaves sendResult and onScriptChange alone, since they are settings made by the test and not
  // records.
  void ClearRecords() {
    events.clear();
    commands.clear();
    forgotten.clear();
    deliveries.clear();
    scriptChanges.clear();
    pulseChanges = localBegins = localDones = 0;
  }
  // The last value delivered for `address` in any delivery; false when none was.
  [[nodiscard]] bool LastDelivered(const ControlPointAddress& address, ControlPointValue& out) const {
    // Searches on after a match so that a later delivery overrides an earlier one. Without a match
    // `out` keeps its former value.
    bool found = false;
    for (const ValuePairs& delivery : deliveries) {
      for (const auto& [a, v] : delivery) {
        if (a == address) {
          out = v;
          found = true;
        }
      }
    }
    return found;
  }
  [[nodiscard]] int32_t Subscribe(std::initializer_list<ControlPointAddress> addresses) {
    return AddSubscriptions(ListOf(addresses));
  }
  [[nodiscard]] int32_t Unsubscribe(std::initializer_list<ControlPointAddress> addresses) {
    return RemoveSubscriptions(ListOf(addresses));
  }
  [[nodiscard]] int32_t Report(uint8_t target, std::initializer_list<uint16_t> words, bool reschedule = true) {
    // An empty word list still passes a pointer to an empty queue, which differs from the null
    // pointer that GoAway passes. The queue lives only until this function returns.
    Queue<uint16_t> report;
    for (uint16_t w : words) EXPECT_EQ(report.AppendItem(w), 0);
    return SetDSPActive(target, &report, reschedule);
  }
  [[nodiscard]] int32_t GoAway(uint8_t target, bool reschedule = true) {
    return SetDSPActive(target, nullptr, reschedule);
  }

 protected:
  void SubscriptionChangesBegin() override { events.push_back("begin"); }
  [[nodiscard]] int32_t SendSubscriptionCommand(uint8_t target, uint32_t kind, const IControlPointAddressSet& addresses,
                                                int32_t flags) override {
    const InjectionPause pause;
    EXPECT_EQ(flags, 0);
    events.push_back(KindText(kind) + " " + std::to_string(target));
    // Every send adds one entry here and one to `events`, so the n-th command belongs to the n-th
    // send event.
    commands.push_back({target, KindText(kind), Sorted(Addresses(addresses))});
    return sendResult;
  }
  void SubscriptionChangesEnd() override { events.push_back("end"); }
  void ForgetCachedValues(const IControlPointAddressSet& addresses) override {
    const InjectionPause pause;
    events.push_back("forget");
    forgotten.push_back(Sorted(Addresses(addresses)));
  }
  void DeliverLocalValueUpdates(const IControlPointAddressSet& addresses,
                                const IControlPointValueSet& values) override {
    const InjectionPause pause;
    events.push_back("deliver");
    ValuePairs pairs;
    const AddressList list = Addresses(addresses);
    const std::vector<ControlPointValue> valueList = Values(values, uint32_t(list.size()));
    EXPECT_EQ(valueList.size(), list.size());
    // The size check above does not stop the function, so the loop is bounded by both lists and a
    // mismatch cannot read past the shorter one.
    for (size_t i = 0; i < list.size() && i < valueList.size(); ++i) pairs.emplace_back(list[i], valueList[i]);
    deliveries.push_back(pairs);
  }
  void LocalChangesBegin() override {
    events.push_back("local-begin");
    ++localBegins;
  }
  void ScriptControlPointChanged(const ControlPointAddress& address, const ControlPointValue& value) override {
    // Recorded before the hook runs, so a change nested inside the hook appears after the one that
    // caused it. Nothing is added to `events` for script changes.
    scriptChanges.emplace_back(address, value);
    if (onScriptChange) onScriptChange(address, value);
  }
  void LocalChangesDone() override {
    events.push_back("local-done");
    ++localDones;
  }
  void SetActiveCueID(int32_t, int32_t) override {}
  void SetActiveSubcueID(int32_t, int32_t) override {}
  // Only counted; its place among the other calls is not recorded.
  void PulseTimeChanged() override { ++pulseChanges; }
  [[nodiscard]] bool IsApplyingLocalOnlyValues() const override { return false; }
};

}  // namespace msgkit::testkit
