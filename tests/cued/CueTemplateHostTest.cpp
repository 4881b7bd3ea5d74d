// CueTemplateHostTest.cpp — the project session as the editor of script templates, and externals reprocessing.
#include "cued/CueProjectSession.h"

#include "CueTestSupport.h"
#include "cued/CueTemplateThread.h"
#include "db/SysexSubcueData.h"
#include "editors/script/TemplateEngine.h"
#include "editors/script/TemplateTestSupport.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace msgkit::test {
namespace {

/// The project server with the test templates folder; the engine is released on the
/// loop thread, where it was started.
class CueTemplateHostTest : public CueServerFixture {
 protected:
  // The templates folder is set before the server starts, so it is in place for any engine a test
  // acquires later.
  void SetUp() override {
    SetTemplatesFolderPath(String(kTestTemplatesFolder.c_str()));
    CueServerFixture::SetUp();
    StartServer();
  }
  // Must run its release before the base class stops the loop and drops project_. The count is
  // drained to zero because a test may have acquired the engine and then left early on a failed
  // assertion. loop_ is null when StartServer gave up before creating it, and then there is
  // nothing to release.
  void TearDown() override {
    if (loop_) {
      EXPECT_TRUE(loop_->RunOnLoop([&] {
        while (project_->GetScriptEngineUsers() > 0) project_->ReleaseScriptEngine();
      }));
    }
    CueServerFixture::TearDown();
    SetTemplatesFolderPath(String());
  }

  /// Runs one host operation with an argument Message the way the module builds it.
  TemplateCallResult Call(void (CueProjectSession::*op)(const Message&, TemplateCallResult&), const Message& args) {
    // Each call starts from a fresh result, so a status or error text from an earlier operation
    // cannot leak into the next check.
    TemplateCallResult result;
    (project_.GetItem()->*op)(args, result);
    return result;
  }
};

// The widget or setting name is the first "_argString" item. A text value is appended as a second
// item of the same field, so the order of the appends decides which one is the name. With a null
// name the Message stays empty.
Message Args(const char* name) {
  Message m;
  if (name != nullptr) (void)m.AppendString("_argString", String(name));
  return m;
}

// The name goes into "_argString" and the value into "_argInt32", so neither displaces the other.
// Appending another "_argInt32" afterwards makes the value a list.
Message ArgsInt(const char* name, int32_t value) {
  Message m = Args(name);
  (void)m.AppendInt32("_argInt32", value);
  return m;
}

// The last three columns are the entry's state after the call, starting from frame 7, port 1 and
// wait 9. Frame 56 is kept while 57 and -1 both become 63, port 9 becomes 5 and -3 becomes 0, and
// a wait of -5 becomes 0. Without an integer, frame falls back to 63 and the other two to 0.
TEST_F(CueTemplateHostTest, EntrySettingsAreClampedAndChecksumIsAPlaceholder) {
  const struct {
    const char* name;
    bool hasInt;
    int32_t value;
    int32_t status;
    int32_t frame, port, wait;
  } cases[] = {
      {"frame", true, 57, 0, 63, 1, 9},  {"frame", true, -1, 0, 63, 1, 9}, {"frame", true, 56, 0, 56, 1, 9},
      {"frame", false, 0, 0, 63, 1, 9},  {"port", true, 9, 0, 7, 5, 9},    {"port", true, -3, 0, 7, 0, 9},
      {"port", false, 0, 0, 7, 0, 9},    {"wait", true, -5, 0, 7, 1, 0},   {"wait", true, 250, 0, 7, 1, 250},
      {"wait", false, 0, 0, 7, 1, 0},    {"checksum", true, 3, -1, 7, 1, 9}, {"other", true, 3, -1, 7, 1, 9},
  };
  // The project session is used on its loop thread, so the whole body runs there. A failing ASSERT
  // inside leaves just this lambda, not the test function.
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    for (const auto& c : cases) {
      // A new entry for each case, with values that differ from the expected results, shows both
      // that the named setting changed and that the other two were left alone. The port keeps its
      // default, which the table expects to be 1.
      SysexEntry entry;
      entry.SetFrame(7);
      entry.SetWaitTimeMillis(9);
      project_->SetCurrentSysexEntry(&entry);
      Message args = c.hasInt ? ArgsInt(c.name, c.value) : Args(c.name);
      // Adds a text where the integer would be, so these rows cover a value of the wrong type and
      // not merely a missing one.
      if (!c.hasInt) ASSERT_EQ(args.AppendString("_argString", String("text")), 0);
      const TemplateCallResult result = Call(&CueProjectSession::SetValue, args);
      EXPECT_EQ(result.status, c.status) << c.name << " " << c.value;
      EXPECT_STREQ(result.error.Cstr(), "") << c.name;
      // The refused names, "checksum" and "other", are checked by status and empty error text
      // alone.
      if (c.status == 0) {
        EXPECT_EQ(entry.GetFrame(), c.frame) << c.name << " " << c.value;
        EXPECT_EQ(entry.GetPort(), c.port) << c.name << " " << c.value;
        EXPECT_EQ(entry.GetWaitTimeMillis(), static_cast<uint32_t>(c.wait)) << c.name << " " << c.value;
      }
    }
    SysexEntry entry;
    entry.SetPort(4);
    project_->SetCurrentSysexEntry(&entry);
    int32_t v = 0;
    // Reading "checksum" succeeds with the fixed answer -999, although setting it is refused
    // above.
    const TemplateCallResult checksum = Call(&CueProjectSession::GetValue, Args("checksum"));
    ASSERT_EQ(checksum.value.ReadInt32("_result", 0, v), 0);
    EXPECT_EQ(v, -999);
    const TemplateCallResult port = Call(&CueProjectSession::GetValue, Args("port"));
    ASSERT_EQ(port.value.ReadInt32("_result", 0, v), 0);
    EXPECT_EQ(v, 4);
    // An unknown name gets an error text when read, whereas SetValue refuses "other" above with a
    // status and no text.
    EXPECT_STREQ(Call(&CueProjectSession::GetValue, Args("x")).error.Cstr(), "Unknown widget x");
    // The session works on the entry through the pointer it was given, and the entry is local to
    // this lambda, so the pointer is cleared before the lambda ends. Clearing it also sets up the
    // two checks that follow.
    project_->SetCurrentSysexEntry(nullptr);
    // Without an entry both fail, without a text.
    EXPECT_EQ(Call(&CueProjectSession::GetValue, Args("port")).status, -1);
    EXPECT_EQ(Call(&CueProjectSession::SetValue, ArgsInt("port", 1)).status, -1);
  }));
}

