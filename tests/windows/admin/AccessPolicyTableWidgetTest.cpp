// AccessPolicyTableWidgetTest.cpp — the policy table's columns, choices, new policies and the remembered-grant record.
#include "windows/admin/AccessPolicyTableWidget.h"

#include "db/AccessPolicyTable.h"
#include "db/OrvAccessPolicyHeader.h"
#include "db/PolicyPassword.h"
#include "qtsupport/GuiTestSupport.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/SettingsStore.h"
#include "widgets/OrvTableTestSupport.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Drives the access policy table without a real server: recorded gateways take what the table
// sends, and the tests feed node updates and login replies straight into it. The fixture loads
// three policies, then each fixture test acts on the table as a user would and checks the cells,
// the gateway's recorded traffic and the access record in the settings store. A typed password
// travels out as a 'CuLg' message, comes back as a 'CuLr' reply, and ends as a grant in the
// record. A final test without the fixture checks the record's merge and key functions directly.
const char kStoredForm[] =
    "pbkdf2-sha256$1$00000000000000000000000000000000$0000000000000000000000000000000000000000000000000000000000000000";

// Failures here are reported with EXPECT because gtest's ASSERT macros return without a value and
// so can't be used in a function that returns one.
MessageRef PolicyMessage(const char* name, bool applyByDefault, float priority, bool protectedByPassword) {
  OrvAccessPolicyHeader header;
  header.SetName(name);
  header.SetAppliedByDefault(applyByDefault);
  header.SetPriority(priority);
  // Leaving the hash out is what makes a policy open: the Password column then reads "(none)"
  // instead of "(required)", and invoking it asks for nothing.
  if (protectedByPassword) EXPECT_EQ(header.SetPasswordHash(String(kStoredForm)), 0);
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(header.SaveToMessage(*message), 0);
  return message;
}

// Policy 1 "Open" has no password and applies by default; 2 "Crew" and 3 "Boss" are protected.
// Tests rely on these ids, names and on server id 500, so changing one here means changing the
// expected record keys, prompts and cells too.
class AccessPolicyTableFixture : public ::testing::Test {
 protected:
  // A failed ASSERT in this method makes gtest skip the test body, so no test runs on a table that
  // was only half set up.
  void SetUp() override {
    // Qt needs its application object before the first widget is constructed, so this check
    // precedes the table.
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-aptable", "HOME"), 0);
    // The null parent leaves the unique_ptr as sole owner; a Qt parent would delete the table as
    // well.
    table_ = std::make_unique<AccessPolicyTableWidget>(nullptr, &gateway_, &host_, nullptr);
    table_->resize(900, 300);
    table_->InitializeTable();
    gateway_.SetConnected(true);
    table_->NodeUpdatesBegin();
    // The last path segment becomes the row's id: "default/policies/2" is what the tests address
    // as Cell(2, ...) and Select(2).
    table_->NodeDataUpdated(String("default/policies/1"), PolicyMessage("Open", true, 0.0f, false));
    table_->NodeDataUpdated(String("default/policies/2"), PolicyMessage("Crew", false, 8.5f, true));
    table_->NodeDataUpdated(String("default/policies/3"), PolicyMessage("Boss", false, 9.0f, true));
    table_->NodeUpdatesDone();
    // The number that session-bound record entries are compared with: an entry holding 500 counts
    // as authenticated, one holding 499 does not.
    table_->SetServerID(500);
    // Drops whatever the setup itself made the gateway record, so tests can compare the full call
    // list or expect it to be empty.
    gateway_.Clear();
  }

