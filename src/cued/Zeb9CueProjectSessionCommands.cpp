// Zeb9CueProjectSessionCommands.cpp — the frame session's own cue-server commands and recall notices.
#include "cued/Zeb9CueProjectSession.h"

#include "controlpoints/ComponentCodes.h"
#include "cued/CueProgrammingInternal.h"
#include "cued/DefaultProjectBuilder.h"
#include "cued/Zeb9IsolatesWatcher.h"
#include "db/AccessPolicyTable.h"
#include "db/MixerParameterSubcueData.h"
#include "db/OrvDBObject.h"
#include "db/OrvLogEntry.h"
#include "db/OrvSubcueEntry.h"
#include "db/ReelixDeckData.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <cinttypes>
#include <climits>
#include <cstdio>

namespace msgkit {

using cueprog::IdText;
using cueprog::NodeId;
using cueprog::SelectNodes;

namespace {

// The codes in this block are compared with, or written to, a Message's `what`; a changed string
// breaks the match with whoever sends or stores that code.
constexpr uint32_t kNoticeRecalledSubcues = MakeTypeCode("CdIq");
constexpr uint32_t kNoticeRecalledCues = MakeTypeCode("CdIr");
constexpr uint32_t kZeb9LoadProject = MakeTypeCode("CueJ");
constexpr uint32_t kZeb9MergeProject = MakeTypeCode("Cuee");
// Built here as well as received: MoveCueToPlaybackChannel composes commands with this code and
// hands them back to MessageReceivedFromSession.
constexpr uint32_t kZeb9SetPayloads = MakeTypeCode("CueB");
constexpr uint32_t kCommandConfigToMixer = MakeTypeCode("CueN");
constexpr uint32_t kCommandFactoryDefault = MakeTypeCode("CueO");
constexpr uint32_t kCommandPassToMixer = MakeTypeCode("CueP");
constexpr uint32_t kCommandReport = MakeTypeCode("Cuec");
constexpr uint32_t kCommandReplaceDeckFiles = MakeTypeCode("Cuef");
constexpr uint32_t kCommandMovePlaybackChannel = MakeTypeCode("Cueh");
constexpr uint32_t kCommandSendDecks = MakeTypeCode("Cuei");
constexpr uint32_t kCommandSubcueByType = MakeTypeCode("Cueb");
constexpr uint32_t kCommandTrackFromTop = MakeTypeCode("Cuej");
constexpr uint32_t kCommandSendSupportFile = MakeTypeCode("Cuek");
constexpr uint32_t kReplyReport = MakeTypeCode("Cre}");
constexpr uint32_t kReplyAutoSelect = MakeTypeCode("Cre~");
constexpr uint32_t kWaitFadeCommand = MakeTypeCode("ovtO");
constexpr uint32_t kAutoSelectState = MakeTypeCode("ovtE");
constexpr uint32_t kDeckToUnit = MakeTypeCode("rlc0");

constexpr int32_t kLogSourceRecall = -3;
// The two kinds are the `what` of a subcue's stored "scd" Message. They choose the class that can
// read the data and must be put back on data that is saved again.
constexpr int32_t kMixerSettingsKind = 0;
constexpr int32_t kDeckKind = 3;

// Tests bit 4 of the subcue's "o_per". GetPermissionBits gives -1 for a missing node or field, so
// such a subcue counts as enabled: 3 & 4 is 0 (disabled), while 5 & 4 and -1 & 4 are both 4
// (enabled).
bool IsSubcueEnabled(const DataNode* subcue) {
  return (Zeb9CueProjectSession::GetPermissionBits(subcue != nullptr ? subcue->GetPayload().GetItem() : nullptr) &
          4) != 0;
}

// The input channel that feeds playback channel `channel` of `unit`: position `channel`
// of "chans" in the Message the configuration maps to that unit; -1 when missing.
int32_t PlaybackInputChannel(const Config& config, int32_t unit, int32_t channel) {
  const DoubleValueRangeMappingRef mapping =
      config.GetValueRangeMapping(ControlPointAddress(component::kReelix, component::kInput, component::kChannel));
  // A negative channel must stop here, because the read below casts it to an unsigned position.
  if (!mapping || channel < 0) return -1;
  DoubleValueRangeMapping::Iterator it = mapping->MakeIterator();
  const IndexRangeSet* units;
  MessageRef* description;
  while (it.GetNextKeyAndValue(units, description) == 0) {
    // The first entry that covers the unit and has a description decides; if its "chans" is too
    // short, the result is -1 and later entries are not tried.
    if (!units->ContainsIndex(static_cast<int16_t>(unit)) || !*description) continue;
    int32_t input = 0;
    if ((*description)->ReadInt32("chans", static_cast<uint32_t>(channel), input) != 0) return -1;
    // Keeping the low 16 bits makes a found input non-negative, so callers can take a negative
    // result as "missing".
    return input & 0xFFFF;
  }
  return -1;
}

}  // namespace

void Zeb9CueProjectSession::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg,
                                                       void* userData) {
  if (!msg) return;
  // The base runs first: only after it has handled a load does IsWaitingForTemplates() tell
  // whether the load is still pending. Marking hands out fresh sequence numbers, so answers about
  // the replaced project no longer count.
  CueProjectSession::MessageReceivedFromSession(from, msg, userData);
  // Every processor must confirm that it holds the project that replaced its own (a load
  // that waits behind a merge is marked when it runs; a merge when it is stored).
  if (msg->what == kZeb9LoadProject && !IsWaitingForTemplates()) MarkDeliveredForVerification(deliveredProcessors_);
}

