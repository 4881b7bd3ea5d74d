// ZebChromosomeTest.cpp — the load balancer's cost of a row assignment, its inter-frame ratio
// and a configuration window's assignment measured, applied and restored as letters.
#include "windows/config/ZebChromosome.h"

#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/config/ZebConfigWindow.h"
#include "windows/frame/ZebChannelRow.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebEightChannelView.h"
#include "windows/frame/ZebFrameListItem.h"
#include "windows/frame/ZebIndexSet.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

TEST(ZebChromosomeTest, CostWeighsOverloadOutputLoadFrameCrossingsAndBusChannels) {
  struct Case {
    const char* name;
    uint32_t maxLoad;
    uint32_t maxOutputLoad;
    float ratio;
    uint32_t primary;
    uint32_t other;
    uint32_t cost;
  };
  const Case cases[] = {
      {"within every limit", 15000, 12000, 0.0f, 100, 50, 12000},
      {"at the limit", 20000, 5000, 0.0f, 0, 0, 5000},
      {"above the limit", 20001, 5000, 0.0f, 0, 0, 205010},
      {"no output rows: the higher limit", 21000, 0, 0.0f, 0, 0, 0},
      {"above the higher limit", 22001, 0, 0.0f, 0, 0, 220010},
      {"half the rows cross", 0, 0, 0.5f, 0, 0, 5000},
      {"a third, truncated", 0, 0, 1.0f / 3.0f, 0, 0, 3333},
      {"280 primary", 0, 0, 0.0f, 280, 0, 0},
      {"281 primary", 0, 0, 0.0f, 281, 0, 21000},
      {"400 in all", 0, 0, 0.0f, 200, 200, 0},
      {"401 in all", 0, 0, 0.0f, 200, 201, 21000},
      {"both bus limits", 0, 0, 0.0f, 300, 150, 110000},
      {"everything", 20500, 20500, 0.25f, 281, 0, 205000 + 20500 + 2500 + 21000},
      {"sums wrap at 32 bits", 429496730, 0, 0.0f, 0, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComputeChromosomeCost(c.maxLoad, c.maxOutputLoad, c.ratio, c.primary, c.other), c.cost);
  }
  EXPECT_EQ(ComputeChromosomeCost(0, 0, 0.0f, 281, 0) - ComputeChromosomeCost(0, 0, 0.0f, 280, 0), 21000u);
}

TEST(ZebChromosomeTest, InterFrameRatioRunsFromOwnFramesToEveryFrame) {
  struct Case {
    std::vector<int32_t> framesUsed;
    float ratio;
  };
  const Case cases[] = {
      {{}, 0.0f},         {{3}, 0.0f},       {{1, 1}, 0.0f},          {{2, 1}, 0.5f},
      {{2, 2}, 1.0f},     {{3, 3, 3}, 1.0f}, {{2, 1, 1}, 1.0f / 6.0f}, {{1, 1, 1, 1}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.framesUsed));
    EXPECT_FLOAT_EQ(ComputeInterFrameRatio(c.framesUsed), c.ratio);
  }
  const Chromosome fresh;
  EXPECT_TRUE(fresh.genes.Length() == 0 && fresh.maxLoad == 0 && fresh.maxOutputLoad == 0);
  EXPECT_EQ(fresh.cost, 0xFFFFFFFFu);
}

class ZebChromosomeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-chromosome", "HOME"), 0);  // HOME comes back when the folder goes
    window_ = std::make_unique<ZebConfigWindow>(Queue<String>(), 0xFFFFFFFFu);
    window_->SetHostDaemonPort(1);  // nobody there
    window_->SetConnectionMaster(&pool_);
    window_->InitializeWindow();
  }
  void TearDown() override {
    window_.reset();
  }
  // Frames 1 and 2 on the primary template.
  void BuildFrames() {
    for (int32_t index = 0; index < 2; ++index) {
      window_->GetFrameList()->item(index)->setCheckState(Qt::Checked);
      auto* frame = dynamic_cast<ZebFrame*>(window_->GetFrameListItem(index)->GetPage());
      ASSERT_NE(frame, nullptr);
      frame->ApplyTemplate(1);
    }
    QCoreApplication::processEvents();
  }
  std::vector<ZebEightChannelView*> Rows() {
    QList<ZebChannelRow*> inputs;
    QList<ZebChannelRow*> outputs;
    window_->CollectRowsByKind(inputs, outputs);
    std::vector<ZebEightChannelView*> rows;
    for (ZebChannelRow* row : inputs + outputs) rows.push_back(qobject_cast<ZebEightChannelView*>(row));
    return rows;
  }

  msgkit_test::ScopedTemporaryFolder home_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<ZebConfigWindow> window_;
};

TEST_F(ZebChromosomeWindowTest, MeasuresTheAssignmentAndAppliesLettersBack) {
  BuildFrames();
  const Chromosome home = MeasureChromosome(*window_);
  const std::string genes = home.genes.Cstr();
  // Each frame's rows on its own system DSP, IDs 0 and 1: letters A and B, frame 1 first.
  ASSERT_FALSE(genes.empty());
  const size_t firstB = genes.find('B');
  ASSERT_NE(firstB, std::string::npos);
  EXPECT_EQ(genes, std::string(firstB, 'A') + std::string(genes.size() - firstB, 'B'));
  uint32_t highest = 0;
  for (int32_t dsp : window_->GetIndexSet(kIndexKindDSPIDs)->GetClaimedIndices()) {
    highest = std::max(highest, uint32_t(window_->GetDSPLoad(dsp)));
  }
  EXPECT_GT(highest, 0u);
  EXPECT_EQ(home.maxLoad, highest);
  EXPECT_EQ(home.maxOutputLoad, highest);  // the system DSPs execute the output rows
  EXPECT_FLOAT_EQ(window_->GetInterFrameRatio(), 0.0f);
  EXPECT_FALSE(window_->HasRowsOnMissingDSPs());

  // Every row on frame 1's DSP, stored only: the choosers keep showing the old DSPs, frame 2
  // now uses two frames, and the cost grows by half the frame crossing weight at least.
  const std::vector<ZebEightChannelView*> rows = Rows();
  std::vector<int> shown;
  for (ZebEightChannelView* row : rows) shown.push_back(row->GetExecuteOnBox()->currentIndex());
  window_->ApplyExecuteOnCodes(String(std::string(genes.size(), 'A').c_str()), true);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]->GetExecuteOnDSP(), 0);
    EXPECT_EQ(rows[i]->GetExecuteOnBox()->currentIndex(), shown[i]);
  }
  EXPECT_FLOAT_EQ(window_->GetInterFrameRatio(), 0.5f);
  const Chromosome moved = MeasureChromosome(*window_);
  EXPECT_EQ(std::string(moved.genes.Cstr()), std::string(genes.size(), 'A'));
  EXPECT_GE(moved.maxLoad, home.maxLoad);
  EXPECT_GE(moved.cost, home.cost + 5000);

  // The measured letters put every row back.
  window_->ApplyExecuteOnCodes(home.genes, false);
  EXPECT_EQ(std::string(MeasureChromosome(*window_).genes.Cstr()), genes);
  EXPECT_EQ(MeasureChromosome(*window_).cost, home.cost);

  // A letter past the claimed IDs: some row runs on a DSP nobody claims.
  std::string missing = genes;
  missing[0] = 'A' + 40;
  window_->ApplyExecuteOnCodes(String(missing.c_str()), true);
  EXPECT_TRUE(window_->HasRowsOnMissingDSPs());
}

}  // namespace
}  // namespace msgkit
