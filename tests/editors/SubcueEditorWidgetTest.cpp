// SubcueEditorWidgetTest.cpp — the host's subscriptions, editor reuse, GUI states, uploads, read-only state and splits.
#include "editors/SubcueEditorWidget.h"

#include "db/OrvSubcueHeader.h"
#include "editors/EditorTestSupport.h"
#include "editors/HeldDataSubcueEditor.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace msgkit {
namespace {

using edtest::MessagesMatch;

// The default permission bits of -1 set every bit, so a header made without the argument leaves
// its subcue unlocked. The lock test passes ~2u to clear one bit.
MessageRef Header(int32_t type, const char* text, int32_t permissionBits = -1) {
  OrvSubcueHeader header;
  header.SetSubcueType(type);
  header.SetTypeText(text);
  header.SetName("Intro");
  header.SetPermissionBits(permissionBits);
  MessageRef m = ObtainMessageFromPool(0);
  EXPECT_EQ(header.SaveToMessage(*m), 0);
  return m;
}

/// Subcue data of `type` with one int32 "level", compressed as cued stores it.
MessageRef Data(uint32_t type, int32_t level, bool compressed = true) {
  // The type becomes the Message's own type code and is not stored as a field. Split parts pass
  // compressed = false, so a test can see that they are written unchanged.
  MessageRef m = ObtainMessageFromPool(type);
  EXPECT_EQ(m->AppendInt32("level", level), 0);
  return compressed ? CompressMessage(m, 6, true) : m;
}

// Fixture that runs the host widget against two recording gateways instead of a server. Node
// updates reach the host only when a test calls DeliverNode, and what the host sends back is read
// from db.calls, db.writes and db.titles. No event loop wait is needed, because the tests check
// each effect right after the call that causes it.
class SubcueEditorWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    host = std::make_unique<SubcueEditorWidget>(5, &db, &values, nullptr);
  }
  // The ID is set first, so the host is already subscribed when the nodes arrive. The header and
  // the data carry the same type, and both are delivered, as a split also needs the header. A cue
  // or entry of -1 means the subcue is shown outside a cue list entry.
  void Show(int32_t id, uint32_t type, int32_t level, int32_t cue = -1, int32_t entry = -1) {
    host->SetSubcueID(id, cue, entry);
    db.DeliverNode("default/subcues/" + std::to_string(id), Header(int32_t(type), "Mixer (1,2)"));
    db.DeliverNode("default/subcues/" + std::to_string(id) + "/scd", Data(type, level));
  }
  // Null when no editor is shown or the shown one is of another class. Tests that use type 2
  // therefore register a held-data editor under that key before their first Show.
  HeldDataSubcueEditor* Editor() { return dynamic_cast<HeldDataSubcueEditor*>(host->GetCurrentEditor()); }
  // Changes a copy of the held data and hands it back as a user's edit would. The result is 0 even
  // when the write fails or the editor is read-only, so callers must look at db.writes to learn
  // whether anything was sent.
  int32_t Edit(int32_t level) {
    Message changed(Editor()->GetHeldData());
    EXPECT_EQ(changed.OverwriteInt32(true, "level", level), 0);
    return Editor()->ReplaceHeldData(changed);
  }

  edtest::EditorAutomationGateway db;
  edtest::EditorValueGateway values;
  // Declared after both gateways so that it is destroyed before them, since it holds pointers to
  // both.
  std::unique_ptr<SubcueEditorWidget> host;
};

