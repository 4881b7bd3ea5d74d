// ChannelRowTestSupport.h — a channel card whose rows take the flags, kinds, meter choices and
// biases each test passes, placed in a slot of a frame page of the fake window.
#pragma once

#include "msgkit/message/Message.h"
#include "windows/frame/FrameConfigTestSupport.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebEightChannelView.h"
#include "windows/frame/ZebSlot.h"

#include <QString>

#include <memory>
#include <vector>

namespace msgkit_test {

struct TestRowSpec {
  int32_t kind = 0;  // 0 input row, 1 output row
  bool hasSubType = false;
  int32_t plugInFlags = 0x7;
  int32_t meterChoice = -1;
  int32_t defaultOnMask = 0;
  int32_t bias = 0;
};

class TestChannelCard : public msgkit::ZebChannelCard {
 public:
  TestChannelCard(msgkit::ZebSlot* slot, const std::vector<TestRowSpec>& rows)
      : msgkit::ZebChannelCard(nullptr, slot) {
    msgkit::ZebEightChannelView* previous = nullptr;
    for (size_t i = 0; i < rows.size(); ++i) {
      const TestRowSpec& spec = rows[i];
      auto* row = new msgkit::ZebEightChannelView(this, this, int32_t(i), spec.hasSubType, QStringLiteral("Row"),
                                                  spec.plugInFlags, previous, spec.meterChoice, spec.kind,
                                                  spec.defaultOnMask);
      AddRow(row, spec.bias);
      previous = row;
    }
  }
  [[nodiscard]] QString GetCardName() const override { return QStringLiteral("Test Card"); }
  [[nodiscard]] int32_t GetCardType() const override { return 12; }
  [[nodiscard]] int32_t GetCardKind() const override { return 5; }
  [[nodiscard]] QString GetChannelTitlePrefix() const override { return QStringLiteral("ai"); }
  [[nodiscard]] bool IsAudioInterface() const override { return true; }
  [[nodiscard]] msgkit::ZebEightChannelView* Row(int32_t i) const {
    return static_cast<msgkit::ZebEightChannelView*>(GetRows()[i]);
  }
};

/// Frame 1 (or `frameNumber`), with the test card built on its hardware slot 3 ("3").
class ChannelRowFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(PinnedTestApplication(), nullptr); }

  TestChannelCard& MakeCard(const std::vector<TestRowSpec>& rows, int32_t frameNumber = 0) {
    card_.reset();
    frame_ = std::make_unique<msgkit::ZebFrame>(nullptr, &owner_, frameNumber,
                                                QStringLiteral("Frame %1").arg(frameNumber + 1));
    msgkit::Message empty;
    frame_->RestoreFromMessage(empty, false);
    card_ = std::make_unique<TestChannelCard>(frame_->GetSlots()[kHardwareSlot3], rows);
    return *card_;
  }
  /// The test card on the system extensions page, whose cards have no home DSP.
  TestChannelCard& MakeExtensionCard(const std::vector<TestRowSpec>& rows) {
    card_.reset();
    frame_.reset();  // its processing card holds DSP ID 0
    extensions_ = std::make_unique<msgkit::ZebSystemPlugins>(nullptr, &owner_, QStringLiteral("System"));
    msgkit::Message empty;
    extensions_->RestoreFromMessage(empty, false);
    card_ = std::make_unique<TestChannelCard>(extensions_->GetSlots()[0], rows);
    return *card_;
  }
  /// Claims DSP IDs the way processing cards do.
  void ClaimDSPs(const std::vector<int32_t>& ids) {
    for (int32_t id : ids) {
      dspClaims_.push_back(std::make_unique<DSPClaim>(owner_.GetIndexSet(msgkit::kIndexKindDSPIDs)));
      dspClaims_.back()->SetIndex(id);
    }
  }
  void ReleaseDSP(int32_t id) {
    for (auto& claim : dspClaims_) {
      if (claim->GetIndex() == id) claim->SetIndex(-1);
    }
  }

  static constexpr int32_t kHardwareSlot3 = 6;

  struct DSPClaim : msgkit::ZebIndexWatcher {
    explicit DSPClaim(msgkit::ZebIndexSet* set) : msgkit::ZebIndexWatcher(set) {}
    void ClaimCountChanged(int32_t) override {}
  };

  void TearDown() override {
    card_.reset();
    frame_.reset();
    extensions_.reset();
  }

  FakeConfigOwner owner_;
  std::vector<std::unique_ptr<DSPClaim>> dspClaims_;
  std::unique_ptr<msgkit::ZebFrame> frame_;
  std::unique_ptr<msgkit::ZebSystemPlugins> extensions_;
  std::unique_ptr<TestChannelCard> card_;
};

}  // namespace msgkit_test
