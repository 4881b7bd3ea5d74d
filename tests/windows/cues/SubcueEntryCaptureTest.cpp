// SubcueEntryCaptureTest.cpp — "Update Subcues" and "Capture Differences" from the subcue entry table: requests, batches, deck subcues and replies that come too late.
#include "windows/cues/SubcueEntryTableTestSupport.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "db/MixerParameterAddressesEntry.h"
#include "db/ReelixDeckData.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <QApplication>
#include <QMessageBox>

namespace msgkit::entrytest {
namespace {

using Table = SubcueEntryTableWidget;
using namespace component;

ControlPointAddress InputLevel(int16_t n) { return ControlPointAddress{kInput, kLevel, n}; }
ControlPointAddress DeckMedia(int16_t unit, int16_t deck) {
  return ControlPointAddress{kReelix, kDeck, kMedia, unit, deck};
}

const std::vector<SubcueRow> kCaptureSubcues = {
    {5, "Band", "Mixer Settings"},
    {6, "Vox", "Mixer Settings (2)"},
    {8, "Deck", "Reelix Deck"},
};

/// The stored data of a mixer-settings subcue: each address with a value.
MessageRef MixerData(const std::vector<std::pair<ControlPointAddress, float>>& points) {
  MixerParameterSubcueData data;
  for (const auto& [address, value] : points) {
    MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
    EXPECT_EQ(entry->SetAddresses(IndexedBlockAddressSet(address)), 0);
    entry->GetTarget().value = ControlPointValue(value);
    entry->GetTarget().hasValue = true;
    EXPECT_EQ(data.GetEntries().AppendItem(entry), 0);
  }
  MessageRef message = ObtainMessageFromPool(0);
  EXPECT_EQ(data.SaveToMessage(*message), 0);
  message->what = 0;
  return message;
}

MessageRef DeckData(const char* units, const char* decks) {
  ReelixDeckData deck;
  EXPECT_EQ(deck.GetUnits().SetFromString(String(units), false), 0);
  EXPECT_EQ(deck.GetDecks().SetFromString(String(decks), false), 0);
  MessageRef message = ObtainMessageFromPool(0);
  EXPECT_EQ(deck.SaveToMessage(*message), 0);
  message->what = 3;
  return message;
}

/// A node-tree reply holding each subcue's data node, its data compressed as stored.
MessageRef Tree(const std::vector<std::pair<int32_t, MessageRef>>& nodes) {
  MessageRef tree = ObtainMessageFromPool(0);
  for (const auto& [id, plain] : nodes) {
    MessageRef node = ObtainMessageFromPool(0);
    EXPECT_EQ(node->AppendMessage("data", CompressMessage(plain, 6, true)), 0);
    EXPECT_EQ(tree->AppendMessage(String(("default/subcues/" + std::to_string(id) + "/scd").c_str()), node), 0);
  }
  return tree;
}

ControlPointAddressSetRef Addresses(std::initializer_list<ControlPointAddress> list) {
  Ref<ListAddressSet> set(NewObject<ListAddressSet>());
  for (const ControlPointAddress& a : list) EXPECT_EQ(set->GetAddresses().AppendItem(a), 0);
  return ControlPointAddressSetRef(set);
}

ControlPointValueSetRef Values(std::initializer_list<ControlPointValue> list) {
  Ref<ListValueSet> set(NewObject<ListValueSet>());
  for (const ControlPointValue& v : list) EXPECT_EQ(set->GetValues().AppendItem(v), 0);
  return ControlPointValueSetRef(set);
}

/// The values a stored data Message holds, in entry order.
std::vector<float> StoredLevels(const MessageRef& stored) {
  std::vector<float> out;
  const MessageRef plain = DecompressMessage(stored);
  EXPECT_TRUE(plain);
  if (!plain) return out;
  EXPECT_EQ(plain->what, 0u);
  MixerParameterSubcueData data;
  EXPECT_EQ(data.SetFromMessage(*plain), 0);
  for (uint32_t i = 0; i < data.GetEntries().GetNumItems(); ++i) {
    out.push_back(data.GetEntries()[i]->GetTarget().value.GetFloat());
  }
  return out;
}

class SubcueCaptureFixture : public SubcueEntryTableFixture {
 protected:
  void SetUp() override {
    SubcueEntryTableFixture::SetUp();
    ShowCue(3, {{1, 5}, {2, 5}, {3, 6}, {4, 99}, {5, -1}, {6, 8}}, kCaptureSubcues);
    gateway_.Clear();
    gateway_.writes.clear();
    gateway_.titles.clear();
  }
  std::vector<std::string> TreeRequests() const { return gateway_.CallsStartingWith("Tree "); }
  std::vector<std::string> Removals() const {
    std::vector<std::string> out;
    for (const edtest::NodeWrite& w : gateway_.writes) {
      if (!w.data) out.push_back(w.path);
    }
    return out;
  }
  void CloseMessageBoxes() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) box->deleteLater();
    }
    QApplication::processEvents();
  }
};

