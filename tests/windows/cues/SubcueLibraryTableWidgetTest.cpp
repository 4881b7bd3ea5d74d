// SubcueLibraryTableWidgetTest.cpp — the subcue library: columns, the New Subcue menu, subcues of built-in and user types, the Edit menu's New and the type text counts.
#include "windows/cues/SubcueLibraryTableWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "db/OrvSubcueHeader.h"
#include "db/OrvSubcueTypeHeader.h"
#include "editors/EditorTestSupport.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/GuiTestSupport.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit::librarytest {
namespace {

using Library = SubcueLibraryTableWidget;

MessageRef LibraryHeader(const char* name, const char* typeText, int32_t type = 0, int32_t useCount = 0) {
  OrvSubcueHeader header;
  header.SetName(name);
  header.SetTypeText(typeText);
  header.SetSubcueType(type);
  header.SetUseCount(useCount);
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(header.SaveToMessage(*message), 0);
  return message;
}

MessageRef UserType(const char* name, const char* category, float order) {
  OrvSubcueTypeHeader type;
  type.SetName(name);
  type.SetCategory(category);
  type.SetDisplayOrder(order);
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(type.SaveToMessage(*message), 0);
  return message;
}

ControlPointAddress InputMute(int16_t n) { return ControlPointAddress{component::kInput, component::kMute, n}; }

class SubcueLibraryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    table_ = std::make_unique<Library>(&gateway_, &host_, &mixer_, &hostValues_, false, nullptr);
    table_->resize(900, 300);
    table_->InitializeTable();
    menu_ = table_->CreateContextMenu();
    gateway_.SetConnected(true);
    MessageRef root = GetMessageFromPool();
    ASSERT_EQ(root->AppendInt64("serverid", 77), 0);
    Batch({{"default", root}});
    gateway_.Clear();
    gateway_.writes.clear();
    gateway_.titles.clear();
  }

  void Batch(const std::vector<std::pair<std::string, MessageRef>>& updates) {
    table_->NodeUpdatesBegin();
    for (const auto& [path, data] : updates) table_->NodeDataUpdated(String(path.c_str()), data);
    table_->NodeUpdatesDone();
  }

  /// The mixer's System Config point takes a configuration that maps inputs 1-4.
  void GiveConfiguration() {
    ConfigRef config(NewObject<Config>());
    ASSERT_TRUE(config);
    ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(component::kInput), IndexRangeSet(IndexRange(1, 4))), 0);
    const ControlPointAddress systemConfig(component::kSystem, component::kConfig);
    for (const auto& [subscriber, wants] : mixer_.registered) {
      (void)wants;
      const_cast<IControlPointValueSubscriber*>(subscriber)->ControlPointValueUpdated(systemConfig,
                                                                                        ControlPointValue(config));
    }
    ASSERT_NE(table_->GetConfiguration(), nullptr);
  }

  std::vector<std::string> NewMenuItems() {
    table_->AboutToShowUserTypes();
    std::vector<std::string> out;
    for (QAction* a : table_->GetNewSubcueMenu()->actions()) {
      out.push_back(a->isSeparator() ? "-" : a->text().toStdString() + "=" + std::to_string(a->data().toInt()));
    }
    return out;
  }
  void Trigger(const std::string& text) {
    for (QAction* a : table_->GetNewSubcueMenu()->actions()) {
      if (a->text().toStdString() == text) {
        a->trigger();
        return;
      }
    }
    ADD_FAILURE() << "no menu item " << text;
  }
  /// The type text of the header a creation sent, and the what-code of its data node.
  std::pair<std::string, uint32_t> Created() const {
    std::pair<std::string, uint32_t> out{"-", 0xFFFFFFFFu};
    for (const edtest::NodeWrite& w : gateway_.writes) {
      if (w.path == "default/subcues/" && w.data) {
        OrvSubcueHeader header;
        EXPECT_EQ(header.SetFromMessage(*w.data), 0);
        out.first = header.GetTypeText().Cstr();
      } else if (w.path.size() > 4 && w.path.compare(w.path.size() - 4, 4, "/scd") == 0 && w.data) {
        out.second = w.data->what;
      }
    }
    return out;
  }

  edtest::EditorAutomationGateway gateway_;
  edtest::EditorAutomationGateway host_;
  edtest::EditorValueGateway mixer_;
  edtest::EditorValueGateway hostValues_;
  std::unique_ptr<Library> table_;
  QMenu* menu_ = nullptr;
};

