// ProjectConfigurationTest.cpp — a configuration made in the Mixer Configuration window goes into a project saved from it and back to the mixer when the project is opened.
#include "e2e/SonavoShowScenarioSupport.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebChannel.h"
#include "windows/frame/ZebEightChannelView.h"
#include "windows/frame/ZebSlot.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace msgkit {
namespace show_scenario {
namespace {

constexpr int32_t kAnalogInputCard = 12;
constexpr int32_t kAnalogOutputCard = 13;
constexpr int kAuxMono = 1;

ControlPointAddress Level(int16_t kind, int16_t index) { return ControlPointAddress(kind, component::kLevel, index); }

/// A mixer client apart from every window that keeps the type of the last value it heard
/// for each level it watches: a level the configuration lacks stays unset.
class LevelTypeWatcher : private IndependentMixerChain, public IControlPointValueSubscriber {
 public:
  explicit LevelTypeWatcher(uint16_t mixerPort) : IControlPointValueSubscriber(&chain_) {
    connected_ = msgkit_test::ConnectChain(connection_, pool_, chain_, mixerPort, linked_);
  }
  ~LevelTypeWatcher() override { (void)chain_.RemoveAllMixerSubscriptions(this); }
  LevelTypeWatcher(const LevelTypeWatcher&) = delete;
  LevelTypeWatcher& operator=(const LevelTypeWatcher&) = delete;

  [[nodiscard]] bool Subscribe(const std::vector<ControlPointAddress>& levels) {
    if (!connected_ || !WaitForGui([&] { return linked_; })) return false;
    Ref<ListAddressSet> points(NewObject<ListAddressSet>());
    for (const ControlPointAddress& level : levels) {
      if (points->GetAddresses().AppendItem(level) != 0) return false;
    }
    return chain_.AddMixerSubscription(*points, this) == 0;
  }
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override {
    types_[address] = value.GetType();
  }
  [[nodiscard]] bool Holds(const ControlPointAddress& level) const {
    const auto it = types_.find(level);
    return it != types_.end() && it->second == kValueTypeFloat;
  }

