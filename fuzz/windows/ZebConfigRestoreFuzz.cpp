// ZebConfigRestoreFuzz.cpp — arbitrary flattened Messages restored as a stored frame configuration:
// old-style extensions moved, global counts read, frame 1 and the extensions restored and saved again.
#include "support/FuzzSetup.h"

#include "msgkit/message/Message.h"
#include "windows/frame/IZebConfigOwner.h"
#include "windows/frame/ZebAmbraMigration.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebConfigGlobals.h"
#include "windows/frame/ZebIndexSet.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>

// Fontconfig keeps one-time caches to the end of the process; they are not our leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Gives the frame and the extensions page, which share one instance, their index sets and neutral
// answers to other queries. The pages and these sets live for the whole process, so each input is
// restored over whatever the previous one left there.
class FuzzConfigOwner : public msgkit::IZebConfigOwner {
 public:
  FuzzConfigOwner() {
    for (int32_t kind = 0; kind < msgkit::kNumIndexKinds; ++kind) {
      sets_[kind] = std::make_unique<msgkit::ZebIndexSet>();
      sets_[kind]->SetKind(kind);
    }
    sets_[msgkit::kIndexKindDSPIDs]->SetSortedByIndex(true);
  }
  // An out-of-range kind yields null rather than an out-of-bounds read; the returned set stays
  // owned by `sets_`.
  msgkit::ZebIndexSet* GetIndexSet(int32_t kind) override {
    return kind >= 0 && kind < msgkit::kNumIndexKinds ? sets_[kind].get() : nullptr;
  }
  void UpdateDSPLoadEstimates() override {}
  void RequestDelayedContentsChangedSet(bool) override {}
  void ContentsChanged() override {}
  [[nodiscard]] QString GetIndexKindName(int32_t) const override { return QStringLiteral("Channels"); }
  [[nodiscard]] int32_t GetDSPLoad(int32_t) const override { return 0; }

 private:
  std::unique_ptr<msgkit::ZebIndexSet> sets_[msgkit::kNumIndexKinds];
};

struct Host {
  // Declared first because members are built in order and both pages take its address.
  FuzzConfigOwner owner;
  msgkit::ZebFrame frame{nullptr, &owner, 0, QStringLiteral("Frame 1")};
  msgkit::ZebSystemPlugins extensions{nullptr, &owner, QStringLiteral("System Extensions")};
};

Host* GetHost() {
  static Host* const host = new Host();  // kept to the end: the pools outlive it
  return host;
}

// When entry `index` of "frame" or its "state" is absent, the page is still restored, from an
// empty message, so the save below runs for every input.
void RestoreState(const msgkit::Message& config, uint32_t index, msgkit::ZebConfigDisplay& page, bool resolve) {
  msgkit::MessageRef frame;
  msgkit::MessageRef state;
  msgkit::Message empty;
  if (config.ReadMessage("frame", index, frame) == 0 && frame && frame->ReadMessage("state", 0, state) == 0 && state) {
    page.RestoreFromMessage(*state, resolve);
  } else {
    page.RestoreFromMessage(empty, resolve);
  }
  msgkit::Message saved;
  (void)page.SaveToMessage(saved, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  // Qt picks its platform plugin while QApplication is constructed, so this must come first; no
  // display is then needed.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication keeps referring to argc and argv after its constructor, hence static storage.
  static int argc = 1;
  static char name[] = "ZebConfigRestoreFuzz";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  (void)GetHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs up to 1,048,576 bytes pass, which also keeps the cast to uint32_t lossless.
  if (size > (1u << 20)) return 0;
  msgkit::Message config;
  if (config.Unflatten(data, static_cast<uint32_t>(size)) != 0) return 0;
  (void)msgkit::ConvertOldStyleAmbraPlugins(config);
  for (auto which : {msgkit::ZebGlobalCount::kVGroups, msgkit::ZebGlobalCount::kBuses, msgkit::ZebGlobalCount::kPlayers,
                     msgkit::ZebGlobalCount::kAssigns}) {
    (void)msgkit::ReadGlobalCount(config, which);
  }
  Host* host = GetHost();
  // The input's length picks the flag: 10 bytes give true, 11 give false, the same for both pages.
  const bool resolve = size % 2 == 0;
  RestoreState(config, 0, host->frame, resolve);
  // Entry 32 needs at least 33 "frame" entries after the conversion above; with fewer, the
  // extensions take the empty-message path.
  RestoreState(config, 32, host->extensions, resolve);
  QCoreApplication::processEvents();  // the restore's posted work runs on this input
  return 0;
}
