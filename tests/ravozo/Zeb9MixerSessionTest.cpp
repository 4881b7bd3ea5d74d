// Zeb9MixerSessionTest.cpp — the frame mixer session's client commands, configuration, labels and statistics.
#include "ravozo/Zeb9MixerSession.h"

#include "automation/GatewayTestSupport.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "db/SysexEntry.h"
#include "msgkit/reflector/DumbReflectSession.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/system/SharedMemoryArea.h"
#include "msgkit/util/AllocationFailure.h"
#include "ravozo/FrameMixerTestSupport.h"
#include "ravozo/FrameSysexTestSupport.h"
#include "support/LogCapture.h"
#include "zebcpxd/MemoryAccounting.h"
#include "zebcpxd/SharedUsageLimitProxyMemoryAllocator.h"
#include "zebcpxd/ZebcpxdTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using gwtest::Addresses;
using gwtest::RecordingSubscriber;
using sysexbytes::Names;
using Strings = std::vector<std::string>;
using TextMap = std::map<std::string, std::string>;

// Holds no blank, so the session stores it unquoted; ProgramPathWithABlankIsQuoted covers the
// quoted form.
constexpr const char* kProgram = "/opt/sonavo/ravozo";

// Keys of the written map come from here, and the expected maps build theirs with
// AddressText(Parse(...)). Both sides therefore share one spelling, and a test may name an address
// in whatever form Parse accepts.
std::string AddressText(const ControlPointAddress& address) { return address.ToString(false, &Names()).Cstr(); }

// The address a text names, as a client writes it.
ControlPointAddress Parse(const char* text) {
  // EXPECT does not leave the function, so a text that fails to parse marks the test as failed and
  // the caller still gets the address as it stands.
  ControlPointAddress address;
  EXPECT_EQ(address.SetFromString(String(text), false, &Names()), 0) << text;
  return address;
}

// Strings are quoted so that an empty label reads as '' and can't be mistaken for a missing value
// or for the words "config" and "absent". A config value says whether it holds a message. Other
// types keep the gateway tests' notation, for example 17i for the integer 17.
std::string ValueText(const ControlPointValue& value) {
  if (value.GetType() == kValueTypeString) return std::string("'") + value.GetString() + "'";
  if (value.GetType() == kValueTypeConfig) return value.GetConfig() ? "config" : "empty config";
  return gwtest::Text(value);
}

// A set that covers every player reads as *, which is how the rows below tell "every player" from
// a list such as 1-3,7.
std::string PlayersText(const IndexRangeSet& players) { return players.ToString(true, false).Cstr(); }

/// A frame session that records what it is asked to do on the frame, and writes values
/// only into its local store (non-local addresses are recorded, not sent anywhere).
class RecordingFrameMixer : public test::StubFrameMixer {
 public:
  explicit RecordingFrameMixer(const char* programPath = kProgram)
      : StubFrameMixer(String("zsessiontest"), String(programPath), nullptr) {}

  // A copy taken during the send. Only the field names are kept, as the session may change the
  // same message right after the send; the firmware upload test relies on seeing the earlier
  // state.
  struct ConfigSend {
    bool autoSent;
    std::string request;          // the request's "name" field, "none" without a request
    Strings fields;               // the configuration's field names at the time of sending
  };

  // One text per frame operation in call order, so comparing the whole list also catches an extra,
  // repeated or reordered call.
  Strings ops;
  // A second write to the same address replaces the first, so neither order nor repeats can be
  // read from this map. Tests compare it whole, which makes an unexpected address fail as well.
  TextMap written;                // every write through the gateway face, by address text
  std::vector<ConfigSend> configSends;
  Strings subscriptionCommands;

  using Zeb9MixerSession::IsApplyingLocalOnlyValues;
  using Zeb9MixerSession::SetActiveCueID;
  using Zeb9MixerSession::SetActiveSubcueID;

  void StopCueListPlayers(const IndexRangeSet& p) override { ops.push_back("Stop " + PlayersText(p)); }
  void GoCueListPlayers(const IndexRangeSet& p) override { ops.push_back("Go " + PlayersText(p)); }
  void MoveCueListPlayers(const IndexRangeSet& p, int32_t delta) override {
    ops.push_back("Move " + PlayersText(p) + " " + std::to_string(delta));
  }
  // One operation serves both fade commands; the flag decides the recorded word, so swapping the
  // two codes in the session would show up.
  void EndFades(bool finish) override { ops.push_back(finish ? "FinishFades" : "CancelFades"); }
  void StopAllCueListPlayers(const IndexRangeSet& p) override { ops.push_back("StopAll " + PlayersText(p)); }
  void SendSysexSubcue(const SysexSubcueData& data) override {
    ops.push_back(std::string("Subcue ") + data.GetDescription().Cstr());
  }
  int32_t FormatDrive(int32_t frame, int32_t drive) override { return Op("Format", {frame, drive}); }
  int32_t RepairDrive(int32_t frame, int32_t drive) override { return Op("Repair", {frame, drive}); }
  void BackUpDrive(int32_t frame, int32_t source, int32_t target) override {
    (void)Op("BackUp", {frame, source, target});
  }
  void RequestDriveStatus(int32_t frame) override { (void)Op("Status", {frame}); }
  void SetDrivesMounted(int32_t frame, bool mount) override { (void)Op(mount ? "Mount" : "Unmount", {frame}); }
  // The client's session id comes first in the text, ahead of frame and drive, so a test can check
  // on whose behalf the file is made.
  int32_t CreateVirtualDriveFile(int32_t client, int32_t frame, int32_t drive) override {
    return Op("VirtualDrive", {client, frame, drive});
  }
  void SendConfigToFrames(bool autoSent, const MessageRef& request) override {
    ConfigSend send{autoSent, "none", {}};
    const char* name = "";
    // Three outcomes are kept apart: "none" when no request came along, "unnamed" when a request
    // lacks the name field, and otherwise the name itself.
    if (request) send.request = request->ReadStringPointer("name", 0, name) == 0 ? name : "unnamed";
    // Reads the session's own configuration in the middle of the send, so the recorded fields are
    // what a real send would find there. A field the session removes only after this call would
    // still be listed.
    const MessageRef& config = GetConfigMessage();
    if (config) {
      MessageFieldIterator it = config->IterateFieldNames();
      for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) {
        send.fields.push_back(name->Cstr());
      }
    }
    configSends.push_back(send);
  }
  int32_t SaveConfigToFlash() override { return Op("Save", {}); }

  // Stands in for the write to the frame. It notes every pair, then passes the same sets to the
  // local store, which is why a label can be checked both in the written map and through
  // FrameMixerRig::Local. The subscriber and the last argument are ignored.
  int32_t SetControlPointValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                IControlPointValueSubscriber*, int32_t) override {
    AddressIteratorRef a;
    ValueIteratorRef v;
    if (addresses.GetIterator(a) != 0 || values.GetIterator(v) != 0) return -1;
    for (;;) {
      const ControlPointAddress* address = a->GetNextAddress();
      const ControlPointValue* value = v->GetNextValue();
      // The two sets are walked in step and the shorter one ends the recording, so a surplus
      // address or value leaves no entry.
      if (address == nullptr || value == nullptr) break;
      written[AddressText(*address)] = ValueText(*value);
    }
    return SetLocalValues(addresses, values, true);
  }

 protected:
  // Turns a command into one line, such as "subscribe 56 L1 L2": the kind, the target number, then
  // the addresses. Any kind other than subscribe and unsubscribe reads as "clear". Returning 0
  // lets the session carry on as if the command had gone out.
  int32_t SendSubscriptionCommand(uint8_t target, uint32_t kind, const IControlPointAddressSet& addresses,
                                  int32_t) override {
    std::string text = kind == kSubscriptionCommandSubscribe     ? "subscribe"
                       : kind == kSubscriptionCommandUnsubscribe ? "unsubscribe"
                                                                 : "clear";
    text += " " + std::to_string(target);
    for (const std::string& name : gwtest::Names(addresses)) text += " " + name;
    subscriptionCommands.push_back(text);
    return 0;
  }

 private:
  // Joins name and arguments with blanks, so BackUp with 3, 0 and 1 becomes "BackUp 3 0 1". The
  // result 0 reports success to the session, so failing frame operations are not exercised through
  // this class.
  int32_t Op(const char* name, std::initializer_list<int32_t> args) {
    std::string text = name;
    for (int32_t arg : args) text += " " + std::to_string(arg);
    ops.push_back(text);
    return 0;
  }
};