TEST_F(SubcueEditorWidgetTest, SubscribesToBothNodesOnlyWhileASubcueIsShown) {
  db.Clear();
  host->SetSubcueID(7, -1, -1);
  host->SetSubcueID(7, 3, 4);  // the same subcue through an entry: keys only
  EXPECT_EQ(db.calls, (std::vector<std::string>{"Subscribe default/subcues/7 -", "Subscribe default/subcues/7/scd -"}));
  EXPECT_EQ(host->GetCueID(), 3);

  db.Clear();
  // With two subcues selected there is no single one to show, so the host must drop both
  // subscriptions and reset the subcue and cue IDs to -1. Null values are enough here because the
  // host takes the ID from the key.
  Hashtable<int32_t, OrvDBObject*> two;
  ASSERT_EQ(two.PutValue(1, nullptr), 0);
  ASSERT_EQ(two.PutValue(2, nullptr), 0);
  host->SelectedSubcuesChanged(two);
  EXPECT_EQ(db.calls,
            (std::vector<std::string>{"Unsubscribe default/subcues/7 -", "Unsubscribe default/subcues/7/scd -"}));
  EXPECT_EQ(host->GetSubcueID(), -1);
  EXPECT_EQ(host->GetCueID(), -1);

  db.Clear();
  Hashtable<int32_t, OrvDBObject*> one;
  ASSERT_EQ(one.PutValue(9, nullptr), 0);
  host->SelectedSubcuesChanged(one, 2, 5);
  EXPECT_EQ(db.calls, (std::vector<std::string>{"Subscribe default/subcues/9 -", "Subscribe default/subcues/9/scd -"}));
  EXPECT_EQ(host->GetEntryID(), 5);
  db.Clear();
  host->SelectedSubcuesChanged(Hashtable<int32_t, OrvDBObject*>());
  EXPECT_EQ(db.CallsStartingWith("Unsubscribe").size(), 2u);
  // This arrives after the empty selection has ended the subscriptions. Were it accepted, an
  // editor would appear for a subcue that is no longer selected.
  db.DeliverNode("default/subcues/9/scd", Data(0, 1));
  EXPECT_EQ(host->GetCurrentEditor(), nullptr) << "data of a subcue no longer shown";
}

TEST_F(SubcueEditorWidgetTest, KeepsOneEditorPerTypeAndItsGuiState) {
  Show(1, 0, 10);
  OrvSubcueEditor* mixer = host->GetCurrentEditor();
  ASSERT_NE(mixer, nullptr);
  EXPECT_TRUE(mixer->isVisibleTo(host.get()));
  // The size stands for the editor's GUI state. It is set while subcue 1 is shown and has to be
  // captured when the editor is hidden.
  mixer->resize(300, 200);
  EXPECT_EQ(mixer->GetSubcueID(), 1);

  Show(2, 1, 20);
  OrvSubcueEditor* externals = host->GetCurrentEditor();
  ASSERT_NE(externals, nullptr);
  EXPECT_NE(externals, mixer);
  EXPECT_FALSE(mixer->isVisibleTo(host.get()));
  // Had the state been read only on return to this type, the 10 by 10 size would have replaced 300
  // by 200.
  mixer->resize(10, 10);  // what the layout might do while it is hidden

  Show(3, 0, 30);
  EXPECT_EQ(host->GetCurrentEditor(), mixer) << "reused";
  EXPECT_EQ(mixer->size(), QSize(300, 200)) << "its state came back";
  // Three subcues of types 0, 1 and 0 need two editors.
  EXPECT_EQ(host->findChildren<OrvSubcueEditor*>().size(), 2);

  // A null Message reports that the data node is gone, so the host falls back to its placeholder.
  db.DeliverNode("default/subcues/3/scd", MessageRef());
  EXPECT_EQ(host->GetCurrentEditor(), nullptr);
  EXPECT_TRUE(host->GetPlaceholder()->isVisibleTo(host.get()));
}

TEST_F(SubcueEditorWidgetTest, StoredStateOfATypeNotBuiltYetAppliesAtItsFirstShow) {
  // Saved state has one sub-Message per subcue type, named "editorgui_" plus the type number. The
  // two "sce_size" items are width and then height, so type 3 should open at 410 by 220.
  Message saved;
  MessageRef deck = ObtainMessageFromPool(0);
  ASSERT_EQ(deck->AppendInt32("sce_size", 410), 0);
  ASSERT_EQ(deck->AppendInt32("sce_size", 220), 0);
  ASSERT_EQ(saved.AppendMessage("editorgui_3", deck), 0);
  // A field without the editor prefix must be ignored on restore and must not come back from
  // SaveState.
  ASSERT_EQ(saved.AppendMessage("other_3", ObtainMessageFromPool(0)), 0);
  EXPECT_EQ(host->RestoreState(saved), 0);
  Show(4, 3, 1);
  ASSERT_NE(host->GetCurrentEditor(), nullptr);
  EXPECT_EQ(host->GetCurrentEditor()->size(), QSize(410, 220));

  Message out;
  ASSERT_EQ(host->SaveState(out), 0);
  EXPECT_EQ(out.CountFieldItems("editorgui_3"), 1u);
  EXPECT_FALSE(out.HasField("other_3"));
}

