// PanoscapeSceneUpdateFuzz.cpp — node updates and index changes from the cue server, in any order and of any content, laid out by a
// Panoscape scene; the same objects pasted as clipboard data.
#include "support/FuzzSetup.h"

#include "msgkit/message/Message.h"
#include "space/PanoscapeGraphicsScene.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <string>

// Fontconfig keeps one-time caches to the end of the process; they are not our leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

msgkit::PanoscapeGraphicsScene* GetScene() {
  static msgkit::PanoscapeGraphicsScene* const scene = [] {
    auto* s = new msgkit::PanoscapeGraphicsScene(msgkit::kMapSlotA, nullptr, nullptr, nullptr);
    s->SetPanoscapeID(3);
    s->SetTrajectoryID(5);
    return s;
  }();
  return scene;
}

// The paths an update may name: the map and trajectory objects, their children, links,
// and some the scene must ignore.
const char* const kPathForms[] = {
    "default/maps/3",         "default/maps/3/nodes/%d", "default/maps/3/nodes/%d/%d", "default/maps/3/sets/%d",
    "default/maps/3/pics/%d", "default/traj/5",          "default/traj/5/I%d",         "default/traj/5/%d",
    "default/maps/3/x/%d",    "default/cues/%d",         "/default/maps/3/nodes/%d",   "default/maps/3/nodes/%d/%d/%d",
};
constexpr uint32_t kNumPathForms = sizeof(kPathForms) / sizeof(kPathForms[0]);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "PanoscapeSceneUpdateFuzz";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  (void)GetScene();
  return 0;
}

// Records of [form byte][id byte][second id byte][length byte][length bytes of a
// flattened Message]; a form byte with the top bit set is an index change instead
// (insert or remove at the id as position). A record whose bytes do not unflatten
// removes the node.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  msgkit::PanoscapeGraphicsScene* scene = GetScene();
  scene->NodeUpdatesBegin();
  size_t at = 0;
  while (at + 4 <= size) {
    const uint8_t form = data[at];
    const int id = data[at + 1];
    const int second = data[at + 2];
    const size_t length = data[at + 3];
    at += 4;
    const size_t take = length <= size - at ? length : size - at;
    if ((form & 0x80) != 0) {
      const std::string entry = "I" + std::to_string(second);
      if ((form & 1) != 0) {
        scene->IndexEntryInserted(msgkit::String("default/traj/5"), id, msgkit::String(entry.c_str()));
      } else {
        scene->IndexEntryRemoved(msgkit::String("default/traj/5"), id, msgkit::String(entry.c_str()));
      }
      at += take;
      continue;
    }
    char path[96];
    snprintf(path, sizeof(path), kPathForms[form % kNumPathForms], id, second, id);
    msgkit::MessageRef message = msgkit::ObtainMessageFromPool(0);
    if (message && message->Unflatten(data + at, uint32_t(take)) != 0) message = msgkit::MessageRef();
    scene->NodeDataUpdated(msgkit::String(path), message);
    if (message && (form & 0x40) != 0) (void)scene->PasteObjects(*message, (form & 0x20) != 0);
    at += take;
  }
  scene->NodeUpdatesDone();
  (void)scene->SelectAll();
  (void)scene->CreateSelectionDragMessage();
  scene->ClearPanoscapeItems();
  scene->ClearTrajectoryItems();
  scene->ApplyPendingUpdates();
  return 0;
}