/// The frame session attached to a real server (not running: the test is the loop) and
/// one other session of that server that sends it the commands.
class FrameMixerRig {
 public:
  // Both sessions join without a socket (-1). Attaching happens here, so whatever the mixer does
  // on attachment, such as creating its empty configuration, is done before a test sends its first
  // message.
  explicit FrameMixerRig(const char* programPath = kProgram)
      : ref_(NewObject<RecordingFrameMixer>(programPath)), client_(NewObject<DumbReflectSession>()) {
    mixer = static_cast<RecordingFrameMixer*>(ref_.GetItem());
    EXPECT_EQ(server_.AddSessionWithSocket(ref_, -1), 0);
    EXPECT_EQ(server_.AddSessionWithSocket(client_, -1), 0);
  }
  // Runs before the members are destroyed, so the server lets go of both sessions while the
  // references here still keep them alive.
  ~FrameMixerRig() { server_.Cleanup(); }
  FrameMixerRig(const FrameMixerRig&) = delete;
  FrameMixerRig& operator=(const FrameMixerRig&) = delete;

  // Calls the session's handler directly on the test's thread. The effects can be checked as soon
  // as it returns, without waiting, and the session sees client_ as the sender.
  void Send(const MessageRef& msg) { mixer->MessageReceivedFromSession(*client_, msg, nullptr); }
  AbstractReflectSession& Client() { return *client_; }
  BasicControlPointValueUpdateGateway& Local() { return mixer->GetLocalGateway(); }
  /// The stored local value as text; "absent" when there is none.
  std::string Local(const char* address) {
    // Only a missing entry gives "absent". An entry whose value has been unset is still found and
    // goes through ValueText, so tests that accept either state look at the table themselves.
    const ControlPointValueTable& table = mixer->GetLocalValueTable();
    const ControlPointValue* value = table.GetValuePointer(Parse(address));
    return value != nullptr ? ValueText(*value) : "absent";
  }

  // Borrowed: ref_ owns the object, so the pointer is good for as long as the rig lives.
  RecordingFrameMixer* mixer;

 private:
  ReflectServer server_;
  AbstractReflectSessionRef ref_;
  AbstractReflectSessionRef client_;
};

// Packs up to four letters with the first in the highest byte: "ovt8" gives 0x6F767438. Letters
// after the fourth are ignored. The cast to uint8_t keeps a character above 0x7F from spreading
// its sign bit over the bytes already packed.
uint32_t Code(const char* letters) {
  uint32_t code = 0;
  for (int i = 0; i < 4 && letters[i] != 0; ++i) code = (code << 8) | uint8_t(letters[i]);
  return code;
}

// Without a fill function the message has its code and no fields, which is how the tests express a
// missing parameter. An ASSERT inside a fill function leaves only that function; the message is
// still returned and sent.
MessageRef Msg(const char* what, const std::function<void(Message&)>& fill = nullptr) {
  MessageRef msg = ObtainMessageFromPool(Code(what));
  EXPECT_TRUE(msg);
  if (fill) fill(*msg);
  return msg;
}

// Adding the same name again appends another value to that field, which is how a message carries
// several drive ids.
void AddInt32(Message& m, const char* name, int32_t value) { EXPECT_EQ(m.AppendInt32(name, value), 0); }

// A null command leaves the subcue without entries, and such a subcue describes itself as
// "Externals" in the expected rows. With a command the description is the command's own text.
MessageRef SubcueArchive(const char* command) {
  SysexSubcueData data;
  if (command != nullptr) {
    SysexEntryRef entry(NewObject<SysexEntry>());
    entry->SetCommand(String(command));
    EXPECT_EQ(data.GetEntries().AppendItem(entry), 0);
  }
  MessageRef archive = ObtainMessageFromPool(0);
  EXPECT_EQ(data.SaveToMessage(*archive), 0);
  return archive;
}

// ---- Client commands ----------------------------------------------------------------------

