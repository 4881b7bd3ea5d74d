// OrvMenuWidgetTest.cpp — the object menu's actions, node-driven entries, selection and commands against a recording gateway.
#include "widgets/OrvMenuWidget.h"

#include "automation/AutomationTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/EnglishTextTranslator.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvInputDialog.h"
#include "widgets/OrvTableTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTranslator>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using tabletest::PolicyGateway;
using testkit::RecordingGateway;

// The menu's edit privilege. ActionStatesFollowBitsAndPolicy refuses this same number to switch
// every action off.
constexpr int32_t kCueListPrivilege = 26;
const ControlPointAddress kSelectedList(component::kInput, component::kType, 4);

// The menu under test, with plain stub objects in place of the default ones. The options decide
// which actions it builds.
class CueListMenu : public OrvMenuWidget {
 public:
  CueListMenu(IControlPointValueUpdateGateway* values, IAutomationUpdateGateway* nodes, uint32_t options)
      : OrvMenuWidget(values, nullptr, 0, "default/cuelists/*", QStringLiteral("Cue List"), true, nodes, options,
                      nullptr) {}
  std::unique_ptr<OrvDBObject> CreateObject() override { return std::make_unique<OrvStub>(); }
  [[nodiscard]] int32_t GetEditPrivilege() const override { return kCueListPrivilege; }
};

// Builds the data of one node. With bits at -1 the permission field is left out altogether, which
// is not the same as sending zero bits.
MessageRef Node(const char* name, int32_t bits = -1) {
  MessageRef node = ObtainMessageFromPool(0);
  EXPECT_EQ(node->AppendString("o_name", name), 0);
  if (bits != -1) EXPECT_EQ(node->AppendInt32("o_per", bits), 0);
  return node;
}

// Separators become a dash and texts keep their shortcut marks, so one list checks order, grouping
// and wording together.
std::vector<std::string> Texts(const QMenu& menu) {
  std::vector<std::string> out;
  for (const QAction* action : menu.actions()) out.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  return out;
}

// The fallback text makes a message without a path fail a comparison readably, and not look like
// an empty path.
std::string PathOf(const Message& message) {
  String path;
  if (message.ReadString("!SnKy", path) != 0) return "(none)";
  return path.Cstr();
}

class OrvMenuWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // Hands updates over the way the gateway does: begin, one call for each node, done. A null
  // message for a path means the node is gone.
  static void Deliver(OrvMenuWidget& menu, const std::vector<std::pair<const char*, MessageRef>>& updates) {
    menu.NodeUpdatesBegin();
    for (const auto& [path, data] : updates) menu.NodeDataUpdated(path, data);
    menu.NodeUpdatesDone();
  }
  PolicyGateway nodes;
  RecordingGateway values;
};