// Covers the whole delivered table, since a merge changes the project that all these processors
// hold.
void Zeb9CueProjectSession::MergeStored() { MarkDeliveredForVerification(deliveredProcessors_); }

// A load whose externals went to the template thread is marked once they are stored.
void Zeb9CueProjectSession::TemplateWorkStored() {
  MarkDeliveredForVerification(deliveredProcessors_);
  FlushFrameOutput();
}

// True means the command belongs to this class, not that it succeeded: a request with missing
// fields or a failed allocation also ends here with true. False leaves the code to the caller.
// `msg` must not be null.
bool Zeb9CueProjectSession::DispatchDerivedCommand(AbstractReflectSession& from, const MessageRef& msg) {
  const Message& command = *msg;
  switch (command.what) {
    case kNoticeRecalledSubcues:
      RecallSubcues(command);
      return true;
    case kNoticeRecalledCues:
      RecallCues(command);
      return true;
    case kCommandConfigToMixer:
      (void)command.ReadBool("enabled", 0, sendConfigToMixer_);  // missing: unchanged
      return true;
    case kCommandFactoryDefault:
      ClearToFactoryDefault(from);
      return true;
    case kCommandPassToMixer:
      PassToMixer(command);
      return true;
    case kCommandReport: {
      // The reply starts as a copy of the request, so the requester gets its own fields back
      // beside "reporttext". If the text cannot be appended, no reply is sent.
      MessageRef reply = ObtainMessageCopyFromPool(command);
      if (!reply) return true;  // logged by the pool
      reply->what = kReplyReport;
      if (reply->AppendString("reporttext", BuildProjectReport()) == 0) {
        from.MessageReceivedFromSession(*this, reply, nullptr);
      }
      return true;
    }
    case kCommandReplaceDeckFiles:
      ReplaceInDeckFileNames(command);
      return true;
    case kCommandMovePlaybackChannel:
      MoveCueToPlaybackChannel(from, command);
      return true;
    case kCommandSendDecks:
      SendDecksToUnits(command);
      return true;
    case kCommandSubcueByType:
      NewSubcueByType(from, command);
      return true;
    case kCommandTrackFromTop:
      RunTrackFromTop(from, command);
      return true;
    case kCommandSendSupportFile:
      SendSupportFile(command);
      return true;
    default:
      return false;
  }
}