TEST_F(SubcueLibraryFixture, ColumnsShowTypeTextAndUseCount) {
  Batch({{"default/subcues/1", LibraryHeader("Band", "mixer settings", 0, 4)},
         {"default/subcues/2", LibraryHeader("Clock", "SyncMap", 2, 12)},
         {"default/subcues/3", LibraryHeader("Vox", "Mixer Settings (1,*)", 0, 0)}});
  const char* titles[] = {"ID #", "Name", "Type", "Refs", "Comment", "Created", "Modified", "Enabled", "Locked"};
  for (int32_t c = 0; c < Library::kNumColumns; ++c) {
    QString title;
    table_->GetColumnTitle(title, c);
    EXPECT_EQ(title.toStdString(), titles[c]) << c;
  }
  auto cell = [&](int32_t id, int32_t column) {
    return table_->GetModel()->data(table_->GetModel()->index(table_->GetRowOfId(id), column), Qt::DisplayRole).toString().toStdString();
  };
  EXPECT_EQ(cell(2, Library::kColumnType), "SyncMap");
  EXPECT_EQ(cell(2, Library::kColumnRefs), "12");
  EXPECT_EQ(cell(1, Library::kColumnName), "Band");
  ASSERT_EQ(table_->SortBy(Library::kColumnType, true), 0);
  EXPECT_EQ(table_->GetRowIds(), (std::vector<int32_t>{1, 3, 2}));  // ignoring case
  ASSERT_EQ(table_->SortBy(Library::kColumnRefs, false), 0);
  EXPECT_EQ(table_->GetRowIds(), (std::vector<int32_t>{2, 1, 3}));
  EXPECT_FALSE(table_->IsCellEditable(0, Library::kColumnRefs));
  EXPECT_TRUE(table_->IsCellEditable(0, Library::kColumnType));
  OrvSubcueHeader edited;
  ASSERT_EQ(table_->SetCellFromText(Library::kColumnType, edited, "Drums"), 0);
  EXPECT_EQ(std::string(edited.GetTypeText().Cstr()), "Drums");
  EXPECT_TRUE(table_->isColumnHidden(Library::kColumnCreated));
}

TEST_F(SubcueLibraryFixture, NewSubcueMenuListsBuiltInThenUserTypesByCategory) {
  Batch({{"default/stypes/4", UserType("Drums", "Band", 2.0f)},
         {"default/stypes/5", UserType("Monitors", "Stage", 1.0f)},
         {"default/stypes/6", UserType("Keys", "Band", 1.0f)},
         {"default/stypes/7", UserType("Bass", "Band", 2.0f)}});
  const std::vector<std::string> builtIn{"Mixer Settings=-2", "Externals=-3", "SyncMap=-4"};
  EXPECT_EQ(NewMenuItems(), builtIn);  // no configuration yet: built-in types only
  GiveConfiguration();
  std::vector<std::string> all = builtIn;
  all.insert(all.end(), {"-", "Keys=6", "Bass=7", "Drums=4", "-", "Monitors=5"});
  EXPECT_EQ(NewMenuItems(), all);
  // A removed type leaves the menu.
  Batch({{"default/stypes/5", MessageRef()}});
  all.resize(all.size() - 2);
  EXPECT_EQ(NewMenuItems(), all);
}

TEST_F(SubcueLibraryFixture, ABuiltInTypeCreatesTheHeaderAndItsDataInOneStep) {
  (void)NewMenuItems();
  Trigger("SyncMap");
  EXPECT_EQ(gateway_.titles, (std::vector<std::string>{"Create Subcue"}));
  EXPECT_EQ(gateway_.CallsStartingWith("Ping"),
            (std::vector<std::string>{"Ping begin_auto:NewItem", "Ping end_auto"}));
  EXPECT_EQ(Created(), (std::pair<std::string, uint32_t>{"SyncMap", 2u}));
  ASSERT_EQ(gateway_.writes.size(), 2u);
  EXPECT_EQ(gateway_.writes[1].path, std::string("default/subcues/") +
                                         MakeLastGeneratedIDToken(String("default/subcues")).Cstr() + "/scd");
  EXPECT_TRUE(gateway_.writes[1].data->HasField("_zlib"));
  const MessageRef plain = DecompressMessage(gateway_.writes[1].data);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->what, 2u);
}