TEST_F(OrvMenuWidgetTest, OptionBitsBuildTheirActions) {
  struct Case {
    uint32_t options;
    std::vector<std::string> texts;
  };
  // Each bit adds its action, except that 0x80 and 0x100 add a pair each. Bits 0x1 and 0x2 differ
  // in the shortcut mark. Separators depend on the neighbours: Rename and Delete stand together in
  // 0x31, but 0xF1 has Duplicate between them and sets each apart. 0x8000 alone adds nothing while
  // there are no objects; after other actions it adds a closing separator for the entries to
  // follow.
  const Case cases[] = {
      {0x1, {"&New Cue List"}},
      {0x2, {"New Cue List"}},
      {0x4, {"&Recall Cue List"}},
      {0xC, {"&Recall Cue List", "-", "&Instant Recall Cue List"}},
      {0x8, {"&Instant Recall Cue List"}},
      {0x10, {"Re&name Cue List"}},
      {0x20, {"&Delete Cue List"}},
      {0x40, {"D&uplicate Cue List"}},
      {0x80, {"&Lock Cue List", "&Unlock Cue List"}},
      {0x100, {"&Enable Cue List", "&Disable Cue List"}},
      {0x8000, {}},
      {0xF1,
       {"&New Cue List", "-", "Re&name Cue List", "-", "D&uplicate Cue List", "-", "&Delete Cue List", "-",
        "&Lock Cue List", "&Unlock Cue List"}},
      {0x31, {"&New Cue List", "-", "Re&name Cue List", "&Delete Cue List"}},
      {0x8005, {"&New Cue List", "-", "&Recall Cue List", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    CueListMenu menu(&values, &nodes, c.options);
    EXPECT_EQ(Texts(menu), c.texts);
  }
  // One subscription for each menu built, made by the constructor whatever the options are.
  EXPECT_EQ(nodes.Calls("Subscribe"), std::vector<std::string>(std::size(cases), "Subscribe default/cuelists/* -"));
}

TEST_F(OrvMenuWidgetTest, PathsAndIds) {
  CueListMenu menu(&values, &nodes, 0xF1);
  EXPECT_STREQ(menu.GetObjectPath(5).Cstr(), "default/cuelists/5");
  // Id -1 gives the folder path with its trailing slash, the path a request for a new list is sent
  // to.
  EXPECT_STREQ(menu.GetObjectPath(-1).Cstr(), "default/cuelists/");
  struct Case {
    const char* path;
    int32_t id;
  };
  // The id is the number after the last slash. Leading digits are enough, so 3abc gives 3, while
  // x1 and an empty name give -1.
  for (const Case& c : {Case{"default/cuelists/12", 12}, Case{"default/cuelists/x1", -1}, Case{"7", 7},
                        Case{"default/cuelists/", -1}, Case{"default/cuelists/3abc", 3}}) {
    EXPECT_EQ(menu.GetObjectIdFromPath(c.path), c.id) << c.path;
  }
}

TEST_F(OrvMenuWidgetTest, ObjectEntriesFollowNodesInIdOrder) {
  CueListMenu menu(&values, &nodes, 0x8001);
  // Delivered as 9, 5, 7 to show that entries are ordered by id and not by arrival. The path
  // without a number yields no entry.
  Deliver(menu, {{"default/cuelists/9", Node("Encore")},
                 {"default/cuelists/5", Node("Rock & Roll")},
                 {"default/cuelists/notanid", Node("ignored")},
                 {"default/cuelists/7", Node("Main")}});
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"&New Cue List", "-", "#5: Rock && Roll", "#7: Main",
                                                   "#9: Encore"}));
  // One batch renames 7 and removes 9. The renamed entry keeps its place, since the order depends
  // on the id.
  Deliver(menu, {{"default/cuelists/7", Node("Opening")}, {"default/cuelists/9", MessageRef()}});
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"&New Cue List", "-", "#5: Rock && Roll", "#7: Opening"}));
  EXPECT_EQ(menu.GetObjects().GetNumObjects(), 2u);

  // Picking an entry selects it and sends its id to the control point.
  menu.SetBaseAddress(kSelectedList);
  QSignalSpy byUser(&menu, &OrvMenuWidget::UserSelectedObject);
  // Index 3 is list 7: New, the separator and list 5 come before it.
  menu.actions()[3]->trigger();
  EXPECT_EQ(menu.GetSelectedObjectId(), 7);
  ASSERT_EQ(byUser.count(), 1);
  const auto sets = values.CallsOf("Set");
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.back().values[0], ControlPointValue(int32_t(7)));
  // The check mark moves with the selection, so exactly the picked entry of the two is checked.
  EXPECT_TRUE(menu.actions()[3]->isChecked());
  EXPECT_FALSE(menu.actions()[2]->isChecked());
}

// Bit 0x8000 makes the difference: with it, a single object is selected at once; without it, the
// selection stays at -1.
TEST_F(OrvMenuWidgetTest, TheOnlyObjectIsSelectedAutomaticallyWhenListed) {
  for (const uint32_t options : {0x8001u, 0x1u}) {
    SCOPED_TRACE(options);
    CueListMenu menu(&values, &nodes, options);
    Deliver(menu, {{"default/cuelists/3", Node("A")}});
    EXPECT_EQ(menu.GetSelectedObjectId(), options == 0x8001u ? 3 : -1);
  }
}