// Handles what the cue server itself must do when subcues are recalled: the wait/fade message goes
// to the mixer through the isolates watcher, the auto-select state to a GUI client. The two parts
// are independent, and an id that is missing, disabled or unreadable is skipped without stopping
// the rest.
void Zeb9CueProjectSession::RecallSubcues(const Message& msg) {
  const String subcues = ProjectPath() + "/subcues/";
  int32_t id = 0;
  for (uint32_t i = 0; msg.ReadInt32("subcueids", i, id) == 0; ++i) {
    const DataNode* scd = FindNodeByPath(subcues + IdText(id) + "/scd");
    // The enable bit sits on the subcue node, the parent of "scd"; the data sits on "scd" itself.
    if (scd == nullptr || !IsSubcueEnabled(scd->GetParent()) || !scd->GetPayload()) continue;
    // Data nodes are kept deflated: their parts are read from the inflated form.
    const MessageRef data = DecompressMessage(scd->GetPayload());
    if (!data) continue;
    MessageRef waitFade;
    if (data->ReadMessage("__wf", 0, waitFade) == 0 && waitFade) {
      // A wrong code is only logged; the message still goes on to the watcher.
      if (waitFade->what != kWaitFadeCommand) {
        (void)WriteLogLine(kLogError, "WaitFadeMessage for subcue %li had wrong command code (%lu)!\n",
                           static_cast<long>(id), static_cast<unsigned long>(waitFade->what));
      }
      // The cast also gives null when no filter is set, and then the wait/fade message is not
      // sent.
      IsolatesWatcher* watcher = dynamic_cast<IsolatesWatcher*>(isolatesFilter_.GetItem());
      if (watcher != nullptr) (void)watcher->SendFilteredMessage(waitFade, isolatesFilter_);  // the link logs failures
    }
    MessageRef autoSelect;
    // The code is readable on the stored form, so it is checked before this inner Message is
    // inflated separately from the data around it.
    if (data->ReadMessage("__as", 0, autoSelect) == 0 && autoSelect && autoSelect->what == kAutoSelectState) {
      const MessageRef inflated = DecompressMessage(autoSelect);
      MessageRef notice = ObtainMessageFromPool(kReplyAutoSelect);
      if (inflated && notice && notice->AppendMessage("msgs", inflated) == 0) {
        (void)FindNewestGUIClient(-1, notice);  // no GUI client: nobody to show it
      }
    }
  }
}

// Only writes log lines; nothing is recalled here. An id without a cue node still gets its line,
// just without a name: "Recalled Cue #12" instead of "Recalled Cue #12 (Opening)".
void Zeb9CueProjectSession::RecallCues(const Message& msg) {
  const String cues = ProjectPath() + "/cues/";
  int32_t id = 0;
  for (uint32_t i = 0; msg.ReadInt32("cueids", i, id) == 0; ++i) {
    char text[48];
    snprintf(text, sizeof(text), "Recalled Cue #%li", static_cast<long>(id));
    String line(text);
    const DataNode* cue = FindNodeByPath(cues + IdText(id));
    String name;
    if (cue != nullptr && cue->GetPayload() && cue->GetPayload()->ReadString("o_name", 0, name) == 0) {
      line = line + " (" + name + ")";
    }
    (void)AddLogEntry(OrvLogEntry(kLogInfo, line, kLogSourceRecall));  // out of memory: the line is lost
  }
}

void Zeb9CueProjectSession::ClearToFactoryDefault(AbstractReflectSession& from) {
  const DataNode* configNode = FindNodeByPath(ProjectPath() + "/config");
  // Fetched before the load replaces the project tree; this reference keeps the old configuration
  // alive until it is stored again below.
  const MessageRef config = configNode != nullptr ? configNode->GetPayload() : MessageRef();
  (void)WriteLogLine(kLogInfo, "Clearing Project to factory-default!\n");
  Message project;
  // The load is given the requester's host name, or an empty one when the session itself is the
  // sender.
  if (BuildDefaultProject(GetServerId(), project) == 0 &&
      LoadProjectFromMessage(&from != this ? from.PeerHostName() : String(), project, true) != 0) {
    (void)WriteLogLine(kLogError, "Zeb9CueProjectSession: the default project could not be fully loaded\n");
  }
  MarkHostDirty(nullptr, false);
  // The hardware stays as it is: its configuration survives, unless the default brings one.
  if (config && StoreDataNode(ProjectPath() + "/config", config, false, true, true, false, nullptr) != 0) {
    (void)WriteLogLine(kLogDebug, "Zeb9CueProjectSession: the default project keeps its own configuration\n");
  }
}

// Forwards the messages in their order and unchanged; unlike the wait/fade messages in
// RecallSubcues, they do not pass the isolates watcher.
void Zeb9CueProjectSession::PassToMixer(const Message& msg) {
  MessageRef message;
  for (uint32_t i = 0; msg.ReadMessage("msgs", i, message) == 0; ++i) {
    if (message) (void)MixerGateway().SendMessageToServer(message, nullptr);  // the link logs failures
  }
}

