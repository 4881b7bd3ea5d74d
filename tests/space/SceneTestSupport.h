// SceneTestSupport.h — a Panoscape scene on recording gateways with a stand-in window, and the stored objects it is fed.
#pragma once

#include "automation/AutomationTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "db/OrvPanoscape.h"
#include "db/OrvSpaceLink.h"
#include "db/OrvSpaceNode.h"
#include "db/OrvSpacePic.h"
#include "db/OrvTrajectory.h"
#include "db/OrvTrajectoryNode.h"
#include "db/OrvTriset.h"
#include "msgkit/message/Message.h"
#include "space/IPanoscapeSceneHost.h"
#include "space/PanoscapeGraphicsScene.h"
#include "space/SpaceTestApplication.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace msgkit_test {

/// The window as a scene sees it: its palette, its valid buses and outputs.
class FakeSceneHost : public msgkit::IPanoscapeSceneHost {
 public:
  std::vector<int16_t> buses{0, 1, 2, 3};
  std::vector<int16_t> outputs{0, 1, 2, 3, 4, 5, 6, 7};
  msgkit::PanoscapeSceneHostNotifier notifier;

  [[nodiscard]] QPalette GetScenePalette() const override { return QApplication::palette(); }
  [[nodiscard]] std::span<const int16_t> GetValidPanoscapeBuses() const override { return buses; }
  [[nodiscard]] std::span<const int16_t> GetValidOutputs() const override { return outputs; }
  [[nodiscard]] msgkit::PanoscapeSceneHostNotifier* GetSceneHostNotifier() override { return &notifier; }
};

/// Records every database request with the object it carried, and denies the actions
/// listed in `denied`.
class SceneAutomationGateway : public msgkit::autotest::RecordingAutomationGateway {
 public:
  struct Write {
    std::string path;
    msgkit::MessageRef data;  // null: a removal
    std::string position;     // the "before" sibling of an insert
  };
  std::vector<Write> writes;
  std::vector<msgkit::MessageRef> toSubscribed;
  std::set<int32_t> denied;

  [[nodiscard]] int32_t SetNodeData(const msgkit::String& path, const msgkit::MessageRef& data, uint32_t flags,
                                    const char* position, const char* ownerKey) override {
    writes.push_back({path.Cstr(), data, position != nullptr ? position : ""});
    return RecordingAutomationGateway::SetNodeData(path, data, flags, position, ownerKey);
  }
  [[nodiscard]] int32_t SendToSubscribedNodes(const msgkit::MessageRef& message) override {
    toSubscribed.push_back(message);
    return RecordingAutomationGateway::SendToSubscribedNodes(message);
  }
  [[nodiscard]] bool IsActionPermitted(int32_t action, const msgkit::ControlPointAddress*) const override {
    return denied.count(action) == 0;
  }
  /// The calls from the first "BeginBatch" on, as texts.
  std::vector<std::string> Batches() const {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
      if (call.rfind("BeginBatch", 0) == 0 || call.rfind("EndBatch", 0) == 0 || call.rfind("Set ", 0) == 0 ||
          call.rfind("ToSubscribed", 0) == 0) {
        out.push_back(call);
      }
    }
    return out;
  }
};

inline msgkit::MessageRef Archive(const msgkit::OrvDBObject& object) {
  msgkit::MessageRef message = msgkit::ObtainMessageFromPool(object.GetTypeCode());
  EXPECT_EQ(object.SaveToMessage(*message), 0);
  return message;
}
inline msgkit::MessageRef NodeArchive(float x, float y, int32_t type = 1, int16_t output = -1) {
  msgkit::OrvSpaceNode node;
  node.SetPosition(msgkit::Point(x, y));
  node.SetType(type);
  node.SetOutput(output);
  return Archive(node);
}
inline msgkit::MessageRef TrisetArchive(int32_t a, int32_t b, int32_t c) { return Archive(msgkit::OrvTriset(a, b, c)); }
inline msgkit::MessageRef LinkArchive(int32_t target) {
  msgkit::OrvSpaceLink link;
  link.SetTarget(target);
  return Archive(link);
}
inline msgkit::MessageRef TrajectoryNodeArchive(float x, float y, float durationMillis = 0.0f) {
  msgkit::OrvTrajectoryNode node;
  node.SetPosition(msgkit::Point(x, y));
  node.SetDuration(durationMillis);
  return Archive(node);
}
/// A map or trajectory object; `editable` false clears its "o_per" bit 1.
template <typename T>
msgkit::MessageRef OwnerArchive(bool editable) {
  T object;
  if (!editable) object.ClearPermissionBit(msgkit::kPermissionEditable);
  return Archive(object);
}
inline msgkit::MessageRef PictureArchive(float left, float top, float right, float bottom, bool locked = false) {
  msgkit::OrvSpacePic picture;
  msgkit::ByteBufferRef bytes = msgkit::ObtainByteBufferFromPool(4);
  picture.SetPicture(bytes);
  picture.SetRect(msgkit::Rect(left, top, right, bottom));
  picture.SetImageLocked(locked);
  return Archive(picture);
}

/// A scene for slot A of bus 2, shown (its control-point subscriptions active), with
/// map 3 and trajectory 5 loaded and editable unless a test changes that.
class SceneFixture : public ::testing::Test {
 protected:
  void SetUp() override { MakeScene(); }

  void MakeScene() {
    scene_ = std::make_unique<msgkit::PanoscapeGraphicsScene>(msgkit::kMapSlotA, &host_, &automation_, &values_);
    scene_->SetBaseAddress(msgkit::ControlPointAddress(msgkit::component::kBus, msgkit::component::kPosition, 2));
    scene_->ViewShown();
  }
  void LoadMapAndTrajectory() {
    scene_->SetPanoscapeID(3);
    scene_->SetTrajectoryID(5);
    Burst({{"default/maps/3", OwnerArchive<msgkit::OrvPanoscape>(true)},
           {"default/traj/5", OwnerArchive<msgkit::OrvTrajectory>(true)}});
  }
  /// One burst of node updates, closed as the gateway closes it.
  void Burst(const std::vector<std::pair<std::string, msgkit::MessageRef>>& updates) {
    scene_->NodeUpdatesBegin();
    for (const auto& [path, data] : updates) scene_->NodeDataUpdated(msgkit::String(path.c_str()), data);
    scene_->NodeUpdatesDone();
  }
  /// Trajectory nodes I<id> at the given positions, in that order, with their index.
  void LoadTrajectory(const std::vector<std::pair<int32_t, msgkit::Point>>& nodes, float durationMillis = 100.0f) {
    scene_->NodeUpdatesBegin();
    int32_t position = 0;
    for (const auto& [id, p] : nodes) {
      const std::string name = "I" + std::to_string(id);
      scene_->NodeDataUpdated(msgkit::String(("default/traj/5/" + name).c_str()),
                              TrajectoryNodeArchive(p.X(), p.Y(), durationMillis));
      scene_->IndexEntryInserted(msgkit::String("default/traj/5"), position++, msgkit::String(name.c_str()));
    }
    scene_->NodeUpdatesDone();
  }

  FakeSceneHost host_;
  SceneAutomationGateway automation_;
  msgkit::testkit::RecordingGateway values_;
  std::unique_ptr<msgkit::PanoscapeGraphicsScene> scene_;
};

}  // namespace msgkit_test