  // Looks the row up by id, so a test doesn't depend on the order in which the table shows its
  // policies.
  std::string Cell(int32_t id, int32_t column) const {
    const QModelIndex index = table_->GetModel()->index(table_->GetRowOfId(id), column);
    return table_->GetModel()->data(index, Qt::DisplayRole).toString().toStdString();
  }
  // The map's values stay null because the selection goes by the ids alone. A failing ASSERT
  // leaves only this helper, not the calling test.
  void Select(std::initializer_list<int32_t> idList) {
    Hashtable<int32_t, OrvDBObject*> ids;
    for (const int32_t id : idList) ASSERT_EQ(ids.PutValue(id, nullptr), 0);
    ASSERT_EQ(table_->SelectIds(ids, false), 0);
  }
  // The braces matter: they make overload resolution prefer the initializer_list version. Written
  // as Select(id), this would call itself without end.
  void Select(int32_t id) { Select({id}); }
  // The last 'CuLg' the table sent: "policy" and "password".
  std::pair<std::string, std::string> LastLogin() const {
    // Only the newest message is looked at. If there is none, or it has another type, the caller
    // gets two empty strings, so a comparison with an expected login fails instead of reading a
    // missing message.
    if (gateway_.messages.empty() || !gateway_.messages.back() ||
        gateway_.messages.back()->what != MakeTypeCode("CuLg")) {
      return {};
    }
    String policy, password;
    EXPECT_EQ(gateway_.messages.back()->ReadString("policy", policy), 0);
    EXPECT_EQ(gateway_.messages.back()->ReadString("password", password), 0);
    return {policy.Cstr(), password.Cstr()};
  }
  // Calls the table's reply handler directly, so the answer is processed before this returns. A
  // null grant leaves that field out, as the tests do for a refusal. "bygrant" is written only
  // when true; a reply without it counts as the answer to a typed password.
  void Reply(const char* policy, bool granted, const char* grant, bool byGrant = false) {
    MessageRef reply = GetMessageFromPool(MakeTypeCode("CuLr"));
    ASSERT_EQ(reply->AppendString("policy", policy), 0);
    ASSERT_EQ(reply->AppendBool("granted", granted), 0);
    if (grant != nullptr) ASSERT_EQ(reply->AppendString("grant", grant), 0);
    if (byGrant) ASSERT_EQ(reply->AppendBool("bygrant", true), 0);
    table_->LoginReplyReceived(reply);
  }
  // A record that can't be loaded and one whose entries have all been removed both count as not
  // stored, since a reset can leave an empty record behind.
  bool RecordStored() const {
    Message record;
    return LoadMessageFromRegistry(kAccessRecordKey, record) == 0 && record.CountFieldItems("pname") > 0;
  }
  std::string Prompt() const { return table_->GetPasswordPrompt()->text().toStdString(); }
  // Writes behind the table's back, so the table must be told to rescan before its cells reflect
  // the entry.
  void StoreRecord(const char* credential, int64_t serverId) {
    Message record;
    // The key joins policy id, server text and name with dashes; with no server text here, policy
    // 2 becomes "2--Crew". Merging into a fresh message means each call replaces the whole earlier
    // record.
    ASSERT_EQ(MergeAccessRecordEntry(record, String("2--Crew"), String(credential), true, serverId), 0);
    ASSERT_EQ(SaveMessageToRegistry(kAccessRecordKey, record), 0);
    table_->RescanAccessPoliciesFile();
  }

  // Members are destroyed in reverse order, so the table goes first, then the gateways it holds
  // pointers to, and the folder last. Keep table_ declared after the others.
  msgkit_test::ScopedTemporaryFolder home_;
  tabletest::PolicyGateway gateway_;
  tabletest::PolicyGateway host_;
  std::unique_ptr<AccessPolicyTableWidget> table_;
};

TEST_F(AccessPolicyTableFixture, ColumnsShowThePolicyFields) {
  struct Case {
    int32_t column;
    const char* title;
    const char* open;
    const char* crew;
    bool shown;
  } cases[] = {
      {AccessPolicyTableWidget::kColumnPassword, "Password", "(none)", "(required)", true},
      {AccessPolicyTableWidget::kColumnApplyByDefault, "Apply by Default", "Yes", "No", true},
      {AccessPolicyTableWidget::kColumnPriority, "Priority", "0.00", "8.50", true},
      {AccessPolicyTableWidget::kColumnName, "Name", "Open", "Crew", true},
  };
  // Counts every column, including those the case table below leaves out, so adding a column to
  // the widget means updating this number.
  EXPECT_EQ(table_->GetNumColumns(), 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    QString title;
    table_->GetColumnTitle(title, c.column);
    EXPECT_EQ(title.toStdString(), c.title);
    EXPECT_EQ(Cell(1, c.column), c.open);
    EXPECT_EQ(Cell(2, c.column), c.crew);
    EXPECT_EQ(table_->IsColumnVisibleByDefault(c.column), c.shown);
  }
  EXPECT_FALSE(table_->IsColumnVisibleByDefault(AccessPolicyTableWidget::kColumnCreated));
  EXPECT_FALSE(table_->IsColumnVisibleByDefault(AccessPolicyTableWidget::kColumnModified));
  EXPECT_TRUE(table_->IsLockedColumn(AccessPolicyTableWidget::kColumnLocked));
  // The password never comes from a cell: the server refuses clear passwords.
  OrvAccessPolicyHeader header;
  EXPECT_EQ(table_->SetCellFromText(AccessPolicyTableWidget::kColumnPassword, header, "secret"), -1);
  EXPECT_FALSE(header.HasPassword());
}

