// FrameSessionCommands.cpp — recall sysexes and the frame queries of the cue server.
#include "cued/FrameSessionCommands.h"

#include "cued/FrameProjectCommands.h"
#include "cued/Zeb9CueProjectSession.h"
#include "db/OrvLogEntry.h"
#include "db/OrvSubcueEntry.h"
#include "db/OrvSubcueHeader.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace msgkit {

namespace {

constexpr uint8_t kEveryProcessor = 63;

// Cue engine recalls: delayed, and without delay ("nodelay").
constexpr uint8_t kRecallSubcue = 26;
// Pairs with the delayed command above; RecallItem() picks one by `noDelay`. Cue lists and
// trajectories have a single command, so the flag has no effect on them.
constexpr uint8_t kRecallSubcueNow = 31;
constexpr uint8_t kRecallCueEntry = 27;
constexpr uint8_t kRecallCueEntryNow = 32;
constexpr uint8_t kRecallCue = 28;
constexpr uint8_t kRecallCueNow = 33;
constexpr uint8_t kRecallListEntry = 29;
constexpr uint8_t kRecallListEntryNow = 34;
constexpr uint8_t kRecallCueList = 36;
constexpr uint8_t kRecallTrajectory = 25;
constexpr uint8_t kHardwareConfigCommand = 37;
constexpr uint8_t kVerifyDecksCommand = 55;

constexpr int32_t kRecallLogSource = -3;

// The non-empty clauses of a "/"-separated path.
std::vector<String> PathClauses(const String& path) {
  std::vector<String> clauses;
  const char* text = path.Cstr();
  uint32_t start = 0;
  // The terminating zero is treated like a slash so that the last clause is closed by the same
  // code. The end test comes after that, so "/svproj//Demo/cues/5" yields svproj, Demo, cues and
  // 5.
  for (uint32_t i = 0;; ++i) {
    if (text[i] != '/' && text[i] != '\0') continue;
    // Equal positions mean a leading, doubled or trailing slash, which adds no clause.
    if (i > start) {
      String clause;
      if (clause.AssignSubstring(path, start, i) == 0) clauses.push_back(clause);
    }
    if (text[i] == '\0') break;
    start = i + 1;
  }
  return clauses;
}

// atol() stops at the first character that isn't part of a number and gives 0 if there is none, so
// a non-numeric clause addresses item 0.
int32_t Number(const String& text) { return static_cast<int32_t>(atol(text.Cstr())); }

int32_t SendCommand(ISysexSender& sender, const TargetDSPSet& targets, uint8_t classByte, uint8_t command,
                    std::initializer_list<std::pair<uint32_t, uint32_t>> values) {
  SysexWriter writer;
  if (writer.BeginTargetedMessage(targets, classByte, command) != 0) return -1;
  // With no targets there is nothing to send, which counts as success; the sender isn't called.
  if (!writer.IsActive()) return 0;
  // Each pair is a value and the number of septets it takes, appended in list order. A failed
  // append returns before anything is sent.
  for (const auto& [value, septets] : values) {
    if (writer.AppendValue(value, septets) != 0) return -1;
  }
  return FinishAndSendSysex(sender, writer) == 0 ? 0 : -1;
}

uint32_t U(int32_t value) { return static_cast<uint32_t>(value); }

}  // namespace

int32_t FrameSessionCommands::RecallItem(ISysexSender& sender, const TargetDSPSet& targets, const String& path,
                                         int32_t player, bool noDelay, int32_t map, int32_t bus,
                                         int32_t& subcueToLog, bool& isCueEntry) {
  // Both outputs are set before the first return, so the caller may read them whatever the result.
  subcueToLog = -1;
  isCueEntry = false;
  const std::vector<String> clauses = PathClauses(path);
  // Clause 2 is the folder, clause 3 the item number and clause 4, if present, an entry:
  // svproj/Demo/cues/7/3 is entry 3 of cue 7.
  if (clauses.size() < 4) return 0;  // names no item
  const String& folder = clauses[2];
  const int32_t id = Number(clauses[3]);
  const size_t depth = clauses.size();
  if (folder == "subcues") {
    // Set before sending, so the recall is logged even if the sysex fails.
    subcueToLog = id;
    // The two forms differ in length as well as number: one constant zero pair stands before the
    // player here, three in the delayed form.
    if (noDelay) return SendCommand(sender, targets, kFrameCueEngineClass, kRecallSubcueNow, {{U(id), 2}, {0, 2}, {U(player), 1}});
    return SendCommand(sender, targets, kFrameCueEngineClass, kRecallSubcue,
                       {{U(id), 2}, {0, 2}, {0, 2}, {0, 2}, {U(player), 1}});
  }
  if (folder == "cues") {
    if (depth >= 5) {
      // The path gives the cue and entry numbers but not the subcue behind them, so the caller is
      // told to look it up for the log.
      isCueEntry = true;
      return SendCommand(sender, targets, kFrameCueEngineClass, noDelay ? kRecallCueEntryNow : kRecallCueEntry,
                         {{U(id), 2}, {U(Number(clauses[4])), 2}, {U(player), 1}});
    }
    return SendCueRecall(sender, targets, player, id, noDelay);
  }
  if (folder == "cuelists") {
    if (depth >= 5) {
      const String& entry = clauses[4];
      if (!entry.StartsWithChar('I')) return 0;  // not a list entry
      return SendCommand(sender, targets, kFrameCueEngineClass, noDelay ? kRecallListEntryNow : kRecallListEntry,
                         {{U(id), 2}, {U(atol(entry.Cstr() + 1)), 2}, {U(player), 1}});
    }
    return SendCueListRecall(sender, targets, player, id);
  }
  if (folder == "traj") {
    // Trajectories belong to the Panoscape engine and take a map and a bus in place of a player.
    return SendCommand(sender, targets, kFramePanoscapeClass, kRecallTrajectory, {{U(id), 2}, {U(map), 2}, {U(bus), 1}});
  }
  (void)WriteLogLine(kLogError, "cued:  Couldn't execute item %li of type %s\n", static_cast<long>(id),
                     EscapeLogText(folder).Cstr());
  // An unknown folder is logged but not returned as a failure.
  return 0;
}

