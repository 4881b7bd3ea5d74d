// Zeb9CueProjectSessionReport.cpp — the project as one plain-text report: lists, cues, subcues, files and deck sends.
#include "cued/Zeb9CueProjectSession.h"

#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "db/OrvCueList.h"
#include "db/OrvSubcueHeader.h"
#include "db/ReelixDeckData.h"
#include "db/SyncMapData.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "util/TimeCodeConversions.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace msgkit {

namespace {

// The version line of every Sonavo program of this release.
constexpr const char* kReportVersionText = "Sonavo v4.6.1 (Build #8819, Jan  2 2008)";
constexpr int16_t kReportUnits = 32;
constexpr int32_t kReportSendCells = 32;
constexpr uint32_t kReportLabelWidth = 11;

// One row of a cue list's send-assignment tables: the entry's index and cue, the cue's
// label cut and padded to its column, and the subcues the cue plays.
struct SendAssignmentRow {
  uint32_t index = 0;
  int32_t cueId = 0;
  String label;
  Queue<int32_t> subcueIds;
};

// A deck that a row's cue plays, and whether any of its entries feeds a send.
struct RowDeck {
  const ReelixDeckData* deck = nullptr;
  bool feedsSend = false;
};

bool FeedsSend(const ReelixDeckData& deck) {
  ReelixDeckData::EntryTable::Iterator entries = deck.GetEntries().MakeIterator();
  for (const ReelixDeckEntryRef* e = entries.NextValue(); e != nullptr; e = entries.NextValue()) {
    if (!*e) continue;
    const Queue<int16_t>& sends = (*e)->GetChannels();
    for (uint32_t k = 0; k < sends.GetNumItems(); ++k) {
      if (sends[k] >= 0) return true;
    }
  }
  return false;
}

void ReportFormat(String& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ReportFormat(String& out, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  (void)vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  (void)out.AppendChars(text);  // out of memory: the report stays shorter
}

void Append(String& out, const String& text) { (void)out.AppendString(text); }

// A child with its sort key read once (a sort reads each key about log n times).
struct KeyedChild {
  DataNodeRef node;
  String name;            // the payload's "o_name" (empty when missing)
  long number;            // the node name's decimal value
  uint32_t position = 0;  // in the child table's order
};

bool BeforeByNumber(const KeyedChild* a, const KeyedChild* b) { return a->number < b->number; }

bool BeforeByName(const KeyedChild* a, const KeyedChild* b) { return strcmp(a->name.Cstr(), b->name.Cstr()) < 0; }

// The folder's children, stably ordered by number or by object name. The sort moves
// pointers, not the keyed children: an in-place merge of thousands of them spent more
// than the rest of a report's listing swapping names and node handles.
Queue<DataNodeRef> OrderedChildren(const DataNode& folder, bool byName) {
  Queue<KeyedChild> keyed;
  DataNode::ChildTable::Iterator it = folder.GetChildIterator();
  for (const DataNodeRef* child = it.NextValue(); child != nullptr; child = it.NextValue()) {
    if (!*child) continue;
    KeyedChild entry{*child, String(), atol((*child)->GetNodeName().Cstr())};
    if (byName && (*child)->GetPayload()) (void)(*child)->GetPayload()->ReadString("o_name", 0, entry.name);
    if (keyed.AppendItem(std::move(entry)) != 0) break;  // out of memory: the rest is left out
  }
  Queue<const KeyedChild*> order;
  Queue<DataNodeRef> children;
  if (order.EnsureCapacity(keyed.GetNumItems(), true) != 0) return children;  // logged
  for (uint32_t i = 0; i < keyed.GetNumItems(); ++i) order[i] = &keyed[i];
  // Filled from empty, the queue's items lie in one array from its head on.
  const KeyedChild** first = order.HeadPointer();
  if (first != nullptr) std::stable_sort(first, first + order.GetNumItems(), byName ? BeforeByName : BeforeByNumber);
  for (uint32_t i = 0; i < order.GetNumItems(); ++i) {
    if (children.AppendItem(order[i]->node) != 0) break;
  }
  return children;
}

// A folder's children in both orders, each stable over the child table's order. A
// listing reads each child once in number order (the order the nodes were made in,
// so their memory is walked in step) and writes its by-name section from what it
// kept.
struct OrderedFolder {
  Queue<KeyedChild> keyed;
  Queue<const KeyedChild*> byNumber;
  Queue<const KeyedChild*> byName;
};

void OrderFolder(const DataNode& folder, OrderedFolder& out) {
  DataNode::ChildTable::Iterator it = folder.GetChildIterator();
  for (const DataNodeRef* child = it.NextValue(); child != nullptr; child = it.NextValue()) {
    if (!*child) continue;
    KeyedChild entry{*child, String(), atol((*child)->GetNodeName().Cstr()), out.keyed.GetNumItems()};
    if ((*child)->GetPayload()) (void)(*child)->GetPayload()->ReadString("o_name", 0, entry.name);
    if (out.keyed.AppendItem(std::move(entry)) != 0) break;  // out of memory: the rest is left out
  }
  for (Queue<const KeyedChild*>* order : {&out.byNumber, &out.byName}) {
    if (order->EnsureCapacity(out.keyed.GetNumItems(), true) != 0) return;  // logged
    for (uint32_t i = 0; i < out.keyed.GetNumItems(); ++i) (*order)[i] = &out.keyed[i];
    // Filled from empty, the queue's items lie in one array from its head on.
    const KeyedChild** first = order->HeadPointer();
    if (first != nullptr) {
      std::stable_sort(first, first + order->GetNumItems(), order == &out.byName ? BeforeByName : BeforeByNumber);
    }
  }
}

// The entry number of an ordered-index name: the digits after a leading "I".
int32_t EntryNumber(const String& name) {
  const char* text = name.Cstr();
  return atoi(text[0] == 'I' ? text + 1 : text);
}

char TriggerLetter(int32_t trigger) {
  switch (trigger) {
    case 0:
      return 'M';
    case 1:
      return 'A';
    case 2:
      return 'F';
    case 3:
      return 'T';
    default:
      return '?';
  }
}

// The description of a subcue's data at `indent`; empty for kinds without one.
String DescribeSubcueData(const Message& data, uint32_t indent) {
  switch (data.what) {
    case 0: {
      MixerParameterSubcueData mixer;
      return mixer.SetFromMessage(data) == 0 ? mixer.ToString(indent) : String();
    }
    case 1: {
      SysexSubcueData sysex;
      return sysex.SetFromMessage(data) == 0 ? sysex.ToString(static_cast<int32_t>(indent)) : String();
    }
    case 2: {
      SyncMapData map;
      return map.SetFromMessage(data) == 0 ? map.EntriesToString(static_cast<int32_t>(indent)) : String();
    }
    case 3: {
      ReelixDeckData deck;
      return deck.SetFromMessage(data) == 0 ? deck.ToString(static_cast<int32_t>(indent)) : String();
    }
    default:
      return String();
  }
}

// The largest first index of the set's ranges; 0x7FFF for an empty set.
int16_t LargestRangeStart(const IndexRangeSet& set) {
  int16_t largest = 0x7FFF;
  for (uint32_t r = 0; r < set.GetNumRanges(); ++r) {
    const int16_t first = set.GetRanges()[r].GetFirst();
    if (r == 0 || first > largest) largest = first;
  }
  return largest;
}

int32_t CompareFileNames(const String* a, const String* b, void*) {
  return Zeb9CueProjectSession::CompareStringsIgnoreCase(*a, *b);
}

}  // namespace

String Zeb9CueProjectSession::BuildProjectReport() {
  String report;
  char date[32] = "";
  const time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr || strftime(date, sizeof(date), "%a %b %e %H:%M:%S %Y\n", &local) == 0) {
    date[0] = '\0';  // no usable time: the heading goes on with "by "
  }
  AppendProjectReport(report, date);
  return report;
}