void Zeb9CueProjectSession::ReplaceInDeckFileNames(const Message& msg) {
  String oldText;
  String newText;
  if (msg.ReadString("oldstr", 0, oldText) != 0 || msg.ReadString("newstr", 0, newText) != 0) return;
  Queue<DataNodeRef> nodes;
  // The selected nodes are expected to be the data nodes directly below a subcue, as the lock and
  // the privilege are looked up on the parent. Collecting them first keeps the selection
  // independent of the changes made in the loop.
  SelectNodes(*this, msg, nodes);
  // The command as a whole needs the subcue privilege; each subcue it would change needs
  // it too, for that subcue, and must not be locked.
  const CueSession* requester = CurrentCueRequester();
  for (uint32_t i = 0; i < nodes.GetNumItems(); ++i) {
    const DataNode* subcue = nodes[i]->GetParent();
    if (subcue == nullptr) continue;
    const int32_t bits = GetPermissionBits(subcue->GetPayload().GetItem());
    // -1 means the subcue has no "o_per" and is treated as unlocked.
    if (bits != -1 && (bits & kPermissionEditable) == 0) {
      (void)WriteLogLine(kLogDebug, "Zeb9CueProjectSession: subcue %s is locked; its file names stay\n",
                         EscapeLogText(subcue->GetNodeName()).Cstr());
      continue;
    }
    int32_t index = -1;
    // The id becomes a 16-bit address component for the privilege check. Without the range test,
    // 40000 would wrap to -25536 and the check would ask about a different address.
    if (sscanf(subcue->GetNodeName().Cstr(), "%" SCNi32, &index) != 1 || index < 0 || index > INT16_MAX) continue;
    // Without a current requester there is no one to check, and only the lock applies.
    if (requester != nullptr &&
        !requester->IsActionPermittedAt(int32_t(Privilege::kEditSubcues), ControlPointAddress(int16_t(index)))) {
      (void)WriteLogLine(kLogWarning, "Zeb9CueProjectSession: %s may not edit subcue %s; its file names stay\n",
                         requester->DescriptionText().Cstr(), EscapeLogText(subcue->GetNodeName()).Cstr());
      continue;
    }
    (void)ReplaceDeckFileReferences(*nodes[i], oldText, newText);
  }
}

// Moves the playback of one cue from one channel to another by rewriting its subcues' data. The
// work has two phases: every new payload is computed from the unchanged project, then all are
// stored. Anything missing at the start ends the command before a change is made; an entry that
// fails later is left out alone.
void Zeb9CueProjectSession::MoveCueToPlaybackChannel(AbstractReflectSession& from, const Message& msg) {
  const ConfigRef config = GetMixerConfig();
  int32_t cueId = 0;
  int32_t oldValue = 0;
  int32_t newValue = 0;
  if (!config || msg.ReadInt32("cueid", 0, cueId) != 0 || msg.ReadInt32("tapxchn", 0, oldValue) != 0 ||
      msg.ReadInt32("tapxchn", 1, newValue) != 0) {
    return;
  }
  // "tapxchn" holds the old channel, then the new one, each as unit * 256 + channel: 16386 is unit
  // 64, channel 2.
  const int32_t oldUnit = oldValue / 256;
  const int32_t oldChannel = oldValue % 256;
  const int32_t newUnit = newValue / 256;
  const int32_t newChannel = newValue % 256;
  // Both forms of the address are needed: mixer settings name the channel by its mixer input, deck
  // data by unit and channel.
  const int32_t oldInput = PlaybackInputChannel(*config, oldUnit, oldChannel);
  const int32_t newInput = PlaybackInputChannel(*config, newUnit, newChannel);
  const String cuePath = ProjectPath() + "/cues/" + IdText(cueId);
  const DataNode* cue = FindNodeByPath(cuePath);
  if (cue == nullptr || !cue->HasAnyChildren() || FindNodeByPath(ProjectPath() + "/subcues") == nullptr ||
      oldInput < 0 || newInput < 0) {
    return;
  }
  // Storing may change the cue's entries, so the commands wait here until the iteration over its
  // children is over. It also means that two entries sharing a subcue both start from its old
  // data.
  Queue<MessageRef> commands;
  DataNode::ChildTable::Iterator it = cue->GetChildIterator();
  for (DataNodeRef* child = it.NextValue(); child != nullptr; child = it.NextValue()) {
    OrvSubcueEntry entry;
    if (!*child || !(*child)->GetPayload() || entry.SetFromMessage(*(*child)->GetPayload()) != 0 ||
        entry.GetSubcueID() < 0) {
      continue;
    }
    const String dataPath = ProjectPath() + "/subcues/" + IdText(entry.GetSubcueID()) + "/scd";
    const DataNode* scd = FindNodeByPath(dataPath);
    if (scd == nullptr || !scd->GetPayload()) continue;
    const MessageRef inflated = DecompressMessage(scd->GetPayload());
    if (!inflated) continue;
    MessageRef result;
    // The kind is taken from the stored Message, not from the inflated one.
    if (scd->GetPayload()->what == kMixerSettingsKind) {
      MixerParameterSubcueData data;
      MessageRef saved = ObtainMessageFromPool(kMixerSettingsKind);
      if (data.SetFromMessage(*inflated) != 0 ||
          data.SwapChannelIndices(0, 2, component::kInput, static_cast<int16_t>(oldInput),
                                  static_cast<int16_t>(newInput), 0) != 0 ||
          !saved || data.SaveToMessage(*saved) != 0) {
        continue;
      }
      // Set again after saving, so that the stored kind does not depend on what SaveToMessage
      // leaves in `what`.
      saved->what = kMixerSettingsKind;
      result = CompressMessage(saved, 6, true);
    } else if (scd->GetPayload()->what == kDeckKind) {
      ReelixDeckData deck;
      MessageRef saved = ObtainMessageFromPool(kDeckKind);
      if (deck.SetFromMessage(*inflated) != 0 ||
          deck.SwapUnitChannels(static_cast<int16_t>(oldUnit), static_cast<int16_t>(oldChannel),
                                static_cast<int16_t>(newUnit), static_cast<int16_t>(newChannel)) != 0 ||
          !saved || deck.SaveToMessage(*saved) != 0) {
        continue;
      }
      saved->what = kDeckKind;
      result = CompressMessage(saved, 9, true);
    }
    // A subcue of any other kind has left `result` null and gets no command. "cowkey" names the
    // cue entry, and the field named by the data path carries the new payload.
    MessageRef set = ObtainMessageFromPool(kZeb9SetPayloads);
    if (!result || !set || set->AppendString("cowkey", cuePath + "/" + (*child)->GetNodeName()) != 0 ||
        set->AppendMessage(dataPath, result) != 0 || commands.AppendItem(set) != 0) {
      continue;
    }
  }
  // The base's set command gives each entry its own copy of a subcue other cues share.
  for (uint32_t i = 0; i < commands.GetNumItems(); ++i) MessageReceivedFromSession(from, commands[i], nullptr);
}

