// CueListEntryTableWidgetEdit.cpp — cell edits, choice lists, the time adjustment dialog, row comparison and cell colours of the cue-list entry table.
#include "windows/cues/CueListEntryTableWidget.h"

#include "controlpoints/ControlPointAddress.h"
#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvInputDialog.h"
#include "util/TimeCodeConversions.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

// Turns typed text and menu choices into changes of cue-list entries and of the cues they refer
// to, and compares and colours the rows. An entry holds its own trigger, time, follow and wait
// values, while name, comment, overlap and the like are looked up in the cue through the entry's
// cue ID, so those paths must cope with a cue that is not there. SetCellFromText changes an entry
// object in place; SetCellText sends a changed copy of the whole cue. A time choice takes a
// detour: BeginChoiceApply opens a dialog, its answer reaches TimeValueEntered, and AdjustTimes
// writes the new times back through SetCellText.
constexpr int32_t kTimeChoiceEllipsisSymbol = 11;
constexpr uint32_t kMaxEntryWaitMillis = 0xFFFFFFFFu;

// Gives null both for a null object and for an object of another type, so callers test the result
// once.
const OrvCueEntry* AsCueListEntry(const OrvDBObject* object) { return dynamic_cast<const OrvCueEntry*>(object); }

// Compares instead of subtracting, so values far apart cannot overflow. The 64-bit parameters take
// signed IDs and unsigned 32-bit times alike without a change of sign.
int32_t CompareEntryNumbers(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

/// Seconds as typed ("1.5", "1.50s") into whole milliseconds; 0 for a text that is no
/// number, limited to what an entry holds.
uint32_t ParseEntryWaitMillis(const QString& text) {
  // The named array keeps the UTF-8 bytes alive while strtod reads them. strtod stops at the first
  // character that does not fit, so "1.50s" reads as 1.5 and gives 1500.
  const QByteArray bytes = text.trimmed().toUtf8();
  const double seconds = std::strtod(bytes.constData(), nullptr);
  // strtod also accepts "inf" and "nan", which have no integer value; they become 0 like negative
  // numbers do.
  if (!std::isfinite(seconds) || seconds <= 0.0) return 0;
  const double millis = seconds * 1000.0;
  // The limit is tested before the cast, because converting a double beyond the range of uint32_t
  // is undefined. 5000000 seconds would be 5000000000 ms and is held at 4294967295. A fraction of
  // a millisecond is cut off.
  return millis >= double(kMaxEntryWaitMillis) ? kMaxEntryWaitMillis : uint32_t(millis);
}

/// A typed time code as a frame count; -1 for a text without any number.
int32_t ReadEntryTimeText(const QString& text) {
  // Text without an ASCII digit, such as "abc", is turned away here, so the converter's answer for
  // it does not matter.
  bool digit = false;
  for (const QChar c : text) digit = digit || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
  return digit ? TimecodeStringToFrameCount(text.trimmed().toUtf8().constData()) : -1;
}

// The longest result is 13 characters of prefix, 11 of a negative 32-bit number and the
// terminator, which fits the 40 bytes. Cue 12 gives "default/cues/12".
String EntryCueNodePath(int32_t cueId) {
  char path[40];
  snprintf(path, sizeof(path), "default/cues/%li", long(cueId));
  return String(path);
}

}  // namespace