void Zeb9CueProjectSession::AppendProjectReport(String& report, const char* dateLine) const {
  const String project = ProjectPath() + "/";
  (void)report.AppendChars("Report Generated on ");
  (void)report.AppendChars(dateLine);
  ReportFormat(report, "by %s\n\n", kReportVersionText);

  // Title: "title" decides when it exists, even without a title field.
  String title("Untitled");
  const DataNode* titleNode = FindNodeByPath(project + "title");
  if (titleNode == nullptr) titleNode = FindNodeByPath(project + "deftitle");
  if (titleNode != nullptr && titleNode->GetPayload()) (void)titleNode->GetPayload()->ReadString("title", 0, title);
  (void)report.AppendChars("Project Title is: ");
  Append(report, title);
  (void)report.AppendChars("\n\n");

  (void)report.AppendChars("Project Notes:\n\n");
  const DataNode* notesNode = FindNodeByPath(project + "notes");
  String notes;
  if (notesNode != nullptr && notesNode->GetPayload() && notesNode->GetPayload()->ReadString("notes", 0, notes) == 0 &&
      notes.Length() > 0) {
    Append(report, notes);
    (void)report.AppendChars("\n\n");
  }

  (void)report.AppendChars("Mixer Configuration:\n\n");
  const DataNode* configNode = FindNodeByPath(project + "config");
  if (configNode != nullptr && configNode->GetPayload()) {
    const MessageRef config = DecompressMessage(configNode->GetPayload());
    MessageRef holder;
    String text;
    if (config && config->ReadMessage("configreport", 0, holder) == 0 && holder) {
      const MessageRef inflated = DecompressMessage(holder);
      if (inflated && inflated->ReadString("configreport", 0, text) == 0 && text.Length() > 0) {
        Append(report, text);
        (void)report.AppendChars("\n\n");
      }
    }
  }

  (void)report.AppendChars("Cue Lists:\n\n");
  const DataNode* lists = FindNodeByPath(project + "cuelists");
  if (lists != nullptr) {
    const Queue<DataNodeRef> ordered = OrderedChildren(*lists, false);
    for (uint32_t l = 0; l < ordered.GetNumItems(); ++l) AppendCueListTable(report, *ordered[l]);
    (void)report.AppendChars("\n");
  }

  AppendCueListings(report);
  Hashtable<String, uint32_t> fileCounts;
  // The listing inflates every subcue's data once; the send tables read its decks again.
  Hashtable<int32_t, ReelixDeckDataRef> decks;
  AppendSubcueListings(report, fileCounts, decks);
  if (fileCounts.HasItems()) {
    AppendReferencedFiles(report, fileCounts);
    AppendSendAssignments(report, decks);
  }
  (void)report.AppendChars("\nEnd of Report.\n");
}