// A value is stored in the entry's template state under "py_" plus the widget name. Each accepted
// SetValue replaces the field, type included: "py_w" goes from one integer to a string and then to
// a list of two integers.
TEST_F(CueTemplateHostTest, WidgetValuesKeepTheirTypeInTheEntryState) {
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    SysexEntry entry;
    project_->SetCurrentSysexEntry(&entry);
    Message add;
    ASSERT_EQ(add.AppendString("name", String("w")), 0);
    EXPECT_EQ(Call(&CueProjectSession::AddWidget, add).status, 0);
    // The widget is registered but has no value yet, which gives a different text from the
    // "Unknown widget" answer for a name that was not added.
    EXPECT_STREQ(Call(&CueProjectSession::GetValue, Args("w")).error.Cstr(), "Couldn't retrieve value for widget w");
    // A reference into the entry, so the later checks see what each SetValue has written without
    // fetching the state again.
    const Message& state = entry.GetTemplateState();
    EXPECT_EQ(Call(&CueProjectSession::SetValue, ArgsInt("w", 5)).status, 0);
    int32_t v = 0;
    ASSERT_EQ(state.ReadInt32("py_w", 0, v), 0);
    EXPECT_EQ(v, 5);
    Message text = Args("w");
    ASSERT_EQ(text.AppendString("_argString", String("abc")), 0);
    EXPECT_EQ(Call(&CueProjectSession::SetValue, text).status, 0);
    String s;
    ASSERT_EQ(state.ReadString("py_w", 0, s), 0);
    EXPECT_STREQ(s.Cstr(), "abc");
    // Two items in "_argInt32" are one list value, and both have to arrive in "py_w".
    Message two = ArgsInt("w", 1);
    ASSERT_EQ(two.AppendInt32("_argInt32", 2), 0);
    EXPECT_EQ(Call(&CueProjectSession::SetValue, two).status, 0);
    EXPECT_EQ(state.CountFieldItems("py_w", kInt32TypeCode), 2u);
    // An integer together with a float has no single type to store under. The call reports an
    // error and the two integers from the previous call have to survive it.
    Message mixed = ArgsInt("w", 1);
    ASSERT_EQ(mixed.AppendFloat("_argFloat", 2.5f), 0);
    EXPECT_STREQ(Call(&CueProjectSession::SetValue, mixed).error.Cstr(), "Error saving value in SetValue() for widget w");
    EXPECT_EQ(state.CountFieldItems("py_w", kInt32TypeCode), 2u);  // nothing stored
    // A widget named like a setting hides the setting.
    Message frame;
    ASSERT_EQ(frame.AppendString("name", String("frame")), 0);
    EXPECT_EQ(Call(&CueProjectSession::AddWidget, frame).status, 0);
    // The registered widget is looked up before the built-in setting, so the 9 does not reach the
    // entry's frame, which keeps its default.
    EXPECT_EQ(Call(&CueProjectSession::SetValue, ArgsInt("frame", 9)).status, 0);
    EXPECT_EQ(entry.GetFrame(), SysexEntry::kFrameAllTargets);
    project_->SetCurrentSysexEntry(nullptr);
    project_->ClearTemplateWidgets();
  }));
}