TEST_F(SubcueCaptureFixture, UpdateOfOneSubcueStoresTheMixersValues) {
  Select({1, 2});  // two entries of one subcue: one request, one update
  table_->UpdateItemsRequested();
  ASSERT_EQ(TreeRequests(), (std::vector<std::string>{"Tree __cap_0 depth=-1 default/subcues/5/scd:-"}));
  gateway_.DeliverTree("__cap_0", Tree({{5, MixerData({{InputLevel(1), 0.1f}, {InputLevel(2), 0.2f}})}}));
  ASSERT_EQ(values_.keyedRequests, (std::vector<std::string>{"__cap_5_1"}));
  EXPECT_TRUE(table_->IsCaptureInProgress());
  EXPECT_FALSE(MenuItem(Table::kMenuUpdate)->isEnabled());
  EXPECT_FALSE(MenuItem(Table::kMenuRecall)->isEnabled());
  EXPECT_TRUE(gateway_.writes.empty());

  values_.DeliverKeyed("__cap_5_1", Addresses({InputLevel(2), InputLevel(1)}),
                       Values({ControlPointValue(0.8f), ControlPointValue(0.7f)}));
  ASSERT_EQ(gateway_.writes.size(), 1u);
  EXPECT_EQ(gateway_.writes[0].path, "default/subcues/5/scd");
  EXPECT_EQ(gateway_.writes[0].batchTitle, "Update Subcue");
  EXPECT_EQ(gateway_.writes[0].ownerKey, "-");
  EXPECT_EQ(StoredLevels(gateway_.writes[0].data), (std::vector<float>{0.7f, 0.8f}));
  EXPECT_EQ(gateway_.titles, (std::vector<std::string>{"Update Subcue"}));
  EXPECT_FALSE(table_->IsCaptureInProgress());
  EXPECT_TRUE(MenuItem(Table::kMenuUpdate)->isEnabled());
}

TEST_F(SubcueCaptureFixture, UpdateOfTwoSubcuesIsOneStep) {
  Select({1, 3, 5});  // the entry without a subcue takes no part
  table_->UpdateItemsRequested();
  ASSERT_EQ(TreeRequests(),
            (std::vector<std::string>{"Tree __cap_0 depth=-1 default/subcues/5/scd:- default/subcues/6/scd:-"}));
  gateway_.DeliverTree("__cap_0", Tree({{5, MixerData({{InputLevel(1), 0.1f}})}, {6, MixerData({{InputLevel(3), 0.3f}})}}));
  ASSERT_EQ(values_.keyedRequests, (std::vector<std::string>{"__cap_5_1", "__cap_6_2"}));
  values_.DeliverKeyed("__cap_6_2", Addresses({InputLevel(3)}), Values({ControlPointValue(0.9f)}));
  EXPECT_TRUE(gateway_.writes.empty());  // one answer still out
  values_.DeliverKeyed("__cap_5_1", Addresses({InputLevel(1)}), Values({ControlPointValue(0.6f)}));
  ASSERT_EQ(gateway_.writes.size(), 2u);
  EXPECT_EQ(gateway_.titles, (std::vector<std::string>{"Update Subcues"}));
  EXPECT_EQ(gateway_.writes[0].path, "default/subcues/6/scd");
  EXPECT_EQ(gateway_.writes[1].path, "default/subcues/5/scd");
}