TEST_F(OrvMenuWidgetTest, RemovingTheSelectedObjectSelectsNone) {
  // The options leave out 0x8000, so list 3, the one left after the removal, is not selected by
  // itself.
  CueListMenu menu(&values, &nodes, 0xF1);
  Deliver(menu, {{"default/cuelists/3", Node("A")}, {"default/cuelists/4", Node("B")}});
  menu.SetSelectedObject(4);
  // The spy starts after the first selection, so its one signal belongs to the removal.
  QSignalSpy changed(&menu, &OrvMenuWidget::SelectedObjectChanged);
  Deliver(menu, {{"default/cuelists/4", MessageRef()}});
  EXPECT_EQ(menu.GetSelectedObjectId(), -1);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].value<int32_t>(), -1);
  // The old selection is not remembered: the same id coming back leaves the menu at -1.
  Deliver(menu, {{"default/cuelists/4", Node("B")}});
  EXPECT_EQ(menu.GetSelectedObjectId(), -1);
}

// An int32 is taken as the id. An unset value or another type selects 0, which differs from the -1
// that stands for no selection.
TEST_F(OrvMenuWidgetTest, ControlPointValueSelects) {
  struct Case {
    const char* name;
    ControlPointValue value;
    int32_t selected;
  };
  const Case cases[] = {
      {"int32", ControlPointValue(int32_t(4)), 4},
      {"unset", ControlPointValue(), 0},
      {"float", ControlPointValue(2.0f), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CueListMenu menu(&values, &nodes, 0xF1);
    // Starting from 9 makes every case a visible change. No node is delivered, so an id can be
    // selected before its object is known.
    menu.SetSelectedObject(9);
    menu.SetBaseAddress(kSelectedList);
    menu.ControlPointValueUpdated(kSelectedList, c.value);
    EXPECT_EQ(menu.GetSelectedObjectId(), c.selected);
  }
}

// A command compares the object's bits with the state it wants. Bit 0x2 is clear on a locked list
// and 0x4 is set on an enabled one, so locking 0xD or enabling 0xF has nothing to change and sends
// nothing, not even an empty batch.
TEST_F(OrvMenuWidgetTest, PermissionCommandsSendOneChangeAndKeepTheLocalBits) {
  struct Case {
    const char* name;
    int32_t bits;
    void (OrvMenuWidget::*slot)();
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"lock", 0xF, &OrvMenuWidget::LockObjectRequested,
       {"BeginBatch Lock Cue List", "Set default/cuelists/5 flags=0 pos=- owner=-", "EndBatch"}},
      {"lock a locked list", 0xD, &OrvMenuWidget::LockObjectRequested, {}},
      {"unlock", 0xD, &OrvMenuWidget::UnlockObjectRequested,
       {"BeginBatch Unlock Cue List", "Set default/cuelists/5 flags=0 pos=- owner=-", "EndBatch"}},
      {"enable", 0xB, &OrvMenuWidget::EnableObjectRequested,
       {"BeginBatch Enable Cue List", "Set default/cuelists/5 flags=0 pos=- owner=-", "EndBatch"}},
      {"disable", 0xF, &OrvMenuWidget::DisableObjectRequested,
       {"BeginBatch DIsable Cue List", "Set default/cuelists/5 flags=0 pos=- owner=-", "EndBatch"}},
      {"enable an enabled list", 0xF, &OrvMenuWidget::EnableObjectRequested, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 0x1F1 contains 0x80 and 0x100, so both the lock pair and the enable pair exist.
    CueListMenu menu(&values, &nodes, 0x1F1);
    Deliver(menu, {{"default/cuelists/5", Node("Main", c.bits)}});
    menu.SetSelectedObject(5);
    // Drops the calls made by construction and delivery, leaving those of the command.
    nodes.Clear();
    (menu.*c.slot)();
    EXPECT_EQ(nodes.calls, c.calls);
    // The menu does not change its own copy ahead of the server. The new bits count once they come
    // back as a node update.
    EXPECT_EQ(menu.GetObjectById(5)->GetPermissionBits(), c.bits);
  }
}

// Captures the data of each SetNodeData call.
class DataGateway : public PolicyGateway {
 public:
  std::vector<MessageRef> data;
  [[nodiscard]] int32_t SetNodeData(const String& path, const MessageRef& d, uint32_t flags, const char* position,
                                    const char* owner) override {
    // Holds on to the message so its fields can be read after the call, then lets the base class
    // log the call as usual.
    data.push_back(d);
    return PolicyGateway::SetNodeData(path, d, flags, position, owner);
  }
};

TEST_F(OrvMenuWidgetTest, LockSendsTheObjectWithTheNewBits) {
  DataGateway gateway;
  CueListMenu menu(&values, &gateway, 0xF1);
  Deliver(menu, {{"default/cuelists/5", Node("Main", 0xF)}});
  menu.SetSelectedObject(5);
  menu.LockObjectRequested();
  ASSERT_EQ(gateway.data.size(), 1u);
  int32_t bits = 0;
  ASSERT_EQ(gateway.data[0]->ReadInt32("o_per", bits), 0);
  // Locking clears 0x2 and leaves the other bits alone: 0xF becomes 0xD.
  EXPECT_EQ(bits, 0xD);
  String name;
  ASSERT_EQ(gateway.data[0]->ReadString("o_name", name), 0);
  // The message carries the whole object, name included, and not just the changed bits.
  EXPECT_STREQ(name.Cstr(), "Main");
}

// "DIsable" is the key; the English catalogue reads "Disable".
TEST_F(OrvMenuWidgetTest, DisableTitleComesFromTheCatalogue) {
  EnglishTextTranslator catalogue;
  // Installed before the menu is built, so texts made in the constructor are translated too.
  ASSERT_TRUE(QCoreApplication::installTranslator(&catalogue));
  CueListMenu menu(&values, &nodes, 0x100);
  Deliver(menu, {{"default/cuelists/5", Node("Main", 0xF)}});
  menu.SetSelectedObject(5);
  nodes.Clear();
  menu.DisableObjectRequested();
  // Removed ahead of the assertions, because a failed ASSERT returns from the test at once.
  QCoreApplication::removeTranslator(&catalogue);
  ASSERT_FALSE(nodes.calls.empty());
  EXPECT_EQ(nodes.calls[0], "BeginBatch Disable Cue List");
}

TEST_F(OrvMenuWidgetTest, RecallCommandsNameTheSelectedList) {
  CueListMenu menu(&values, &nodes, 0x8C);
  // Without a selection there is no path to name, so the command must send nothing.
  menu.InstantRecallObjectRequested();  // nothing selected
  EXPECT_TRUE(nodes.messages.empty());
  Deliver(menu, {{"default/cuelists/5", Node("Main")}});
  menu.SetSelectedObject(5);
  menu.RecallObjectRequested();
  menu.InstantRecallObjectRequested();
  ASSERT_EQ(nodes.messages.size(), 2u);
  for (const MessageRef& m : nodes.messages) {
    // Both commands send the same message type for the same path. The nodelay field is what sets
    // an instant recall apart.
    EXPECT_EQ(m->what, MakeTypeCode("CueG"));
    EXPECT_EQ(PathOf(*m), "default/cuelists/5");
  }
  bool nodelay = false;
  // A non-zero result means the field is missing: a plain recall leaves it out and does not send
  // false.
  EXPECT_NE(nodes.messages[0]->ReadBool("nodelay", nodelay), 0);
  ASSERT_EQ(nodes.messages[1]->ReadBool("nodelay", nodelay), 0);
  EXPECT_TRUE(nodelay);
}

// Duplicate only sends a request naming the source list. The menu then waits for the first id it
// does not know yet, selects it, sends that id to the control point and opens the rename dialog on
// it.
TEST_F(OrvMenuWidgetTest, DuplicateSelectsAndRenamesTheNextNewList) {
  CueListMenu menu(&values, &nodes, 0xF1);
  menu.SetBaseAddress(kSelectedList);
  Deliver(menu, {{"default/cuelists/5", Node("Main")}});
  menu.SetSelectedObject(5);
  nodes.Clear();
  menu.DuplicateObjectRequested();
  EXPECT_EQ(nodes.calls, (std::vector<std::string>{"BeginBatch Duplicate Cue List", "Send", "EndBatch"}));
  ASSERT_EQ(nodes.messages.size(), 1u);
  EXPECT_EQ(nodes.messages[0]->what, MakeTypeCode("CueF"));
  EXPECT_EQ(PathOf(*nodes.messages[0]), "default/cuelists/5");

  // This update arrives while the menu is waiting for the copy. If it were taken for the new list,
  // list 5 would be renamed.
  Deliver(menu, {{"default/cuelists/5", Node("Main")}});  // an update of a known list changes nothing
  EXPECT_EQ(menu.GetSelectedObjectId(), 5);
  Deliver(menu, {{"default/cuelists/6", Node("Main copy")}});
  EXPECT_EQ(menu.GetSelectedObjectId(), 6);
  const auto sets = values.CallsOf("Set");
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.back().values[0], ControlPointValue(int32_t(6)));
  // The dialog is a child of the menu and starts with the name the server gave the copy.
  auto* dialog = menu.findChild<OrvInputDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->TextField()->text(), QStringLiteral("Main copy"));
  // Closes the dialog with 0, the option that RenameComplete treats as cancelled.
  dialog->done(0);
}