// Changes the object it is handed and sends nothing. Returns 0 once the value is set, and -1 for
// an object that is no entry, a time that does not read or a column not handled here, among them
// the cue columns, which SetCellText deals with.
int32_t CueListEntryTableWidget::SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const {
  auto* entry = dynamic_cast<OrvCueEntry*>(&object);
  if (entry == nullptr) return -1;
  switch (column) {
    case kColumnTrigger: {
      const QString upper = text.toUpper();
      // The test for a lone T has to come last, since "TC" contains one too. The menu keys pass
      // through here as well: "Forward" has an F and gives 2, "Time Code" has a T but no "TC" and
      // gives 3, "Manual" has neither and gives 0.
      if (upper.contains(QLatin1String("TC")) || upper.contains(QLatin1Char('F'))) {
        entry->SetTriggerMode(2);
      } else if (upper.contains(QLatin1Char('T'))) {
        entry->SetTriggerMode(3);
      } else {
        entry->SetTriggerMode(0);
      }
      return 0;
    }
    case kColumnTime: {
      // An empty or unreadable time is refused rather than stored as a huge frame count.
      const int32_t frames = ReadEntryTimeText(text);
      if (frames < 0) return -1;
      entry->SetTimeStampFrames(uint32_t(frames));
      return 0;
    }
    // Both cue menus use the bare cue ID as their key, so one parse serves a typed number and a
    // pick by name.
    case kColumnCueId: entry->SetCueID(ParseLeadingCellNumber(text)); return 0;
    case kColumnAutoFollow: {
      if (text.contains(QLatin1Char('n'), Qt::CaseInsensitive)) {
        entry->SetAutoFollowID(kAutoFollowNextEntry);
        return 0;
      }
      // The text names a row, counted from 0, but the entry stores the ID of the entry in that
      // row, so the link survives a change of row order. With 5 rows, "4" links to the last one,
      // and "7" is out of range and becomes kAutoFollowNothing.
      const int32_t row = ParseLeadingCellNumber(text);
      const int32_t target = row >= 0 && row < GetNumRows() ? GetRowID(row) : -1;
      entry->SetAutoFollowID(target >= 0 ? target : kAutoFollowNothing);
      return 0;
    }
    case kColumnWait: entry->SetAutoFollowDelayMillis(ParseEntryWaitMillis(text)); return 0;
    // The base table knows the enabled and locked columns by its own numbers, so the column is
    // translated on the way.
    case kColumnEnabled: return OrvTableWidget::SetCellFromText(kTableColumnEnabled, object, text);
    case kColumnLocked: return OrvTableWidget::SetCellFromText(kTableColumnLocked, object, text);
    default: return -1;
  }
}

// Name, overlap and comment belong to the cue, so an edit made in one row changes the cue for
// other entries with the same cue ID too. The remaining editable columns belong to the entry and
// go to the base table.
void CueListEntryTableWidget::SetCellText(int32_t row, int32_t column, const QString& text) {
  switch (column) {
    case kColumnCueName:
    case kColumnOverlap:
    case kColumnComment: break;
    case kColumnRefs:
    case kColumnCreated:
    case kColumnModified:
    case kColumnChannels: return;  // nothing of these is typed
    default: OrvTableWidget::SetCellText(row, column, text); return;
  }
  const int32_t entryId = GetRowID(row);
  const OrvCueEntry* entry = GetEntryAtRow(row);
  const OrvCue* cue = entry != nullptr ? FindCue(entry->GetCueID()) : nullptr;
  // Without an entry, or with a cue ID that leads to no cue, there is nothing to copy and the edit
  // is dropped.
  if (cue == nullptr) return;
  OrvCue copy;
  // The cue is copied by writing it to a message and reading that back. The fields not being
  // edited travel along unchanged, and the cue held by the table is left as it is.
  MessageRef archive = GetMessageFromPool();
  if (!archive || cue->SaveToMessage(*archive) != 0 || copy.SetFromMessage(*archive) != 0) return;
  const QByteArray bytes = text.toUtf8();
  if (column == kColumnCueName) {
    copy.SetName(String(bytes.constData()));
  } else if (column == kColumnComment) {
    copy.SetComment(String(bytes.constData()));
  } else {
    // One bit is set or masked out and the other flags are kept, since the whole flag word is
    // sent.
    const uint32_t flags = copy.GetFlags();
    copy.SetFlags(ParseBooleanText(text) ? (flags | OrvCue::kFlagOverlap) : (flags & ~OrvCue::kFlagOverlap));
  }
  MessageRef message = GetMessageFromPool();
  // The edited copy goes into a fresh message, because the first one still holds the fields from
  // before the edit.
  if (!message || copy.SaveToMessage(*message) != 0) return;
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  // The batch is opened after the last early return that could skip its end, so BeginBatch and
  // EndBatch stay paired.
  gateway->BeginBatch(tr("Modify Cue").toUtf8().constData());
  const int32_t sent = gateway->SetNodeData(EntryCueNodePath(entry->GetCueID()), message, 0, nullptr, nullptr);
  (void)gateway->EndBatch();  // the send's result is what counts
  if (sent != 0) return;  // refused: the row keeps showing the cue as it is
  // The edit is counted on the entry's row although it was sent to the cue, so the entry ID is
  // also filed under the cue ID. Two edits from one row add the ID twice, in step with the two
  // counts.
  IncrementPendingEdits(entryId);
  pendingCueRows_[entry->GetCueID()].push_back(entryId);
}