TEST_F(SubcueCaptureFixture, CaptureDifferencesReplacesEachEntryWithANewSubcue) {
  Select({1, 2, 4});
  table_->CaptureDiffsRequested();
  ASSERT_EQ(TreeRequests(),
            (std::vector<std::string>{"Tree __cap_0 depth=-1 default/subcues/5/scd:- default/subcues/99/scd:-"}));
  gateway_.DeliverTree("__cap_0",
                       Tree({{5, MixerData({{InputLevel(1), 0.1f}})}, {99, MixerData({{InputLevel(4), 0.4f}})}}));
  values_.DeliverKeyed("__cap_5_1", Addresses({InputLevel(1)}), Values({ControlPointValue(0.5f)}));
  values_.DeliverKeyed("__cap_99_2", Addresses({InputLevel(4)}), Values({ControlPointValue(0.25f)}));
  EXPECT_EQ(gateway_.titles, (std::vector<std::string>{"Capture Differences"}));
  EXPECT_EQ(Removals(), (std::vector<std::string>{"default/cues/3/I1", "default/cues/3/I2", "default/cues/3/I4"}));
  ASSERT_EQ(gateway_.messages.size(), 3u);
  std::vector<MessageRef> captured;
  for (const MessageRef& sent : gateway_.messages) {
    EXPECT_EQ(sent->what, MakeTypeCode("CueL"));
    String key;
    EXPECT_EQ(sent->ReadString("!SnKy", 0, key), 0);
    EXPECT_EQ(std::string(key.Cstr()), "default/cues/3");
    MessageRef data;
    EXPECT_EQ(sent->ReadMessage("capdata", 0, data), 0);
    captured.push_back(data);
  }
  // Both entries of subcue 5 get a new subcue each, of the same data.
  EXPECT_EQ(StoredLevels(captured[0]), (std::vector<float>{0.5f}));
  EXPECT_TRUE(edtest::MessagesMatch(*DecompressMessage(captured[1]), *DecompressMessage(captured[0])));
  String typeText;
  EXPECT_EQ(gateway_.messages[0]->ReadString("ststr", 0, typeText), 0);
  EXPECT_EQ(std::string(typeText.Cstr()), "Mixer Settings");
  // Subcue 99 is not in the table: its type text is not known.
  EXPECT_FALSE(gateway_.messages[2]->HasField("ststr"));
  EXPECT_EQ(StoredLevels(captured[2]), (std::vector<float>{0.25f}));
}

TEST_F(SubcueCaptureFixture, ADeckSubcueCapturesItsDecksMedia) {
  Select({6});
  table_->UpdateItemsRequested();
  gateway_.DeliverTree("__cap_0", Tree({{8, DeckData("1", "2")}}));
  ASSERT_EQ(values_.keyedRequests, (std::vector<std::string>{"__cap_8_1"}));
  ReelixDeckData media;
  ASSERT_EQ(media.GetUnits().SetFromString(String("1"), false), 0);
  ASSERT_EQ(media.GetDecks().SetFromString(String("2"), false), 0);
  media.SetPlayOffset(480);
  MessageRef mediaMessage = ObtainMessageFromPool(0);
  ASSERT_EQ(media.SaveToMessage(*mediaMessage), 0);
  values_.DeliverKeyed("__cap_8_1", Addresses({DeckMedia(1, 2)}), Values({ControlPointValue(mediaMessage)}));
  ASSERT_EQ(gateway_.writes.size(), 1u);
  EXPECT_EQ(gateway_.writes[0].path, "default/subcues/8/scd");
  const MessageRef stored = DecompressMessage(gateway_.writes[0].data);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->what, 3u);
  ReelixDeckData deck;
  ASSERT_EQ(deck.SetFromMessage(*stored), 0);
  EXPECT_EQ(deck.GetPlayOffset(), 480);
  EXPECT_EQ(std::string(deck.GetUnits().ToString(false, false).Cstr()), "1");
  EXPECT_EQ(std::string(deck.GetDecks().ToString(false, false).Cstr()), "2");
}

