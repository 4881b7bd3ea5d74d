// Zeb9CueProjectSessionSummaries.cpp — per cue the playback channels its deck subcues use, and the deck subcues' marks.
#include "cued/Zeb9CueProjectSession.h"

#include "cued/CueProgrammingInternal.h"
#include "db/OrvSubcueHeader.h"
#include "db/ReelixDeckEntry.h"
#include "msgkit/reflector/NodePathMatcher.h"
#include "msgkit/util/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit {

using cueprog::IdText;

namespace {

constexpr const char* kSummaryField = "c_rlch";
constexpr const char* kSummaryEntrySubcue = "se_scid";

// Entry kinds that play on deck channels.
bool CountsForChannels(uint8_t kind) {
  // Kinds 1 to 4, 9 to 11 and those above 13 add nothing to the channel texts, though
  // RecordDeckFileUsers still records their files.
  switch (kind) {
    case 0:
    case 5:
    case 6:
    case 7:
    case 8:
    case 12:
    case 13:
      return true;
    default:
      return false;
  }
}

// ",<key>:<count>" for every key, in table order.
String ChannelText(const Hashtable<int32_t, int32_t>& counts) {
  // Keys 3 and 260 with counts 2 and 1 give ",3:2,260:1"; an empty table gives an empty text. The
  // comma before every pair is what AddChannelText searches for.
  String text;
  Hashtable<int32_t, int32_t>::Iterator it = counts.MakeIterator();
  const int32_t* key;
  int32_t* count;
  while (it.GetNextKeyAndValue(key, count) == 0) {
    // Two 32-bit numbers take at most 11 characters each, which with comma, colon and terminator
    // makes 25.
    char pair[32];
    snprintf(pair, sizeof(pair), ",%li:%li", static_cast<long>(*key), static_cast<long>(*count));
    (void)text.AppendString(String(pair));  // out of memory: the text stays short
  }
  return text;
}

// Adds the pairs of a channel text to `counts`; pairs that do not parse are skipped.
void AddChannelText(const String& text, Hashtable<int32_t, int32_t>& counts) {
  // Counts add up across calls: reading ",3:2,260:1" into a table that holds 3 with count 1 leaves
  // 3 with count 3 and 260 with count 1.
  const char* p = text.Cstr();
  while ((p = strchr(p, ',')) != nullptr) {
    char* end = nullptr;
    const long key = strtol(p + 1, &end, 10);
    if (end == p + 1 || *end != ':') {
      // Steps over the comma just examined; without this strchr would find the same one forever.
      ++p;
      continue;
    }
    const long count = strtol(end + 1, &end, 10);
    int32_t* sum = counts.GetOrPut(static_cast<int32_t>(key), 0);
    if (sum != nullptr) *sum += static_cast<int32_t>(count);
    // `end` is at the first character after the count, usually the next comma, which the search
    // must still see.
    p = end;
  }
}

// Compares instead of subtracting, because a difference of two int32_t values can overflow.
int32_t CompareKeys(const int32_t* a, const int32_t* b, void*) { return *a < *b ? -1 : (*a > *b ? 1 : 0); }

// "(units,decks)", one-based; no units gives nothing before the comma, no decks "*".
String UnitDeckMark(const ReelixDeckData& deck) {
  return String("(") + deck.GetUnits().ToString(false, true) + "," + deck.GetDecks().ToString(true, true) + ")";
}

// The subcue's entry-subcue id from a cue entry message; -1 without one.
int32_t EntrySubcue(const Message* entry) {
  int32_t id = -1;
  if (entry == nullptr || entry->ReadInt32(kSummaryEntrySubcue, 0, id) != 0) return -1;
  return id;
}

}  // namespace