TEST_F(CueTemplateHostTest, WidgetFlagsFollowEnableAndVisibleCalls) {
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    // Starts from -1 so that an answer without "_result" cannot pass for a real 0.
    const auto flag = [&](void (CueProjectSession::*op)(const Message&, TemplateCallResult&), const char* name) {
      int32_t v = -1;
      (void)Call(op, Args(name)).value.ReadInt32("_result", 0, v);
      return v;
    };
    Message add;
    ASSERT_EQ(add.AppendString("name", String("w")), 0);
    ASSERT_EQ(add.AppendInt32("temporary", 1), 0);
    EXPECT_EQ(Call(&CueProjectSession::AddWidget, add).status, 0);
    EXPECT_EQ(flag(&CueProjectSession::GetEnabled, "w"), 1);
    EXPECT_EQ(flag(&CueProjectSession::GetVisible, "w"), 1);
    EXPECT_EQ(Call(&CueProjectSession::SetEnabled, ArgsInt("w", 0)).status, 0);
    EXPECT_EQ(flag(&CueProjectSession::GetEnabled, "w"), 0);
    EXPECT_EQ(flag(&CueProjectSession::GetVisible, "w"), 1);
    // Adding a widget under an existing name resets its flags, so the disabled "w" is enabled
    // again.
    EXPECT_EQ(Call(&CueProjectSession::AddWidget, add).status, 0);
    EXPECT_EQ(flag(&CueProjectSession::GetEnabled, "w"), 1);
    EXPECT_EQ(Call(&CueProjectSession::SetVisible, Args("w")).status, 0);  // no flag: 0, hidden
    EXPECT_EQ(flag(&CueProjectSession::GetVisible, "w"), 0);
    // Setting a flag on an unknown widget fails without a text, while the queries below answer 0
    // for it instead of failing.
    const TemplateCallResult unknown = Call(&CueProjectSession::SetEnabled, ArgsInt("nope", 1));
    EXPECT_EQ(unknown.status, -1);
    EXPECT_STREQ(unknown.error.Cstr(), "");
    EXPECT_EQ(flag(&CueProjectSession::GetEnabled, "nope"), 0);
    EXPECT_EQ(flag(&CueProjectSession::HasWidget, "nope"), 0);
    EXPECT_EQ(flag(&CueProjectSession::HasWidget, "w"), 1);
    EXPECT_EQ(Call(&CueProjectSession::AddWidget, Message()).status, 0);  // no name: nothing
    (void)Call(&CueProjectSession::RemoveWidget, Args("w"));
    EXPECT_EQ(flag(&CueProjectSession::HasWidget, "w"), 0);
  }));
}

