// ReferencesMenuTest.cpp — the references menu's two requests and the lines it builds from hand-written server replies.
#include "widgets/ReferencesMenu.h"

#include "automation/AutomationTestSupport.h"
#include "widgets/TreeRequestGateway.h"
#include "msgkit/regex/NumericQueryFilter.h"
#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

using autotest::RecordingAutomationGateway;

using TreeGateway = msgkit_test::TreeRequestGateway;

// A tree reply whose fields are the given node paths, each holding an empty node.
MessageRef EntryTree(const std::vector<std::string>& paths) {
  MessageRef tree = ObtainMessageFromPool(0);
  // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void and
  // this one returns the tree.
  for (const std::string& path : paths) EXPECT_EQ(tree->AppendMessage(path.c_str(), ObtainMessageFromPool(0)), 0);
  return tree;
}

// A tree reply of container nodes: path -> the stored object's "o_name" (null: no
// "data" message at all; empty: a stored object without a name field).
MessageRef ContainerTree(const std::vector<std::pair<std::string, const char*>>& nodes) {
  // The node paths repeat those of the earlier entry reply at container level,
  // "default/cuelists/5" instead of "default/cuelists/5/I3", since the second request asks for the
  // containers themselves.
  MessageRef tree = ObtainMessageFromPool(0);
  for (const auto& [path, name] : nodes) {
    MessageRef node = ObtainMessageFromPool(0);
    if (name != nullptr) {
      MessageRef data = ObtainMessageFromPool(0);
      if (*name != '\0') EXPECT_EQ(data->AppendString("o_name", name), 0);
      EXPECT_EQ(node->AppendMessage("data", data), 0);
    }
    EXPECT_EQ(tree->AppendMessage(path.c_str(), node), 0);
  }
  return tree;
}

// One menu line as the tests compare it. The defaulted equality covers text, id and enabled state
// together, and comparing vectors of lines also checks their order.
struct Line {
  std::string text;
  int id;
  bool enabled;
  bool operator==(const Line&) const = default;
};

std::vector<Line> Lines(const QMenu& menu) {
  std::vector<Line> out;
  for (const QAction* action : menu.actions()) {
    // The cast is unchecked, so the menu passed in must really be an OrvPopupMenu, as each
    // ReferencesMenu here is. Lines that cannot be chosen, such as the placeholder, come back with
    // id -1.
    out.push_back({action->text().toStdString(), static_cast<const OrvPopupMenu&>(menu).GetIdForAction(action),
                   action->isEnabled()});
  }
  return out;
}

class ReferencesMenuTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, which matters because no widget may be constructed
  // before the application object exists.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // Being a fixture member, the gateway outlives the menus that test bodies create on the stack
  // and that hold a pointer to it.
  TreeGateway gateway;
};