TEST_F(AccessPolicyTableFixture, PriorityAndDefaultChoicesMarkTheCurrentValue) {
  OrvTableSelection selection;
  OrvAccessPolicyHeader header;
  header.SetPriority(3.0f);
  // The selection keeps a pointer to the local header, which is why the later change to 2.5 is
  // seen without putting it in again.
  ASSERT_EQ(selection.PutValue(1, &header), 0);
  std::vector<std::pair<String, QString>> choices;
  // Starts at -2 because -1 is a real answer, meaning that no choice is marked.
  int32_t current = -2;
  ASSERT_EQ(table_->GetCellChoices(selection, AccessPolicyTableWidget::kColumnPriority, choices, current, QPoint()), 0);
  // The choices are the whole priorities 0 to 9, so a choice's index equals its value: 3.0 marks
  // index 3. The first of each pair is the plain value text and the second the label, which adds
  // "(low)" or "(high)" at the ends.
  ASSERT_EQ(choices.size(), 10u);
  EXPECT_EQ(choices[0].second.toStdString(), "0.00 (low)");
  EXPECT_EQ(std::string(choices[4].first.Cstr()), "4.00");
  EXPECT_EQ(choices[4].second.toStdString(), "4.00");
  EXPECT_EQ(choices[9].second.toStdString(), "9.00 (high)");
  EXPECT_EQ(current, 3);
  header.SetPriority(2.5f);
  ASSERT_EQ(table_->GetCellChoices(selection, AccessPolicyTableWidget::kColumnPriority, choices, current, QPoint()), 0);
  EXPECT_EQ(current, -1);  // not a whole number: nothing marked

  ASSERT_EQ(table_->GetCellChoices(selection, AccessPolicyTableWidget::kColumnApplyByDefault, choices, current,
                                   QPoint()),
            0);
  // The same vector held ten priorities a moment ago, so a size of two also shows that the call
  // replaces the list rather than appending to it.
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(current, 1);  // "No"

  struct Typed {
    const char* text;
    float priority;
  } typed[] = {{"7.25", 7.25f}, {"junk", 0.0f}, {" 2 ", 2.0f}, {"inf", 0.0f}};
  // The rows share one header and their order counts: "junk" follows 7.25, so reading 0 proves
  // that unusable text writes zero instead of keeping the old priority. Surrounding blanks are
  // ignored and infinity is turned into 0.
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.text);
    ASSERT_EQ(table_->SetCellFromText(AccessPolicyTableWidget::kColumnPriority, header, t.text), 0);
    EXPECT_FLOAT_EQ(header.GetPriority(), t.priority);
  }
}

// Compares the complete call list, so an extra call or a changed order fails. The inner batch
// closes before the data node is set, and only the outer batch holds the two together.
TEST_F(AccessPolicyTableFixture, NewPolicySendsHeaderAndDataInOneBatch) {
  table_->NewItemRequested();
  // The data node follows the header inside the outer batch, addressed by the id the
  // server generates for the header.
  EXPECT_EQ(gateway_.calls, (std::vector<std::string>{
                                "BeginBatch Create Access Policy", "BeginBatch Create Access Policy",
                                "Ping begin_auto:NewItem", "Set default/policies/ flags=0 pos=- owner=-",
                                "Ping end_auto", "EndBatch",
                                "Set default/policies/%lgid=default_policies%/apdata flags=0 pos=- owner=-",
                                "EndBatch"}));
}