TEST_F(SubcueEditorWidgetTest, AnEditIsOneModifySubcueStepWithTheEntryKey) {
  ASSERT_EQ(host->AddKeyedWidget(2, new HeldDataSubcueEditor(2, host.get())), 0);  // held, not the sync-map editor
  Show(5, 2, 1, 12, 3);
  // Drops what Show recorded, leaving only the traffic of the edit to compare.
  db.Clear();
  db.writes.clear();
  ASSERT_EQ(Edit(2), 0);
  ASSERT_EQ(db.writes.size(), 1u);
  const edtest::NodeWrite& w = db.writes[0];
  EXPECT_EQ(w.path, "default/subcues/5/scd");
  EXPECT_EQ(w.flags, 2u);
  EXPECT_EQ(w.ownerKey, "default/cues/12/3");
  EXPECT_EQ(w.batchTitle, "Modify Subcue");
  EXPECT_EQ(db.titles, (std::vector<std::string>{"Modify Subcue"}));
  ASSERT_TRUE(w.data->HasField("_zlib")) << "always compressed";
  const void* bytes = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(w.data->LocateItemData("_zlib", kRawTypeCode, 0, bytes, &size), 0);
  // Guards the read of index 9 below. A zlib stream starts with two header bytes and 0x9C is the
  // second, so the stream begins at offset 8 of the stored bytes.
  ASSERT_GT(size, 10u);
  EXPECT_EQ(static_cast<const uint8_t*>(bytes)[9], 0x9C) << "zlib header of level 6";
  Message expected(2);
  ASSERT_EQ(expected.AppendInt32("level", 2), 0);
  EXPECT_TRUE(MessagesMatch(*w.data, expected));

  ASSERT_EQ(Editor()->ReplaceHeldData(Message(Editor()->GetHeldData())), 0);
  EXPECT_EQ(db.writes.size(), 1u) << "an unchanged Message sends nothing";

  // An owner key is given only when cue and entry are both non-negative. Zero is a valid ID, so
  // {0, 0} yields "default/cues/0/0", while a single -1 yields "-".
  struct Row {
    int32_t cue, entry;
    const char* key;
  } rows[] = {{12, 4, "default/cues/12/4"}, {-1, 4, "-"}, {12, -1, "-"}, {0, 0, "default/cues/0/0"}};
  // Starts at 3 because the first edit already stored 2. Each row needs a new value, as an
  // unchanged Message would send nothing.
  int32_t level = 3;
  for (const Row& row : rows) {
    db.Clear();
    host->SetSubcueID(5, row.cue, row.entry);
    EXPECT_TRUE(db.calls.empty()) << "the same subcue: no new subscriptions";
    ASSERT_EQ(Edit(level++), 0);
    EXPECT_EQ(db.writes.back().ownerKey, row.key);
  }
  // One title from the first edit and four from the rows; db.Clear() does not reset this list.
  EXPECT_EQ(db.titles.size(), 5u) << "one step per edit";
}

TEST_F(SubcueEditorWidgetTest, AFailedWriteKeepsTheHeldData) {
  ASSERT_EQ(host->AddKeyedWidget(2, new HeldDataSubcueEditor(2, host.get())), 0);  // held, not the sync-map editor
  Show(6, 2, 1);
  // Makes each Set call fail while the gateway still records the attempt, so the write below is
  // counted although nothing was stored.
  db.results["Set"] = -1;
  ASSERT_EQ(Edit(2), 0);
  ASSERT_EQ(db.writes.size(), 1u);
  ASSERT_TRUE(host->GetSubcueData());
  int32_t held = 0;
  EXPECT_EQ(host->GetSubcueData()->ReadInt32("level", 0, held), 0);
  EXPECT_EQ(held, 1);
  db.results.clear();
  // The editor holds level 2 but the host kept level 1. Sending the editor's data again is
  // therefore still a change, which would be lost if the host had adopted the failed value.
  ASSERT_EQ(Editor()->ReplaceHeldData(Message(Editor()->GetHeldData())), 0);
  EXPECT_EQ(db.writes.size(), 2u) << "compared with the data that was kept, so sent again";
  // The batch is closed on the failure path too; an open one would absorb later edits.
  EXPECT_EQ(db.batchDepth, 0);
}

