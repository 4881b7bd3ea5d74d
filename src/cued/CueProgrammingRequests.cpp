// CueProgrammingRequests.cpp — keyed requests for the mixer's current values of subcues, their answers, 'CueX', 'CueY' and 'CueZ'.
#include "cued/CueProjectSession.h"

#include "cued/CueProgrammingInternal.h"
#include "db/OrvCue.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

constexpr uint32_t kProgrammingStartedReply = MakeTypeCode("Crey");
constexpr uint32_t kProgrammingDoneReply = MakeTypeCode("Crez");
constexpr const char* kProgramTypeField = "ststr";
constexpr const char* kProgrammingKeyField = "progkey";
constexpr const char* kProgrammingCountField = "prognum";
constexpr const char* kSubcueKeyPrefix = "US";
constexpr const char* kEndOfCuePrefix = "ENDUC";
constexpr const char* kProgrammingKeyMark = "PROG_";
// Updated data is written often, while the mixer answers: a quicker level than the
// project's own.
constexpr int32_t kCapturedDataCompressionLevel = 6;

// Reads one decimal number of a "US" key up to the next ":"; -1 when it is missing or
// does not fit an id (a key is outside text: no wrapped number may name a real cue).
int64_t NextKeyNumber(const char*& text) {
  if (*text == '\0') return -1;
  const char* colon = strchr(text, ':');
  int64_t value = -1;
  if (colon != text) {
    char* end = nullptr;
    value = strtoll(text, &end, 10);
    if (end == text || value < INT32_MIN || value > INT32_MAX) value = -1;
  }
  text = colon != nullptr ? colon + 1 : text + strlen(text);
  return value;
}

bool ReadsAsCue(const DataNode* node) {
  OrvCue cue;
  return node != nullptr && node->GetPayload() && cue.SetFromMessage(*node->GetPayload()) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Requests

int32_t CueProjectSession::RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses) {
  IControlPointValueUpdateGateway* gateway = IControlPointValueSubscriber::GetGateway();
  if (gateway == nullptr) gateway = GetDefaultControlPointValueUpdateGateway();
  if (gateway == nullptr || gateway->RequestKeyedValues(key, addresses, 0, this) != 0) return -1;
  int32_t* count = pendingKeyedRequests_.GetOrPut(key, 0);
  if (count != nullptr) ++*count;  // out of memory: its answer is then ignored, as for a cancelled key
  return 0;
}

int32_t CueProjectSession::GetPendingKeyedRequests(const String& key) const {
  int32_t count = 0;
  (void)pendingKeyedRequests_.ReadValue(key, count);  // absent: 0
  return count;
}

int32_t CueProjectSession::RequestSubcueUpdate(int32_t subcueId, int32_t copyCue, int32_t summaryCue,
                                               int32_t replyClient, const String* programmingKey, bool blanks) {
  if (subcueId < 0) return -1;
  const String subcuePath = String("svproj/") + projectName_ + "/subcues/" + cueprog::IdText(subcueId);
  const DataNode* data = FindNodeByPath(subcuePath + "/" + cueprog::kSubcueDataName);
  if (data == nullptr || !data->GetPayload() || data->GetParent() == nullptr || !data->GetParent()->GetPayload()) {
    return -1;
  }
  int32_t type = kSubcueTypeMixerSettings;
  (void)data->GetParent()->GetPayload()->ReadInt32("sc_type", 0, type);  // absent: mixer settings
  if (type != kSubcueTypeMixerSettings && type != kSubcueTypePlaybackDeck) return -1;
  const MessageRef plain = DecompressMessage(data->GetPayload());
  MixerParameterSubcueData settings;
  if (!plain || settings.SetFromMessage(*plain) != 0) return -1;
  if (blanks && settings.RemoveEntriesByValueState(false) != 0) return -1;
  const ControlPointAddressSetRef addresses = settings.GetAddressSet(true, false, true);
  if (!addresses) return -1;
  char key[96];
  snprintf(key, sizeof(key), "US%lu:%li:%li:%li:", static_cast<unsigned long>(subcueId), static_cast<long>(copyCue),
           static_cast<long>(summaryCue), static_cast<long>(replyClient));
  String fullKey(key);
  if (programmingKey != nullptr) fullKey = fullKey + kProgrammingKeyMark + *programmingKey;
  return RequestKeyedValues(fullKey, addresses);
}

