// FrameConfigTestSupport.h — a fake configuration window for pages, slots and cards, and held keys.
#pragma once

#include "msgkit/message/Message.h"
#include "qtsupport/GuiTestSupport.h"
#include "util/IControlChangeModifiersProvider.h"
#include "windows/frame/IZebConfigOwner.h"
#include "windows/frame/ZebIndexSet.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace msgkit_test {

/// Owns the six index sets and counts what pages, slots and cards ask of the window.
class FakeConfigOwner : public msgkit::IZebConfigOwner {
 public:
  FakeConfigOwner() {
    for (int32_t kind = 0; kind < msgkit::kNumIndexKinds; ++kind) {
      sets_[kind] = std::make_unique<msgkit::ZebIndexSet>();
      sets_[kind]->SetKind(kind);
    }
    sets_[msgkit::kIndexKindDSPIDs]->SetSortedByIndex(true);
  }
  msgkit::ZebIndexSet* GetIndexSet(int32_t kind) override {
    return kind >= 0 && kind < msgkit::kNumIndexKinds ? sets_[kind].get() : nullptr;
  }
  void UpdateDSPLoadEstimates() override { ++loadRefreshes; }
  void RequestDelayedContentsChangedSet(bool changed) override { delayedRequests += changed ? 1 : 0; }
  void ContentsChanged() override { ++contentsChanged; }
  [[nodiscard]] QString GetIndexKindName(int32_t kind) const override {
    static const char* const kNames[] = {"Input Channels", "Output Channels", "Aux Channels",
                                         "DSP IDs",        "Ambra IDs",       "Reelix IDs"};
    return kind >= 0 && kind < 6 ? QString::fromLatin1(kNames[kind]) : QString();
  }
  [[nodiscard]] int32_t GetDSPLoad(int32_t dsp) const override {
    auto found = loads.find(dsp);
    return found == loads.end() ? 0 : found->second;
  }

  int32_t loadRefreshes = 0;
  int32_t delayedRequests = 0;
  int32_t contentsChanged = 0;
  std::map<int32_t, int32_t> loads;

 private:
  std::unique_ptr<msgkit::ZebIndexSet> sets_[msgkit::kNumIndexKinds];
};

/// Holds modifier keys while it lives; the previous provider returns after.
class FrameHeldKeys : public msgkit::IControlChangeModifiersProvider {
 public:
  explicit FrameHeldKeys(uint32_t held) : bits_(held), previous_(msgkit::GetControlChangeModifiersProvider()) {
    msgkit::SetControlChangeModifiersProvider(this);
  }
  ~FrameHeldKeys() override { msgkit::SetControlChangeModifiersProvider(previous_); }
  [[nodiscard]] uint32_t GetControlChangeModifiers() const override { return bits_; }

 private:
  uint32_t bits_;
  msgkit::IControlChangeModifiersProvider* previous_;
};

/// The field names of `message` in order, each with its type code's letters.
inline std::vector<std::string> FieldOrder(const msgkit::Message& message) {
  std::vector<std::string> names;
  msgkit::MessageFieldIterator it(message);
  while (const msgkit::String* name = it.NextName()) names.emplace_back(name->Cstr());
  return names;
}

}  // namespace msgkit_test
