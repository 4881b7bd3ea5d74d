// Zeb9CueProjectSessionTrackFromTop.cpp — track from top: a cue list's first entries merged into one recall.
#include "cued/Zeb9CueProjectSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "cued/CueProgrammingInternal.h"
#include "db/OrvCueEntry.h"
#include "db/ReelixDeckData.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <cstdio>

namespace msgkit {

using cueprog::IdText;

namespace {

constexpr uint32_t kReplyTrackFromTop = 0x43726581;  // "Cre" and 0x81
constexpr uint32_t kStopPlayer = MakeTypeCode("ovt8");
constexpr uint32_t kRecallExternals = MakeTypeCode("ovtG");
constexpr uint32_t kTrackedAutoSelect = MakeTypeCode("Cre~");
constexpr uint32_t kRecallItems = MakeTypeCode("CueG");

constexpr int32_t kTrackedMixerKind = 0;
constexpr int32_t kTrackedExternalsKind = 1;
constexpr int32_t kTrackedSyncMapKind = 2;
constexpr int32_t kTrackedDeckKind = 3;

constexpr int32_t kTrackAlways = 0;
constexpr int32_t kTrackLatestPerKey = 2;
constexpr int32_t kLastTrackFromTopId = 16383;

// Control-point writes without subscriber; flags 3 for the tracked values themselves.
constexpr int32_t kPlainWrite = 0;
constexpr int32_t kTrackedValueWrite = 3;

ControlPointAddress PlayerAddress(int16_t second, int16_t third, int16_t fourth, int32_t player) {
  return ControlPointAddress(component::kAutomation, second, third, fourth, static_cast<int16_t>(player));
}

int32_t SetPlayerValue(IControlPointValueUpdateGateway& gateway, const ControlPointAddress& address, int32_t value) {
  const SingleAddressSet addresses(address);
  const SingleValueSet values{ControlPointValue(value)};
  return gateway.SetControlPointValues(addresses, values, nullptr, kPlainWrite);
}

IndexedBlockAddressSet NamedBlock(std::initializer_list<int16_t> names) {
  IndexedBlockAddressSet block;
  for (int16_t name : names) (void)block.GetComponents().AppendItem(IndexRangeSet(name));  // checked by the caller
  return block;
}

int32_t CompareEntriesByWait(const OrvSubcueEntry* a, const OrvSubcueEntry* b, void*) {
  return Zeb9CueProjectSession::CompareSubcueEntriesByWait(*a, *b);
}

int32_t CompareSysexByWait(const SysexEntryRef* a, const SysexEntryRef* b, void*) {
  return Zeb9CueProjectSession::CompareSysexEntriesByWait(**a, **b);
}

}  // namespace

void Zeb9CueProjectSession::RunTrackFromTop(AbstractReflectSession& from, const Message& request) {
  int32_t cueListId = -1;
  int32_t entryIndex = 0;
  const bool haveList = request.ReadInt32("cuelistid", 0, cueListId) == 0;
  const String listPath = ProjectPath() + "/cuelists/" + IdText(cueListId);
  const DataNode* list = haveList ? FindNodeByPath(listPath) : nullptr;
  if (!haveList || request.ReadInt32("cueentryidx", 0, entryIndex) != 0 || list == nullptr ||
      list->GetIndex() == nullptr) {
    (void)WriteLogLine(kLogError, "TrackFromTop:  Couldn't find Cue List #%li\n",
                       static_cast<long>(haveList ? cueListId : -1));
    return;
  }
  int32_t player = -1;
  (void)request.ReadInt32("clplayerid", 0, player);  // absent: every player

  IControlPointValueUpdateGateway& gateway = MixerGateway();
  MessageRef stop = ObtainMessageFromPool(kStopPlayer);
  IndexRangeSet players;
  if (player >= 0 && players.AppendRange(IndexRange(static_cast<int16_t>(player), static_cast<int16_t>(player))) != 0) {
    return;
  }
  if (!stop || players.AddToMessage("irs", *stop) != 0) return;
  (void)gateway.SendMessageToServer(stop, nullptr);  // the link logs failures
  const ControlPointAddress activeList = PlayerAddress(component::kActive, component::kCueList, component::kID, player);
  const ControlPointAddress nextEntry = PlayerAddress(component::kNext, component::kCueEntry, component::kIndex, player);
  (void)SetPlayerValue(gateway, activeList, cueListId);
  (void)SetPlayerValue(gateway, nextEntry, 0);
  const uint64_t startMicros = CurrentTimeMicros();

  const DataNode::IndexQueue& order = *list->GetIndex();
  const int32_t count = static_cast<int32_t>(order.GetNumItems());
  const int32_t tracked = entryIndex < 0 ? 0 : (entryIndex >= count ? count : entryIndex + 1);
  const String cues = ProjectPath() + "/cues/";
  Queue<int32_t> ids;
  int32_t lastEntry = -1;
  for (int32_t i = 0; i < tracked; ++i) {
    const char* name = order[static_cast<uint32_t>(i)].Cstr();
    const int32_t entryNumber = atoi(name[0] == 'I' ? name + 1 : name);
    OrvCueEntry entry;
    if (LoadCueListEntry(cueListId, entryNumber, entry) != 0 || entry.GetCueID() < 0) continue;
    lastEntry = entryNumber;
    const DataNode* cue = FindNodeByPath(cues + IdText(entry.GetCueID()));
    Queue<OrvSubcueEntry> subcues;
    if (cue == nullptr || subcues.EnsureCapacity(cue->CountChildren()) != 0) {
      (void)WriteLogLine(kLogError, "TrackFromTop:  Couldn't find Cue #%li\n", static_cast<long>(entry.GetCueID()));
      continue;
    }
    DataNode::ChildTable::Iterator it = cue->GetChildIterator();
    for (const DataNodeRef* child = it.NextValue(); child != nullptr; child = it.NextValue()) {
      OrvSubcueEntry subcue;
      if (!*child || !(*child)->GetPayload() || subcue.SetFromMessage(*(*child)->GetPayload()) != 0) {
        (void)WriteLogLine(kLogError, "TrackFromTop:  Couldn't find Subcue Entry #%li\n",
                           static_cast<long>(*child ? atol((*child)->GetNodeName().Cstr()) : -1));
        continue;
      }
      (void)subcues.AppendItem(subcue);  // room was made above
    }
    subcues.SortRange(CompareEntriesByWait);
    for (uint32_t s = 0; s < subcues.GetNumItems(); ++s) {
      if (subcues[s].GetSubcueID() >= 0 && ids.AppendItem(subcues[s].GetSubcueID()) != 0) return;
    }
  }
  // Only the last use of a subcue stays positive: its settings count once, there.
  {
    Hashtable<int32_t, bool> seen;
    for (uint32_t i = ids.GetNumItems(); i-- > 0;) {
      if (seen.ContainsKey(ids[i])) {
        ids[i] = -ids[i];
      } else if (seen.PutValue(ids[i], true) != 0) {
        return;
      }
    }
  }

  MixerParameterSubcueData mixer;
  SysexSubcueData externals;
  int32_t errorCode = 0;
  if (CreateTrackFromTopSet(mixer, externals, ids, errorCode) != 0) {
    (void)WriteLogLine(kLogError, "TrackFromTop:  CreateTrackFromTopSet() failed, errCode=%li\n",
                       static_cast<long>(errorCode));
    return;
  }

  gateway.BeginBatch(nullptr);
  const MessageRef waitFade = mixer.CreateWaitFadeMessage(true, false);
  if (waitFade) (void)gateway.SendMessageToServer(waitFade, nullptr);
  if (mixer.HasSelections()) {
    const MessageRef select = mixer.CreateSelectMessage(false);
    MessageRef notice = ObtainMessageFromPool(kTrackedAutoSelect);
    if (select && notice && notice->AppendMessage("msgs", select) == 0) (void)FindNewestGUIClient(-1, notice);
  }
  const MixerParameterEntryQueue& entries = mixer.GetEntries();
  for (uint32_t i = entries.GetNumItems(); i-- > 0;) {
    const MixerParameterAddressesEntry& entry = *entries[i];
    const IndexedBlockAddressSet& addresses = entry.GetAddresses();
    const SingleValueSet values(entry.GetTarget().value, addresses.GetSize());
    if (gateway.SetControlPointValues(addresses, values, nullptr, kTrackedValueWrite) != 0) {
      (void)WriteLogLine(kLogError, "Couldn't send TrackFromTop control points [%s]\n",
                         addresses.ToString(true, true).Cstr());
    }
  }
  if (!externals.GetEntries().IsEmpty()) {
    MessageRef recall = ObtainMessageFromPool(kRecallExternals);
    MessageRef saved = ObtainMessageFromPool(kTrackedExternalsKind);
    if (recall && saved && externals.SaveToMessage(*saved) == 0 && recall->AppendMessage("ssd", saved) == 0) {
      (void)gateway.SendMessageToServer(recall, nullptr);
    } else {
      (void)WriteLogLine(kLogError, "TrackFromTop:  externals of cue list #%li could not be sent\n",
                         static_cast<long>(cueListId));
    }
  }
  (void)SetPlayerValue(gateway, nextEntry, tracked);
  (void)gateway.EndBatch();  // the link logs failures

  (void)WriteLogLine(kLogInfo, "TrackFromTop to index #%li of cue list #%li succeeded.  (Execution time was %llums)\n",
                     static_cast<long>(tracked), static_cast<long>(cueListId),
                     static_cast<unsigned long long>((CurrentTimeMicros() - startMicros) / 1000));
  trackFromTopId_ = (trackFromTopId_ % kLastTrackFromTopId) + 1;
  if (lastEntry >= 0) SendTrackFromTopDone(player, cueListId, lastEntry, trackFromTopId_);

  MessageRef reply = ObtainMessageFromPool(kReplyTrackFromTop);
  if (!reply || reply->AppendInt32("tftc", lastEntry >= 0 ? trackFromTopId_ : -1) != 0) return;
  if (request.HasField(String("pingtag")) && request.CopyFieldTo(String("pingtag"), *reply) != 0) return;
  from.MessageReceivedFromSession(*this, reply, nullptr);
}

int32_t Zeb9CueProjectSession::CreateTrackFromTopSet(MixerParameterSubcueData& mixer, SysexSubcueData& externals,
                                                     const Queue<int32_t>& ids, int32_t& errorCode) {
  // Externals to replay, by key in first-met order: "\t\t<n>" for every always-entry,
  // the entry's own key for latest-per-key entries.
  Hashtable<String, SysexEntryRef> keyed;
  uint32_t unkeyed = 0;
  const String subcues = ProjectPath() + "/subcues/";
  for (uint32_t q = 0; q < ids.GetNumItems(); ++q) {
    const int32_t id = ids[q];
    const int32_t subcueId = id < 0 ? -id : id;
    const String subcuePath = subcues + IdText(subcueId);
    const DataNode* scd = FindNodeByPath(subcuePath + "/scd");
    if (scd == nullptr || !scd->GetPayload()) {
      errorCode = id + 10000;
      return -1;
    }
    const int32_t kind = static_cast<int32_t>(scd->GetPayload()->what);
    if (id < 0 && kind != kTrackedExternalsKind) continue;
    const MessageRef data = DecompressMessage(scd->GetPayload());
    if (!data) {
      errorCode = id + 30000;
      return -1;
    }
    switch (kind) {
      case kTrackedMixerKind: {
        MixerParameterSubcueData settings;
        if (settings.SetFromMessage(*data) != 0 || mixer.MergeFrom(settings, true, false, nullptr, nullptr) != 0) {
          errorCode = id + 50000;
          return -1;
        }
        break;
      }
      case kTrackedExternalsKind: {
        SysexSubcueData sysex;
        if (sysex.SetFromMessage(*data) != 0) {
          errorCode = id + 150000;
          return -1;
        }
        Queue<SysexEntryRef>& entries = sysex.GetEntries();
        entries.SortRange(CompareSysexByWait);
        for (uint32_t e = 0; e < entries.GetNumItems(); ++e) {
          const SysexEntryRef& entry = entries[e];
          if (!entry || !entry->IsEnabled()) continue;
          if (entry->GetTrackFromTopMode() == kTrackAlways) {
            char key[24];
            snprintf(key, sizeof(key), "\t\t%lu", static_cast<unsigned long>(++unkeyed));
            if (keyed.PutValue(String(key), entry) != 0) {
              errorCode = id + 450000;
              return -1;
            }
          } else if (entry->GetTrackFromTopMode() == kTrackLatestPerKey) {
            if (keyed.PutValue(entry->GetTrackFromTopKey(), entry) != 0 ||
                keyed.MoveToBack(entry->GetTrackFromTopKey()) != 0) {
              errorCode = id + 550000;
              return -1;
            }
          }
        }
        break;
      }
      case kTrackedSyncMapKind: {
        MessageRef recall = ObtainMessageFromPool(kRecallItems);
        if (recall && recall->AppendBool("nodelay", true) == 0 && recall->AppendString("!SnKy", subcuePath) == 0) {
          MessageReceivedFromSession(*this, recall, nullptr);
        }
        break;
      }
      case kTrackedDeckKind: {
        ReelixDeckData deck;
        if (deck.SetFromMessage(*data) != 0) {
          errorCode = id + 70000;
          return -1;
        }
        if (deck.GetUnits().IsEmpty() || deck.GetDecks().IsEmpty()) break;
        String name;
        const bool named = scd->GetParent() != nullptr && scd->GetParent()->GetPayload() &&
                           scd->GetParent()->GetPayload()->ReadString("o_name", 0, name) == 0;
        if (MergeDeckMedia(mixer, deck, scd->GetPayload(), named ? &name : nullptr) != 0) {
          errorCode = id + 70000;
          return -1;
        }
        break;
      }
      default:
        break;
    }
  }
  // The players' own state is never part of a recall.
  if (mixer.RemoveEntriesWithComponentPrefix(NamedBlock({component::kReelix, component::kDeck, component::kStatus})) <
          0 ||
      mixer.RemoveEntriesWithComponentPrefix(NamedBlock({component::kAutomation, component::kActive})) < 0) {
    errorCode = 750000;
    return -1;
  }
  Hashtable<String, SysexEntryRef>::Iterator it = keyed.MakeIterator();
  const String* key;
  SysexEntryRef* entry;
  while (it.GetNextKeyAndValue(key, entry) == 0) {
    SysexEntryRef copy(new (std::nothrow) SysexEntry(**entry));
    if (!copy || externals.GetEntries().AppendItem(copy) != 0) {
      errorCode = 750000;
      return -1;
    }
    copy->SetWaitTimeMillis(0);
  }
  return 0;
}

int32_t Zeb9CueProjectSession::MergeDeckMedia(MixerParameterSubcueData& mixer, const ReelixDeckData& deck,
                                              const MessageRef& stored, const String* name) {
  IndexedBlockAddressSet media = NamedBlock({component::kReelix, component::kDeck, component::kMedia});
  Queue<IndexRangeSet>& components = media.GetComponents();
  if (components.GetNumItems() != 3 || components.AppendItem(deck.GetUnits()) != 0 ||
      components.AppendItem(deck.GetDecks()) != 0) {
    return -1;
  }
  MixerParameterAddressesEntryRef entry(new (std::nothrow) MixerParameterAddressesEntry);
  Ref<MixerParameterSubcueData> single(new (std::nothrow) MixerParameterSubcueData);
  if (!entry || !single || entry->SetAddresses(media) != 0) return -1;
  entry->GetTarget().value = ControlPointValue(stored);
  entry->GetTarget().hasValue = true;
  static_cast<AutoSelectState&>(*single) = deck;
  if (single->GetEntries().AppendItem(entry) != 0 || mixer.MergeFrom(*single, true, false, nullptr, nullptr) != 0) {
    return -1;
  }
  if (name == nullptr) return 0;
  IndexedBlockAddressSet labels = media;
  labels.GetComponents()[2] = IndexRangeSet(component::kLabel);
  const SingleValueSet values(ControlPointValue(*name), labels.GetSize());
  return mixer.MergeValues(labels, values, true, nullptr, nullptr);
}

}  // namespace msgkit