int32_t CueProjectSession::UpdateCueFromMixer(int32_t cueId, bool updateExisting, bool notQuiet, bool blanks) {
  const DataNode* cue = FindNodeByPath(String("svproj/") + projectName_ + "/cues/" + cueprog::IdText(cueId));
  if (cue == nullptr) return 0;
  Queue<int32_t> subcueIds;
  Hashtable<int32_t, bool> seen;
  DataNode::ChildTable::Iterator it = cue->GetChildIterator();
  DataNodeRef* entry;
  while ((entry = it.NextValue()) != nullptr) {
    int32_t id = -1;
    if (!(*entry)->GetPayload() || (*entry)->GetPayload()->ReadInt32(cueprog::kEntrySubcueField, 0, id) != 0 ||
        id < 0 || seen.ContainsKey(id)) {
      continue;
    }
    if (seen.PutValue(id, true) != 0 || subcueIds.AppendItem(id) != 0) return -1;
  }
  if (subcueIds.IsEmpty()) return 0;
  if (pendingCueUpdates_.PutValue(cueId, 0) != 0) return -1;
  for (uint32_t i = 0; i < subcueIds.GetNumItems(); ++i) {
    (void)RequestSubcueUpdate(subcueIds[i], updateExisting ? -1 : cueId, notQuiet ? cueId : -1, -1, nullptr,
                              blanks);  // a subcue with nothing to ask is left out of the summary
  }
  char key[32];
  snprintf(key, sizeof(key), "ENDUC%c%lu", updateExisting ? 'U' : 'D', static_cast<unsigned long>(cueId));
  // Asked last on the same gateway, so its answer follows the cue's subcue answers.
  return RequestKeyedValues(String(key), ControlPointAddressSetRef());
}

void CueProjectSession::ProgramSubcuesByType(const Message& msg, bool withCue) {
  Hashtable<String, bool> types;
  String text;
  for (uint32_t i = 0; msg.ReadString(kProgramTypeField, i, text) == 0; ++i) {
    if (types.PutValue(text, true) != 0) return;  // logged by the table
  }
  String programmingKey;
  (void)msg.ReadString(kProgrammingKeyField, 0, programmingKey);  // absent: empty
  AbstractReflectSession* requester = CurrentRequester();
  const int32_t replyClient = requester != nullptr ? static_cast<int32_t>(atol(requester->SessionIdText())) : -1;
  if (types.IsEmpty()) return;
  const DataNode* subcues = FindNodeByPath(String("svproj/") + projectName_ + "/subcues");
  Queue<DataNodeRef> cues;
  cueprog::SelectNodes(*this, msg, cues);
  int32_t sent = 0;
  for (uint32_t c = 0; c < cues.GetNumItems() && subcues != nullptr; ++c) {
    const int32_t cueId = cueprog::NodeId(*cues[c]);
    if (cueId < 0) continue;
    DataNode::ChildTable::Iterator it = cues[c]->GetChildIterator();
    DataNodeRef* entry;
    while ((entry = it.NextValue()) != nullptr) {
      int32_t subcueId = -1;
      OrvSubcueHeader header;
      if (!(*entry)->GetPayload() ||
          (*entry)->GetPayload()->ReadInt32(cueprog::kEntrySubcueField, 0, subcueId) != 0 ||
          !cueprog::ReadSubcueHeader(subcues->FindChild(cueprog::IdText(subcueId)), header)) {
        continue;
      }
      if (header.GetSubcueType() != kSubcueTypeMixerSettings && header.GetSubcueType() != kSubcueTypePlaybackDeck) {
        continue;
      }
      if (!types.ContainsKey(header.GetTypeText())) continue;
      if (RequestSubcueUpdate(subcueId, withCue ? cueId : -1, -1, replyClient, &programmingKey, false) == 0) ++sent;
    }
  }
  if (sent == 0 || requester == nullptr) return;
  MessageRef reply = ObtainMessageFromPool(kProgrammingStartedReply);
  if (!reply || reply->AppendInt32(kProgrammingCountField, sent) != 0 ||
      reply->AppendString(kProgrammingKeyField, programmingKey) != 0) {
    return;  // logged by the pool
  }
  requester->MessageReceivedFromSession(*this, reply, nullptr);
}