// A positive delta records the deck's files and rebuilds the subcue's channel text. A negative one
// withdraws the files and leaves `counts` empty, which removes the text further down. If the text
// changed and a cue uses the subcue, it is queued for SummariseCues.
void Zeb9CueProjectSession::CountDeckReferences(int32_t subcueId, const ReelixDeckData& deck, int32_t delta) {
  CueProjectSession::CountDeckReferences(subcueId, deck, delta);
  Hashtable<int32_t, int32_t> counts;
  if (delta < 0) {
    RecordDeckFileUsers(subcueId, deck, false);
  } else if (delta > 0) {
    RecordDeckFileUsers(subcueId, deck, true);
    // The new mark only waits here; UndoBatchEnding writes it to the node.
    if (GetBatchDepth() > 0) QueueDeckMarkUpdate(subcueId, deck);
    Queue<int16_t> units;
    for (uint32_t r = 0; r < deck.GetUnits().GetNumRanges(); ++r) {
      const IndexRange& range = deck.GetUnits().GetRanges()[r];
      // The 32-bit counter can step past 32767, so the loop ends for any 16-bit last unit.
      for (int32_t u = range.GetFirst(); u <= range.GetLast(); ++u) {
        if (units.AppendItem(static_cast<int16_t>(u)) != 0) return;
      }
    }
    // A deck without units is counted as unit 0, so its channels still appear in the text.
    if (units.IsEmpty() && units.AppendItem(0) != 0) return;
    ReelixDeckData::EntryTable::Iterator it = deck.GetEntries().MakeIterator();
    for (const ReelixDeckEntryRef* entry = it.NextValue(); entry != nullptr; entry = it.NextValue()) {
      if (!*entry || !CountsForChannels((*entry)->GetKind())) continue;
      const Queue<int16_t>& channels = (*entry)->GetChannels();
      for (uint32_t c = channels.GetNumItems(); c-- > 0;) {
        for (uint32_t u = units.GetNumItems(); u-- > 0;) {
          // Unit and channel share one key: unit 1, channel 4 gives 260, and unit 0, channel 4
          // gives 4. Keys stay distinct as long as channels are within 0 to 255.
          int32_t* count = counts.GetOrPut(units[u] * 256 + channels[c], 0);
          if (count == nullptr) return;  // out of memory: the old text stays
          ++*count;
        }
      }
    }
  }
  // `counts` is also empty after a positive delta if no entry plays on a channel; the subcue then
  // loses its text as well.
  if (counts.HasItems()) {
    const String text = ChannelText(counts);
    const String* held = deckSubcueChannelTexts_.GetValuePointer(subcueId);
    // An unchanged text ends the work here, so no cue is summarised again for nothing.
    if (held != nullptr && *held == text) return;
    if (deckSubcueChannelTexts_.PutValue(subcueId, text) != 0) return;
  } else if (deckSubcueChannelTexts_.RemoveEntry(subcueId) != 0) {
    return;  // had no text
  }
  // The text is already stored at this point. A subcue no cue uses needs no summary yet, and
  // CueEntryChanged finds the text once an entry refers to it.
  const int32_t* uses = GetSubcueUseCounts().GetValuePointer(subcueId);
  if (subcueId < 0 || uses == nullptr || *uses == 0) return;
  // Only the first pending subcue asks for a new pulse time; later ones join the queue until
  // SummariseCues clears it.
  if (deckSubcuesChanged_.IsEmpty()) MarkPulseTimeStale();
  (void)deckSubcuesChanged_.PutValue(subcueId, true);  // out of memory: the summary waits for the next change
}