TEST_F(ReferencesMenuTest, AsksForTheEntriesNamingTheObject) {
  struct Row {
    const char* name;
    bool cueLists;
    const char* request;
    const char* field;
  };
  const Row rows[] = {
      {"CueInCueLists", true, "Tree rm_ent depth=0 default/cuelists/*/*:?", "ce_cueid"},
      {"SubcueInCues", false, "Tree rm_ent depth=0 default/cues/*/*:?", "se_scid"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gateway.Clear();
    // Clear() belongs to the base gateway and knows nothing of this added list. Left alone, it
    // would still hold the first row's filter and the size check below would see 2 instead of 1.
    gateway.treeFilters.clear();
    // Construction alone sends the request; nothing else is called on the menu before the checks.
    // The flag picks the folder searched and the field compared.
    ReferencesMenu menu(&gateway, row.cueLists, 42, false, nullptr, nullptr, nullptr);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_TRUE(menu.actions()[0]->text().startsWith("Gathering data, please wait"));
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
    EXPECT_EQ(menu.GetIdForAction(menu.actions()[0]), -1);
    // The call text shows the filter only as "?", so field, value and operator have to be checked
    // on the recorded object further down.
    ASSERT_EQ(gateway.calls.back(), row.request);
    // The upcast makes both sides point to the same base subobject; with several bases its address
    // can differ from that of the menu.
    EXPECT_EQ(gateway.subscribers.back(), static_cast<IUpdateGatewaySubscriber*>(&menu));
    ASSERT_EQ(gateway.treeFilters.size(), 1u);
    const auto* filter = dynamic_cast<const Int32QueryFilter*>(gateway.treeFilters[0].GetItem());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(std::string(filter->FieldName().Cstr()), row.field);
    EXPECT_EQ(filter->Value(), 42);
    EXPECT_EQ(filter->Index(), 0u);
    EXPECT_EQ(filter->Op(), uint8_t(NumericOp::kEqualTo));
  }
}

TEST_F(ReferencesMenuTest, WithoutReferencesSaysSo) {
  const std::vector<Line> none = {{"No referencing cues found", -1, false}};
  struct Row {
    const char* name;
    MessageRef reply;
  };
  // The menu is built for cues, so entries under "cuelists" or "subcues" count as no reference at
  // all, just like an empty or null reply.
  const Row rows[] = {
      {"NullReply", MessageRef()},
      {"EmptyReply", EntryTree({})},
      {"OnlyOtherFolders", EntryTree({"default/cuelists/3/I0", "default/subcues/2"})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gateway.Clear();
    ReferencesMenu menu(&gateway, false, 9, false, nullptr, nullptr, nullptr);
    menu.NodeTreeReceived("rm_ent", row.reply);
    EXPECT_EQ(Lines(menu), none);
    // rfind with position 0 is a prefix test. The last recorded call still being the entry request
    // shows that no name request followed it.
    EXPECT_EQ(gateway.calls.back().rfind("Tree rm_ent", 0), 0u) << "no second request";
  }
}

// Container 5 turns up twice, as I3 and then I1: the first one wins, so its entry index is 3, and
// it is requested once, at its first position. Container 11 has no entry part, so it is requested
// but answers -1.
TEST_F(ReferencesMenuTest, RecordsTheFirstEntryOfEachContainerAndAsksForTheirNames) {
  ReferencesMenu menu(&gateway, true, 7, false, nullptr, nullptr, nullptr);
  MessageRef reply = EntryTree({"default/cuelists/5/I3", "default/cuelists/2/I0", "default/cuelists/5/I1",
                                "default/cues/8/1", "default/cuelists/11"});
  // The path fits, but the field holds a string instead of a message. It must be passed over:
  // container 6 is missing from the name request and has no entry index.
  ASSERT_EQ(reply->AppendString("default/cuelists/6/I2", "not a node"), 0);
  menu.NodeTreeReceived("rm_ent", reply);
  EXPECT_EQ(gateway.calls.back(),
            "Tree rm_val depth=0 default/cuelists/5:- default/cuelists/2:- default/cuelists/11:-");
  // Pairs of container id and expected entry index. The -1 has two causes: 11 was recorded without
  // an entry, while 6 and 8 were never recorded.
  const std::pair<int, int> expected[] = {{5, 3}, {2, 0}, {11, -1}, {6, -1}, {8, -1}};
  for (const auto& [container, entry] : expected) EXPECT_EQ(menu.GetEntryIndex(container), entry) << container;
  EXPECT_TRUE(menu.actions()[0]->text().startsWith("Gathering data")) << "placeholder until the names arrive";
}

TEST_F(ReferencesMenuTest, ListsContainersByNameKeepingServerOrderForEqualNames) {
  ReferencesMenu menu(&gateway, true, 7, false, nullptr, nullptr, nullptr);
  menu.NodeTreeReceived("rm_ent", EntryTree({"default/cuelists/5/I0", "default/cuelists/2/I1",
                                             "default/cuelists/3/I2", "default/cuelists/4/I3",
                                             "default/cuelists/9/I4"}));
  // Containers 5 and 2 are both "Beta" and stay in reply order, 5 before 2, which rules out the id
  // as a tie-breaker. Container 9 gets no line for want of a stored object, whereas 4 keeps one
  // with an empty name.
  menu.NodeTreeReceived("rm_val", ContainerTree({{"default/cuelists/5", "Beta"},
                                                 {"default/cuelists/3", "alpha"},
                                                 {"default/cuelists/2", "Beta"},
                                                 {"default/cuelists/4", ""},
                                                 {"default/cuelists/9", nullptr},  // no stored object
                                                 {"default/cues/1", "Other folder"}}));
  // Byte order: the empty name first, upper case before lower case.
  const std::vector<Line> expected = {
      {"#4: ", 4, true}, {"#5: Beta", 5, true}, {"#2: Beta", 2, true}, {"#3: alpha", 3, true}};
  EXPECT_EQ(Lines(menu), expected);
  // Go() was never called here, so it is the arrival of the names that shows the menu.
  EXPECT_TRUE(menu.isVisible());
}

TEST_F(ReferencesMenuTest, ChoosingALineAnswersWithTheContainerAndItsEntry) {
  auto* menu = new ReferencesMenu(&gateway, false, 12, false, nullptr, nullptr, nullptr);
  QSignalSpy spy(menu, &OrvPopupMenu::PopupMenuResult);
  // Starts at -2 because -1 is a real answer of GetEntryIndex; a handler that never ran can thus
  // be told from one that found no entry.
  int entry = -2;
  // The entry index is read while the signal is being delivered, which is when a receiver needs
  // it. The id alone names only the container.
  QObject::connect(menu, &OrvPopupMenu::PopupMenuResult, menu,
                   [&entry, menu](int, int, int id) { entry = menu->GetEntryIndex(id); });
  // Entries under "cues" end in a bare number, while those under "cuelists" carry an "I" before
  // it. Here "default/cues/30/4" gives container 30 and entry 4.
  menu->NodeTreeReceived("rm_ent", EntryTree({"default/cues/30/4", "default/cues/31/0"}));
  menu->NodeTreeReceived("rm_val", ContainerTree({{"default/cues/30", "Intro"}, {"default/cues/31", "Outro"}}));
  menu->Go(0, 0, -1);
  menu->GetActionForId(30)->trigger();
  menu->hide();
  // Choosing a line and then hiding the menu must together report exactly one result.
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][2].toInt(), 30);
  EXPECT_EQ(entry, 4);
  delete menu;
}