 private:
  bool connected_ = false;
  bool linked_ = false;
  std::map<ControlPointAddress, uint8_t> types_;
};

class ProjectConfigurationTest : public SonavoShowScenarioTest {
 protected:
  /// Frame 1 with eight inputs in slot A, and in slot B four outputs and four mono auxes.
  static void MakeEightInputsAndFourAuxes(ZebConfigWindow* config) {
    QListWidget* frames = config->GetFrameList();
    frames->item(0)->setCheckState(Qt::Checked);
    QCoreApplication::processEvents();
    ZebConfigDisplay* page = config->GetFrameListItem(0)->GetPage();
    ASSERT_NE(page, nullptr);
    ASSERT_GE(page->GetSlots().size(), 2);
    page->GetSlots()[0]->SelectCardType(kAnalogInputCard);
    page->GetSlots()[1]->SelectCardType(kAnalogOutputCard);
    auto* outputs = dynamic_cast<ZebChannelCard*>(page->GetSlots()[1]->GetCard());
    ASSERT_NE(outputs, nullptr);
    ASSERT_EQ(outputs->GetRows().size(), 1);
    auto* row = dynamic_cast<ZebEightChannelView*>(outputs->GetRows()[0]);
    ASSERT_NE(row, nullptr);
    for (int32_t cell = 4; cell < 8; ++cell) row->GetChannel(cell)->SetSubType(kAuxMono, true);
    QCoreApplication::processEvents();
  }
  /// Saves the project from `window` and waits until the file is written and its row gone.
  void SaveProject(OrvStandardWindow* window, const std::string& path) {
    ASSERT_EQ(window->RequestProjectSave(String(path.c_str()), false, false), 0);
    ASSERT_TRUE(WaitForGui([&] {
      return QFileInfo(QString::fromStdString(path)).size() > 0 && window->GetAwaitingSavePath().Length() == 0;
    })) << TabLogs();
  }
  static std::vector<ControlPointAddress> WatchedLevels() {
    std::vector<ControlPointAddress> levels;
    for (int16_t i = 0; i < 9; ++i) levels.push_back(Level(component::kInput, i));
    for (int16_t i = 0; i < 5; ++i) levels.push_back(Level(component::kAux, i));
    return levels;
  }
  /// Inputs 1-8 and auxes 1-4, and neither input 9 nor aux 5.
  static bool HasEightInputsAndFourAuxes(const LevelTypeWatcher& mixer) {
    for (int16_t i = 0; i < 8; ++i) {
      if (!mixer.Holds(Level(component::kInput, i))) return false;
    }
    for (int16_t i = 0; i < 4; ++i) {
      if (!mixer.Holds(Level(component::kAux, i))) return false;
    }
    return !mixer.Holds(Level(component::kInput, 8)) && !mixer.Holds(Level(component::kAux, 4));
  }
  /// Builds the configuration in the window, sends it first when `sentBeforeSave`, saves
  /// the project from the window, and opens it again with its configuration sent.
  void SaveAndOpen(bool sentBeforeSave, const char* name) {
    ASSERT_NO_FATAL_FAILURE(StartSimframe());
    auto* config = Open<ZebConfigWindow>(kMixerConfigurationWindowType);
    ASSERT_NE(config, nullptr);
    config->SetModalAnswerer([this](QMessageBox& box) {
      questions_.push_back(box.text().toStdString());
      return int(QMessageBox::Cancel);
    });
    config->resize(1100, 700);
    ASSERT_NO_FATAL_FAILURE(MakeEightInputsAndFourAuxes(config));
    LevelTypeWatcher mixer(ports_.ravozo);
    ASSERT_TRUE(mixer.Subscribe(WatchedLevels()));
    if (sentBeforeSave) {
      ASSERT_EQ(config->SendToFrames(), 0);
      ASSERT_TRUE(WaitForGui([&] { return HasEightInputsAndFourAuxes(mixer); })) << TabLogs();
    }
    const std::string path = home_.Path() + "/" + name + ".quilProject";
    ASSERT_NO_FATAL_FAILURE(SaveProject(config, path));
    EXPECT_TRUE(questions_.empty()) << questions_.front();
    Shot(config, 1, "saved");
    if (sentBeforeSave) {
      // The mixer loses the configuration, so that only the project can bring it back.
      config->GetFrameList()->item(0)->setCheckState(Qt::Unchecked);
      QCoreApplication::processEvents();
      config->SetModalAnswerer([](QMessageBox&) { return int(QMessageBox::Ok); });
      ASSERT_EQ(config->SendToFrames(), 0);
      ASSERT_TRUE(WaitForGui([&] { return !mixer.Holds(Level(component::kInput, 0)); })) << TabLogs();
    } else {
      ASSERT_FALSE(mixer.Holds(Level(component::kInput, 0))) << "nothing reached the mixer before the save";
    }
    // No dialog: the project is loaded and its configuration sent, as the dialog's defaults do.
    ASSERT_EQ(config->OpenProjectFile(String(path.c_str()), 8), 0);
    EXPECT_TRUE(WaitForGui([&] { return HasEightInputsAndFourAuxes(mixer); })) << TabLogs();
    EXPECT_TRUE(WaitForGui([&] { return config->GetFrameListItem(0)->IsTicked(); }));
    Shot(config, 2, "opened");
  }
};

TEST_F(ProjectConfigurationTest, ASentConfigurationComesBackToTheMixerFromTheSavedProject) {
  SaveAndOpen(true, "sent");
}

TEST_F(ProjectConfigurationTest, AConfigurationOnlyShownInTheWindowReachesTheMixerFromTheSavedProject) {
  SaveAndOpen(false, "shown");
}

}  // namespace
}  // namespace show_scenario
}  // namespace msgkit