// The engine is counted by its users: after two acquires the first release leaves it running and
// the second stops it. No template work is queued here, so the stop has taken effect when the call
// returns; with work pending it happens later, behind that work.
TEST_F(CueTemplateHostTest, EngineStaysLoadedUntilTheLastRelease) {
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    project_->AcquireScriptEngine();
    project_->AcquireScriptEngine();
    project_->ReleaseScriptEngine();
    EXPECT_TRUE(IsTemplateEngineRunning());
    // The cast converts to the interface type before comparing, since a base class pointer may
    // have a different address from the object itself.
    EXPECT_EQ(GetActiveTemplateEditor(), static_cast<IPythonTemplateEditor*>(project_.GetItem()));
    project_->ReleaseScriptEngine();
    EXPECT_FALSE(IsTemplateEngineRunning());
    EXPECT_EQ(GetActiveTemplateEditor(), nullptr);
  }));
}

// Fills in the state as if widgets "target" and "level" had been set, using the "py_" prefix under
// which widget values are stored. The frame, port and references are left for reprocessing or the
// defaults.
SysexEntry DeviceEntry(const char* command, int32_t target) {
  SysexEntry entry;
  entry.SetCommand(String(command));
  entry.SetType(String("Devices"));
  (void)entry.GetTemplateState().AppendInt32("py_target", target);
  (void)entry.GetTemplateState().AppendInt32("py_level", 64);
  return entry;
}

// ForceReprocessSysexEntries returns 0 when the entry was changed. It returns -1 both on failure
// and when there was nothing to change, so the two failures are told apart by their log lines at
// the end.
TEST_F(CueTemplateHostTest, ReprocessingRemapsRegeneratesAndDropsTemporaryValues) {
  LevelledLog log;
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    SysexEntry entry = DeviceEntry("Test Device", 12);
    EXPECT_EQ(project_->ForceReprocessSysexEntries(5, entry, false), -1);  // no engine
    project_->AcquireScriptEngine();
    // Keys and values are full node paths, while the entry holds just the number. Target 12 is
    // therefore looked up as "svproj/default/subcues/12" and becomes 34.
    Hashtable<String, String> table;
    ASSERT_EQ(table.PutValue(String("svproj/default/subcues/12"), String("svproj/default/subcues/34")), 0);
    // The table is passed by address and is local to this lambda, so it is taken back with a null
    // pointer before the lambda ends.
    project_->SetRemapTable(&table);
    ASSERT_EQ(project_->ForceReprocessSysexEntries(5, entry, false), 0);
    const Message& state = entry.GetTemplateState();
    int32_t target = 0;
    ASSERT_EQ(state.ReadInt32("py_target", 0, target), 0);
    EXPECT_EQ(target, 34);
    // 0x22 is the remapped target 34 and 0x40 matches the level 64. The byte before 0xF7 changes
    // with the target: 0x7D + 0x22 + 0x00 + 0x40 + 0x21 = 0x100.
    EXPECT_EQ(BytesOf(entry), (std::vector<int>{0xF0, 0x7D, 0x22, 0x00, 0x40, 0x21, 0xF7}));
    // The reference list is rebuilt from the new target as well, so it names subcue 34 and not the
    // old 12.
    const Queue<int32_t>* subcues = entry.GetReferences().GetValuePointer(String("subcue"));
    ASSERT_NE(subcues, nullptr);
    EXPECT_EQ((*subcues)[0], 34);
    int32_t frame = 0;
    EXPECT_EQ(state.ReadInt32("frame", 0, frame), 0);
    EXPECT_EQ(frame, 63);
    EXPECT_FALSE(state.HasField("py_scratch"));  // a temporary widget's value
    EXPECT_TRUE(state.HasField("__userData"));
    // The same again: nothing changes, nothing is stored.
    const SysexEntry before(entry);
    // The table is still set, but it has no key for 34, so the target stays, the same bytes result
    // and the call reports no change.
    EXPECT_EQ(project_->ForceReprocessSysexEntries(5, entry, false), -1);
    EXPECT_TRUE(entry == before);
    // No command: nothing to do, unchanged.
    SysexEntry blank;
    EXPECT_EQ(project_->ForceReprocessSysexEntries(5, blank, false), -1);
    project_->SetRemapTable(nullptr);
    // A missing template shows up as the CreateGUI failure.
    SysexEntry missing = DeviceEntry("No Such Template", 1);
    EXPECT_EQ(project_->ForceReprocessSysexEntries(6, missing, false), -1);
  }));
  EXPECT_TRUE(log.WaitFor(kLogCritical,
                          "ReprocessSysexEntry:  Can't reprocess externals in subcue #5, Python interpreter isn't "
                          "loaded!"));
  EXPECT_TRUE(log.WaitFor(kLogCritical,
                          "ReprocessSysexEntry:  Couldn't call CreateGUI() for template [No Such Template] in subcue "
                          "#6.  (templates folder or template file missing?)"));
}