TEST_F(OrvMenuWidgetTest, NewAsksForANamedNodeInTheFolder) {
  DataGateway gateway;
  CueListMenu menu(&values, &gateway, 0xF1);
  menu.NewObjectRequested();
  // The log was not cleared, so it opens with the two calls made during construction. The Set goes
  // to the bare folder path: the menu does not choose an id itself.
  EXPECT_EQ(gateway.calls, (std::vector<std::string>{"Register", "Subscribe default/cuelists/* -", "BeginBatch New Cue List",
                                                     "Set default/cuelists/ flags=0 pos=- owner=-", "EndBatch"}));
  ASSERT_EQ(gateway.data.size(), 1u);
  String autoname;
  ASSERT_EQ(gateway.data[0]->ReadString("autoname", autoname), 0);
  // The data asks for a name through autoname, built on the object's type name.
  EXPECT_STREQ(autoname.Cstr(), "Cue List");
}

TEST_F(OrvMenuWidgetTest, RenameSendsOnlyARealNewName) {
  struct Case {
    const char* name;
    int option;
    const char* text;
    bool sends;
  };
  const Case cases[] = {
      {"new name", 1, "Finale", true},
      {"same name", 1, "Main", false},
      {"empty", 1, "", false},
      {"cancelled", 0, "Finale", false},
  };
  // Each case has its own gateway and menu, so a name sent in one round cannot affect the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataGateway gateway;
    CueListMenu menu(&values, &gateway, 0xF1);
    Deliver(menu, {{"default/cuelists/5", Node("Main", 0xD)}});
    gateway.Clear();
    // Called directly with what the dialog would report: the chosen option, the text and, last,
    // the id of the list to rename. Nothing is sent unless the option is non-zero and the text is
    // neither empty nor the current name.
    menu.RenameComplete(c.option, QString::fromUtf8(c.text), MessageRef(), 0, 5);
    if (!c.sends) {
      EXPECT_TRUE(gateway.calls.empty());
      continue;
    }
    EXPECT_EQ(gateway.calls, (std::vector<std::string>{"BeginBatch Rename Cue List",
                                                       "Set default/cuelists/5 flags=0 pos=- owner=-", "EndBatch"}));
    String name;
    int32_t bits = 0;
    ASSERT_EQ(gateway.data.back()->ReadString("o_name", name), 0);
    EXPECT_STREQ(name.Cstr(), "Finale");
    ASSERT_EQ(gateway.data.back()->ReadInt32("o_per", bits), 0);
    EXPECT_EQ(bits, 0xD);  // the rest of the object travels with it
    // The field belongs to requests for new lists; a rename states its name outright.
    EXPECT_FALSE(gateway.data.back()->HasField("autoname"));
  }
}