void Zeb9CueProjectSession::AppendCueListTable(String& report, const DataNode& listNode) const {
  OrvCueList list;
  if (!listNode.GetPayload() || list.SetFromMessage(*listNode.GetPayload()) != 0) return;
  const int32_t listId = atoi(listNode.GetNodeName().Cstr());
  Append(report, listNode.GetNodeName());
  (void)report.AppendChars(": ");
  Append(report, GetObjectLabel(list));
  const DataNode::IndexQueue* index = listNode.GetIndex();
  if (index != nullptr) {
    (void)report.AppendChars("\n Index     Time     Trg AutoF Delay CueID Cue Name\n");
    for (uint32_t i = 0; i < index->GetNumItems(); ++i) {
      OrvCueEntry entry;
      if (LoadCueListEntry(listId, EntryNumber((*index)[i]), entry) != 0) continue;
      OrvCue cue;
      const String label = LoadCue(entry.GetCueID(), cue) == 0 ? GetObjectLabel(cue) : String();
      const int32_t trigger = entry.GetTriggerMode();
      String time("           ");
      if (trigger == 2 || trigger == 3) time = FrameCountToTimecodeString(static_cast<int32_t>(entry.GetTimeStampFrames()));
      const int32_t follow = entry.GetAutoFollowID();
      char autoFollow[16] = "     ";
      char delay[32] = "     ";
      if (follow >= 0) snprintf(autoFollow, sizeof(autoFollow), "%5li", static_cast<long>(follow));
      if (follow == -2) snprintf(autoFollow, sizeof(autoFollow), " NEXT");
      if (follow >= 0 || follow == -2) {
        snprintf(delay, sizeof(delay), "%5.02f", static_cast<double>(entry.GetAutoFollowDelayMillis()) / 1000.0);
      }
      ReportFormat(report, " %5lu  %s [%c] %s %s %5li ", static_cast<unsigned long>(i), time.Cstr(),
                   TriggerLetter(trigger), autoFollow, delay, static_cast<long>(entry.GetCueID()));
      Append(report, label);
      (void)report.AppendChars("\n");
    }
  }
  (void)report.AppendChars("\n");
}

