// CaptureWindowMixerTest.cpp — capture runs of the capture window through the real mixer daemon (its frame holding the values) into the real cue server.
#include "windows/cues/CaptureWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "controlpoints/ListAddressSet.h"
#include "cued/CueServerProcessSupport.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "windows/cues/CaptureRules.h"
#include "windows/cues/SubcueCategory.h"

#include <QProgressBar>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitForGui;

constexpr int16_t kMixerInputs = 8;
// The run's states as the window reports them.
constexpr int32_t kMixerRunRetrieving = 0;
constexpr int32_t kMixerRunCapturing = 1;
constexpr int32_t kMixerRunIdle = 2;

/// Answers of the daemon, kept by key.
class MixerAnswers : public IControlPointValueSubscriber {
 public:
  explicit MixerAnswers(IControlPointValueUpdateGateway* gateway) : IControlPointValueSubscriber(gateway) {}
  void KeyedValuesReceived(const String&, const ControlPointAddressSetRef& a, const ControlPointValueSetRef& v) override {
    addresses = a;
    values = v;
  }
  ControlPointAddressSetRef addresses;
  ControlPointValueSetRef values;
};

class CaptureWindowMixerTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    ASSERT_EQ(home_.Create("sonavo-capture-mixer", "HOME"), 0);
    mixer_ = std::make_unique<msgkit_test::MixerChain>();
    ASSERT_TRUE(mixer_->Started()) << mixer_->Output();
    mixerPort_ = mixer_->mixerPort;
    StartHub();
    StartCued();
    ASSERT_TRUE(WaitUntilServing()) << cued_->Output();
    msgkit_test::MixerCard inputs;
    inputs.rows.emplace_back();
    for (int32_t n = 0; n < kMixerInputs; ++n) inputs.rows.back().push_back({n});
    ASSERT_EQ(mixer_->connection.SendMessageToSession(msgkit_test::MixerConfig({inputs}, 2, 1, 1)), 0);
    // Input n's fader stands at a position of its own, held by the frame alone.
    for (int n = 0; n < kMixerInputs; ++n) {
      ASSERT_TRUE(mixer_->FrameOrder("store 0.14." + std::to_string(n) + ".0=" + std::to_string(200 + 60 * n)))
          << mixer_->Output();
    }

    window_ = std::make_unique<CaptureWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window_->SetConnectionMaster(&pool_);
    window_->SetPortBases(mixer_->mixerPort, cuePort_);
    window_->SetHostDaemonPort(1);
    window_->InitializeWindow();
    window_->show();
    window_->ConnectTo("127.0.0.1");
    // The type becomes usable once the daemon's configuration has reached the window.
    ASSERT_TRUE(WaitForGui([&] {
      window_->UpdateWindowStatus();
      return window_->AreTablesDownloaded() && InputLevels() != nullptr && InputLevels()->isEnabled() &&
             window_->IsMixerConnected();
    })) << cued_->Output() << mixer_->Output();
  }
  void TearDown() override {
    window_.reset();
    CueServerProcessFixture::TearDown();
    mixer_.reset();
  }

  SubcueTypeItem* InputLevels() const {
    for (const auto& [name, category] : window_->GetCategories()) {
      for (const auto& [id, box] : category->GetTypes()) {
        if (box->text() == "Input Levels") return box;
      }
    }
    return nullptr;
  }
  /// What the daemon reports for the level of each of inputs 0-7, asked apart from the window.
  std::vector<float> MixerLevels() {
    MixerAnswers answers(&mixer_->chain);
    Ref<ListAddressSet> points(NewObject<ListAddressSet>());
    for (int16_t n = 0; n < kMixerInputs; ++n) {
      EXPECT_EQ(points->GetAddresses().AppendItem(ControlPointAddress{component::kInput, component::kLevel, n}), 0);
    }
    EXPECT_EQ(mixer_->chain.RequestKeyedValues(String("probe"), ControlPointAddressSetRef(points), 0, &answers), 0);
    EXPECT_TRUE(WaitForGui([&] { return bool(answers.values); })) << mixer_->Output();
    std::vector<float> levels;
    ValueIteratorRef it;
    if (!answers.values || answers.values->GetIterator(it) != 0) return levels;
    while (const ControlPointValue* value = it->GetNextValue()) levels.push_back(value->GetFloat());
    return levels;
  }
  /// "n=<level>,..." for the inputs `from` to `to` of `levels`, then `rest` (may be empty).
  static std::string LevelText(const std::vector<float>& levels, int from, int to, const std::string& rest) {
    std::string text;
    for (int n = from; n <= to; ++n) {
      char item[48];
      snprintf(item, sizeof(item), "%s%d=%.9g", text.empty() ? "" : ",", n, double(levels[size_t(n)]));
      text += item;
    }
    if (!rest.empty()) text += (text.empty() ? "" : ",") + rest;
    return text;
  }
  /// The one subcue of cue `name` holds exactly `expected` (see LevelText).
  void ExpectStoredLevels(const char* name, const std::string& expected) {
    msgkit_test::PythonPeer peer(cued_process_test::kCuedClient, "capture_window_levels", cuePort_, {name, expected});
    ASSERT_TRUE(peer.Started());
    EXPECT_EQ(peer.Finish(), 0) << peer.Output();
  }
  bool WaitUntilIdle() {
    return WaitForGui([&] { return window_->GetCaptureState() == kMixerRunIdle; });
  }

  testkit::FrameTranslatorScope translator_;  // the daemon names the configuration's mappings by address text
  msgkit_test::ScopedTemporaryFolder home_;
  std::unique_ptr<msgkit_test::MixerChain> mixer_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<CaptureWindow> window_;
};