TEST_F(OrvMenuWidgetTest, ActionStatesFollowBitsAndPolicy) {
  // 0x1FD holds every action the lambda asks for. Bit 0x2, the other form of New, is left out.
  CueListMenu menu(&values, &nodes, 0x1FD);
  auto enabled = [&menu]() {
    std::string out;
    // The order here is the order of the digits in the expected strings.
    for (QAction* a : {menu.GetAction(0x1), menu.GetAction(0x4), menu.GetAction(0x8), menu.GetAction(0x10),
                       menu.GetAction(0x20), menu.GetAction(0x40), menu.GetLockAction(true), menu.GetLockAction(false),
                       menu.GetEnableAction(true), menu.GetEnableAction(false)}) {
      out += a->isEnabled() ? '1' : '0';
    }
    return out;
  };
  // With nothing selected, New is the one action that makes sense.
  menu.show();  // every show brings the states up to date
  //        New Rec Inst Ren Del Dup Lock Unl En Dis
  EXPECT_EQ(enabled(), "1000000000");
  // From here the menu is hidden, so the states checked next were refreshed by the selection and
  // policy calls and not by show().
  menu.hide();
  Deliver(menu, {{"default/cuelists/5", Node("Main", 0xF)}, {"default/cuelists/6", Node("Locked", 0x5)}});
  menu.SetSelectedObject(5);
  // List 5 is unlocked, so just Unlock is off. Enable and Disable are both on: these states do not
  // depend on whether the list is already enabled.
  EXPECT_EQ(enabled(), "1111111011");
  menu.SetSelectedObject(6);
  // List 6 is locked. Rename, Delete, Enable and Disable go off and Unlock replaces Lock, while
  // recalling and duplicating stay possible.
  EXPECT_EQ(enabled(), "1110010100");
  nodes.refusedIds.insert(6);
  // Adding the refusal alone tells the menu nothing; it asks the policy again on this call.
  menu.AccessPoliciesChanged();
  EXPECT_EQ(enabled(), "1000010000");  // still duplicable: a copy is a new list
  nodes.refusedPrivileges.insert(kCueListPrivilege);
  menu.AccessPoliciesChanged();
  // Losing the edit privilege takes away New and Duplicate too, the two that a refusal for a
  // single id leaves on.
  EXPECT_EQ(enabled(), "0000000000");
}