// Builds the menu from the first selected object alone. In each pair the first text is the key
// that gets applied and the second is what the user sees; current is the index of the marked item,
// or -1 for none. A return of -1 means that the cell offers no choices.
int32_t CueListEntryTableWidget::GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                                std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                                const QPoint& position) const {
  const OrvDBObject* const* first = objects.GetFirstValue();
  const OrvCueEntry* entry = first != nullptr ? AsCueListEntry(*first) : nullptr;
  if (entry == nullptr) return -1;
  choices.clear();
  current = -1;
  switch (column) {
    case kColumnTrigger:
      // The keys stay untranslated because SetCellFromText looks for their letters; the shown
      // texts may be translated freely. Trigger modes 2 and 3 mark items 1 and 2.
      choices.emplace_back(String("Manual"), tr("Manual"));
      choices.emplace_back(String("Forward"), tr("TC-Fwd ONLY"));
      choices.emplace_back(String("Time Code"), tr("Time Code"));
      // The auto-follow trigger (1) shows as the first item: there is no item of its own.
      current = entry->GetTriggerMode() == 0 ? 0 : entry->GetTriggerMode() - 1;
      return 0;
    case kColumnTime: {
      const QString ellipsis = GetSymbolText(kTimeChoiceEllipsisSymbol, fontMetrics());
      // These items are actions rather than values, so current stays -1. BeginChoiceApply
      // recognises the first two keys and takes any other as setting the time.
      choices.emplace_back(String("forward"), tr("Move Time Forward") + ellipsis);
      choices.emplace_back(String("backward"), tr("Move Time Backward") + ellipsis);
      choices.emplace_back(String(""), tr("Set Time") + ellipsis);
      return 0;
    }
    case kColumnCueId:
    case kColumnCueName: {
      // The vector holds plain pointers for sorting; cues_ keeps the ownership, and the pointers
      // are not used beyond this case.
      std::vector<std::pair<int32_t, const OrvCue*>> cues;
      cues.reserve(cues_.size());
      for (const auto& [id, cue] : cues_) cues.emplace_back(id, cue.get());
      if (column == kColumnCueId) {
        std::sort(cues.begin(), cues.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      } else {
        // Names that differ in case alone compare as equal, so the ID decides between them and the
        // order is the same each time the menu opens.
        std::sort(cues.begin(), cues.end(), [](const auto& a, const auto& b) {
          const int c = QString::compare(QString::fromUtf8(a.second->GetName().Cstr()),
                                         QString::fromUtf8(b.second->GetName().Cstr()), Qt::CaseInsensitive);
          return c != 0 ? c < 0 : a.first < b.first;
        });
      }
      for (const auto& [id, cue] : cues) {
        // A single ampersand in a menu text marks a shortcut letter, so it is doubled: "R&B"
        // becomes "R&&B" and shows as typed.
        const QString name = QString::fromUtf8(cue->GetName().Cstr()).replace(QLatin1Char('&'), QLatin1String("&&"));
        // The name is joined on after arg() has run, so a "%1" inside a name is not replaced. Cue
        // 12 named Intro shows as "12. Intro" by ID and as "Intro (12)" by name.
        const QString display = column == kColumnCueId ? tr("%1. ").arg(id) + name : name + tr(" (%1)").arg(id);
        // Taken before the item is added, so the size is the index the item is about to get.
        if (id == entry->GetCueID()) current = int32_t(choices.size());
        choices.emplace_back(String(QByteArray::number(id).constData()), display);
      }
      return 0;
    }
    case kColumnOverlap: {
      const OrvCue* cue = FindCue(entry->GetCueID());
      if (cue == nullptr) return -1;
      choices.emplace_back(String("Yes"), tr("Yes"));
      choices.emplace_back(String("No"), tr("No"));
      current = cue->IsOverlap() ? 0 : 1;
      return 0;
    }
    case kColumnAutoFollow: {
      choices.emplace_back(String(""), tr("None"));
      choices.emplace_back(String("Next"), tr("Next"));
      // Rows follow the two fixed items, so row 3 is item 5; the "+ 2" for the current item
      // depends on this. A target that is no longer in the table leaves nothing marked.
      for (int32_t row = 0; row < GetNumRows(); ++row) {
        const QByteArray number = QByteArray::number(row);
        choices.emplace_back(String(number.constData()), QString::fromLatin1(number));
      }
      const int32_t target = entry->GetAutoFollowID();
      if (target == kAutoFollowNextEntry) {
        current = 1;
      } else if (target == kAutoFollowNothing) {
        current = 0;
      } else if (GetRowOfId(target) >= 0) {
        current = GetRowOfId(target) + 2;
      }
      return 0;
    }
    case kColumnWait: {
      const uint32_t wait = entry->GetAutoFollowDelayMillis();
      // Step 0 is no wait, step 1 is 100 ms, and from step 2 on the wait grows by half seconds:
      // step 2 is 500 ms, step 21 is 10000 ms. A stored wait between the steps, such as 750 ms,
      // marks no item.
      for (int32_t step = 0; step < 22; ++step) {
        const uint32_t millis = step == 0 ? 0 : (step == 1 ? 100 : uint32_t(step - 1) * 500);
        // QByteArray::number writes a point whatever the locale. The key "0.5s" is read back by
        // ParseEntryWaitMillis as 500.
        const QByteArray text = QByteArray::number(double(millis) / 1000.0, 'f', 1) + "s";
        if (millis == wait) current = step;
        choices.emplace_back(String(text.constData()), QString::fromLatin1(text));
      }
      return 0;
    }
    case kColumnEnabled:
      return OrvTableWidget::GetCellChoices(objects, kTableColumnEnabled, choices, current, position);
    case kColumnLocked:
      return OrvTableWidget::GetCellChoices(objects, kTableColumnLocked, choices, current, position);
    case kColumnChannels: {
      // A press on the channel column starts a channel drag, never a row drag or a menu.
      auto* self = const_cast<CueListEntryTableWidget*>(this);
      // The drag needs the position inside the cell, so the left edge of the column is taken off:
      // a press at x 430 in a column that starts at 400 counts as 30.
      const int32_t row = rowAt(position.y());
      if (self->BeginChannelDrag(row, position.x() - columnViewportPosition(kColumnChannels))) {
        // The drag is queued so that this call returns first. With the table as context object,
        // the queued call is dropped if the table is destroyed before it runs.
        QMetaObject::invokeMethod(self, [self] { self->StartChannelDrag(); }, Qt::QueuedConnection);
      }
      return 0;
    }
    default: return -1;
  }
}

// A time choice still needs a value from the user, so it is taken out of the normal path: 1 tells
// the caller that the choice has been dealt with, 0 lets the other columns go on.
int32_t CueListEntryTableWidget::BeginChoiceApply(int32_t row, int32_t column, const QString& text) {
  if (column != kColumnTime) return 0;
  const int32_t choice =
      text == QLatin1String("forward") ? kTimeForward : (text == QLatin1String("backward") ? kTimeBackward : kTimeSet);
  OpenTimeDialog(row, choice);
  return 1;  // the key itself is applied to no row
}

// A pick from the name menu is a cue ID and points the entry to another cue. SetCellText with the
// name column would rename the cue instead, hence the change of column.
void CueListEntryTableWidget::ApplyCellText(int32_t id, int32_t row, int32_t column, const QString& text) {
  OrvTableWidget::ApplyCellText(id, row, column == kColumnCueName ? int32_t(kColumnCueId) : column, text);
}

void CueListEntryTableWidget::OpenTimeDialog(int32_t row, int32_t choice) {
  const OrvCueEntry* entry = GetEntryAtRow(row);
  if (entry == nullptr) return;
  QString prompt;
  int32_t frames = 0;
  switch (choice) {
    case kTimeForward: prompt = tr("Please enter the time value to add to the selected entries."); break;
    case kTimeBackward: prompt = tr("Please enter the time value to subtract from the selected entries."); break;
    default:
      prompt = tr("Please enter the new time value for the selected entries.");
      // The stored time is unsigned; without the limit a value above INT32_MAX would turn negative
      // in the cast.
      frames = int32_t(std::min<uint32_t>(entry->GetTimeStampFrames(), INT32_MAX));
      break;
  }
  auto* dialog = new OrvInputDialog(true, tr("Adjust Time Values"), prompt,
                                    QString::fromUtf8(FrameCountToTimecodeString(frames).Cstr()), this, Qt::Dialog);
  connect(dialog, &OrvInputDialog::OptionChosen, this, &CueListEntryTableWidget::TimeValueEntered);
  // A QPointer turns null when its dialog is destroyed. Dropping those first keeps the list from
  // growing with each dialog opened.
  std::erase_if(timeDialogs_, [](const QPointer<QWidget>& open) { return open.isNull(); });
  timeDialogs_.emplace_back(dialog);
  // The choice and the entry's ID go with the dialog and come back with its answer. The ID is used
  // because the row number may have changed by then.
  dialog->Go(choice, GetRowID(row), MessageRef());
}

void CueListEntryTableWidget::TimeValueEntered(int option, const QString& text, const MessageRef& message, int choice,
                                               int entryId) {
  (void)message;
  if (option == 0) return;
  // Each dialog answers with its own choice, so two open dialogs never borrow each
  // other's direction; a time that does not read changes nothing.
  const int32_t amount = ReadEntryTimeText(text);
  if (amount < 0) return;
  const int32_t direction = choice == kTimeForward ? 1 : (choice == kTimeBackward ? -1 : 0);
  AdjustTimes(entryId, direction, amount);
}

// The selection is read when the answer arrives, not when the dialog was opened. If the entry
// behind the dialog is selected, the whole selection changes; otherwise that entry alone. With 4
// and 7 selected, a dialog from 7 changes both, one from 9 changes just 9.
void CueListEntryTableWidget::AdjustTimes(int32_t entryId, int32_t direction, int32_t amount) {
  OrvTableSelection selection;
  GetSelectedItems(selection);
  std::vector<int32_t> ids;
  if (selection.ContainsKey(entryId)) {
    // Walking the rows and picking the selected ones gives the edits in table order, whatever
    // order the selection is kept in.
    for (const int32_t id : GetRowIds()) {
      if (selection.ContainsKey(id)) ids.push_back(id);
    }
  } else if (GetRowOfId(entryId) >= 0) {
    ids.push_back(entryId);
  }
  // The list is empty when the entry left the table while its dialog was open. Returning here also
  // avoids a batch without edits.
  if (ids.empty()) return;
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  gateway->BeginBatch(tr("Modify %1").arg(GetItemName()).toUtf8().constData());
  for (const int32_t id : ids) {
    const int32_t row = GetRowOfId(id);
    const OrvCueEntry* entry = AsCueListEntry(FindRowItem(id));
    // Checked for each entry, so a locked one is passed over and the rest still change.
    if (entry == nullptr || entry->IsLocked() || !CanEditCell(row, kColumnTime)) continue;
    const int64_t time = entry->GetTimeStampFrames();
    int64_t changed = amount;
    // The sum is made in 64 bits and then limited: 2147483000 + 1000 ends at 2147483647 instead of
    // wrapping. Subtracting stops at zero, so 50 frames off a time of 30 gives 0.
    if (direction > 0) changed = std::min<int64_t>(time + amount, INT32_MAX);
    if (direction < 0) changed = amount < time ? time - amount : 0;
    SetCellText(row, kColumnTime, QString::fromUtf8(FrameCountToTimecodeString(int32_t(changed)).Cstr()));
  }
  (void)gateway->EndBatch();  // each entry's send result shows as its pending mark
}

// Compares two rows, or one row with a text when text is not null; object2 is then not looked at.
// The sign tells the order, and objects that are no entries count as equal.
int32_t CueListEntryTableWidget::CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2,
                                              const OrvDBObject* object2, int32_t column, const QString* text) const {
  const OrvCueEntry* a = AsCueListEntry(object1);
  const OrvCueEntry* b = text == nullptr ? AsCueListEntry(object2) : nullptr;
  if (a == nullptr || (text == nullptr && b == nullptr)) return 0;
  // With a text, the right-hand value is replaced by the number in the text, or by 0 if it does
  // not read as one. That is why the calls below can pass 0 when there is no second entry.
  auto number = [&](int64_t left, int64_t right) {
    return CompareEntryNumbers(left, text != nullptr ? int64_t(text->trimmed().toLongLong()) : right);
  };
  switch (column) {
    case kColumnIndex: return number(GetRowOfId(id1), GetRowOfId(id2));
    case kColumnTrigger: return number(a->GetTriggerMode(), b != nullptr ? b->GetTriggerMode() : 0);
    case kColumnCueId: return number(a->GetCueID(), b != nullptr ? b->GetCueID() : 0);
    case kColumnWait:
      return number(a->GetAutoFollowDelayMillis(), b != nullptr ? b->GetAutoFollowDelayMillis() : 0);
    case kColumnTime: {
      // Going through uint32_t puts the parsed count in the same unsigned range as the stored time
      // stamps.
      const int64_t other = text != nullptr ? int64_t(uint32_t(TimecodeStringToFrameCount(text->toUtf8().constData())))
                                            : int64_t(b->GetTimeStampFrames());
      return CompareEntryNumbers(a->GetTimeStampFrames(), other);
    }
    case kColumnAutoFollow:
      // Compares the rows of the follow targets instead of their IDs, since rows are what the user
      // types and picks.
      return number(GetRowOfId(a->GetAutoFollowID()), b != nullptr ? GetRowOfId(b->GetAutoFollowID()) : 0);
    case kColumnEnabled:
    case kColumnLocked:
      return OrvTableWidget::CompareItems(id1, object1, id2, object2,
                                          column == kColumnEnabled ? kTableColumnEnabled : kTableColumnLocked, text);
    default: break;
  }
  if (!IsCueColumn(column)) return 0;
  const OrvCue* cue1 = FindCue(a->GetCueID());
  if (text != nullptr) {
    // An entry without a cue comes before any text.
    if (cue1 == nullptr) return -1;
    switch (column) {
      case kColumnCueName:
      case kColumnComment: {
        const String& own = column == kColumnCueName ? cue1->GetName() : cue1->GetComment();
        // QString::compare promises just a sign, so the result is brought down to -1, 0 or 1.
        return CompareEntryNumbers(QString::fromUtf8(own.Cstr()).compare(*text, Qt::CaseInsensitive), 0);
      }
      case kColumnOverlap: return CompareEntryNumbers(cue1->IsOverlap(), ParseBooleanText(*text));
      case kColumnRefs: return CompareEntryNumbers(cue1->GetUseCount(), text->trimmed().toLongLong());
      case kColumnCreated:
      case kColumnModified: {
        const uint64_t when = ParseTimeString(String(text->trimmed().toUtf8().constData()), kTimeTypeLocal);
        const uint64_t own = column == kColumnCreated ? cue1->GetCreationTime() : cue1->GetModificationTime();
        // Written out because the times are unsigned 64-bit, while CompareEntryNumbers takes
        // signed values.
        return own < when ? -1 : (own > when ? 1 : 0);
      }
      default: return CompareEntryNumbers(QString::fromUtf8(cue1->GetChannelAssignments().Cstr()).compare(*text), 0);
    }
  }
  const OrvCue* cue2 = FindCue(b->GetCueID());
  // Entries without a cue sort first and are equal among themselves, which keeps the order
  // consistent for a sort.
  if (cue1 == nullptr || cue2 == nullptr) return cue1 == nullptr ? (cue2 == nullptr ? 0 : -1) : 1;
  switch (column) {
    case kColumnCueName:
      // The base table is given the cues and their IDs in place of the entries, so its own rules
      // for names apply to them.
      return OrvTableWidget::CompareItems(a->GetCueID(), cue1, b->GetCueID(), cue2, kTableColumnName, nullptr);
    case kColumnComment:
      return OrvTableWidget::CompareItems(a->GetCueID(), cue1, b->GetCueID(), cue2, kTableColumnComment, nullptr);
    case kColumnCreated:
      return OrvTableWidget::CompareItems(a->GetCueID(), cue1, b->GetCueID(), cue2, kTableColumnCreated, nullptr);
    case kColumnModified:
      return OrvTableWidget::CompareItems(a->GetCueID(), cue1, b->GetCueID(), cue2, kTableColumnModified, nullptr);
    case kColumnOverlap: return CompareEntryNumbers(cue1->IsOverlap(), cue2->IsOverlap());
    case kColumnRefs: return CompareEntryNumbers(cue1->GetUseCount(), cue2->GetUseCount());
    default: {
      const int c = std::strcmp(cue1->GetChannelAssignments().Cstr(), cue2->GetChannelAssignments().Cstr());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
  }
}

void CueListEntryTableWidget::GetCellBackgroundColor(QColor& out, const QModelIndex& index, const OrvDBObject* object,
                                                     bool& handled) const {
  if (!IsCueColumn(index.column())) {
    OrvTableWidget::GetCellBackgroundColor(out, index, object, handled);
    return;
  }
  handled = true;
  const OrvCueEntry* entry = AsCueListEntry(object);
  const OrvCue* cue = entry != nullptr ? FindCue(entry->GetCueID()) : nullptr;
  // An entry whose cue is missing gets the disabled colour in its cue columns.
  if (cue == nullptr) {
    out = palette().color(QPalette::Disabled, QPalette::Base);
    return;
  }
  out = cue->IsEnabled() ? QApplication::palette().color(QPalette::Base) : GetMarkedRowColor();
  // Shading tells a cell that cannot be edited from its neighbours. In a read-only table it would
  // tell nothing apart, so it is left out.
  if (!IsReadOnly() && !CanEditCell(index.row(), index.column())) {
    const int largest = std::max({out.red(), out.green(), out.blue()});
    // A factor below 100 makes darker() brighten. On a dark background a component of 60 becomes
    // about 150, where further darkening would hardly show; on a light one 255 becomes about 212.
    out = largest <= 60 ? out.darker(40) : out.darker(120);
  }
}

}  // namespace msgkit