// The key depends on the entry and the deck's unit, so a removal must get the deck as it was when
// added. With a different unit it would build other keys and leave the old listings behind.
void Zeb9CueProjectSession::RecordDeckFileUsers(int32_t subcueId, const ReelixDeckData& deck, bool add) {
  const int16_t unit = deck.GetUnits().GetSmallestFirst(0);
  ReelixDeckData::EntryTable::Iterator it = deck.GetEntries().MakeIterator();
  for (const ReelixDeckEntryRef* entry = it.NextValue(); entry != nullptr; entry = it.NextValue()) {
    if (!*entry) continue;
    const String key = (*entry)->GetCacheKey(static_cast<uint8_t>(unit));
    if (add) {
      // A subcue is listed once per entry, even under the same key. Removal takes out one listing
      // per entry, so the two balance.
      Queue<int32_t>* users = deckFileUsers_.GetOrPut(key);
      if (users == nullptr || users->AppendItem(subcueId) != 0) {
        (void)WriteLogLine(kLogError, "Zeb9CueProjectSession: deck file users of subcue %li not recorded\n",
                           static_cast<long>(subcueId));
      }
      continue;
    }
    Queue<int32_t>* users = deckFileUsers_.GetValuePointer(key);
    if (users == nullptr) continue;
    (void)users->RemoveFirstEqualItem(subcueId);  // not listed: nothing to remove
    // Keys without users are dropped; `users` is invalid after this and is not touched again.
    if (users->IsEmpty()) (void)deckFileUsers_.RemoveEntry(key);
  }
}

// Replaces the mark at the end of the header's type text, and of its name where that ends in the
// same mark. Texts without a mark, and marks that are already right, queue nothing.
void Zeb9CueProjectSession::QueueDeckMarkUpdate(int32_t subcueId, const ReelixDeckData& deck) {
  const String path = ProjectPath() + "/subcues/" + IdText(subcueId);
  OrvSubcueHeader header;
  if (LoadObject(path, header) != 0) return;
  const String& typeText = header.GetTypeText();
  const int32_t comma = typeText.IndexOfChar(',');
  if (comma < 0 || typeText.IndexOfChar(')') < 0) return;
  int32_t open = -1;
  // Finds the last '(' before the first comma, so brackets earlier in the text are kept: in "Deck
  // (A) (1,2)" the mark starts at index 9.
  for (int32_t i = 0; i < comma; ++i) {
    if (typeText.Cstr()[i] == '(') open = i;
  }
  if (open < 0) return;
  const String oldMark = typeText.Substring(static_cast<uint32_t>(open));
  const String newMark = UnitDeckMark(deck);
  if (oldMark == newMark) return;
  // `typeText` was obtained from `header` by reference and must not be read as the old text after
  // this call. `oldMark` is a separate string, which the name check still needs.
  header.SetTypeText(typeText.GetRange(0, static_cast<uint32_t>(open)) + newMark);
  const String& name = header.GetName();
  // A name that does not end in the old mark, such as one chosen by hand, stays as it is.
  if (name.EndsWith(oldMark)) header.SetName(name.GetRange(0, name.Length() - oldMark.Length()) + newMark);
  MessageRef saved = ObtainMessageFromPool();
  // Keyed by path, so a later change of the same subcue within the batch replaces the header
  // queued earlier.
  if (!saved || header.SaveToMessage(*saved) != 0 || pendingNodeUpdates_.PutValue(path, saved) != 0) {
    (void)WriteLogLine(kLogError, "Zeb9CueProjectSession: the mark of subcue %li could not be updated\n",
                       static_cast<long>(subcueId));
  }
}

void Zeb9CueProjectSession::CueEntryChanged(uint16_t cueId, const MessageRef& entry) {
  const int32_t subcue = EntrySubcue(entry.GetItem());
  // Subcues without a channel text add nothing to a summary, so their entries do not queue the
  // cue.
  if (subcue >= 0 && deckSubcueChannelTexts_.ContainsKey(static_cast<int16_t>(subcue))) CueChanged(cueId);
}

void Zeb9CueProjectSession::CueChanged(int32_t cueId) {
  // The table serves as a set: a cue changed several times before the next pass is summarised
  // once.
  if (cuesToSummarise_.IsEmpty()) MarkPulseTimeStale();
  (void)cuesToSummarise_.PutValue(cueId, true);  // out of memory: summarised at its next change
}

void Zeb9CueProjectSession::UndoBatchEnding() {
  CueProjectSession::UndoBatchEnding();
  if (pendingNodeUpdates_.IsEmpty()) return;
  Hashtable<String, MessageRef>::Iterator it = pendingNodeUpdates_.MakeIterator();
  const String* path;
  MessageRef* payload;
  while (it.GetNextKeyAndValue(path, payload) == 0) {
    // The node may have been removed since its header was queued; such an update is dropped.
    DataNode* node = FindNodeByPath(*path);
    if (node != nullptr) node->SetPayload(*payload, this, false);
  }
  pendingNodeUpdates_.Clear();
  // One flush after the loop covers all the updated headers.
  FlushPendingUpdates();
}