// Sends the stored data of the selected deck subcues straight to the frames of their playback
// units; the project itself stays unchanged.
void Zeb9CueProjectSession::SendDecksToUnits(const Message& msg) {
  const ConfigRef config = GetMixerConfig();
  if (!config) return;
  Queue<DataNodeRef> nodes;
  SelectNodes(*this, msg, nodes);
  for (uint32_t i = 0; i < nodes.GetNumItems(); ++i) {
    const DataNode& node = *nodes[i];
    const MessageRef& stored = node.GetPayload();
    const MessageRef inflated = DecompressMessage(stored);
    ReelixDeckData deck;
    if (node.GetParent() == nullptr || !inflated || deck.SetFromMessage(*inflated) != 0) continue;
    // A deck that spans several units goes only to the frame of the lowest: with units 65 and 66,
    // that of unit 65.
    const int16_t unit = deck.GetUnits().GetSmallestFirst(32767);
    const Ref<IndexRangeSet> frames = config->GetSingleMapping(ControlPointAddress(component::kReelix,
                                                                                    component::kFrame, unit));
    const int16_t frame = frames ? frames->GetSmallestFirst(-1) : int16_t(-1);
    // No mapping or an empty one gives -1, and the deck is skipped.
    if (frame < 0) continue;
    // The payload belongs to the project tree, so the additions and removals below must happen on
    // a copy. The inflated form served only to find the unit; the data goes out as stored.
    MessageRef copy = ObtainMessageCopyFromPool(*stored);
    if (!copy || copy->AppendInt32("subcueid", NodeId(*node.GetParent())) != 0) continue;
    // The new code replaces the stored kind. The wait/fade and auto-select parts are dropped from
    // the copy; RecallSubcues handles them on the server.
    copy->what = kDeckToUnit;
    (void)copy->DeleteField(String("__wf"));  // absent fields need no removal
    (void)copy->DeleteField(String("__as"));
    SendMessageToDSP(static_cast<uint8_t>((kFirstPlaybackDeviceId + frame) & 0xFF), copy);
  }
}

}  // namespace msgkit