// Covers the hand-over to the template thread: the loop posts the work, gives up its engine use at
// once and gets the count of changed entries back later on its own thread.
TEST_F(CueTemplateHostTest, ReprocessingOffTheLoopComesBackOnTheLoopAndTheEngineStopsBehindIt) {
  std::promise<uint32_t> replaced;
  std::thread::id loopThread;
  std::thread::id thenThread;
  const auto data = std::make_shared<SysexSubcueData>();
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    loopThread = std::this_thread::get_id();
    // Without an engine nothing is handed over: the caller reprocesses here and now.
    EXPECT_FALSE(project_->ReprocessExternalsOffLoop(5, data, false, [](uint32_t) {}));
    ASSERT_EQ(data->GetEntries().AppendItem(SysexEntryRef(new SysexEntry(DeviceEntry("Test Device", 12)))), 0);
    ASSERT_EQ(data->GetEntries().AppendItem(SysexEntryRef(new SysexEntry(DeviceEntry("No Such Template", 1)))), 0);
    project_->AcquireScriptEngine();
    // The waiting flag is already cleared when the continuation runs, so code called from here can
    // treat the templates as finished.
    ASSERT_TRUE(project_->ReprocessExternalsOffLoop(5, data, false, [&](uint32_t count) {
      thenThread = std::this_thread::get_id();
      EXPECT_FALSE(project_->IsWaitingForTemplates());
      replaced.set_value(count);
    }));
    // Certain to be true at this point: the continuation needs the loop, and this lambda occupies
    // it until it returns.
    EXPECT_TRUE(project_->IsWaitingForTemplates());
    project_->ReleaseScriptEngine();  // the engine stops behind the work; the loop does not wait
    EXPECT_EQ(project_->GetScriptEngineUsers(), 0);
  }));
  std::future<uint32_t> result = replaced.get_future();
  // This wait has to be on the test's own thread. Inside RunOnLoop it would block the very loop
  // that the continuation needs.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(result.get(), 1u);  // the device entry; a missing template changes nothing
  EXPECT_EQ(thenThread, loopThread);
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    // No remap table is set, so the target stays 12, which is 0x0C, and the byte before 0xF7
    // follows: 0x7D + 0x0C + 0x00 + 0x40 + 0x37 = 0x100.
    EXPECT_EQ(BytesOf(*data->GetEntries()[0]), (std::vector<int>{0xF0, 0x7D, 0x0C, 0x00, 0x40, 0x37, 0xF7}));
    // An empty job that waits its turn in the queue. When it returns, the stop queued before it
    // has been carried out, so the check below does not race with it.
    RunOnTemplateThread([] {});  // behind the stop
    EXPECT_FALSE(IsTemplateEngineRunning());
  }));
}