void Zeb9CueProjectSession::AppendCueListings(String& report) const {
  (void)report.AppendChars("Cues by ID:\n");
  const DataNode* cues = FindNodeByPath(ProjectPath() + "/cues");
  OrderedFolder folder;
  // Per child: listed (its cue reads), its line, and the lines of its subcues.
  struct CueText {
    bool listed = false;
    String line;
    String subcues;
  };
  Queue<CueText> texts;
  if (cues != nullptr) {
    (void)report.AppendChars("    ID  Cue Name:\n");
    OrderFolder(*cues, folder);
    if (texts.EnsureCapacity(folder.keyed.GetNumItems(), true) != 0) folder.byNumber.RemoveAllItems();  // logged
    for (uint32_t c = 0; c < folder.byNumber.GetNumItems(); ++c) {
      const DataNode& node = *folder.byNumber[c]->node;
      OrvCue cue;
      if (!node.GetPayload() || cue.SetFromMessage(*node.GetPayload()) != 0) continue;
      CueText& text = texts[folder.byNumber[c]->position];
      text.listed = true;
      ReportFormat(text.line, "%6li  ", atol(node.GetNodeName().Cstr()));
      Append(text.line, GetObjectLabel(cue));
      (void)text.line.AppendChars("\n");
      Append(report, text.line);
      DataNode::ChildTable::Iterator it = node.GetChildIterator();
      for (const DataNodeRef* child = it.NextValue(); child != nullptr; child = it.NextValue()) {
        OrvSubcueEntry entry;
        OrvSubcueHeader subcue;
        if (!*child || !(*child)->GetPayload() || entry.SetFromMessage(*(*child)->GetPayload()) != 0 ||
            LoadSubcue(entry.GetSubcueID(), subcue) != 0) {
          continue;
        }
        ReportFormat(text.subcues, "       %4li ", static_cast<long>(entry.GetSubcueID()));
        Append(text.subcues, GetObjectLabel(subcue));
        (void)text.subcues.AppendChars(" [");
        Append(text.subcues, subcue.GetTypeText());
        (void)text.subcues.AppendChars("]\n");
      }
    }
  }
  (void)report.AppendChars("\n");
  (void)report.AppendChars("Cues by Name:\n");
  if (cues != nullptr) {
    (void)report.AppendChars("    ID  Cue Name:\n");
    for (uint32_t c = 0; c < folder.byName.GetNumItems() && texts.GetNumItems() != 0; ++c) {
      const CueText& text = texts[folder.byName[c]->position];
      if (!text.listed) continue;
      Append(report, text.line);
      Append(report, text.subcues);
    }
  }
  (void)report.AppendChars("\n");
}