void CueProjectSession::CancelProgramming(const Message& msg) {
  IControlPointValueUpdateGateway* gateway = IControlPointValueSubscriber::GetGateway();
  if (gateway == nullptr) gateway = GetDefaultControlPointValueUpdateGateway();
  String programmingKey;
  for (uint32_t i = 0; msg.ReadString(kProgrammingKeyField, i, programmingKey) == 0; ++i) {
    const String mark = String(kProgrammingKeyMark) + programmingKey;
    Queue<String> cancelled;
    Hashtable<String, int32_t>::Iterator it = pendingKeyedRequests_.MakeIterator();
    const String* key;
    while ((key = it.NextKey()) != nullptr) {
      // A substring test: key 1 also cancels the runs of key 12.
      if (key->FindText(mark) >= 0) (void)cancelled.AppendItem(*key);
    }
    for (uint32_t k = 0; k < cancelled.GetNumItems(); ++k) {
      if (gateway != nullptr) (void)gateway->CancelKeyedValues(cancelled[k], this);  // forgotten here either way
      (void)pendingKeyedRequests_.RemoveEntry(cancelled[k]);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Answers

void CueProjectSession::GatewayConnectionChanged() {
  // No answer comes for what was in flight, so no end marker either.
  pendingKeyedRequests_.Clear();
  pendingCueUpdates_.Clear();
}

void CueProjectSession::KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                                            const ControlPointValueSetRef& values) {
  int32_t count = 0;
  // A cancelled key, or one sent before the link changed, has no business here any more.
  if (pendingKeyedRequests_.ReadValue(key, count) != 0) return;
  if (count <= 1) {
    (void)pendingKeyedRequests_.RemoveEntry(key);
  } else {
    (void)pendingKeyedRequests_.PutValue(key, count - 1);
  }

  const String projectPath = String("svproj/") + projectName_;
  if (key.Length() > 5 && key.StartsWith(kEndOfCuePrefix)) {
    const int32_t cueId = static_cast<int32_t>(atol(key.Cstr() + 6));
    int32_t updated = 0;
    (void)pendingCueUpdates_.RemoveEntry(cueId, &updated);  // none: 0
    // The mixer answers an end marker with empty sets; none at all means the request
    // ended unanswered (the link went down), and the cue's update did not finish.
    if (!addresses && !values) return;
    char line[128];
    snprintf(line, sizeof(line),
             key.Cstr()[5] == 'U' ? "Updated %lu subcues in cue %lu" : "Captured differences for %lu subcues in cue %lu",
             static_cast<unsigned long>(updated), static_cast<unsigned long>(cueId));
    String text(line);
    const DataNode* cue = FindNodeByPath(projectPath + "/cues/" + cueprog::IdText(cueId));
    OrvCue reader;
    if (cue != nullptr && cue->GetPayload() && reader.SetFromMessage(*cue->GetPayload()) == 0) {
      text = text + ": " + reader.GetName();
    }
    (void)WriteLogLine(kLogInfo, "%s\n", EscapeLogText(text).Cstr());
    return;
  }
  if (!key.StartsWith(kSubcueKeyPrefix) || !addresses || !values) return;
  const char* fields = key.Cstr() + 2;
  const int64_t subcueId = NextKeyNumber(fields);
  const int64_t copyCue = NextKeyNumber(fields);
  const int64_t summaryCue = NextKeyNumber(fields);
  const int64_t replyClient = NextKeyNumber(fields);
  const String rest(fields);

  if (subcueId >= 0) {
    const String dataPath = projectPath + "/subcues/" + cueprog::IdText(subcueId) + "/" + cueprog::kSubcueDataName;
    const DataNode* data = FindNodeByPath(dataPath);
    if (data != nullptr && data->GetPayload()) {
      const MessageRef plain = DecompressMessage(data->GetPayload());
      MixerParameterSubcueData settings;
      bool changed = false;
      if (plain && settings.SetFromMessage(*plain) == 0 &&
          settings.MergeValues(*addresses, *values, false, nullptr, &changed) == 0) {
        ApplyCapturedSubcueData("Updated", nullptr, dataPath, settings, static_cast<int32_t>(subcueId),
                                static_cast<int32_t>(copyCue), static_cast<int32_t>(summaryCue));
        // No command ends here to write the changed objects' stamps.
        if (batchDepth_ == 0) FlushStamps();
      }
    }
  }
  if (replyClient >= 0 && rest.StartsWith(kProgrammingKeyMark)) {
    const AbstractReflectSessionRef session = FindSessionById(cueprog::IdText(replyClient).Cstr());
    MessageRef done = ObtainMessageFromPool(kProgrammingDoneReply);
    if (session && done &&
        done->AppendString(kProgrammingKeyField, rest.Substring(static_cast<uint32_t>(strlen(kProgrammingKeyMark)))) ==
            0) {
      session->MessageReceivedFromSession(*this, done, nullptr);
    }
  }
}

void CueProjectSession::ApplyCapturedSubcueData(const char* label, const char* logText, const String& dataPath,
                                                const MixerParameterSubcueData& data, int32_t subcueId,
                                                int32_t copyCue, int32_t summaryCue) {
  MessageRef plain = ObtainMessageFromPool(0);
  if (!plain || data.SaveToMessage(*plain) != 0) return;
  plain->what = 0;
  const MessageRef packed = CompressMessage(plain, kCapturedDataCompressionLevel, true);
  if (!packed) return;
  const String projectPath = String("svproj/") + projectName_;
  if (copyCue < 0) {
    if (StoreDataNode(dataPath, packed, true, false, false, false, nullptr) != 0) return;
    if (summaryCue == -2) {
      const DataNode* node = FindNodeByPath(dataPath);
      LogSubcueUpdate(node != nullptr ? node->GetParent() : nullptr, label, subcueId, subcueId);
      return;
    }
  } else {
    const String cuePath = projectPath + "/cues/" + cueprog::IdText(copyCue);
    const DataNode* cue = FindNodeByPath(cuePath);
    const DataNode* subcue = FindNodeByPath(projectPath + "/subcues/" + cueprog::IdText(subcueId));
    OrvSubcueHeader header;
    if (!ReadsAsCue(cue) || !cueprog::ReadSubcueHeader(subcue, header)) return;
    MessageRef request = ObtainMessageFromPool(0);
    if (!request || request->AppendString(kFieldKeys, cuePath) != 0) return;
    const int32_t chosen =
        FindOrCreateSubcue(projectPath + "/subcues/*/scd", packed, *request, header.GetTypeText(), nullptr);
    if (chosen >= 0 && chosen != subcueId) {
      // Only this cue moves to the new data; the other users keep the old subcue.
      Queue<DataNodeRef> entries;
      DataNode::ChildTable::Iterator it = cue->GetChildIterator();
      DataNodeRef* entry;
      while ((entry = it.NextValue()) != nullptr) (void)entries.AppendItem(*entry);
      for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
        int32_t pointsAt = -1;
        if (!entries[i]->GetPayload() ||
            entries[i]->GetPayload()->ReadInt32(cueprog::kEntrySubcueField, 0, pointsAt) != 0 || pointsAt != subcueId) {
          continue;
        }
        MessageRef moved = ObtainMessageCopyFromPool(*entries[i]->GetPayload());
        if (!moved || moved->OverwriteInt32(false, cueprog::kEntrySubcueField, 0, chosen) != 0) continue;
        (void)StoreDataNode(cuePath + "/" + entries[i]->GetNodeName(), moved, true, false, false, false, nullptr);
      }
    }
    if (chosen >= 0 && summaryCue == -2 && logText != nullptr) {
      LogSubcueUpdate(FindNodeByPath(projectPath + "/subcues/" + cueprog::IdText(chosen)), logText, subcueId, chosen);
    }
  }
  int32_t* counted = summaryCue >= 0 ? pendingCueUpdates_.GetValuePointer(summaryCue) : nullptr;
  if (counted != nullptr) ++*counted;
}

void CueProjectSession::LogSubcueUpdate(const DataNode* subcue, const char* label, int32_t oldId, int32_t newId) {
  if (label == nullptr) return;
  char line[96];
  snprintf(line, sizeof(line), "%s Subcue #%li", label, static_cast<long>(newId));
  String text(line);
  if (oldId != newId) {
    snprintf(line, sizeof(line), " (was #%li)", static_cast<long>(oldId));
    text = text + line;
  }
  OrvSubcueHeader header;
  if (cueprog::ReadSubcueHeader(subcue, header)) text = text + ": " + header.GetName();
  (void)WriteLogLine(kLogInfo, "%s\n", EscapeLogText(text).Cstr());
}

}  // namespace msgkit