TEST_F(AccessPolicyTableFixture, PasswordCellTellsWhatThisMachineRemembers) {
  // The stored server id decides how long a grant counts: 0 has no session bound, 500 matches the
  // fixture's current session, and 499 belongs to another one. Without a grant the id makes no
  // difference.
  struct Case {
    const char* name;
    const char* credential;
    int64_t serverId;
    const char* cell;
  } cases[] = {
      {"kept until reset", "grant2$ab", 0, "(known)"},
      {"kept for this server session", "grant2$ab", 500, "(authenticated)"},
      {"kept for an earlier server session", "grant2$ab", 499, "(required)"},
      {"entry without a grant", "", 0, "(required)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreRecord(c.credential, c.serverId);
    EXPECT_EQ(Cell(2, AccessPolicyTableWidget::kColumnPassword), c.cell);
  }
  table_->ResetAllRequested();
  EXPECT_EQ(Cell(2, AccessPolicyTableWidget::kColumnPassword), "(required)");
}

TEST_F(AccessPolicyTableFixture, InvokingAndResettingWriteTheAccessRecord) {
  QMenu* menu = table_->CreateContextMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> texts;
  for (QAction* action : menu->actions()) {
    // Separators are skipped so that only real entries are compared; the ampersands are Qt's
    // mnemonic markers and belong to the action texts.
    if (!action->isSeparator()) texts.push_back(action->text().toStdString());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"&New Access Policy", "D&uplicate Access Policy",
                                              "&Delete Access Policy", "&Invoke Selected Access Policies",
                                              "&Rescind Selected Access Policies", "Reset Selected Access Policies",
                                              "Reset All Access Policies"}));

  // A policy without password needs no dialog: one entry, invoked, valid until reset.
  Select(1);
  table_->InvokePolicyRequested();
  Message record;
  ASSERT_EQ(LoadMessageFromRegistry(kAccessRecordKey, record), 0);
  String name;
  bool apply = false;
  // Starts at -1 so that the expected 0 can only have come from the record.
  int64_t serverId = -1;
  ASSERT_EQ(record.ReadString("pname", 0, name), 0);
  EXPECT_EQ(std::string(name.Cstr()), "1--Open");
  ASSERT_EQ(record.ReadBool("apply", 0, apply), 0);
  EXPECT_TRUE(apply);
  ASSERT_EQ(record.ReadInt64("csid", 0, serverId), 0);
  EXPECT_EQ(serverId, 0);

  // A protected policy without a grant is not invoked by the table alone.
  Select(2);
  table_->InvokePolicyRequested();
  ASSERT_EQ(LoadMessageFromRegistry(kAccessRecordKey, record), 0);
  // -1 means that no entry exists: until a grant arrives, nothing is noted for this policy, not
  // even as pending.
  EXPECT_EQ(FindAccessRecordEntry(record, String("2--Crew")), -1);

  // Rescinding the first flips its entry; resetting it removes it from all four fields.
  Select(1);
  table_->RescindPolicyRequested();
  ASSERT_EQ(LoadMessageFromRegistry(kAccessRecordKey, record), 0);
  ASSERT_EQ(record.ReadBool("apply", 0, apply), 0);
  EXPECT_FALSE(apply);
  // Still one item: rescinding rewrites the existing entry with apply set to false, which differs
  // from a reset, where the entry disappears.
  EXPECT_EQ(record.CountFieldItems("pname"), 1u);
  table_->ResetSelectedRequested();
  ASSERT_EQ(LoadMessageFromRegistry(kAccessRecordKey, record), 0);
  // The four fields are parallel arrays in which one index describes one policy. Removing an item
  // from only some of them would pair later policies with the wrong grant or session.
  for (const char* field : {"pname", "pwd", "apply", "csid"}) EXPECT_EQ(record.CountFieldItems(field), 0u) << field;
}

