// PanoscapeTestSupport.h — a configured mixer core with Panoscape buses, and maps and trajectories built by calls.
#pragma once

#include "zeb9/casl/CaslTestSupport.h"
#include "zeb9/casl/Panoscape.h"
#include "zeb9/subsys/EngineTestSupport.h"

#include <cmath>
#include <memory>
#include <vector>

namespace casl_test {

struct SpeakerRow {
  int32_t id, type, output;
  float x, y;
};
struct TrisetRow {
  int32_t id, a, b, c;
};

/// The core configured with 4 buses over 8 outputs and the runtime's buses made for it;
/// tables and buses are emptied again afterwards.
class PanoscapeHarness : public MixerHarness {
 protected:
  static constexpr int32_t kBuses = 4;
  static constexpr int32_t kOutputs = 8;

  void SetUp() override {
    MixerHarness::SetUp();
    MixerCounts counts;
    counts.inputs = 2;
    counts.buses = kBuses;
    counts.outputs = kOutputs;
    ASSERT_EQ(Configure(counts), 0);
    runtime_.SetDocumentHooks(PanoscapeDocumentHooks());
    runtime_.DestroyAll();
    ASSERT_TRUE(runtime_.CreateBuses(kBuses));
  }
  void TearDown() override {
    runtime_.DestroyAll();
    runtime_.FreeBuses();
    runtime_.SetDocumentHooks(PanoscapeDocumentHooks());
    MixerHarness::TearDown();
  }

  PanoscapeEngineMap* AddMap(int32_t id, const std::vector<SpeakerRow>& speakers,
                             const std::vector<TrisetRow>& trisets) {
    auto map = std::make_unique<PanoscapeEngineMap>(id);
    for (const SpeakerRow& s : speakers) {
      PanoscapeEngineSpeaker speaker;
      speaker.id = s.id;
      speaker.type = s.type;
      speaker.output = s.output;
      speaker.x = s.x;
      speaker.y = s.y;
      EXPECT_TRUE(map->AddSpeaker(speaker));
    }
    for (const TrisetRow& t : trisets) EXPECT_TRUE(map->AddTriset(PanoscapeEngineTriset{t.id, {t.a, t.b, t.c}}));
    runtime_.PutMap(id, std::move(map));
    return runtime_.FindMap(id);
  }

  /// A trajectory of points at (x, y) with the durations given.
  PanoscapeEngineTrajectory* AddTrajectory(int32_t id, const std::vector<std::array<float, 3>>& points) {
    auto t = std::make_unique<PanoscapeEngineTrajectory>(id);
    for (const auto& p : points) {
      PanoscapePointValues v;
      v.x = p[0];
      v.y = p[1];
      v.duration = p[2];
      EXPECT_TRUE(t->AddPoint(v, -1));
    }
    runtime_.PutTrajectory(id, std::move(t));
    return runtime_.FindTrajectory(id);
  }

  /// Position of a bus output on the standard taper.
  [[nodiscard]] float Level(int32_t bus, int32_t output) const { return core_.MatrixRow(bus)->Value(output); }
  /// The standard-taper position of a power ratio.
  [[nodiscard]] static float PositionOfPower(float power) {
    return GetTaper(kTaperStandard)->PositionForDecibels(10.0f * std::log10(power));
  }

  PanoscapeRuntime& runtime_ = GetPanoscape();
  engine_test::ScopedLogStorage log_;
};

}  // namespace casl_test