void Zeb9CueProjectSession::AppendSubcueListings(String& report, Hashtable<String, uint32_t>& fileCounts,
                                                 Hashtable<int32_t, ReelixDeckDataRef>& decks) const {
  (void)report.AppendChars("Subcues by ID:\n");
  const DataNode* subcues = FindNodeByPath(ProjectPath() + "/subcues");
  OrderedFolder folder;
  // Per child: listed (its header reads), its line, the description of its data and,
  // for a deck subcue, the deck whose files are counted.
  struct SubcueText {
    bool listed = false;
    String line;
    String description;
    ReelixDeckDataRef filesOf;
  };
  Queue<SubcueText> texts;
  if (subcues != nullptr) {
    (void)report.AppendChars("    ID  Subcue Name:\n");
    OrderFolder(*subcues, folder);
    if (texts.EnsureCapacity(folder.keyed.GetNumItems(), true) != 0) folder.byNumber.RemoveAllItems();  // logged
    for (uint32_t s = 0; s < folder.byNumber.GetNumItems(); ++s) {
      const DataNode& node = *folder.byNumber[s]->node;
      OrvSubcueHeader header;
      if (!node.GetPayload() || header.SetFromMessage(*node.GetPayload()) != 0) continue;
      SubcueText& text = texts[folder.byNumber[s]->position];
      text.listed = true;
      ReportFormat(text.line, "%6li  ", atol(node.GetNodeName().Cstr()));
      Append(text.line, GetObjectLabel(header));
      (void)text.line.AppendChars(" [");
      Append(text.line, header.GetTypeText());
      (void)text.line.AppendChars("]\n");
      Append(report, text.line);
      DataNodeRef scd;
      if (node.GetChild(String("scd"), scd) != 0 || !scd || !scd->GetPayload()) continue;
      const MessageRef data = DecompressMessage(scd->GetPayload());
      if (!data) continue;
      text.description = DescribeSubcueData(*data, 10);
      // Read as a deck whatever its kind, as the send tables read a subcue's data; kept
      // only under the id whose path names this node.
      ReelixDeckDataRef deck(NewObject<ReelixDeckData>());
      if (deck && deck->SetFromMessage(*data) != 0) deck = ReelixDeckDataRef();
      const long id = atol(node.GetNodeName().Cstr());
      char idText[32];
      snprintf(idText, sizeof(idText), "%li", id);
      if (node.GetNodeName() == idText && id >= INT32_MIN && id <= INT32_MAX) {
        (void)decks.PutValue(static_cast<int32_t>(id), deck);  // out of memory: read again later
      }
      if (data->what == 3) text.filesOf = deck;
    }
  }
  (void)report.AppendChars("\n");
  (void)report.AppendChars("Subcues by Name:\n");
  if (subcues != nullptr) {
    (void)report.AppendChars("    ID  Subcue Name:\n");
    for (uint32_t s = 0; s < folder.byName.GetNumItems() && texts.GetNumItems() != 0; ++s) {
      const SubcueText& text = texts[folder.byName[s]->position];
      if (!text.listed) continue;
      Append(report, text.line);
      Append(report, text.description);
      if (!text.filesOf) continue;
      // Counted in name order: names equal but for case keep the order they were met in.
      ReelixDeckData::EntryTable::Iterator it = text.filesOf->GetEntries().MakeIterator();
      for (const ReelixDeckEntryRef* entry = it.NextValue(); entry != nullptr; entry = it.NextValue()) {
        uint32_t* count = *entry ? fileCounts.GetOrPut((*entry)->GetFileName(), 0) : nullptr;
        if (count != nullptr) ++*count;  // out of memory: the name goes uncounted
      }
    }
  }
  (void)report.AppendChars("\n");
}

void Zeb9CueProjectSession::AppendReferencedFiles(String& report, Hashtable<String, uint32_t>& fileCounts) const {
  (void)report.AppendChars("Referenced Reelix Files:\n\n Refs FileName\n");
  fileCounts.SortByKey(CompareFileNames);
  Hashtable<String, uint32_t>::Iterator it = fileCounts.MakeIterator();
  const String* name;
  uint32_t* count;
  while (it.GetNextKeyAndValue(name, count) == 0) {
    ReportFormat(report, " %4lu ", static_cast<unsigned long>(*count));
    Append(report, *name);
    (void)report.AppendChars("\n");
  }
}