TEST_F(ReferencesMenuTest, LateNamesReopenAClosedMenu) {
  ReferencesMenu menu(&gateway, true, 7, false, nullptr, nullptr, nullptr);
  menu.Go(0, 0, -1);
  menu.NodeTreeReceived("rm_ent", EntryTree({"default/cuelists/1/I0"}));
  // Closed between the two replies: the name request is already out, and its answer has to bring
  // the menu back with its final lines.
  menu.hide();
  menu.NodeTreeReceived("rm_val", ContainerTree({{"default/cuelists/1", "Main"}}));
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(Lines(menu), (std::vector<Line>{{"#1: Main", 1, true}}));
}

TEST_F(ReferencesMenuTest, IgnoresOtherTreesAndANullNameReply) {
  ReferencesMenu menu(&gateway, true, 7, false, nullptr, nullptr, nullptr);
  menu.NodeTreeReceived("rm_ent", EntryTree({"default/cuelists/1/I0"}));
  const std::vector<Line> before = Lines(menu);
  // A null name reply leaves the placeholder in place, unlike a null entry reply, which counts as
  // "no references". The next call carries usable contents under a foreign tree id, so only the id
  // can be the reason to ignore it.
  menu.NodeTreeReceived("rm_val", MessageRef());
  menu.NodeTreeReceived("other", ContainerTree({{"default/cuelists/1", "Main"}}));
  EXPECT_EQ(Lines(menu), before);
}

}  // namespace
}  // namespace msgkit