TEST_F(SubcueCaptureFixture, ADeckSubcueOfTwoDecksIsRefusedWithItsNumber) {
  Select({1, 6});
  table_->UpdateItemsRequested();
  // The deck node comes first: the mixer subcue after it is not looked at.
  gateway_.DeliverTree("__cap_0", Tree({{8, DeckData("1", "2-3")}, {5, MixerData({{InputLevel(1), 0.1f}})}}));
  EXPECT_TRUE(values_.keyedRequests.empty());
  std::string shown;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) shown = box->windowTitle().toStdString() + ": " + box->text().toStdString();
  }
  EXPECT_EQ(shown,
            "Subcue Update Error: Can't update Reelix Deck subcue #9, because it doesn't have exactly one deck and one "
            "unit specified.");
  CloseMessageBoxes();
  EXPECT_TRUE(gateway_.writes.empty());
  EXPECT_FALSE(table_->IsCaptureInProgress());
}

TEST_F(SubcueCaptureFixture, RepliesThatComeTooLateWriteNothing) {
  struct Case {
    const char* name;
    std::function<void()> change;  // between the keyed request and its answer
  } cases[] = {
      {"cue changed", [&] { table_->SetCueID(4); }},
      {"mixer connection changed", [&] { values_.SetConnected(false); }},
      {"database connection changed", [&] { gateway_.SetConnected(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(false);
    ShowCue(3, {{1, 5}, {2, 6}}, kCaptureSubcues);
    values_.SetConnected(true);
    values_.keyedRequests.clear();
    gateway_.writes.clear();
    Select({1});
    table_->CaptureDiffsRequested();
    const std::vector<std::string> trees = TreeRequests();
    ASSERT_FALSE(trees.empty());
    const std::string tag = trees.back().substr(5, trees.back().find(' ', 5) - 5);
    gateway_.DeliverTree(tag, Tree({{5, MixerData({{InputLevel(1), 0.1f}})}}));
    ASSERT_EQ(values_.keyedRequests.size(), 1u);
    c.change();
    values_.DeliverKeyed(values_.keyedRequests[0], Addresses({InputLevel(1)}), Values({ControlPointValue(0.5f)}));
    EXPECT_TRUE(gateway_.writes.empty());
    EXPECT_TRUE(gateway_.CallsStartingWith("Send").empty());
    gateway_.Clear();
  }
}

TEST_F(SubcueCaptureFixture, ANodeTreeOfAnAbandonedCaptureIsDropped) {
  Select({1});
  table_->UpdateItemsRequested();
  table_->SetCueID(4);
  table_->SetCueID(3);
  ShowCue(3, {{1, 5}}, kCaptureSubcues);
  Select({1});
  table_->UpdateItemsRequested();  // a second capture: "__cap_1"
  gateway_.DeliverTree("__cap_0", Tree({{5, MixerData({{InputLevel(1), 0.1f}})}}));
  EXPECT_TRUE(values_.keyedRequests.empty());
  gateway_.DeliverTree("__cap_1", Tree({{5, MixerData({{InputLevel(1), 0.1f}})}}));
  EXPECT_EQ(values_.keyedRequests, (std::vector<std::string>{"__cap_5_2"}));
}

TEST_F(SubcueCaptureFixture, NothingToCaptureSendsNothing) {
  Select({5});  // an entry without a subcue
  table_->UpdateItemsRequested();
  table_->CaptureDiffsRequested();
  EXPECT_TRUE(TreeRequests().empty());
  EXPECT_TRUE(gateway_.titles.empty());
  table_->SetCueID(-1);
  table_->UpdateItemsRequested();
  EXPECT_TRUE(TreeRequests().empty());
}

TEST_F(SubcueCaptureFixture, DataWithoutAnyAddressAsksNothing) {
  Select({1});
  table_->UpdateItemsRequested();
  MessageRef bare = ObtainMessageFromPool(0);
  MessageRef tree = Tree({{5, bare}});
  // A node without "data" and one whose field is not a data node are passed over.
  ASSERT_EQ(tree->AppendMessage("default/subcues/6/scd", ObtainMessageFromPool(0)), 0);
  ASSERT_EQ(tree->AppendMessage("default/subcues/6", ObtainMessageFromPool(0)), 0);
  gateway_.DeliverTree("__cap_0", tree);
  EXPECT_TRUE(values_.keyedRequests.empty());
  EXPECT_FALSE(table_->IsCaptureInProgress());
}

}  // namespace
}  // namespace msgkit::entrytest
