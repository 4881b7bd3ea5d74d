// CueWindowMessagesProcessTest.cpp — the cue windows' show messages (ClW0, CLW0, Scl0) between windows through a real host daemon program.
#include "windows/cues/CueLibraryWindow.h"

#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "db/OrvSubcueHeader.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "shell/SonavoTestSupport.h"
#include "widgets/OrvMenuWidget.h"
#include "windows/cues/CueLibraryTableWidget.h"
#include "windows/cues/CueListEntryTableWidget.h"
#include "windows/cues/CueListWindow.h"
#include "windows/cues/SubcueLibraryTableWidget.h"
#include "windows/cues/SubcueLibraryWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

MessageRef ProcessObjectNode(const OrvDBObject& object) {
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(object.SaveToMessage(*message), 0);
  return message;
}

// The nodes as one update batch of the table's cue server.
void FeedProcessNodes(OrvTableWidget* table, const std::vector<std::pair<std::string, MessageRef>>& nodes,
                      const char* indexPath = nullptr) {
  table->NodeUpdatesBegin();
  MessageRef root = GetMessageFromPool();
  EXPECT_EQ(root->AppendInt64("serverid", 77), 0);
  table->NodeDataUpdated(String("default"), root);
  int32_t position = 0;
  for (const auto& [path, data] : nodes) {
    if (indexPath != nullptr) table->IndexEntryInserted(indexPath, position++, path.substr(path.rfind('/') + 1).c_str());
    table->NodeDataUpdated(String(path.c_str()), data);
  }
  table->NodeUpdatesDone();
}

bool IsOnlySelected(const OrvTableWidget* table, int32_t id) {
  OrvTableSelection selection;
  table->GetSelectedItems(selection);
  return selection.GetNumItems() == 1 && selection.ContainsKey(id);
}

// Three cue windows of this program, each with its own connection to a host daemon that
// runs as a program of its own; each show message goes out through the daemon to the
// window of its type, which selects the object once its data is there.
class CueWindowMessagesProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    env_ = std::make_unique<sonavo_test::SonavoEnvironment>();
    env_->ExpectHostDaemon();
    daemon_ = std::make_unique<sonavo_test::SonavoRun>(std::vector<std::string>{sonavo_test::SonavoPath(), "hostd"});
    ASSERT_TRUE(daemon_->Started());
    ASSERT_TRUE(sonavo_test::SonavoEnvironment::WaitFor([&] { return env_->Accepts(env_->ProbePort()); }))
        << daemon_->Output();
    pool_ = std::make_unique<OrvMessageTransceiverThreadPool>(msgkit_test::TestApplication());
    list_ = Place(new CueListWindow(Queue<String>(), kAllWindowTypesAllowed));
    library_ = Place(new CueLibraryWindow(Queue<String>(), kAllWindowTypesAllowed));
    subcues_ = Place(new SubcueLibraryWindow(Queue<String>(), kAllWindowTypesAllowed));
    // Each window knows the other two.
    ASSERT_TRUE(msgkit_test::WaitForGui([&] {
      for (OrvStandardWindow* w : windows_) {
        if (!w->IsHostConnected() || w->GetOtherWindows().GetNumItems() < 2) return false;
      }
      return true;
    })) << daemon_->Output();
  }
  void TearDown() override {
    for (OrvStandardWindow* w : windows_) delete w;
    windows_.clear();
    pool_.reset();
    daemon_.reset();
    env_.reset();
  }
  template <class W>
  W* Place(W* window) {
    window->SetConnectionMaster(pool_.get());
    window->SetHostDaemonPort(env_->ServicePort());
    window->InitializeWindow();
    window->show();
    windows_.push_back(window);
    return window;
  }
  // Feeds the data until the condition holds: the message may come before or after it.
  static bool FeedUntil(const std::function<void()>& feed, const std::function<bool()>& done) {
    return msgkit_test::WaitForGui([&] {
      feed();
      return done();
    });
  }

  std::unique_ptr<sonavo_test::SonavoEnvironment> env_;
  std::unique_ptr<sonavo_test::SonavoRun> daemon_;
  std::unique_ptr<OrvMessageTransceiverThreadPool> pool_;
  std::vector<OrvStandardWindow*> windows_;
  CueListWindow* list_ = nullptr;
  CueLibraryWindow* library_ = nullptr;
  SubcueLibraryWindow* subcues_ = nullptr;
};

TEST_F(CueWindowMessagesProcessTest, EachShowMessageSelectsItsObjectInTheWindowOfItsType) {
  // ClW0: the cue list window's subcue table asks for cue 2 in the cue library.
  list_->ShowCueLibraryWindow(2);
  OrvCue intro, verse;
  intro.SetName(String("Intro"));
  verse.SetName(String("Verse"));
  EXPECT_TRUE(FeedUntil(
      [&] {
        FeedProcessNodes(library_->GetCueTable(), {{"default/cues/1", ProcessObjectNode(intro)},
                                                   {"default/cues/2", ProcessObjectNode(verse)}});
      },
      [&] { return IsOnlySelected(library_->GetCueTable(), 2); }));

  // CLW0: the cue library shows cue list 4 at its entry 3 in the cue list window.
  library_->ShowCueListWindow(4, 3);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return list_->GetEntryTable()->GetCueListID() == 4; }));
  EXPECT_EQ(list_->GetCueListMenu()->GetSelectedObjectId(), 4);
  std::vector<std::pair<std::string, MessageRef>> entries;
  for (int32_t id = 1; id <= 3; ++id) {
    OrvCueEntry entry;
    entry.SetCueID(id);
    entries.emplace_back("default/cuelists/4/I" + std::to_string(id), ProcessObjectNode(entry));
  }
  FeedProcessNodes(list_->GetEntryTable(), entries, "default/cuelists/4");
  EXPECT_TRUE(IsOnlySelected(list_->GetEntryTable(), 3)) << "the entry arrived after the message";

  // Scl0: subcue 5 in the subcue library.
  MessageRef show = GetMessageFromPool(MakeTypeCode("Scl0"));
  ASSERT_EQ(show->AppendInt32("subcueID", 5), 0);
  library_->ShowHideWindowType(3, int(MakeTypeCode("ovw8")), show, true, true);
  OrvSubcueHeader four, five;
  four.SetName(String("Four"));
  five.SetName(String("Five"));
  EXPECT_TRUE(FeedUntil(
      [&] {
        FeedProcessNodes(subcues_->GetSubcueTable(), {{"default/subcues/4", ProcessObjectNode(four)},
                                                      {"default/subcues/5", ProcessObjectNode(five)}});
      },
      [&] { return IsOnlySelected(subcues_->GetSubcueTable(), 5); }));
  EXPECT_EQ(daemon_->Output().find("AddressSanitizer"), std::string::npos) << daemon_->Output();
}

}  // namespace
}  // namespace msgkit