TEST_F(AccessPolicyTableFixture, PasswordGoesToTheServerAndOnlyItsGrantIsKept) {
  Select(2);
  table_->InvokePolicyRequested();
  ASSERT_NE(table_->GetPasswordDialog(), nullptr);
  EXPECT_TRUE(table_->GetPasswordDialog()->isVisible());
  EXPECT_EQ(table_->GetPasswordDialog()->windowTitle().toStdString(), "Access Policy Password Check");
  EXPECT_EQ(Prompt(), "Please Enter the Password for Access Policy #2:\n\nCrew\n\n");
  auto* field = table_->GetPasswordDialog()->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);

  // The first argument is the dialog's result: 1 keeps the unlock for this session, 2 until a
  // reset, and 0 cancels.
  table_->PasswordEntered(1, "wrong");
  EXPECT_EQ(LastLogin(), (std::pair<std::string, std::string>{"Crew", "wrong"}));
  Reply("Boss", true, "grant2$other");  // an answer about another policy changes nothing
  EXPECT_FALSE(RecordStored());
  Reply("Crew", false, nullptr);
  EXPECT_EQ(Prompt(), "!!! INVALID PASSWORD !!!\n\nPlease Enter the Password for Access Policy #2:\n\nCrew\n\n");
  EXPECT_TRUE(table_->GetPasswordPrompt()->styleSheet().contains("red"));
  EXPECT_FALSE(RecordStored());

  // Answers the dialog that stayed open after the refusal; no second invoke is needed.
  table_->PasswordEntered(1, "secret");
  EXPECT_EQ(LastLogin(), (std::pair<std::string, std::string>{"Crew", "secret"}));
  Reply("Crew", true, "grant2$abc");
  EXPECT_FALSE(table_->GetPasswordDialog()->isVisible());
  Message record;
  ASSERT_EQ(LoadMessageFromRegistry(kAccessRecordKey, record), 0);
  const int32_t entry = FindAccessRecordEntry(record, String("2--Crew"));
  // Must stop the test here when the entry is missing: the casts below would turn -1 into
  // 4294967295.
  ASSERT_GE(entry, 0);
  String credential;
  int64_t serverId = 0;
  ASSERT_EQ(record.ReadString("pwd", uint32_t(entry), credential), 0);
  EXPECT_EQ(std::string(credential.Cstr()), "grant2$abc");  // never the password
  ASSERT_EQ(record.ReadInt64("csid", uint32_t(entry), serverId), 0);
  EXPECT_EQ(serverId, 500);  // "for this session only"
  EXPECT_EQ(Cell(2, AccessPolicyTableWidget::kColumnPassword), "(authenticated)");

  // Rescinding it now needs no dialog: the grant is presented again as it is.
  gateway_.Clear();
  table_->RescindPolicyRequested();
  EXPECT_FALSE(table_->GetPasswordDialog()->isVisible());
  EXPECT_TRUE(gateway_.messages.empty());
}

// The window presents its remembered grants on every rescan; an answer to one of those that
// arrives while a typed password is being checked is not the password's answer.
TEST_F(AccessPolicyTableFixture, AnAnswerToAPresentedGrantIsNotTakenForThePasswordsAnswer) {
  Select(2);
  table_->InvokePolicyRequested();
  table_->PasswordEntered(2, "typed");
  // Policy name and granted flag both match the pending password; the "bygrant" mark alone tells
  // the table to leave the dialog open and store nothing.
  Reply("Crew", true, "grant2$presented", true);
  EXPECT_TRUE(table_->GetPasswordDialog()->isVisible());
  EXPECT_FALSE(RecordStored());
  // Shows that the password check was still pending after the marked reply, since this refusal
  // reaches the prompt.
  Reply("Crew", false, nullptr);  // the typed password's own answer
  EXPECT_EQ(Prompt(), "!!! INVALID PASSWORD !!!\n\nPlease Enter the Password for Access Policy #2:\n\nCrew\n\n");
  EXPECT_FALSE(RecordStored());
  table_->PasswordEntered(2, "right");
  Reply("Crew", true, "grant2$checked");
  Message record;
  ASSERT_EQ(LoadMessageFromRegistry(kAccessRecordKey, record), 0);
  String credential;
  ASSERT_EQ(record.ReadString("pwd", uint32_t(FindAccessRecordEntry(record, String("2--Crew"))), credential), 0);
  EXPECT_EQ(std::string(credential.Cstr()), "grant2$checked");
}

