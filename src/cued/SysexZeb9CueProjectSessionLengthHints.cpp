// SysexZeb9CueProjectSessionLengthHints.cpp — length hints a playback unit reports, copied
// into the deck subcues that play the same file segments on the same unit.
#include "cued/SysexZeb9CueProjectSession.h"
#include "db/OrvSubcueHeader.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <cstdio>
#include <cstdlib>

namespace msgkit {

namespace {

constexpr int32_t kLengthHintCompression = 9;

// Decks are keyed by their lowest unit (0 without units), as the project's users are.
uint8_t KeyUnit(const ReelixDeckData& deck) { return static_cast<uint8_t>(deck.GetUnits().GetSmallestFirst(0)); }

String DeckDataPath(const String& project, int32_t id) {
  char tail[48];
  std::snprintf(tail, sizeof(tail), "/subcues/%i/scd", static_cast<int>(id));
  return project + tail;
}

// Same enabled flag, file, offset, loops and kind (and recording format for recordings).
bool SameFileSegment(const ReelixDeckEntry& a, const ReelixDeckEntry& b) { return a.SameMaterial(b); }

}  // namespace

int32_t SysexZeb9CueProjectSession::CollectDeckFileUsers(DeckFileUsers& out) {
  const DataNode* folder = FindNodeByPath(String("svproj/") + GetProjectName() + "/subcues");
  if (folder == nullptr) return 0;
  DataNode::ChildTable::Iterator it = folder->GetChildIterator();
  const String* name;
  const DataNodeRef* subcue;
  while ((name = it.NextKey()) != nullptr && (subcue = it.NextValue()) != nullptr) {
    DataNodeRef scd;
    if (!*subcue || (*subcue)->GetChild("scd", scd) != 0 || !scd) continue;
    const MessageRef data = DecompressMessage(scd->GetPayload());
    if (!data || data->what != static_cast<uint32_t>(kSubcueTypePlaybackDeck)) continue;
    ReelixDeckData deck;
    if (deck.SetFromMessage(*data) != 0) continue;
    const auto id = static_cast<int32_t>(std::strtol(name->Cstr(), nullptr, 10));
    ReelixDeckData::EntryTable::Iterator entries = deck.GetEntries().MakeIterator();
    for (const ReelixDeckEntryRef* entry = entries.NextValue(); entry != nullptr; entry = entries.NextValue()) {
      if (!*entry) continue;
      Queue<int32_t>* users = out.GetOrPut((*entry)->GetCacheKey(KeyUnit(deck)));
      if (users == nullptr || users->AppendItem(id) != 0) return -1;
    }
  }
  return 0;
}

void SysexZeb9CueProjectSession::PropagateLengthHints(const ReelixDeckData& reported) {
  DeckFileUsers users;
  if (CollectDeckFileUsers(users) == 0) PropagateLengthHints(reported, users);
}

void SysexZeb9CueProjectSession::PropagateLengthHints(const ReelixDeckData& reported, const DeckFileUsers& users) {
  const String project = String("svproj/") + GetProjectName();
  Hashtable<int32_t, Ref<ReelixDeckData>> loaded;  // a deck that did not read: an empty reference
  Queue<int32_t> changed;                          // in the order first changed
  const uint8_t unit = KeyUnit(reported);
  ReelixDeckData::EntryTable::Iterator it = reported.GetEntries().MakeIterator();
  for (const ReelixDeckEntryRef* r = it.NextValue(); r != nullptr; r = it.NextValue()) {
    if (!*r) continue;
    const ReelixDeckEntry& theirs = **r;
    const Queue<int32_t>* ids = users.GetValuePointer(theirs.GetCacheKey(unit));
    if (ids == nullptr) continue;
    for (uint32_t i = ids->GetNumItems(); i-- > 0;) {
      const int32_t id = (*ids)[i];
      Ref<ReelixDeckData>* deck = loaded.GetValuePointer(id);
      if (deck == nullptr) {
        Ref<ReelixDeckData> read;
        const DataNode* node = FindNodeByPath(DeckDataPath(project, id));
        const MessageRef data = node != nullptr ? DecompressMessage(node->GetPayload()) : MessageRef();
        if (data) {
          read = Ref<ReelixDeckData>(new ReelixDeckData);
          if (read->SetFromMessage(*data) != 0) read.ReleaseItem();
        }
        if (loaded.PutValue(id, read) != 0) continue;
        deck = loaded.GetValuePointer(id);
      }
      if (deck == nullptr || !*deck) continue;
      ReelixDeckData::EntryTable::Iterator entries = (*deck)->GetEntries().MakeIterator();
      for (const ReelixDeckEntryRef* e = entries.NextValue(); e != nullptr; e = entries.NextValue()) {
        ReelixDeckEntry* ours = e->GetItem();
        if (ours == nullptr || ours->GetLengthHint() == theirs.GetLengthHint() ||
            ours->GetPlayLength() != theirs.GetPlayLength() || ours->GetLoops() != theirs.GetLoops() ||
            !SameFileSegment(*ours, theirs)) {
          continue;
        }
        ours->SetLengthHint(theirs.GetLengthHint());
        if (changed.LastIndexOfItem(id) < 0) (void)changed.AppendItem(id);
      }
    }
  }
  for (uint32_t i = 0; i < changed.GetNumItems(); ++i) {
    const Ref<ReelixDeckData>* deck = loaded.GetValuePointer(changed[i]);
    MessageRef saved = GetMessageFromPool();
    if (deck == nullptr || !saved || (*deck)->SaveToMessage(*saved) != 0) continue;
    saved->what = static_cast<uint32_t>(kSubcueTypePlaybackDeck);
    const MessageRef packed = CompressMessage(saved, kLengthHintCompression, true);
    (void)StoreDataNode(DeckDataPath(project, changed[i]), packed ? packed : saved, true, true, false, false, nullptr);
  }
}

}  // namespace msgkit