TEST_F(CaptureWindowMixerTest, ANewCueHoldsWhatTheMixerReports) {
  const std::vector<float> levels = MixerLevels();
  ASSERT_EQ(levels.size(), size_t(kMixerInputs));
  for (size_t n = 1; n < levels.size(); ++n) ASSERT_NE(levels[n], levels[n - 1]) << "the frame's positions differ";

  InputLevels()->setChecked(true);
  window_->GetNameField()->setText("Opening");
  ASSERT_EQ(window_->Capture(), 0);
  EXPECT_EQ(window_->GetCaptureState(), kMixerRunCapturing);
  window_->UpdateWindowStatus();
  EXPECT_EQ(window_->GetProgressBar()->value(), 0);
  ASSERT_TRUE(WaitUntilIdle()) << mixer_->Output();
  ASSERT_TRUE(WaitForGui([&] { return window_->GetSortedCueIds().size() == 1; })) << cued_->Output();
  ExpectStoredLevels("Opening", LevelText(levels, 0, kMixerInputs - 1, ""));
}

// Cue "Old" holds inputs 6-9 at 0.875; the type covers the configuration's inputs 0-7.
TEST_F(CaptureWindowMixerTest, CaptureDifferencesMergesTheMixersValuesByTheRules) {
  const std::vector<float> levels = MixerLevels();
  ASSERT_EQ(levels.size(), size_t(kMixerInputs));
  struct Case {
    int32_t pointRule;
    int32_t valueRule;
    int newFrom, newTo;  // inputs that take the mixer's level
    const char* old;     // inputs that keep the cue's
  };
  const Case cases[] = {
      {kControlPointUnion, kNewValuesPreferred, 0, 7, "8=0.875,9=0.875"},
      {kNewControlPointsOnly, kOldValuesPreferred, 0, 5, "6=0.875,7=0.875"},
      {kControlPointIntersection, kNewValuesPreferred, 6, 7, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pointRule) + "/" + std::to_string(c.valueRule));
    RunScenario("capture_old_cue");
    ASSERT_TRUE(WaitForGui([&] { return window_->FindCue(3) != nullptr; })) << cued_->Output();
    window_->SetCurrentCue(3, false, true);
    InputLevels()->setChecked(true);
    window_->GetActionList()->setCurrentIndex(kCaptureDifferences);
    window_->GetControlPointRuleList()->setCurrentIndex(c.pointRule);
    window_->GetValueRuleList()->setCurrentIndex(c.valueRule);
    ASSERT_EQ(window_->Capture(), 0);
    EXPECT_EQ(window_->GetCaptureState(), kMixerRunRetrieving);
    ASSERT_TRUE(WaitUntilIdle()) << cued_->Output() << mixer_->Output();
    ExpectStoredLevels("Old", LevelText(levels, c.newFrom, c.newTo, c.old));
  }
}

TEST_F(CaptureWindowMixerTest, ASecondPressWithdrawsTheFirstRunsRequests) {
  const std::vector<float> levels = MixerLevels();
  ASSERT_EQ(levels.size(), size_t(kMixerInputs));
  InputLevels()->setChecked(true);
  window_->GetNameField()->setText("First");
  ASSERT_EQ(window_->Capture(), 0);
  const std::vector<String> first = window_->GetPendingCaptureKeys();
  window_->GetNameField()->setText("Second");
  ASSERT_EQ(window_->Capture(), 0);  // before the mixer answered the first
  ASSERT_EQ(window_->GetPendingCaptureKeys().size(), 1u);
  EXPECT_NE(window_->GetPendingCaptureKeys()[0], first.at(0));
  ASSERT_TRUE(WaitUntilIdle()) << mixer_->Output();
  RunScenario("ping");
  ASSERT_TRUE(WaitForGui([&] { return !window_->GetSortedCueIds().empty(); })) << cued_->Output();
  // A late answer to the first run would have made a second cue, or a cue of its name.
  RunScenario("ping");
  ASSERT_EQ(window_->GetSortedCueIds().size(), 1u);
  EXPECT_STREQ(window_->FindCue(window_->GetSortedCueIds()[0])->GetName().Cstr(), "Second");
  ExpectStoredLevels("Second", LevelText(levels, 0, kMixerInputs - 1, ""));
}

}  // namespace
}  // namespace msgkit