TEST_F(CueTemplateHostTest, ForcedReprocessingRemapsTwoHundredReferences) {
  LevelledLog log;
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    project_->AcquireScriptEngine();
    SysexEntry entry = DeviceEntry("Remap Counter", 0);
    // Replaces the "Devices" type set by DeviceEntry, because type and command together appear in
    // the expected log line.
    entry.SetType(String("Probes"));
    ASSERT_EQ(project_->ForceReprocessSysexEntries(3, entry, true), 0);
    // 200 calls (0x48 + 0x01 << 7), the first for subcue 0 → 1, one for cue 99 → 100.
    EXPECT_EQ(BytesOf(entry), (std::vector<int>{0x48, 0x01, 1, 1}));
  }));
  EXPECT_TRUE(log.WaitFor(kLogWarning, "Doing forced reprocessing of Probes / Remap Counter (in subcue #3)"));
}

TEST_F(CueTemplateHostTest, WritesAreRefusedWhileTheServerGeneratesBytes) {
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    project_->AcquireScriptEngine();
    SysexEntry entry;
    entry.SetCommand(String("Guards"));
    // A refused write does not fail the run: the call still returns 0 and the template's bytes are
    // stored in the entry.
    ASSERT_EQ(project_->ForceReprocessSysexEntries(2, entry, false), 0);
    // SetValue refused with the module's text, GetValue still answered (1).
    EXPECT_EQ(BytesOf(entry), (std::vector<int>{1, 1, 0, 0}));
  }));
}

// An "x_typ" and "x_idx" pair is folded into one "x_sel", in most rows the plain sum, as in 0x100
// + 3 = 0x103. For "Big Meter" with 0x200, index 9 carries into the next group of eight: 0x200 +
// 0x100 + 1 = 0x301. The same index with 0x600 does not carry and gives 0x609. The mixed-case rows
// show that the command is matched regardless of case.
TEST_F(CueTemplateHostTest, OldConsoleSpecifiersBecomeSelectors) {
  const struct {
    const char* command;
    int32_t typ, idx;
    int32_t selector;  // -1: left as it was
  } cases[] = {
      {"Fader Bank", 0x100, 3, 0x103},     {"Big Meter", 0x200, 9, 0x301},  {"Big METER", 0x600, 9, 0x609},
      {"Meter Bridge", 0x200, 7, 0x207},   {"Transport", 0x5000, 6, 3080},  {"transport", 0x6000, 2, 3082},
      {"Transport", 0x100, 2, 0x102},      {"Editor Page", 0x300, 1, 0x301}, {"Lights", 0x100, 3, -1},
  };
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    project_->AcquireScriptEngine();
    for (const auto& c : cases) {
      SysexEntry entry;
      entry.SetCommand(String(c.command));
      ASSERT_EQ(entry.GetTemplateState().AppendInt32("x_typ", c.typ), 0);
      ASSERT_EQ(entry.GetTemplateState().AppendInt32("x_idx", c.idx), 0);
      ASSERT_EQ(entry.GetTemplateState().AppendInt32("y_typ", 1), 0);  // no partner: stays
      // No such template: reprocessing fails, the conversion stays.
      EXPECT_EQ(project_->ForceReprocessSysexEntries(1, entry, false), -1);
      const Message& state = entry.GetTemplateState();
      // Starts from -1, so a missing "x_sel" gives the value the table uses for an unconverted
      // entry.
      int32_t selector = -1;
      (void)state.ReadInt32("x_sel", 0, selector);
      EXPECT_EQ(selector, c.selector) << c.command;
      // The old pair goes away exactly when a selector was written, so an entry does not carry
      // both forms.
      EXPECT_EQ(state.HasField("x_typ"), c.selector < 0) << c.command;
      EXPECT_EQ(state.HasField("x_idx"), c.selector < 0) << c.command;
      EXPECT_TRUE(state.HasField("y_typ")) << c.command;
    }
  }));
}