void Zeb9CueProjectSession::AppendSendAssignments(String& report, Hashtable<int32_t, ReelixDeckDataRef>& decks) const {
  const DataNode* lists = FindNodeByPath(ProjectPath() + "/cuelists");
  if (lists == nullptr) return;
  const String cuesPath = ProjectPath() + "/cues/";
  const String subcuesPath = ProjectPath() + "/subcues/";
  const DataNode emptyNode;
  // Each unit's section walks the same cues again: a subcue's deck data is inflated and
  // read once per report (null when it holds no deck), not once per unit and list.
  auto deckOf = [&](int32_t subcueId) -> ReelixDeckDataRef {
    if (const ReelixDeckDataRef* known = decks.GetValuePointer(subcueId)) return *known;
    char subcueName[32];
    snprintf(subcueName, sizeof(subcueName), "%li/scd", static_cast<long>(subcueId));
    const DataNode* scd = FindNodeByPath(subcuesPath + subcueName);
    const MessageRef data = scd != nullptr ? DecompressMessage(scd->GetPayload()) : MessageRef();
    ReelixDeckDataRef deck;
    if (data) {
      ReelixDeckDataRef parsed(NewObject<ReelixDeckData>());
      if (parsed && parsed->SetFromMessage(*data) == 0) deck = std::move(parsed);
    }
    (void)decks.PutValue(subcueId, deck);  // out of memory: read again when met again
    return deck;
  };
  const Queue<DataNodeRef> ordered = OrderedChildren(*lists, false);
  for (uint32_t l = 0; l < ordered.GetNumItems(); ++l) {
    const DataNode& listNode = *ordered[l];
    OrvCueList list;
    if (!listNode.GetPayload() || list.SetFromMessage(*listNode.GetPayload()) != 0) continue;
    const int32_t listId = atoi(listNode.GetNodeName().Cstr());
    const DataNode::IndexQueue* index = listNode.GetIndex();
    // Every unit's table lists the same rows: entries, cues and subcue entries are read
    // once per list. A row that cannot be kept (out of memory, logged) is left out.
    Queue<SendAssignmentRow> rows;
    for (uint32_t i = 0; index != nullptr && i < index->GetNumItems(); ++i) {
      OrvCueEntry entry;
      if (LoadCueListEntry(listId, EntryNumber((*index)[i]), entry) != 0) continue;
      SendAssignmentRow row;
      row.index = i;
      row.cueId = entry.GetCueID();
      OrvCue cue;
      row.label = LoadCue(entry.GetCueID(), cue) == 0 ? GetObjectLabel(cue) : String();
      row.label = row.label.GetRange(0, kReportLabelWidth);
      while (row.label.Length() < kReportLabelWidth && row.label.AppendChar(' ') == 0) {
      }
      char cueName[32];
      snprintf(cueName, sizeof(cueName), "%li", static_cast<long>(entry.GetCueID()));
      const DataNode* cueNode = FindNodeByPath(cuesPath + cueName);
      if (cueNode == nullptr) cueNode = &emptyNode;
      DataNode::ChildTable::Iterator it = cueNode->GetChildIterator();
      for (const DataNodeRef* child = it.NextValue(); child != nullptr; child = it.NextValue()) {
        OrvSubcueEntry subcueEntry;
        if (!*child || !(*child)->GetPayload() || subcueEntry.SetFromMessage(*(*child)->GetPayload()) != 0) continue;
        (void)row.subcueIds.AppendItem(subcueEntry.GetSubcueID());
      }
      (void)rows.AppendItem(std::move(row));
    }
    // The decks of each row, read once for every unit's table; the units any of them
    // names decide which tables beyond the first are looked at.
    Hashtable<int16_t, bool> unitsUsed;
    Queue<Queue<RowDeck>> rowDecks;
    if (rowDecks.EnsureCapacity(rows.GetNumItems(), true) != 0) continue;  // logged
    for (uint32_t r = 0; index != nullptr && r < rows.GetNumItems(); ++r) {
      for (uint32_t n = 0; n < rows[r].subcueIds.GetNumItems(); ++n) {
        const ReelixDeckDataRef deckRef = deckOf(rows[r].subcueIds[n]);
        if (!deckRef) continue;
        (void)deckRef->GetUnits().GetIndexTable(unitsUsed, true);  // out of memory: fewer sections
        (void)rowDecks[r].AppendItem(RowDeck{deckRef.GetItem(), FeedsSend(*deckRef)});  // kept in `decks`
      }
    }
    for (int16_t unit = 0; unit < kReportUnits; ++unit) {
      // A table is written only when a send of this unit is assigned in it.
      bool assigned = false;
      if (index != nullptr && (unit == 0 || unitsUsed.ContainsKey(unit))) {
        for (uint32_t r = 0; r < rows.GetNumItems() && !assigned; ++r) {
          for (uint32_t n = 0; n < rowDecks[r].GetNumItems() && !assigned; ++n) {
            const RowDeck& d = rowDecks[r][n];
            assigned = d.feedsSend && d.deck->GetUnits().ContainsIndex(unit) && !d.deck->GetDecks().IsEmpty();
          }
        }
      }
      if (!assigned) continue;
      ReportFormat(report, "\nReelix Send Assignments for Unit #%lu in Cue List #", static_cast<unsigned long>(unit + 1));
      Append(report, listNode.GetNodeName());
      (void)report.AppendChars(": ");
      Append(report, GetObjectLabel(list));
      (void)report.AppendChars("\n");
      (void)report.AppendChars("\n Index CueID Cue Name    S1 S2 S3 S4 S5 S6 S7 S8 S9 S10 S11 S12 S13 S14 S15 S16\n");
      for (uint32_t r = 0; r < rows.GetNumItems(); ++r) {
        const SendAssignmentRow& row = rows[r];
        ReportFormat(report, " %5lu %5li ", static_cast<unsigned long>(row.index), static_cast<long>(row.cueId));
        Append(report, row.label);
        // Per shown send: the largest first deck index of the first deck that feeds it
        // (high half) and the number of decks feeding it (low half).
        uint32_t cells[kReportSendCells] = {};
        bool used[kReportSendCells] = {};
        for (uint32_t n = 0; n < rowDecks[r].GetNumItems(); ++n) {
          const ReelixDeckData& deck = *rowDecks[r][n].deck;
          if (!deck.GetUnits().ContainsIndex(unit) || deck.GetDecks().IsEmpty()) continue;
          ReelixDeckData::EntryTable::Iterator entries = deck.GetEntries().MakeIterator();
          for (const ReelixDeckEntryRef* e = entries.NextValue(); e != nullptr; e = entries.NextValue()) {
            if (!*e) continue;
            const Queue<int16_t>& sends = (*e)->GetChannels();  // the deck channels: the sends it feeds
            for (uint32_t k = sends.GetNumItems(); k-- > 0;) {
              const int16_t send = sends[k];
              if (send < 0 || send >= kReportSendCells) continue;  // no column
              uint32_t& cell = cells[send];
              if (!used[send]) {
                used[send] = true;
                cell = static_cast<uint32_t>(static_cast<uint16_t>(LargestRangeStart(deck.GetDecks()))) << 16;
              } else if ((cell >> 16) == 0) {
                cell |= static_cast<uint32_t>(static_cast<uint16_t>(LargestRangeStart(deck.GetDecks()))) << 16;
              }
              cell += static_cast<uint32_t>(deck.GetDecks().GetNumIndices());
            }
          }
        }
        for (int32_t k = 0; k < kReportSendCells; ++k) {
          if (!used[k]) {
            (void)report.AppendChars(k < 9 ? "  ." : "   .");
            continue;
          }
          char text[16];
          snprintf(text, sizeof(text), "%lu%s", static_cast<unsigned long>((cells[k] >> 16) + 1),
                   (cells[k] & 0xFFFF) > 1 ? "*" : "");
          ReportFormat(report, k < 9 ? "%3s" : "%4s", text);
        }
        (void)report.AppendChars("\n");
      }
      (void)report.AppendChars("\n");
    }
  }
  (void)report.AppendChars("\n");
}

}  // namespace msgkit