TEST_F(SubcueLibraryFixture, AUserTypeAsksTheHostDaemonThenHasTheServerBuildIt) {
  Batch({{"default/stypes/12", UserType("Drums", "Band", 1.0f)}});
  table_->CreateUserTypeSubcue(12);
  EXPECT_TRUE(hostValues_.keyedRequests.empty());  // without a configuration nothing is asked
  GiveConfiguration();
  (void)NewMenuItems();
  Trigger("Drums");
  ASSERT_EQ(hostValues_.keyedRequests, (std::vector<std::string>{"cuts_12"}));
  EXPECT_TRUE(mixer_.keyedRequests.empty());

  Ref<ListAddressSet> addresses(NewObject<ListAddressSet>());
  Ref<ListValueSet> values(NewObject<ListValueSet>());
  for (int16_t n = 1; n <= 4; ++n) {
    ASSERT_EQ(addresses->GetAddresses().AppendItem(InputMute(n)), 0);
    ASSERT_EQ(values->GetValues().AppendItem(n % 2 == 0 ? ControlPointValue(true) : ControlPointValue(int32_t(1))), 0);
  }
  hostValues_.DeliverKeyed("cuts_12", ControlPointAddressSetRef(addresses), ControlPointValueSetRef(values));
  EXPECT_EQ(gateway_.CallsStartingWith(""), (std::vector<std::string>{"BeginBatch Create Subcue",
                                                                       "Ping begin_auto:NewItem", "Send",
                                                                       "Ping end_auto", "EndBatch"}));
  ASSERT_EQ(gateway_.messages.size(), 1u);
  const MessageRef& sent = gateway_.messages[0];
  EXPECT_EQ(sent->what, MakeTypeCode("Cueb"));
  int32_t typeId = -1;
  String autoName;
  EXPECT_EQ(sent->ReadInt32("subcuetypeid", 0, typeId), 0);
  EXPECT_EQ(sent->ReadString("autoname", 0, autoName), 0);
  EXPECT_EQ(typeId, 12);
  EXPECT_EQ(std::string(autoName.Cstr()), "Subcue");
  // Only the points whose value is a true boolean.
  ListAddressSet expected;
  ASSERT_EQ(expected.GetAddresses().AppendItem(InputMute(2)), 0);
  ASSERT_EQ(expected.GetAddresses().AppendItem(InputMute(4)), 0);
  const MessageRef reference = CreateAddressValueMessage(MakeTypeCode("Cueb"), &expected, nullptr);
  ASSERT_TRUE(reference);
  MessageRef a, b;
  ASSERT_EQ(sent->ReadMessage("a", 0, a), 0);
  ASSERT_EQ(reference->ReadMessage("a", 0, b), 0);
  EXPECT_TRUE(edtest::MessagesMatch(*a, *b));

  // An answer of another key, or without values, makes nothing.
  gateway_.Clear();
  hostValues_.DeliverKeyed("other_12", ControlPointAddressSetRef(addresses), ControlPointValueSetRef(values));
  hostValues_.DeliverKeyed("cuts_12", ControlPointAddressSetRef(addresses), ControlPointValueSetRef());
  EXPECT_TRUE(gateway_.calls.empty());
}