// Both projects have a subcue 12 with different names, so the incoming one gets the free id 0. Its
// own external entry targets 12 and has to follow that move, ending with target 0.
TEST_F(CueTemplateHostTest, MergeRemapsExternalsAndReleasesTheEngine) {
  LevelledLog log;
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    // The current project holds a different subcue 12.
    MessageRef mine = ObtainMessageFromPool(MakeTypeCode("dbou"));
    ASSERT_EQ(mine->AppendString("o_name", String("Mine")), 0);
    ASSERT_EQ(project_->StoreDataNode("svproj/default/subcues/12", mine, true, true, false, false, nullptr), 0);
    // Incoming: subcue 12 with externals data whose entry targets subcue 12.
    SysexSubcueData data;
    SysexEntryRef entry(new SysexEntry(DeviceEntry("Test Device", 12)));
    ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
    MessageRef scd = ObtainMessageFromPool(0);
    ASSERT_EQ(data.SaveToMessage(*scd), 0);
    scd->what = 1;
    Message subcue;
    MessageRef subcueData = ObtainMessageFromPool(MakeTypeCode("dbou"));
    ASSERT_EQ(subcueData->AppendString("o_name", String("Theirs")), 0);
    // The incoming tree is built from the inside out. Each node is a Message with its payload
    // under "data" and its named children under "kids", so the entry ends up at subcues, 12, scd.
    MessageRef scdNode = ObtainMessageFromPool(0);
    ASSERT_EQ(scdNode->AppendMessage("data", scd), 0);
    MessageRef subcueKids = ObtainMessageFromPool(0);
    ASSERT_EQ(subcueKids->AppendMessage("scd", scdNode), 0);
    MessageRef subcueNode = ObtainMessageFromPool(0);
    ASSERT_EQ(subcueNode->AppendMessage("data", subcueData), 0);
    ASSERT_EQ(subcueNode->AppendMessage("kids", subcueKids), 0);
    MessageRef folderKids = ObtainMessageFromPool(0);
    ASSERT_EQ(folderKids->AppendMessage("12", subcueNode), 0);
    MessageRef folder = ObtainMessageFromPool(0);
    ASSERT_EQ(folder->AppendMessage("kids", folderKids), 0);
    MessageRef kids = ObtainMessageFromPool(0);
    ASSERT_EQ(kids->AppendMessage("subcues", folder), 0);
    MessageRef merge = ObtainMessageFromPool(MakeTypeCode("Cuee"));
    ASSERT_EQ(merge->AppendMessage("kids", kids), 0);
    ASSERT_EQ(merge->AppendInt32("proj_format", 9), 0);
    // Called directly on the loop thread, with the session as its own sender. The call returns
    // while the templates are still to run, so the result is checked in a second visit to the
    // loop.
    project_->MessageReceivedFromSession(*project_, merge, nullptr);
  }));
  // The templates run off the loop; the merge is stored when they are done.
  EXPECT_TRUE(log.WaitFor(kLogWarning, "PROJECT MERGE:  Updated cue/subcue references in 1 external entries of Subcue 0."));
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    EXPECT_FALSE(project_->IsWaitingForTemplates());
    // The test did not acquire the engine, so a count of zero shows that the merge gave back the
    // use it took for itself.
    EXPECT_EQ(project_->GetScriptEngineUsers(), 0);
    EXPECT_FALSE(IsTemplateEngineRunning());
    const DataNode* stored = project_->FindNodeByPath("svproj/default/subcues/0/scd");
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(stored->GetPayload()->HasField(kZlibFieldName));  // written back compressed
    const MessageRef plain = DecompressMessage(stored->GetPayload());
    ASSERT_TRUE(plain);
    SysexSubcueData merged;
    ASSERT_EQ(merged.SetFromMessage(*plain), 0);
    ASSERT_EQ(merged.GetEntries().GetNumItems(), 1u);
    int32_t target = 0;
    // The expected target is also the variable's initial value, so it is the check of the return
    // code that proves the field is there.
    ASSERT_EQ(merged.GetEntries()[0]->GetTemplateState().ReadInt32("py_target", 0, target), 0);
    EXPECT_EQ(target, 0);
  }));
  EXPECT_TRUE(log.WaitFor(kLogWarning,
                          "PROJECT MERGE:  Re-identified [Subcue 12] as [Subcue 0] to resolve ID conflict."));
}

}  // namespace
}  // namespace msgkit::test