TEST_F(OrvMenuWidgetTest, DisconnectionForgetsEveryObject) {
  CueListMenu menu(&values, &nodes, 0x8001);
  Deliver(menu, {{"default/cuelists/5", Node("Main")}, {"default/cuelists/6", Node("B")}});
  menu.SetSelectedObject(6);
  // Connecting must leave the objects alone. It also makes the later call a real change from
  // connected to disconnected.
  nodes.SetConnected(true);
  EXPECT_EQ(menu.GetObjects().GetNumObjects(), 2u);
  QSignalSpy changed(&menu, &OrvMenuWidget::SelectedObjectChanged);
  nodes.SetConnected(false);
  EXPECT_EQ(menu.GetObjects().GetNumObjects(), 0u);
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"&New Cue List", "-"}));
  // One signal for the whole clearing. With 0x8000 set, the last object left could otherwise be
  // selected on the way and cause extra signals.
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(menu.GetSelectedObjectId(), -1);
}

TEST_F(OrvMenuWidgetTest, UnreadableNodeIsIgnored) {
  // A menu whose objects accept no type code but their own, which makes it possible to deliver
  // data that cannot be read.
  struct Strict : CueListMenu {
    using CueListMenu::CueListMenu;
    std::unique_ptr<OrvDBObject> CreateObject() override {
      struct Picky : OrvStub {
        [[nodiscard]] bool AcceptsTypeCode(uint32_t code) const override { return code == GetTypeCode(); }
      };
      return std::make_unique<Picky>();
    }
  };
  Strict menu(&values, &nodes, 0x8001);
  MessageRef alien = ObtainMessageFromPool(MakeTypeCode("Xxxx"));
  // The path holds a valid id, so it is the refused type code that keeps the object out of the
  // list and the menu.
  Deliver(menu, {{"default/cuelists/5", alien}});
  EXPECT_EQ(menu.GetObjects().GetNumObjects(), 0u);
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"&New Cue List", "-"}));
}

}  // namespace
}  // namespace msgkit