TEST_F(SubcueLibraryFixture, EditNewTakesTheMostUsedTypeThenTheFilterThenMixerSettings) {
  Batch({{"default/subcues/1", LibraryHeader("A", "Mixer Settings")},
         {"default/subcues/2", LibraryHeader("B", "Mixer Settings")},
         {"default/subcues/3", LibraryHeader("C", "Mixer Settings")},
         {"default/subcues/4", LibraryHeader("D", "SyncMap", 2)}});
  EXPECT_EQ(table_->GetTypeTextCounts().GetNumItems(), 2u);
  ASSERT_EQ(table_->New(), 0);
  EXPECT_EQ(Created(), (std::pair<std::string, uint32_t>{"Mixer Settings", 0u}));
  Batch({{"default/subcues/1", MessageRef()}, {"default/subcues/2", MessageRef()}, {"default/subcues/3", MessageRef()}});
  gateway_.writes.clear();
  ASSERT_EQ(table_->New(), 0);
  EXPECT_EQ(Created(), (std::pair<std::string, uint32_t>{"SyncMap", 2u}));

  Batch({{"default/subcues/4", MessageRef()}});
  EXPECT_TRUE(table_->GetTypeTextCounts().IsEmpty());
  struct Case {
    const char* name;
    std::string filter;
    std::pair<std::string, uint32_t> created;
  } cases[] = {
      {"filter matches a built-in type", "Sync*", {"SyncMap", 2u}},
      {"no filter", "", {"Mixer Settings", 0u}},
      {"filter matches nothing", "Nothing*", {"Mixer Settings", 0u}},
      {"filter too long: matches nothing", "S" + std::string(1100, '*'), {"Mixer Settings", 0u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table_->SetTypeFilterPattern(String(c.filter.c_str()));
    gateway_.writes.clear();
    ASSERT_EQ(table_->New(), 0);
    EXPECT_EQ(Created(), c.created);
  }
}

TEST_F(SubcueLibraryFixture, EditNewSearchesUserTypesBeforeBuiltInOnes) {
  GiveConfiguration();
  Batch({{"default/stypes/9", UserType("Sync Drums", "Band", 1.0f)}});
  table_->SetTypeFilterPattern(String("Sync*"));
  ASSERT_EQ(table_->New(), 0);
  EXPECT_EQ(hostValues_.keyedRequests, (std::vector<std::string>{"cuts_9"}));
  EXPECT_TRUE(gateway_.writes.empty());
}

// Recall comes first in this menu: items enabled by their place would offer Recall with
// nothing selected and grey out New Subcue until a deletable subcue is selected.
TEST_F(SubcueLibraryFixture, ContextMenuItemsFollowTheirOwnRules) {
  MessageRef locked = LibraryHeader("Locked", "Input Levels");
  OrvSubcueHeader header;
  ASSERT_EQ(header.SetFromMessage(*locked), 0);
  header.SetLocked(true);
  locked->ClearFields();
  ASSERT_EQ(header.SaveToMessage(*locked), 0);
  Batch({{"default/subcues/1", LibraryHeader("Open", "Input Levels")}, {"default/subcues/2", locked}});
  struct Row {
    const char* name;
    int32_t selectedId;  // -1: none
    bool recallRefused;
    std::vector<bool> enabled;  // recall, instant recall, new subcue, duplicate, delete
  };
  const Row rows[] = {
      {"NothingSelected", -1, false, {false, false, true, false, false}},
      {"OpenSubcue", 1, false, {true, true, true, true, true}},
      {"LockedSubcueIsNotDeletable", 2, false, {true, true, true, true, false}},
      {"RecallRefused", 1, true, {false, false, true, true, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gateway_.permits = [&](int32_t action, int32_t) { return !(row.recallRefused && action == 23); };
    table_->clearSelection();
    if (row.selectedId >= 0) table_->selectRow(table_->GetRowOfId(row.selectedId));
    table_->CallUpdateTableState();
    std::vector<bool> enabled;
    for (QAction* a : menu_->actions()) {
      if (!a->isSeparator()) enabled.push_back(a->isEnabled());
    }
    EXPECT_EQ(enabled, row.enabled);
  }
}

TEST_F(SubcueLibraryFixture, ContextMenuOfAWritableAndAReadOnlyLibrary) {
  std::vector<std::string> items;
  for (QAction* a : menu_->actions()) items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"&Recall Subcue", "&Instant Recall Subcue", "-", "&New Subcue",
                                             "&Duplicate Subcue", "-", "&Delete Subcue"}));
  Library readOnly(&gateway_, &host_, &mixer_, &hostValues_, true, nullptr);
  std::vector<std::string> limited;
  for (QAction* a : readOnly.CreateContextMenu()->actions()) limited.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  EXPECT_EQ(limited, (std::vector<std::string>{"&Recall Subcue", "&Instant Recall Subcue", "-"}));
}

}  // namespace
}  // namespace msgkit::librarytest