TEST_F(AccessPolicyTableFixture, TwoProtectedPoliciesAskTwiceAndCancellingTheSecondStoresNothing) {
  // Mixes one open and two protected policies, so the invoke has to ask twice before it can
  // finish.
  Select({1, 2, 3});
  table_->InvokePolicyRequested();
  ASSERT_NE(table_->GetPasswordDialog(), nullptr);
  const std::string first = Prompt();
  table_->PasswordEntered(2, "one");
  // Takes the policy's name from the login that was sent, so the test holds whichever of Crew and
  // Boss is asked for first.
  const std::string asked = LastLogin().first;
  Reply(asked.c_str(), true, "grant2$one");
  EXPECT_TRUE(table_->GetPasswordDialog()->isVisible());
  EXPECT_NE(Prompt(), first);  // the other policy now
  // The first grant is held back until every selected policy has been answered, so the record
  // isn't written piecemeal.
  EXPECT_FALSE(RecordStored());
  table_->PasswordEntered(0, QString());
  EXPECT_FALSE(table_->GetPasswordDialog()->isVisible());
  EXPECT_FALSE(RecordStored());  // not even the policy without password
  // Replies for whichever policy was still unanswered at the cancel: if Crew was asked first, this
  // is Boss. With the request dropped, even a granted reply must store nothing.
  Reply(asked == "Crew" ? "Boss" : "Crew", true, "grant2$late");  // a late answer after cancelling
  EXPECT_FALSE(RecordStored());
}

TEST_F(AccessPolicyTableFixture, ANewPasswordIsHashedOffTheGuiThreadAndItsGrantKeepsThePolicyInvoked) {
  // One iteration keeps the hashing quick. The setting is global, so it has to be put back for
  // later tests.
  SetPolicyPasswordIterations(1);
  // Restoring in a destructor also covers the early return of a failed ASSERT.
  struct Restore {
    ~Restore() { SetPolicyPasswordIterations(kDefaultPolicyPasswordIterations); }
  } restore;
  // The remembered entry is what makes the table log in again after the change; policy 3 in the
  // next test has none and sends no login.
  StoreRecord("grant2$old", 0);
  ASSERT_TRUE(table_->IsCellEditable(table_->GetRowOfId(2), AccessPolicyTableWidget::kColumnPassword));
  // The accented letter checks the encoding: it must reach both the hash and the login as the
  // UTF-8 bytes C3 A9.
  table_->SetCellText(table_->GetRowOfId(2), AccessPolicyTableWidget::kColumnPassword, QStringLiteral("n\u00e9w"));
  // The count rises before SetCellText returns, so the wait below can't finish before the work has
  // begun.
  EXPECT_EQ(table_->GetPasswordChangesHashing(), 1u);
  EXPECT_TRUE(gateway_.calls.empty());  // nothing leaves before the hash is made
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return table_->GetPasswordChangesHashing() == 0; }, 20000));

  // Only the stored form goes out, in one titled batch, and it verifies the new password.
  EXPECT_EQ(gateway_.Calls("BeginBatch"), std::vector<std::string>{"BeginBatch Modify Access Policy"});
  ASSERT_EQ(gateway_.setData.size(), 1u);
  ASSERT_TRUE(gateway_.setData[0]);
  String form;
  ASSERT_EQ(gateway_.setData[0]->ReadString("aph_pw", form), 0);
  EXPECT_TRUE(IsPolicyPasswordHash(form));
  // The escape \xa9 ends at the "w" because that is no hex digit; a letter from a to f there would
  // be swallowed into it.
  EXPECT_TRUE(VerifyPolicyPassword(String("n\xc3\xa9w"), form));
  // Then the server is asked for a grant under it; its answer replaces the old one.
  EXPECT_EQ(LastLogin(), (std::pair<std::string, std::string>{"Crew", "n\xc3\xa9w"}));
  Reply("Crew", true, "grant2$new");
  Message record;
  ASSERT_EQ(LoadMessageFromRegistry(kAccessRecordKey, record), 0);
  const int32_t entry = FindAccessRecordEntry(record, String("2--Crew"));
  ASSERT_GE(entry, 0);
  String credential;
  bool apply = false;
  ASSERT_EQ(record.ReadString("pwd", uint32_t(entry), credential), 0);
  ASSERT_EQ(record.ReadBool("apply", uint32_t(entry), apply), 0);
  EXPECT_EQ(std::string(credential.Cstr()), "grant2$new");
  EXPECT_TRUE(apply);

  // Clearing the password writes a header without one; the entry then opens with nothing.
  gateway_.Clear();
  table_->SetCellText(table_->GetRowOfId(2), AccessPolicyTableWidget::kColumnPassword, QString());
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return table_->GetPasswordChangesHashing() == 0; }, 20000));
  // One header counts for this change alone, because the gateway was cleared after the previous
  // one.
  ASSERT_EQ(gateway_.setData.size(), 1u);
  EXPECT_FALSE(gateway_.setData[0]->HasField("aph_pw"));
  EXPECT_FALSE(gateway_.setData[0]->HasField("aph_haspw"));
  EXPECT_TRUE(gateway_.messages.empty());  // no login needed
  ASSERT_EQ(LoadMessageFromRegistry(kAccessRecordKey, record), 0);
  ASSERT_EQ(record.ReadString("pwd", uint32_t(FindAccessRecordEntry(record, String("2--Crew"))), credential), 0);
  // The entry itself survives, since reading its "pwd" succeeded; only the old grant was emptied.
  EXPECT_EQ(credential.Length(), 0u);
}