// Works in two steps: it first queues the cues whose entries refer to a changed deck subcue, then
// recomputes each queued cue's text from its entries' channel texts and stores it only where it
// differs.
void Zeb9CueProjectSession::SummariseCues() {
  if (!deckSubcuesChanged_.IsEmpty()) {
    DataNode* cues = FindNodeByPath(ProjectPath() + "/cues");
    if (cues != nullptr) {
      DataNode::ChildTable::Iterator it = cues->GetChildIterator();
      for (const DataNodeRef* cue = it.NextValue(); cue != nullptr; cue = it.NextValue()) {
        if (!*cue) continue;
        DataNode::ChildTable::Iterator entries = (*cue)->GetChildIterator();
        for (const DataNodeRef* entry = entries.NextValue(); entry != nullptr; entry = entries.NextValue()) {
          // An entry without a subcue gives -1, which never matches because CountDeckReferences
          // does not queue negative ids.
          if (*entry && deckSubcuesChanged_.ContainsKey(EntrySubcue((*entry)->GetPayload().GetItem()))) {
            (void)cuesToSummarise_.PutValue(atoi((*cue)->GetNodeName().Cstr()), true);
          }
        }
      }
    }
    deckSubcuesChanged_.Clear();
  }
  if (cuesToSummarise_.IsEmpty()) return;
  // Storing a summary changes the cue again: that asks for one more (unchanged) pass.
  Hashtable<int32_t, bool> toSummarise;
  // The loop runs over a local table, so cues queued while payloads are being set go into the
  // emptied member and do not disturb the iteration.
  toSummarise.SwapContents(cuesToSummarise_);
  DataNode* cues = FindNodeByPath(ProjectPath() + "/cues");
  bool changed = false;
  Hashtable<int32_t, bool>::Iterator it = toSummarise.MakeIterator();
  const int32_t* cueId;
  bool* unused;
  while (cues != nullptr && it.GetNextKeyAndValue(cueId, unused) == 0) {
    DataNodeRef cueRef;
    // Cues deleted since they were queued are skipped.
    if (cues->GetChild(IdText(*cueId), cueRef) != 0 || !cueRef || !cueRef->GetPayload()) continue;
    DataNode* cue = cueRef.GetItem();
    Hashtable<int32_t, int32_t> counts;
    DataNode::ChildTable::Iterator entries = cue->GetChildIterator();
    for (const DataNodeRef* entry = entries.NextValue(); entry != nullptr; entry = entries.NextValue()) {
      if (!*entry) continue;
      // Each entry counts on its own: two entries with the same subcue and text ",4:1" add up to
      // ",4:2".
      const String* text = deckSubcueChannelTexts_.GetValuePointer(EntrySubcue((*entry)->GetPayload().GetItem()));
      if (text != nullptr) AddChannelText(*text, counts);
    }
    // Sorting gives equal counts the same text whatever the order of entries. Otherwise a mere
    // reordering would look like a change and be stored.
    counts.SortByKey(CompareKeys);
    const String summary = ChannelText(counts);
    String current;
    (void)cue->GetPayload()->ReadString(kSummaryField, 0, current);  // missing: empty
    // This ends the cycle: the pass that follows a stored summary computes the same text and
    // stores nothing.
    if (summary == current) continue;
    // The change is made on a copy, as the current payload is reference-counted and may be held
    // elsewhere.
    MessageRef copy = ObtainMessageCopyFromPool(*cue->GetPayload());
    if (!copy || copy->OverwriteString(true, kSummaryField, summary) != 0) continue;
    cue->SetPayload(copy, this, false);
    changed = true;
  }
  if (changed) FlushPendingUpdates();
}

}  // namespace msgkit
