// TrajectoryEditorTestSupport.h — feeds a trajectory editor the server's notifications for a small trajectory.
#pragma once

#include "automation/CompleteAutomationUpdateGateway.h"
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/NetworkTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "db/OrvTrajectory.h"
#include "db/OrvTrajectoryNode.h"
#include "msgkit/message/Message.h"
#include "space/TrajectoryEditorWidget.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace msgkit_test {

/// One node as the cue server stores it: duration (ms) and the three attributes.
struct TrajectoryNodeRow {
  float duration;
  float level = 0.0f;
  float pan = 0.0f;
  float divergence = 0.0f;
  const char* name = "";
};

inline msgkit::MessageRef TrajectoryNodeMessage(const TrajectoryNodeRow& row) {
  msgkit::OrvTrajectoryNode node;
  node.SetDuration(row.duration);
  node.SetLevel(row.level);
  node.SetPan(row.pan);
  node.SetDivergence(row.divergence);
  node.SetName(msgkit::String(row.name));
  msgkit::MessageRef message = msgkit::ObtainMessageFromPool(0);
  EXPECT_EQ(node.SaveToMessage(*message), 0);
  return message;
}

inline msgkit::MessageRef TrajectoryMessage(int32_t permissionBits) {
  msgkit::OrvTrajectory trajectory;
  trajectory.SetName(msgkit::String("Path"));
  trajectory.SetPermissionBits(permissionBits);
  msgkit::MessageRef message = msgkit::ObtainMessageFromPool(0);
  EXPECT_EQ(trajectory.SaveToMessage(*message), 0);
  return message;
}

inline std::string NodePath(int32_t trajectory, int32_t key) {
  return "default/traj/" + std::to_string(trajectory) + "/I" + std::to_string(key);
}

/// Points the editor at trajectory `id` as the player's ID value does.
inline void FollowTrajectory(msgkit::TrajectoryEditorWidget& editor, int32_t id) {
  using namespace msgkit;
  const ControlPointAddress own = editor.ComputeEffectiveAddress(true);
  editor.ControlPointValueUpdated(own, ControlPointValue(id));
}

/// One burst: the trajectory object, nodes I0.. in order with their index entries.
inline void FeedTrajectory(msgkit::TrajectoryEditorWidget& editor, int32_t id,
                           const std::vector<TrajectoryNodeRow>& rows, int32_t permissionBits = -1) {
  using namespace msgkit;
  FollowTrajectory(editor, id);
  editor.NodeDataUpdated(String(("default/traj/" + std::to_string(id)).c_str()), TrajectoryMessage(permissionBits));
  for (size_t i = 0; i < rows.size(); ++i) {
    editor.NodeDataUpdated(String(NodePath(id, int32_t(i)).c_str()), TrajectoryNodeMessage(rows[i]));
    editor.IndexEntryInserted(String(("default/traj/" + std::to_string(id)).c_str()), int32_t(i),
                              String(("I" + std::to_string(i)).c_str()));
  }
  editor.NodeUpdatesDone();
}

/// An editor shown at a fixed size on in-process gateway chains (no server): its own
/// control point is subscribed, so player values can be delivered as the wire would, and
/// what it writes to the cue server is recorded.
struct ShownEditor {
  explicit ShownEditor(int width = 400, int height = 213) {
    editor.resize(width, height);
    editor.show();
  }
  void Deliver(const msgkit::ControlPointAddress& address, const msgkit::ControlPointValue& value) {
    msgkit::ListAddressSet addresses(address);
    msgkit::ListValueSet values(value);
    chain.BeginIncomingBatch();
    chain.DeliverValueUpdates(addresses, values);
    chain.EndIncomingBatch();
  }
  msgkit::gwtest::RecordingTransmitter wire;
  msgkit::CompleteControlPointValueUpdateGateway chain{nullptr, &wire, 0, 100};
  /// What the editor would send to the cue server.
  msgkit::gwtest::RecordingTransmitter cueWire;
  msgkit::CompleteAutomationUpdateGateway cueChain{nullptr, false, true, &cueWire, 1};
  msgkit::TrajectoryEditorWidget editor{&cueChain, &chain, nullptr, nullptr};
};

}  // namespace msgkit_test