TEST_F(SubcueEditorWidgetTest, NewSubcueCreatedOnlyOnTheFirstLoadOfTheUsersSubcue) {
  // The held-data editor counts the calls; sync maps have an editor of their own.
  ASSERT_EQ(host->AddKeyedWidget(2, new HeldDataSubcueEditor(2, host.get())), 0);
  host->UserCreatedSubcue(8);
  Show(8, 2, 1);
  ASSERT_NE(Editor(), nullptr);
  // Newer data for the same subcue, a switch to subcue 9 and a return to 8 must not repeat the
  // call. One editor serves all of type 2, so its counter covers the whole sequence.
  db.DeliverNode("default/subcues/8/scd", Data(2, 2));
  Show(9, 2, 1);
  Show(8, 2, 1);
  EXPECT_EQ(Editor()->GetNewSubcueCalls(), 1);
}

TEST_F(SubcueEditorWidgetTest, EditableOnlyWhenUnlockedConnectedAndPermitted) {
  ASSERT_EQ(host->AddKeyedWidget(2, new HeldDataSubcueEditor(2, host.get())), 0);  // held, not the sync-map editor
  Show(11, 2, 1, 40, 2);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_FALSE(Editor()->IsReadOnly());

  // ~2u clears only the bit of value 2, which is the one the host reads as permission to edit.
  db.DeliverNode("default/subcues/11", Header(2, "x", int32_t(~2u)));
  EXPECT_TRUE(host->IsLocked());
  EXPECT_TRUE(Editor()->IsReadOnly()) << "lock bit clear";
  db.writes.clear();
  ASSERT_EQ(Edit(5), 0);
  EXPECT_TRUE(db.writes.empty()) << "nothing is sent while read-only";
  db.DeliverNode("default/subcues/11", Header(2, "x", -1));
  EXPECT_FALSE(Editor()->IsReadOnly()) << "an unset word has every bit";

  db.SetConnected(false);
  EXPECT_TRUE(Editor()->IsReadOnly());
  db.SetConnected(true);
  EXPECT_FALSE(Editor()->IsReadOnly());

  std::vector<std::pair<int32_t, int32_t>> asked;
  // Privilege 25 is asked with the cue ID, here 40, and privilege 24 with the subcue ID, here 11.
  // Denying either one makes the editor read-only.
  db.SetPermits([&](int32_t privilege, int32_t index) {
    asked.emplace_back(privilege, index);
    return privilege != 25;
  });
  EXPECT_TRUE(Editor()->IsReadOnly()) << "no Edit Cues for the cue";
  EXPECT_EQ(asked.front(), std::make_pair(25, 40));
  host->SetSubcueID(11, -1, -1);
  db.SetPermits([](int32_t privilege, int32_t) { return privilege != 25; });
  EXPECT_FALSE(Editor()->IsReadOnly()) << "no cue: Edit Cues is not asked";
  // The list still holds queries from the earlier callback. Once cleared, the exact comparison
  // below shows that without a cue only privilege 24 is asked.
  asked.clear();
  db.SetPermits([&](int32_t privilege, int32_t index) {
    asked.emplace_back(privilege, index);
    return privilege != 24;
  });
  EXPECT_TRUE(Editor()->IsReadOnly());
  EXPECT_EQ(asked, (std::vector<std::pair<int32_t, int32_t>>{{24, 11}}));
  db.SetPermits([](int32_t, int32_t) { return true; });
  values.PoliciesChanged();
  EXPECT_FALSE(Editor()->IsReadOnly());
}