TEST_F(AccessPolicyTableFixture, APasswordChangeOfAPolicyNotRememberedHereAsksForNoGrant) {
  SetPolicyPasswordIterations(1);
  struct Restore {
    ~Restore() { SetPolicyPasswordIterations(kDefaultPolicyPasswordIterations); }
  } restore;
  table_->SetCellText(table_->GetRowOfId(3), AccessPolicyTableWidget::kColumnPassword, QStringLiteral("x"));
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return table_->GetPasswordChangesHashing() == 0; }, 20000));
  EXPECT_EQ(gateway_.setData.size(), 1u);
  // The new password is written to the server, but with no entry for Boss in the record there is
  // no grant to renew.
  EXPECT_TRUE(gateway_.messages.empty());
  EXPECT_FALSE(RecordStored());
}

TEST(AccessRecordTest, MergePadsAShortServerIdFieldAndReusesTheEntry) {
  Message record;
  // Builds two entries that lack "csid" entirely, so the merge meets a field shorter than its
  // siblings.
  for (const char* key : {"1-h-A", "2-h-B"}) {
    ASSERT_EQ(record.AppendString("pname", key), 0);
    ASSERT_EQ(record.AppendString("pwd", ""), 0);
    ASSERT_EQ(record.AppendBool("apply", true), 0);
  }
  // The key matches index 1, while "csid" has no items. The merge must therefore first fill index
  // 0 with 0 and then put 42 at index 1; appending 42 alone would give it to policy 1.
  ASSERT_EQ(MergeAccessRecordEntry(record, String("2-h-B"), String("g"), false, 42), 0);
  EXPECT_EQ(record.CountFieldItems("pname"), 2u);
  ASSERT_EQ(record.CountFieldItems("csid"), 2u);
  int64_t first = -1, second = -1;
  ASSERT_EQ(record.ReadInt64("csid", 0, first), 0);
  ASSERT_EQ(record.ReadInt64("csid", 1, second), 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 42);
  // The changed entry keeps its position, so indexes of other entries stay valid across a merge.
  EXPECT_EQ(FindAccessRecordEntry(record, String("2-h-B")), 1);
  EXPECT_EQ(FindAccessRecordEntry(record, String("2-otherhost-B")), -1);  // another server text: its own entries
  EXPECT_EQ(std::string(MakeAccessRecordKey(12, String("10.0.0.5"), String("Crew")).Cstr()), "12-10.0.0.5-Crew");
}

}  // namespace
}  // namespace msgkit