void FrameSessionCommands::Recall(Zeb9CueProjectSession& session, ISysexSender& sender, const TargetDSPSet& targets,
                                  const Message& command) {
  int32_t player = 0;
  bool noDelay = false;
  int32_t map = 0;
  (void)command.ReadInt32(String("clplayerid"), 0, player);  // absent: player 0
  (void)command.ReadBool(String("nodelay"), 0, noDelay);
  (void)command.ReadInt32(String("map"), 0, map);
  // The bus falls back to the player, so this must follow the reading of clplayerid.
  int32_t bus = player;
  (void)command.ReadInt32(String("bus"), 0, bus);
  String path;
  // The field may hold several paths; they are recalled in order until an index can't be read.
  for (uint32_t i = 0; command.ReadString(String("!SnKy"), i, path) == 0; ++i) {
    int32_t subcue = -1;
    bool isCueEntry = false;
    // A failed sysex is logged by the sender; the other items still go.
    (void)RecallItem(sender, targets, path, player, noDelay, map, bus, subcue, isCueEntry);
    if (subcue >= 0) LogSubcueRecall(session, subcue);
    if (!isCueEntry) continue;
    const DataNode* node = session.FindNodeByPath(path);
    OrvSubcueEntry entry;
    // The subcue number is stored in the entry's node. If the node, its payload or a decodable
    // entry is missing, the recall has still been sent but gets no log line.
    if (node != nullptr && node->GetPayload() && entry.SetFromMessage(*node->GetPayload()) == 0) {
      LogSubcueRecall(session, entry.GetSubcueID());
    }
  }
}

void FrameSessionCommands::LogSubcueRecall(Zeb9CueProjectSession& session, int32_t subcueId) {
  char path[48];
  std::snprintf(path, sizeof(path), "/subcues/%li", static_cast<long>(subcueId));
  // Subcues sit under the current project, for example svproj/Demo/subcues/7. A number without a
  // node there is not logged.
  const DataNode* node = session.FindNodeByPath(String("svproj/") + session.GetProjectName() + path);
  if (node == nullptr) return;
  OrvSubcueHeader header;
  const bool readable = node->GetPayload() && header.SetFromMessage(*node->GetPayload()) == 0;
  char text[48];
  std::snprintf(text, sizeof(text), "Recalled Subcue #%li: ", static_cast<long>(subcueId));
  const String line = String(text) + (readable ? header.GetName() : String("???"));
  (void)session.AddLogEntry(OrvLogEntry(kLogInfo, line, kRecallLogSource));  // out of memory: the line is lost
}

int32_t FrameSessionCommands::SendCueRecall(ISysexSender& sender, const TargetDSPSet& targets, int32_t player,
                                            int32_t cueId, bool noDelay) {
  return SendCommand(sender, targets, kFrameCueEngineClass, noDelay ? kRecallCueNow : kRecallCue,
                     {{U(cueId), 2}, {U(player), 1}});
}

int32_t FrameSessionCommands::SendCueListRecall(ISysexSender& sender, const TargetDSPSet& targets, int32_t player,
                                                int32_t cueListId) {
  return SendCommand(sender, targets, kFrameCueEngineClass, kRecallCueList, {{U(cueListId), 2}, {U(player), 1}});
}

int32_t FrameSessionCommands::SendHardwareConfigRequest(ISysexSender& sender) {
  SysexWriter writer;
  // Addressed by processor number instead of a target set, so it can't go through SendCommand().
  if (writer.BeginMessage(kEveryProcessor, kFrameSystemClass, kHardwareConfigCommand) != 0) return -1;
  return FinishAndSendSysex(sender, writer) == 0 ? 0 : -1;
}

int32_t FrameSessionCommands::SendDeckVerification(ISysexSender& sender, const TargetDSPSet& targets) {
  // The empty list makes a message of header and command alone.
  return SendCommand(sender, targets, kFrameDspSystemClass, kVerifyDecksCommand, {});
}

}  // namespace msgkit