TEST(Zeb9MixerSessionTest, FrameCommandsReachTheirFrameOperations) {
  struct Row {
    const char* name;
    const char* what;
    std::function<void(Message&)> fill;
    Strings expected;
  };
  // Two rows look alike but differ in effect. A player id of the wrong type counts as absent, so
  // the command goes to every player, while 70000 has the right type but lies past the int16_t
  // range and drops the command. Falling back to every player there would stop far more than was
  // asked.
  const Row rows[] = {
      {"StopOnePlayer", "ovt8", [](Message& m) { AddInt32(m, "clplayerid", 2); }, {"Stop 2"}},
      {"StopArchivedPlayers", "ovt8",
       [](Message& m) {
         IndexRangeSet set;
         ASSERT_EQ(set.SetFromString(String("1-3,7"), false), 0);
         ASSERT_EQ(set.AddToMessage(String("irs"), m), 0);
       },
       {"Stop 1-3,7"}},
      {"StopEveryPlayer", "ovt8", nullptr, {"Stop *"}},
      {"PlayerIdBeatsArchivedSet", "ovt9",
       [](Message& m) {
         AddInt32(m, "clplayerid", 4);
         ASSERT_EQ(IndexRangeSet(int16_t(9)).AddToMessage(String("irs"), m), 0);
       },
       {"Go 4"}},
      {"PlayerIdOfWrongTypeFallsBackToEveryPlayer", "ovt9",
       [](Message& m) { ASSERT_EQ(m.AppendInt8("clplayerid", 3), 0); }, {"Go *"}},
      {"PlayerIdThatIsNoIndexIsDropped", "ovt8", [](Message& m) { AddInt32(m, "clplayerid", 70000); }, {}},
      {"MoveAllBackOne", "ovt?", [](Message& m) { AddInt32(m, "delta", -1); }, {"Move * -1"}},
      {"MoveOnePlayer", "ovt?",
       [](Message& m) {
         // Player 0 is a valid index, so the session must test whether the field is present and
         // not whether its value is nonzero.
         AddInt32(m, "delta", 3);
         AddInt32(m, "clplayerid", 0);
       },
       {"Move 0 3"}},
      {"MoveByZeroDoesNothing", "ovt?", [](Message& m) { AddInt32(m, "delta", 0); }, {}},
      {"MoveWithoutDeltaDoesNothing", "ovt?", [](Message& m) { AddInt32(m, "clplayerid", 1); }, {}},
      {"CancelFades", "ovt@", nullptr, {"CancelFades"}},
      {"FinishFades", "ovtA", nullptr, {"FinishFades"}},
      {"StopAll", "ovtB", [](Message& m) { AddInt32(m, "clplayerid", 5); }, {"StopAll 5"}},
      {"EverySysexSubcue", "ovtG",
       [](Message& m) {
         // Each archived subcue in the field is sent by itself, in field order, and an empty one
         // is not skipped.
         ASSERT_EQ(m.AppendMessage("ssd", SubcueArchive("Go 1")), 0);
         ASSERT_EQ(m.AppendMessage("ssd", SubcueArchive(nullptr)), 0);
       },
       {"Subcue Go 1", "Subcue Externals"}},
      {"Format", "ovtH",
       [](Message& m) {
         AddInt32(m, "frameid", 1);
         AddInt32(m, "driveid", 2);
       },
       {"Format 1 2"}},
      {"FormatWithoutDrive", "ovtH", [](Message& m) { AddInt32(m, "frameid", 1); }, {}},
      {"BackUp", "ovtJ",
       [](Message& m) {
         AddInt32(m, "frameid", 3);
         // Both drives travel in one field: the first value is the source and the second the
         // target. With a single value there is no target, and the next row expects no backup at
         // all.
         AddInt32(m, "driveid", 0);
         AddInt32(m, "driveid", 1);
       },
       {"BackUp 3 0 1"}},
      {"BackUpWithoutTarget", "ovtJ",
       [](Message& m) {
         AddInt32(m, "frameid", 3);
         AddInt32(m, "driveid", 0);
       },
       {}},
      {"SaveToFlash", "ovtK", nullptr, {"Save"}},
      {"DriveStatus", "ovtP", [](Message& m) { AddInt32(m, "frameid", 2); }, {"Status 2"}},
      {"DriveStatusWithoutFrame", "ovtP", nullptr, {}},
      {"FrameIdOfWrongType", "ovtP", [](Message& m) { ASSERT_EQ(m.AppendInt16("frameid", 2), 0); }, {}},
      {"Mount", "ovtQ", [](Message& m) { AddInt32(m, "frameid", 1); }, {"Mount 1"}},
      {"Unmount", "ovtR", [](Message& m) { AddInt32(m, "frameid", 1); }, {"Unmount 1"}},
      {"Repair", "ovtS",
       [](Message& m) {
         AddInt32(m, "frameid", 0);
         AddInt32(m, "driveid", 5);
       },
       {"Repair 0 5"}},
      {"RepairWithoutFrame", "ovtS", [](Message& m) { AddInt32(m, "driveid", 5); }, {}},
      {"VirtualDriveWithoutFrame", "ovtN", [](Message& m) { AddInt32(m, "driveid", 5); }, {}},
      {"RescanOnlyLogs", "ovtI", nullptr, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new rig for each row: the ops list starts empty and no state from an earlier command can
    // influence the next.
    FrameMixerRig rig;
    rig.Send(Msg(row.what, row.fill));
    EXPECT_EQ(rig.mixer->ops, row.expected);
    EXPECT_TRUE(rig.mixer->configSends.empty());
  }
}

TEST(Zeb9MixerSessionTest, VirtualDriveFileIsCreatedForEveryDriveInOrderForTheRequestingClient) {
  FrameMixerRig rig;
  rig.Send(Msg("ovtN", [](Message& m) {
    AddInt32(m, "frameid", 2);
    // The ids are deliberately out of numeric order, so sorting them would fail the comparison
    // below just as dropping one would.
    for (int32_t drive : {4, 1, 7}) AddInt32(m, "driveid", drive);
  }));
  // Op writes the client as a decimal number, so this also requires that the id passed to the
  // frame operation matches the session's id text digit for digit.
  const std::string client = rig.Client().SessionIdText();
  ASSERT_FALSE(client.empty());
  EXPECT_EQ(rig.mixer->ops,
            (Strings{"VirtualDrive " + client + " 2 4", "VirtualDrive " + client + " 2 1",
                     "VirtualDrive " + client + " 2 7"}));
}

TEST(Zeb9MixerSessionTest, RescanLogsItsDeprecationAtErrorLevel) {
  FrameMixerRig rig;
  // Capture starts after the rig is built, which keeps lines logged during attachment out of the
  // exact comparison.
  msgkit_test::LogCapture log(kLogError);
  rig.Send(Msg("ovtI"));
  EXPECT_EQ(log.lines, Strings{"Sorry, Rescan SCSI is deprecated!  Use Mount/Unmount drives, instead"});
}

TEST(Zeb9MixerSessionTest, NullMessagesAndOtherCodesReachNoFrameOperation) {
  FrameMixerRig rig;
  // An empty reference has no code to look at, so the handler must test it before reading anything
  // from it.
  rig.Send(MessageRef());
  for (const char* what : {"ovt1", "ovt6", "ovtC", "ovtM", "ovtO", "ovtT", "ovtU"}) {
    SCOPED_TRACE(what);
    rig.Send(Msg(what));
  }
  EXPECT_TRUE(rig.mixer->ops.empty());
  EXPECT_TRUE(rig.mixer->configSends.empty());
}

TEST(Zeb9MixerSessionTest, ProgramPathWithABlankIsQuoted) {
  struct Row {
    const char* path;
    const char* stored;
  };
  const Row rows[] = {
      {"/opt/sonavo/ravozo", "/opt/sonavo/ravozo"},
      {"/opt/Sonavo Apps/ravozo", "\"/opt/Sonavo Apps/ravozo\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // The session is not attached to a server here; the quoting is already done once the
    // constructor returns.
    RecordingFrameMixer mixer(row.path);
    EXPECT_STREQ(mixer.GetProgramPath().Cstr(), row.stored);
  }
}

// ---- Configuration ------------------------------------------------------------------------

TEST(Zeb9MixerSessionTest, AttachingCreatesAnEmptyConfiguration) {
  FrameMixerRig rig;
  const MessageRef& config = rig.mixer->GetConfigMessage();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->what, MakeTypeCode("ovt5"));
  // The configuration exists but has no fields. Other code can use the message without a null test
  // and tell "nothing installed" by the field count, as the firmware upload test shows.
  EXPECT_EQ(config->GetNumFields(), 0u);
}

TEST(Zeb9MixerSessionTest, InstallingPassesAutoSentOnAndRemovesItFromTheConfiguration) {
  struct Row {
    const char* name;
    // Three states are needed because an absent flag and an explicit false must both reach the
    // send as false, and only a present flag has to be removed.
    int autoSent;  // -1: absent
  };
  const Row rows[] = {{"Absent", -1}, {"False", 0}, {"True", 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FrameMixerRig rig;
    rig.Send(Msg("ovt5", [&](Message& m) {
      ASSERT_EQ(m.AppendString("syslevellabel", "Hall"), 0);
      if (row.autoSent >= 0) {
        ASSERT_EQ(m.AppendBool("isautosent", row.autoSent == 1), 0);
      }
    }));
    ASSERT_EQ(rig.mixer->configSends.size(), 1u);
    EXPECT_EQ(rig.mixer->configSends[0].autoSent, row.autoSent == 1);
    // These names were recorded during the send, so the flag has to be gone before the
    // configuration goes out. The lookup below then checks the stored copy, under any type.
    EXPECT_EQ(rig.mixer->configSends[0].fields, Strings{"syslevellabel"});
    const MessageRef& config = rig.mixer->GetConfigMessage();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->LookupFieldArray("isautosent", kAnyTypeCode), nullptr);
    EXPECT_NE(config->LookupFieldArray("syslevellabel", kAnyTypeCode), nullptr);
  }
}

TEST(Zeb9MixerSessionTest, SendRequestGoesWithTheNextConfigurationOnly) {
  FrameMixerRig rig;
  rig.Send(Msg("ovtD", [](Message& m) { ASSERT_EQ(m.AppendString("name", "first"), 0); }));
  // The later request replaces the waiting one, so requests do not queue up. The first
  // configuration takes "second" with it and the one after that goes out with none.
  rig.Send(Msg("ovtD", [](Message& m) { ASSERT_EQ(m.AppendString("name", "second"), 0); }));
  rig.Send(Msg("ovt5"));
  rig.Send(Msg("ovt5"));
  ASSERT_EQ(rig.mixer->configSends.size(), 2u);
  EXPECT_EQ(rig.mixer->configSends[0].request, "second");
  EXPECT_EQ(rig.mixer->configSends[1].request, "none");
}

TEST(Zeb9MixerSessionTest, InstallingPublishesSystemConfigEvenWhenTheSummaryIsEmpty) {
  FrameMixerRig rig;
  RecordingSubscriber watcher(&rig.Local());
  ASSERT_EQ(rig.Local().AddMixerSubscription(Addresses{Parse("System Config")}, &watcher), 0);
  // Drops whatever subscribing itself delivered, so the events checked below come from the
  // installation alone.
  watcher.Clear();
  rig.Send(Msg("ovt5"));  // no frames at all: the summary has nothing to give
  const ControlPointValue* value = rig.mixer->GetLocalValueTable().GetValuePointer(Parse("System Config"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetType(), kValueTypeConfig);
  // Told once when set (the resubscription that follows may tell it again).
  ASSERT_FALSE(watcher.events.empty());
  // Compares only the part from the equals sign on, which holds the value; the address in front is
  // left out of the check.
  for (const std::string& event : watcher.events) EXPECT_EQ(event.substr(event.find('=')), "=type7");
  EXPECT_EQ(rig.mixer->GetFrameNetworkAddress(), 0u);
  EXPECT_EQ(rig.mixer->GetNumScriptSlots(), 0);
}

TEST(Zeb9MixerSessionTest, AFailedSummaryTakesBackWhatTheLastConfigurationGave) {
  FrameMixerRig rig;
  // All three counts are present, the least a summary needs, though a count may be 0. The 3 buses
  // show up as 3 rows in the bus output time table.
  rig.Send(Msg("ovt5", [](Message& m) {
    AddInt32(m, "numbuses", 3);
    AddInt32(m, "numvgroups", 1);
    AddInt32(m, "numassigns", 0);
  }));
  ASSERT_EQ(rig.Local("System Config"), "config");
  EXPECT_EQ(rig.mixer->GetBusOutputTimeTable().GetNumRows(), 3);

  rig.Send(Msg("ovt5"));  // nothing a summary can be built from
  // The value is replaced by an empty one instead of being left alone; otherwise clients would
  // keep working from the bus and group counts of a configuration that is gone.
  EXPECT_EQ(rig.Local("System Config"), "empty config");
  EXPECT_EQ(rig.mixer->GetBusOutputTimeTable().GetNumRows(), 0);
  EXPECT_EQ(rig.mixer->GetInputAuxTimeTable().GetNumRows(), 0);
  EXPECT_EQ(rig.mixer->GetNumScriptSlots(), 0);
  // A configuration without a usable summary is still sent to the frames, so both installations
  // count.
  EXPECT_EQ(rig.mixer->configSends.size(), 2u);
}

TEST(Zeb9MixerSessionTest, FirmwareUploadSendsAnEmptyConfigurationOnlyWhenOneIsInstalled) {
  {
    SCOPED_TRACE("NothingInstalled");
    FrameMixerRig rig;
    msgkit_test::LogCapture log(kLogTrace);
    // The stored configuration has no fields yet, so there is nothing to switch off: no send, no
    // log line, and System Config isn't even created.
    rig.Send(Msg("ovtL"));
    EXPECT_TRUE(rig.mixer->configSends.empty());
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(rig.Local("System Config"), "absent");
  }
  {
    SCOPED_TRACE("Installed");
    FrameMixerRig rig;
    rig.Send(Msg("ovtD", [](Message& m) { ASSERT_EQ(m.AppendString("name", "request"), 0); }));
    rig.Send(Msg("ovt5", [](Message& m) { ASSERT_EQ(m.AppendInt32("numbuses", 2), 0); }));
    // The first request left with the installation above, so this one is waiting when the upload
    // starts. The upload must send without it, hence "none" below.
    rig.Send(Msg("ovtD", [](Message& m) { ASSERT_EQ(m.AppendString("name", "kept"), 0); }));
    msgkit_test::LogCapture log(kLogWarning);
    rig.Send(Msg("ovtL"));
    ASSERT_EQ(rig.mixer->configSends.size(), 2u);
    const RecordingFrameMixer::ConfigSend& upload = rig.mixer->configSends[1];
    EXPECT_FALSE(upload.autoSent);
    EXPECT_EQ(upload.request, "none");
    // The send sees one placeholder field, while the stored configuration checked next has none.
    // The field is therefore present only during the send, and the empty result makes the second
    // upload request below do nothing.
    EXPECT_EQ(upload.fields, Strings{"junk"});
    EXPECT_EQ(rig.mixer->GetConfigMessage()->GetNumFields(), 0u);
    EXPECT_EQ(rig.mixer->GetConfigMessage()->what, MakeTypeCode("ovt5"));
    EXPECT_EQ(log.lines, Strings{"Disabling all audio processing in preparation for firmware upload!"});
    EXPECT_EQ(rig.Local("System Config"), "empty config");

    // Now empty: a second request does nothing.
    rig.Send(Msg("ovtL"));
    EXPECT_EQ(rig.mixer->configSends.size(), 2u);
  }
}

// ---- Default labels -----------------------------------------------------------------------

MessageRef Sub(const std::function<void(Message&)>& fill) {
  MessageRef msg = ObtainMessageFromPool(0);
  fill(*msg);
  return msg;
}

// The marker is -99 and not -1 because negative numbers are test data here: a channel index of -1
// and an stp of -3 must really reach the message.
MessageRef LabelChannel(int32_t cdx, int32_t stp, const char* title) {  // -99: field absent
  return Sub([&](Message& c) {
    if (cdx != -99) AddInt32(c, "cdx", cdx);
    if (stp != -99) AddInt32(c, "stp", stp);
    if (title != nullptr) {
      ASSERT_EQ(c.AppendString("ttl", title), 0);
    }
  });
}

// The EQ flag and the band count are independent: a row can claim four bands with its EQ off and
// must then get no EQ labels.
MessageRef LabelRow(bool eq, int32_t bands, std::initializer_list<MessageRef> channels) {
  return Sub([&](Message& r) {
    ASSERT_EQ(r.AppendMessage("plugins", Sub([&](Message& p) {
                ASSERT_EQ(p.AppendBool("eq", eq), 0);
                AddInt32(p, "numeqs", bands);
              })),
              0);
    for (const MessageRef& c : channels) ASSERT_EQ(r.AppendMessage("channel", c), 0);
  });
}

MessageRef LabelSlot(const std::function<void(Message&)>& fillCard) {
  return Sub([&](Message& s) { ASSERT_EQ(s.AppendMessage("card", Sub(fillCard)), 0); });
}

// With -1 the frame is written as enabled but has no state, so it tests the missing state alone.
// With 0 the state is there, and only the flag keeps its labels away.
MessageRef LabelFrame(int enabled, std::initializer_list<MessageRef> slots) {  // enabled -1: no state
  return Sub([&](Message& f) {
    ASSERT_EQ(f.AppendBool("enabled", enabled != 0), 0);
    if (enabled < 0) return;
    ASSERT_EQ(f.AppendMessage("state", Sub([&](Message& st) {
                for (const MessageRef& s : slots) ASSERT_EQ(st.AppendMessage("slot", s), 0);
              })),
              0);
  });
}

// One frame with an Ambra card (EQ of two bands on its row) and a Reelix card (EQ off),
// a frame that is off and one without state; neither of those two gives labels.
MessageRef LabelledConfig() {
  // The stp value picks the label's kind: absent gives Input 0, 0 gives Output 1 and 5 gives Aux
  // 2. The last two channels have no index or a negative one and yield nothing. The missing title
  // on channel 2 still produces a label, an empty one.
  const MessageRef ambraRow =
      LabelRow(true, 2,
               {LabelChannel(0, -99, "Vox"), LabelChannel(1, 0, "Main L"), LabelChannel(2, 5, nullptr),
                LabelChannel(-99, 0, "NoIndex"), LabelChannel(-1, -99, "Negative")});
  const MessageRef ambraCard = LabelSlot([&](Message& card) {
    AddInt32(card, "ambraid", 0);
    ASSERT_EQ(card.AppendMessage("row", ambraRow), 0);
  });
  // A negative stp counts like an absent one, so channel 4 becomes an input. The EQ is off, so its
  // four bands add no labels.
  const MessageRef reelixCard = LabelSlot([](Message& card) {
    AddInt32(card, "tapxid", 3);
    ASSERT_EQ(card.AppendMessage("row", LabelRow(false, 4, {LabelChannel(4, -3, "Spare")})), 0);
  });
  // Shaped like a working card, with index, title and EQ, so if the session ignored the frame's
  // flag, labels for index 9 would appear.
  const MessageRef cardOfFrameOff = LabelSlot([](Message& card) {
    AddInt32(card, "tapxid", 9);
    ASSERT_EQ(card.AppendMessage("row", LabelRow(true, 1, {LabelChannel(9, -99, "Off")})), 0);
  });
  return Msg("ovt5", [&](Message& m) {
    ASSERT_EQ(m.AppendString("syslevellabel", "Main Hall"), 0);
    AddInt32(m, "numbuses", 2);
    AddInt32(m, "numvgroups", 1);
    ASSERT_EQ(m.AppendMessage("frame", LabelFrame(1, {ambraCard, reelixCard})), 0);
    ASSERT_EQ(m.AppendMessage("frame", LabelFrame(0, {cardOfFrameOff})), 0);
    ASSERT_EQ(m.AppendMessage("frame", LabelFrame(-1, {})), 0);
  });
}

TEST(Zeb9MixerSessionTest, DefaultLabelsFollowTheConfiguration) {
  FrameMixerRig rig;
  rig.Send(LabelledConfig());
  // Texts count from 1 while addresses count from 0, so Bus Label 0 reads '1:Bus' and Reelix index
  // 3 reads 'Reelix #4'. The EQ bands repeat for each labelled channel of the Ambra row, since the
  // band count belongs to the row.
  const TextMap expected = {
      {AddressText(Parse("System Label")), "'Main Hall'"},
      {AddressText(Parse("Bus Label 0")), "'1:Bus'"},
      {AddressText(Parse("Bus Label 1")), "'2:Bus'"},
      {AddressText(Parse("VGroup Label 0")), "'1:VGrp'"},
      {AddressText(Parse("Input Label 0")), "'Vox'"},
      {AddressText(Parse("Input EQ Label 0 0")), "'Band 1'"},
      {AddressText(Parse("Input EQ Label 0 1")), "'Band 2'"},
      {AddressText(Parse("Output Label 1")), "'Main L'"},
      {AddressText(Parse("Output EQ Label 1 0")), "'Band 1'"},
      {AddressText(Parse("Output EQ Label 1 1")), "'Band 2'"},
      {AddressText(Parse("Aux Label 2")), "''"},
      {AddressText(Parse("Aux EQ Label 2 0")), "'Band 1'"},
      {AddressText(Parse("Aux EQ Label 2 1")), "'Band 2'"},
      {AddressText(Parse("Ambra Label 0")), "'Ambra #1'"},
      {AddressText(Parse("Input Label 4")), "'Spare'"},
      {AddressText(Parse("Reelix Label 3")), "'Reelix #4'"},
  };
  EXPECT_EQ(rig.mixer->written, expected);
}

// A row that claims 32,768 EQ bands gets the labels of the ten a row may have.
TEST(Zeb9MixerSessionTest, EQLabelsStopAtTheMostBandsARowMayHave) {
  FrameMixerRig rig;
  const MessageRef card = LabelSlot([](Message& c) {
    ASSERT_EQ(c.AppendMessage("row", LabelRow(true, 32768, {LabelChannel(0, -99, "Vox")})), 0);
  });
  rig.Send(Msg("ovt5", [&](Message& m) {
    AddInt32(m, "numbuses", 0);
    AddInt32(m, "numvgroups", 0);
    ASSERT_EQ(m.AppendMessage("frame", LabelFrame(1, {card})), 0);
  }));
  // Input Label 0 plus bands 0 to 9, eleven entries in all; an eleventh band would add an address
  // that isn't in this map.
  TextMap expected = {{AddressText(Parse("Input Label 0")), "'Vox'"}};
  for (int band = 0; band < 10; ++band) {
    expected[AddressText(Parse(("Input EQ Label 0 " + std::to_string(band)).c_str()))] =
        "'Band " + std::to_string(band + 1) + "'";
  }
  EXPECT_EQ(rig.mixer->written, expected);
}

TEST(Zeb9MixerSessionTest, RepublishingLabelsDropsThoseTheConfigurationNoLongerGives) {
  FrameMixerRig rig;
  rig.Send(LabelledConfig());
  EXPECT_EQ(rig.Local("System Label"), "'Main Hall'");
  EXPECT_EQ(rig.Local("Reelix Label 3"), "'Reelix #4'");

  // The stored configuration changes behind the session's back; "ovt:" rebuilds from it.
  ASSERT_EQ(rig.mixer->GetConfigMessage()->DeleteField("syslevellabel"), 0);
  ASSERT_EQ(rig.mixer->GetConfigMessage()->DeleteField("frame"), 0);
  // Forgets the writes of the installation, so the map compared at the end holds only what the
  // rebuild wrote.
  rig.mixer->written.clear();
  rig.Send(Msg("ovt:"));
  const ControlPointValueTable& table = rig.mixer->GetLocalValueTable();
  for (const char* gone : {"System Label", "Reelix Label 3"}) {
    SCOPED_TRACE(gone);
    const ControlPointValue* value = table.GetValuePointer(Parse(gone));
    // A dropped label may be removed from the table or left there without a value; the test
    // accepts both.
    EXPECT_TRUE(value == nullptr || value->GetType() == kValueTypeUnset);
  }
  EXPECT_EQ(rig.mixer->written, (TextMap{{AddressText(Parse("Bus Label 0")), "'1:Bus'"},
                                         {AddressText(Parse("Bus Label 1")), "'2:Bus'"},
                                         {AddressText(Parse("VGroup Label 0")), "'1:VGrp'"}}));
}

// ---- Statistics ---------------------------------------------------------------------------

/// A processor-times file written by the test.
class TimesFile {
 public:
  // mkstemp creates the file and fills in the final name in place. The descriptor is closed at
  // once because Write opens the file again by its path.
  TimesFile() {
    char name[] = "/tmp/zeb9statXXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    path = name;
  }
  ~TimesFile() { (void)std::remove(path.c_str()); }
  // Opening with "w" empties the file first, so each step replaces the counters entirely. Closing
  // it flushes the text before the next pulse reads it.
  void Write(const char* contents) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(contents, file);
    std::fclose(file);
  }
  std::string path;
};

TEST(Zeb9MixerSessionTest, StatisticsPublishProcessorLoadOnceASecond) {
  FrameMixerRig rig;
  TimesFile times;
  rig.mixer->SetProcessorTimesPath(String(times.path.c_str()));
  struct Step {
    const char* name;
    uint64_t nowMicros;
    const char* contents;  // user nice system idle iowait irq softirq steal
    const char* load;
  };
  // Load is the busy share of the ticks since the last reading, or since boot for the first: (1000
  // - 800) / 1000 = 0.20, then (500 - 200) / 500 = 0.60. The early pulse must not take a reading,
  // or the one at 6'000'000 would find no ticks passed and publish 1.00. Exactly one second after
  // the last reading already counts as due.
  const Step steps[] = {
      // 1000 ticks since boot, 800 of them idle.
      {"FirstReading", 5'000'000, "cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 1 2 3 4\n", "0.20"},
      // Not due yet: the file moves on, the published load does not.
      {"NotDue", 5'900'000, "cpu  400 0 100 1000 0 0 0 0 0 0\n", "0.20"},
      // 500 ticks passed, 200 idle.
      {"SecondReading", 6'000'000, "cpu  400 0 100 1000 0 0 0 0 0 0\n", "0.60"},
      // iowait counts as idle: 100 passed, 50 idle + 50 waiting.
      {"WaitingIsIdle", 7'000'000, "cpu  400 0 100 1050 50 0 0 0 0 0\n", "0.00"},
      // No time passed at all.
      {"NoTimePassed", 8'000'000, "cpu  400 0 100 1050 50 0 0 0 0 0\n", "1.00"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    times.Write(step.contents);
    rig.mixer->OnPulse(step.nowMicros, step.nowMicros);
    EXPECT_EQ(rig.Local("Server DSP"), step.load);
    EXPECT_EQ(rig.Local("Server Memory"), "0.00");
  }
  // One second after the reading at 8'000'000, which matches the spacing the steps above rely on.
  EXPECT_EQ(rig.mixer->NextPulseTime(8'000'000, ~uint64_t{0}), 9'000'000u);
}

TEST(Zeb9MixerSessionTest, ServerDSPIsNotWrittenWhenTheTimesCannotBeRead) {
  struct Row {
    const char* name;
    const char* contents;  // null: no file
  };
  const Row rows[] = {
      {"NoFile", nullptr},
      {"NotACountersLine", "intr 12345\n"},
      {"TooFewCounters", "cpu  1 2 3\n"},
      {"NotANumber", "cpu  1 2 x 4\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FrameMixerRig rig;
    TimesFile times;
    if (row.contents != nullptr) {
      times.Write(row.contents);
      rig.mixer->SetProcessorTimesPath(String(times.path.c_str()));
    } else {
      rig.mixer->SetProcessorTimesPath(String((times.path + ".missing").c_str()));
    }
    rig.mixer->OnPulse(1'000'000, 1'000'000);
    // No value is published at all, as a 0.00 would look like an idle server. The memory figure
    // doesn't depend on the file and still appears.
    EXPECT_EQ(rig.Local("Server DSP"), "absent");
    EXPECT_EQ(rig.Local("Server Memory"), "0.00");
  }
}

// Installs a process allocator for one scope and takes it out again.
struct GlobalAllocatorScope {
  // The destructor installs an empty reference; it does not bring back an earlier allocator. Tests
  // declare the scope before the rig, so the rig is destroyed while the allocator is still
  // installed.
  explicit GlobalAllocatorScope(const MemoryAllocatorRef& allocator) { SetGlobalMemoryAllocator(allocator); }
  ~GlobalAllocatorScope() { SetGlobalMemoryAllocator(MemoryAllocatorRef()); }
};

TEST(Zeb9MixerSessionTest, ServerMemoryIsWhatTheInstancesDaemonsHoldOfTheSharedLimit) {
  struct Row {
    const char* name;
    bool shared;                 // a shared-limit allocator is the process's
    uint32_t limitBytes;
    std::vector<uint32_t> area;  // total word, then one word per daemon slot
    const char* memory;
  };
  // In the second row the slots add up to 100'000 + 150'000 + 0 = 250'000 of 1'000'000, which
  // gives 0.25; using the total word would give 0.40. With a limit of 0 there is nothing to divide
  // by, and the figure has to be 0.00 although the slots hold 500'000.
  const Row rows[] = {
      {"NoSharedLimit", false, 0, {}, "0.00"},
      // The per-daemon words are summed; the total word is not trusted.
      {"QuarterOfTheLimit", true, 1'000'000, {400'000, 100'000, 150'000, 0}, "0.25"},
      {"ZeroLimit", true, 0, {250'000, 250'000, 0, 0}, "0.00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    zebcpxd_test::ScopedInstanceKey key("Zms");
    MemoryAllocatorRef allocator;
    if (row.shared) {
      // The words are written before the allocator is created on the same key, so the first pulse
      // already finds the row's figures.
      ASSERT_TRUE(zebcpxd_test::WriteWords(key.Text(), 16, 0, row.area));
      // Slot -1: a reader that takes nothing from the total.
      allocator.SetItem(
          NewObject<SharedUsageLimitProxyMemoryAllocator>(key.Text().c_str(), -1, 3, MemoryAllocatorRef(),
                                                          row.limitBytes));
      ASSERT_TRUE(allocator);
    }
    GlobalAllocatorScope scope(allocator);
    FrameMixerRig rig;
    rig.mixer->OnPulse(1'000'000, 1'000'000);
    EXPECT_EQ(rig.Local("Server Memory"), row.memory);
  }
}

// Another daemon stopped (SIGSTOP) while it holds the shared usage area's lock must not
// stop the mixer's loop: the figure is read without the lock, the new one at once.
TEST(Zeb9MixerSessionTest, ServerMemoryIsReadWhileAnotherHolderHasTheAreaLock) {
  zebcpxd_test::ScopedInstanceKey key("Zmh");
  ASSERT_TRUE(zebcpxd_test::WriteWords(key.Text(), 16, 0, {400'000, 100'000, 150'000, 0}));
  MemoryAllocatorRef allocator(NewObject<SharedUsageLimitProxyMemoryAllocator>(key.Text().c_str(), -1, 3,
                                                                               MemoryAllocatorRef(), 1'000'000));
  ASSERT_TRUE(allocator);
  GlobalAllocatorScope scope(allocator);
  FrameMixerRig rig;
  rig.mixer->OnPulse(1'000'000, 1'000'000);
  // Shows that reading works with the lock free, so a failure further down can be put down to the
  // held lock.
  ASSERT_EQ(rig.Local("Server Memory"), "0.25");

  // A second open of the area is a holder of its own: its lock excludes this process's
  // reader just as another process's would.
  SharedMemoryArea holder;
  ASSERT_EQ(holder.Open(key.Text().c_str(), 0, true), 0);
  ASSERT_TRUE(holder.IsLocked());
  const uint32_t busier[] = {250'000, 250'000, 0};  // the slots, in the area's own byte order
  // Skips the four bytes of the total word and overwrites the three slots. They now add up to
  // 500'000 of 1'000'000, hence the 0.50 expected at the end, while the total word still says
  // 400'000.
  memcpy(holder.AreaPointer() + 4, busier, sizeof(busier));
  // The pulse runs on another thread so that this one can keep the lock and time it. Its time is a
  // full second after the previous pulse, otherwise the statistics would not be due and the old
  // 0.25 would stay.
  std::future<void> pulse = std::async(std::launch::async, [&rig] { rig.mixer->OnPulse(2'000'000, 2'000'000); });
  const bool returned = pulse.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Must come before the unbounded wait below: a pulse stuck on the lock could not finish, and the
  // test would hang instead of failing. The result is asserted only after that wait, since the
  // thread uses the rig by reference.
  holder.Unlock();  // lets a blocked pulse finish either way
  pulse.wait();
  ASSERT_TRUE(returned) << "the pulse waited for the area's lock";
  EXPECT_EQ(rig.Local("Server Memory"), "0.50");
}

TEST(Zeb9MixerSessionTest, StatisticsAreDueAtTheFirstPulse) {
  FrameMixerRig rig;
  // A time of 0 lies before any current time, so the first pulse is due at once instead of a
  // second after the start.
  EXPECT_EQ(rig.mixer->NextPulseTime(42, ~uint64_t{0}), 0u);
}

// ---- Scheduler face -----------------------------------------------------------------------

// The cue engine (target 56) reports every address the routing does not place elsewhere.
void ActivateCueEngine(RecordingFrameMixer& mixer) {
  // The report is empty: the engine comes up without naming anything of its own, so later commands
  // to it stem from the tests' subscriptions.
  const Queue<uint16_t> report;
  ASSERT_EQ(mixer.SetDSPActive(kTargetCueEngine, &report, true), 0);
}

TEST(Zeb9MixerSessionTest, BatchesHoldSubscriptionCommandsUntilTheOutermostEnd) {
  FrameMixerRig rig;
  ActivateCueEngine(*rig.mixer);
  RecordingSubscriber client(&rig.Local());
  rig.Local().BeginBatch();
  rig.Local().BeginBatch();
  ASSERT_EQ(rig.Local().AddMixerSubscription(Addresses{gwtest::L(1)}, &client), 0);
  ASSERT_EQ(rig.Local().AddMixerSubscription(Addresses{gwtest::L(2)}, &client), 0);
  // Batches nest. The inner end only lowers the depth, and the outer one sends what has gathered,
  // merging both subscriptions into a single command. Outside a batch, as with the removal below,
  // the command leaves immediately.
  EXPECT_EQ(rig.Local().EndBatch(), 0);
  EXPECT_TRUE(rig.mixer->subscriptionCommands.empty());
  EXPECT_EQ(rig.Local().EndBatch(), 0);
  EXPECT_EQ(rig.mixer->subscriptionCommands, Strings{"subscribe 56 L1 L2"});

  rig.mixer->subscriptionCommands.clear();
  ASSERT_EQ(rig.Local().RemoveMixerSubscription(Addresses{gwtest::L(2)}, &client), 0);
  EXPECT_EQ(rig.mixer->subscriptionCommands, Strings{"unsubscribe 56 L2"});
}

TEST(Zeb9MixerSessionTest, RemovingAllSubscriptionsIsRefusedForOneSubscriber) {
  FrameMixerRig rig;
  ActivateCueEngine(*rig.mixer);
  RecordingSubscriber client(&rig.Local());
  // The call affects every subscriber, so naming a single one is an error and must send nothing. A
  // null subscriber means all, and the clear goes out as one command to target 63, not to the
  // active target 56.
  EXPECT_EQ(rig.mixer->RemoveAllMixerSubscriptions(&client), -1);
  EXPECT_TRUE(rig.mixer->subscriptionCommands.empty());
  EXPECT_EQ(rig.mixer->RemoveAllMixerSubscriptions(nullptr), 0);
  EXPECT_EQ(rig.mixer->subscriptionCommands, Strings{"clear 63"});
}

// A value cached before the target came up must still reach subscribers when the new
// target's first report repeats it.
TEST(Zeb9MixerSessionTest, ANewTargetStartsFromUnsetCachedValues) {
  FrameMixerRig rig;
  RecordingSubscriber client(&rig.Local());
  // Subscribed while no target is active, so the command can only go out later: activating the cue
  // engine sends it, as checked below.
  ASSERT_EQ(rig.Local().AddMixerSubscription(Addresses{gwtest::L(1)}, &client), 0);
  gwtest::Values half{gwtest::F(0.5f)};
  rig.mixer->BeginIncomingBatch();
  rig.mixer->DeliverValueUpdates(Addresses{gwtest::L(1)}, half);
  rig.mixer->EndIncomingBatch();
  EXPECT_EQ(client.events, Strings{"L1=0.50"});
  client.Clear();

  ActivateCueEngine(*rig.mixer);
  EXPECT_EQ(rig.mixer->subscriptionCommands, Strings{"subscribe 56 L1"});
  const ControlPointValue* cached = rig.mixer->GetCachedValue(gwtest::L(1));
  ASSERT_NE(cached, nullptr);
  // If 0.50 stayed cached, the new target's first report of 0.50 would look like no change and the
  // subscriber would not hear of it. The entry remains but holds no value, and clearing it makes
  // no event.
  EXPECT_EQ(cached->GetType(), kValueTypeUnset);
  EXPECT_TRUE(client.events.empty()) << "forgetting told the subscriber";
}

TEST(Zeb9MixerSessionTest, ActiveCueAndSubcueIdsAreWrittenThroughTheSessionsGateway) {
  FrameMixerRig rig;
  // The first argument selects the address and the second is the id stored there: 2 and 17 write
  // 17 to Automation Active Cue ID 2.
  rig.mixer->SetActiveCueID(2, 17);
  rig.mixer->SetActiveSubcueID(0, 4);
  EXPECT_EQ(rig.mixer->written, (TextMap{{AddressText(Parse("Automation Active Cue ID 2")), "17i"},
                                         {AddressText(Parse("Automation Active Subcue ID 0")), "4i"}}));
}

TEST(Zeb9MixerSessionTest, AppliesLocalOnlyValuesWhileTheVirtualOnlyDepthIsRaised) {
  FrameMixerRig rig;
  EXPECT_FALSE(rig.mixer->IsApplyingLocalOnlyValues());
  // Raise and lower must come in pairs, as the state follows a depth: once the depth is back where
  // it started, values are no longer applied only locally.
  rig.mixer->RaiseVirtualOnlyDepth();
  EXPECT_TRUE(rig.mixer->IsApplyingLocalOnlyValues());
  rig.mixer->LowerVirtualOnlyDepth();
  EXPECT_FALSE(rig.mixer->IsApplyingLocalOnlyValues());
}

}  // namespace
}  // namespace msgkit