TEST_F(SubcueEditorWidgetTest, SplitWritesTheShownSubcueThenNewOnes) {
  struct Row {
    const char* text;
    // A trailing bracket is cut, with the spaces before it, when it holds an ID list made of
    // digits, commas, ranges or a star. "(ab)" is no such list and stays part of the name.
    const char* base;
  } rows[] = {{"Mixer (1,2)", "Mixer"}, {"Deck  (3-5,*)", "Deck"}, {"Mixer (ab)", "Mixer (ab)"}, {"Plain", "Plain"}};
  for (const Row& row : rows) {
    // Showing nothing first makes 14 a new subcue for each row, so no header from the previous row
    // is carried over.
    host->SetSubcueID(-1, -1, -1);
    host->SetSubcueID(14, 7, 1);
    db.DeliverNode("default/subcues/14", Header(0, row.text));
    db.writes.clear();
    db.titles.clear();
    // Data and tags pair up by index. The null at index 1 uses up " B", and index 3 has no tag, so
    // indexes 0 and 2 remain. Two parts of two nodes each give four writes.
    Queue<MessageRef> datas;
    Queue<String> tags;
    ASSERT_EQ(datas.AppendItem(Data(3, 1, false)), 0);
    ASSERT_EQ(datas.AppendItem(MessageRef()), 0);  // skipped
    ASSERT_EQ(datas.AppendItem(Data(0, 2, false)), 0);
    ASSERT_EQ(tags.AppendItem(" A"), 0);
    ASSERT_EQ(tags.AppendItem(" B"), 0);
    ASSERT_EQ(tags.AppendItem(" C"), 0);
    ASSERT_EQ(datas.AppendItem(Data(0, 3, false)), 0);  // no tag: not written
    host->SplitSubcueRequested(datas, tags);
    ASSERT_EQ(db.writes.size(), 4u) << row.text;
    EXPECT_EQ(db.titles, (std::vector<std::string>{"Modify Subcue"}));
    EXPECT_EQ(db.writes[0].path, "default/subcues/14");
    EXPECT_EQ(db.writes[1].path, "default/subcues/14/scd");
    EXPECT_EQ(db.writes[2].path, "default/subcues/");
    // The new subcue's number is not known yet, so its data path refers to the node just created.
    // Its header must therefore be written before its data.
    EXPECT_EQ(db.writes[3].path, "default/subcues/%lgid=default_subcues%/scd");
    for (const edtest::NodeWrite& w : db.writes) {
      EXPECT_EQ(w.flags, 0u);
      EXPECT_EQ(w.ownerKey, "default/cues/7/1");
    }
    OrvSubcueHeader first, second;
    ASSERT_EQ(first.SetFromMessage(*db.writes[0].data), 0);
    ASSERT_EQ(second.SetFromMessage(*db.writes[2].data), 0);
    EXPECT_STREQ(first.GetTypeText().Cstr(), (std::string(row.base) + " A").c_str());
    // The delivered header had type 0, so the 3 shows that each part's header takes its type from
    // that part's data.
    EXPECT_EQ(first.GetSubcueType(), 3);
    EXPECT_STREQ(second.GetTypeText().Cstr(), (std::string(row.base) + " C").c_str());
    EXPECT_EQ(second.GetSubcueType(), 0);
    EXPECT_STREQ(second.GetName().Cstr(), "Intro") << "other fields copied";
    EXPECT_FALSE(db.writes[1].data->HasField("_zlib")) << "parts go as given";
  }
}

TEST_F(SubcueEditorWidgetTest, AKeyedEditorServesItsTypeAndKeysAreTakenOnce) {
  auto* externals = new HeldDataSubcueEditor(1, host.get());
  EXPECT_EQ(host->AddKeyedWidget(1, externals), 0);
  // The refused editor still has the host as its Qt parent, so it is deleted along with the host.
  EXPECT_EQ(host->AddKeyedWidget(1, new HeldDataSubcueEditor(1, host.get())), -1) << "key taken";
  EXPECT_EQ(host->AddKeyedWidget(2, nullptr), -1);
  Show(0, 1, 5);
  EXPECT_EQ(host->GetCurrentEditor(), externals);
  EXPECT_EQ(externals->GetSubcueID(), 0);
  host->SetSMPTEDisplayFormat(3);
  EXPECT_EQ(externals->GetSMPTEDisplayFormat(), 3u);
}

TEST_F(SubcueEditorWidgetTest, SplitWithoutAHeaderAndFailedHeaderWrites) {
  host->SetSubcueID(15, -1, -1);
  Queue<MessageRef> datas;
  Queue<String> tags;
  ASSERT_EQ(datas.AppendItem(Data(0, 1, false)), 0);
  ASSERT_EQ(datas.AppendItem(Data(0, 2, false)), 0);
  ASSERT_EQ(tags.AppendItem(" A"), 0);
  ASSERT_EQ(tags.AppendItem(" B"), 0);
  host->SplitSubcueRequested(datas, tags);
  EXPECT_TRUE(db.writes.empty()) << "no header held";

  db.DeliverNode("default/subcues/15", Header(0, "x"));
  db.results["Set"] = -1;
  host->SplitSubcueRequested(datas, tags);
  // Two parts give two header attempts and no data write, and the first failure does not stop the
  // second part. Data without its header would leave an incomplete subcue.
  ASSERT_EQ(db.writes.size(), 2u) << "each failed header is not followed by its data";
  EXPECT_EQ(db.writes[0].path, "default/subcues/15");
  EXPECT_EQ(db.writes[1].path, "default/subcues/");
  EXPECT_EQ(db.batchDepth, 0);
}

}  // namespace
}  // namespace msgkit
