// CaptureWindowCues.cpp — the capture window's target cue: the cue table and chooser, sorting, name proposal, edits, recall and cue lists.
#include "windows/cues/CaptureWindow.h"

#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/OrvUtilityFunctions.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "windows/cues/SubcueCategory.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QSpinBox>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_set>

namespace msgkit {

namespace {

constexpr const char* kCuesFolder = "default/cues/";
constexpr int32_t kSortCuesById = 0;

// Appends the id to the folder, so id 7 gives "default/cues/7". A negative id gives the bare
// folder, which names no single cue, so the callers here first make sure that they hold a real cue
// id.
String CuePath(int32_t id) {
  String path(kCuesFolder);
  return id >= 0 ? path + String(std::to_string(id).c_str()) : path;
}

// Cue 12 named Intro reads "#12. Intro". Cues and cue lists share this text. It is a snapshot: a
// rename shows up because the node update takes the old entry out of the chooser and inserts a new
// one.
QString CueEntryText(int32_t id, const OrvDBObject& object) {
  return QString::asprintf("#%li. ", long(id)) + QString::fromUtf8(object.GetName().Cstr());
}

int32_t SignOfCompare(int32_t value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Compares instead of subtracting: the times are unsigned 64-bit, so 5 - 9 would wrap to a huge
// positive number and lose its sign.
int32_t CompareTimes(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

// --- Sorting and the chooser ---

int32_t CaptureWindow::CompareCues(const OrvCue& a, const OrvCue& b) const {
  // Orders two cues by the active method: 1 is the name, 2 the comment, 3 the creation time, 4 the
  // modification time. Other values give 0, because id order is handled by the callers, which
  // compare the ids themselves.
  switch (cueSortMethod_) {
    case 1: return SignOfCompare(a.GetName().CompareIgnoreCase(b.GetName()));
    case 2: return SignOfCompare(a.GetComment().CompareIgnoreCase(b.GetComment()));
    case 3: return CompareTimes(a.GetCreationTime(), b.GetCreationTime());
    case 4: return CompareTimes(a.GetModificationTime(), b.GetModificationTime());
    default: return 0;
  }
}

std::vector<int32_t> CaptureWindow::GetSortedCueIds() const { return cueOrder_; }

std::vector<int32_t> CaptureWindow::GetSortedCueListIds() const { return cueListOrder_; }

// Returns the position in cueOrder_, not the chooser row. Row 0 is the entry for a new cue, so
// callers add 1: the cue at position 2 sits in row 3.
int32_t CaptureWindow::CueChooserPosition(int32_t id) const {
  const auto it = std::find(cueOrder_.begin(), cueOrder_.end(), id);
  return it == cueOrder_.end() ? -1 : int32_t(it - cueOrder_.begin());
}

// Refills the chooser from cueOrder_ and selects the current cue again. Rows must follow cueOrder_
// exactly, because SelectedCueChanged turns a row back into a cue by its index alone.
void CaptureWindow::RebuildCueChooser() {
  cueChooserStale_ = false;
  QStringList texts;
  texts.reserve(qsizetype(cueOrder_.size()) + 1);
  texts.append(QStringLiteral("(") + tr("Create New Cue") + QStringLiteral(")"));
  // at() throws for an id without a cue, so cueOrder_ and cues_ must hold the same ids whenever
  // this runs.
  for (const int32_t id : cueOrder_) texts.append(CueEntryText(id, *cues_.at(id)));
  // One insertion: a chooser sized to its contents measures itself again after each one.
  cueChooser_->clear();
  cueChooser_->addItems(texts);
  const int32_t position = CueChooserPosition(currentCueId_);
  cueChooser_->setCurrentIndex(position >= 0 ? position + 1 : 0);
}

void CaptureWindow::SetCueSortMethod(int32_t method) {
  if (method != cueSortMethod_) {
    cueSortMethod_ = method;
    // Equal cues keep their id order, so a stable sort by id first makes ties stable.
    std::sort(cueOrder_.begin(), cueOrder_.end());
    if (method != kSortCuesById) {
      std::stable_sort(cueOrder_.begin(), cueOrder_.end(),
                       [this](int32_t a, int32_t b) { return CompareCues(*cues_.at(a), *cues_.at(b)) < 0; });
    }
    if (cueChooser_ != nullptr) RebuildCueChooser();
  }
  // Clicking a checkable action flips its own tick, so the ticks are set again even when the
  // method stays the same; otherwise choosing the active method would leave it unticked.
  for (QAction* action : cueSortMenu_->actions()) action->setChecked(GetActionDataInt(action) == cueSortMethod_);
}

void CaptureWindow::SortCuesMethodChanged() {
  const int method = GetActionDataInt(qobject_cast<QAction*>(sender()));
  if (method < 0) return;
  SetCueSortMethod(method);
  RequestDelayedWindowStateUpload();
}

// --- Cue nodes and the current cue ---

void CaptureWindow::CueNodeChanged(int32_t id, const MessageRef& message, bool refresh) {
  // A message adds or replaces the cue, an empty reference removes it. target is the cue that
  // shall be current afterwards: the present one, an awaited one that has just arrived, or -1 when
  // the present one is removed.
  int32_t target = currentCueId_;
  if (message) {
    if (id == awaitedCueId_) target = id;
    // Takes the old entry out first, so a replaced cue is not listed twice and gets a fresh place
    // after a rename. refresh is false here because a refresh would find the current cue missing
    // and drop the selection before the new version is in.
    CueNodeChanged(id, MessageRef(), false);
    auto cue = std::make_unique<OrvCue>();
    // When the message cannot be read, the cue stays removed, and SetCurrentCue below falls back
    // to -1 if it was the current one.
    if (cue->SetFromMessage(*message) == 0) {
      // The reference outlives the move into cues_, since moving a unique_ptr hands over the
      // pointer and leaves the object where it is.
      const OrvCue& stored = *cue;
      cues_[id] = std::move(cue);
      auto place = cueOrder_.begin();
      if (cueSortMethod_ == kSortCuesById) {
        place = std::lower_bound(cueOrder_.begin(), cueOrder_.end(), id);
      } else {
        // upper_bound passes the searched value first and a list element second; the first is
        // ignored in favour of the cue just read. A new cue goes behind those that compare equal:
        // with Alpha, Beta, Beta in the list, another Beta lands at position 3.
        place = std::upper_bound(cueOrder_.begin(), cueOrder_.end(), id, [&](int32_t, int32_t other) {
          return CompareCues(stored, *cues_.at(other)) < 0;
        });
      }
      const int32_t position = int32_t(place - cueOrder_.begin());
      cueOrder_.insert(place, id);
      if (updateNesting_ > 0) {
        cueChooserStale_ = true;  // rebuilt once when the batch ends
      } else if (!cueChooserStale_) {
        cueChooser_->insertItem(position + 1, CueEntryText(id, stored));
      }
      // While the count is above zero, an arriving cue becomes current at once, ahead of target
      // and even inside a batch.
      if (selectArrivingCount_ > 0) {
        SetCurrentCue(id, false, false);
        UpdateCueNameAndComment();
        return;
      }
    }
  } else {
    if (id == currentCueId_) target = -1;
    const int32_t position = CueChooserPosition(id);
    // An unknown id changes nothing here, so the removal that precedes each insertion does no harm
    // for a cue that is new.
    if (position >= 0) {
      cueOrder_.erase(cueOrder_.begin() + position);
      cues_.erase(id);
      if (updateNesting_ > 0) {
        cueChooserStale_ = true;
      } else if (!cueChooserStale_) {
        cueChooser_->removeItem(position + 1);
      }
    }
  }
  if (!refresh) return;
  // Runs inside a batch too, so that currentCueId_ does not keep naming a removed cue; only the
  // refresh of the fields is put off.
  SetCurrentCue(target, false, false);
  if (updateNesting_ > 0) {
    cueFieldsStale_ = true;  // the fields follow once, when the batch ends
    return;
  }
  UpdateCueNameAndComment();
}

void CaptureWindow::FinishCueBatch() {
  // The chooser comes first: UpdateCueNameAndComment moves its selection only while it is not
  // stale, and RebuildCueChooser clears that flag.
  if (cueChooserStale_) RebuildCueChooser();
  if (cueFieldsStale_) {
    cueFieldsStale_ = false;
    UpdateCueNameAndComment();
  }
}

void CaptureWindow::SetCurrentCue(int32_t id, bool waitWhenAbsent, bool forceRefresh) {
  // A cue in the table becomes current and ends any waiting. An absent one is either remembered in
  // awaitedCueId_, with the current cue unchanged until CueNodeChanged brings it, or replaced by
  // -1, which stands for a new cue.
  if (cues_.count(id) != 0) {
    if (id >= 0) awaitedCueId_ = -1;
  } else if (waitWhenAbsent) {
    awaitedCueId_ = id;
    return;
  } else {
    id = -1;
  }
  if (id == currentCueId_ && !forceRefresh) return;
  if (id != currentCueId_) {
    // The fields still show the cue being left, so their text must be saved before currentCueId_
    // changes. An existing cue gets its edit sent to the server; text for a new cue is kept in the
    // window and shown again on return.
    if (currentCueId_ >= 0 || id == -1) {
      ApplyCueNameAndComment(currentCueId_);  // an edit not yet finished still counts
    } else {
      newCueName_ = nameField_->text();
      newCueComment_ = commentField_->text();
    }
    currentCueId_ = id;
  }
  // The order matters. The modified flags are cleared first, or UpdateCueNameAndComment would
  // leave the previous cue's text standing; the name proposal comes after it because it reads what
  // the name field then shows.
  ResetCueEditsModified();
  RequestCueSubcueTypes();
  UpdateCueNameAndComment();
  ProposeNewCueName();
  ScheduleUpdateWindowStatus();
}

void CaptureWindow::SelectedCueChanged(int index) {
  // Row 0 and rows out of range give -1, the new cue; row 3 gives cueOrder_[2].
  const int32_t id = index >= 1 && size_t(index - 1) < cueOrder_.size() ? cueOrder_[size_t(index - 1)] : -1;
  SetCurrentCue(id, false, false);
  if (currentCueId_ < 0) {
    nameField_->selectAll();
    nameField_->setFocus(Qt::OtherFocusReason);
  }
}

void CaptureWindow::CueNameChanged(const QString& text) {
  // For an existing cue the argument is not used, since ApplyCueNameAndComment reads both fields
  // itself. For a new cue there is no node to change yet, so the text is only remembered.
  if (currentCueId_ >= 0) {
    ApplyCueNameAndComment(currentCueId_);
  } else {
    newCueName_ = text;
  }
}

void CaptureWindow::CueCommentChanged(const QString& text) {
  if (currentCueId_ >= 0) {
    ApplyCueNameAndComment(currentCueId_);
  } else {
    newCueComment_ = text;
  }
}

void CaptureWindow::ResetCueEditsModified() {
  // Setting a line edit to its own text looks like a no-op but clears its modified flag, which
  // UpdateCueNameAndComment uses to decide whether it may overwrite the field.
  nameField_->setText(nameField_->text());
  commentField_->setText(commentField_->text());
}

void CaptureWindow::UpdateCueNameAndComment() {
  const auto it = cues_.find(currentCueId_);
  // While the chooser is stale its rows do not match cueOrder_, so an index computed here could
  // select the wrong cue. RebuildCueChooser sets the selection later.
  if (!cueChooserStale_) {
    const int32_t position = CueChooserPosition(currentCueId_);
    cueChooser_->setCurrentIndex(position >= 0 ? position + 1 : 0);
  }
  const bool existing = currentCueId_ >= 0 && it != cues_.end();
  const QString name = existing ? QString::fromUtf8(it->second->GetName().Cstr()) : newCueName_;
  // A field being edited is left alone, so a node update cannot wipe out what the operator is
  // typing. Equal text is not set again, because setText would also move the cursor.
  if (!nameField_->isModified() && nameField_->text() != name) nameField_->setText(name);
  if (!existing && !nameField_->isModified()) {
    nameField_->selectAll();
    nameField_->setFocus(Qt::OtherFocusReason);
  }
  const QString comment = existing ? QString::fromUtf8(it->second->GetComment().Cstr()) : newCueComment_;
  if (!commentField_->isModified() && commentField_->text() != comment) commentField_->setText(comment);
}

bool CaptureWindow::CueNameExists(const QString& name) const {
  // Compares the UTF-8 bytes, so the match is exact and case counts: Intro and intro are different
  // names.
  const QByteArray bytes = name.toUtf8();
  return std::any_of(cues_.begin(), cues_.end(),
                     [&](const auto& entry) { return bytes == entry.second->GetName().Cstr(); });
}

void CaptureWindow::ProposeNewCueName() {
  // A name this window proposed is proposed again once a cue of that name arrives; a
  // name the operator typed is kept.
  if (currentCueId_ >= 0 || (!newCueName_.isEmpty() && newCueName_ != proposedCueName_)) return;
  // A name the operator typed stays unless a cue has it; this window's own proposal follows
  // the cues that come and go.
  const QString shown = nameField_->text();
  if (!shown.isEmpty() && shown != proposedCueName_ && !CueNameExists(shown)) return;
  // One pass over the cues: a project of numbered cues would otherwise be scanned once per number.
  std::unordered_set<std::string> names;
  names.reserve(cues_.size());
  for (const auto& [id, cue] : cues_) names.emplace(cue->GetName().Cstr());
  // The cue server gives a new cue the lowest free id and names an unnamed one after it:
  // numbering from there, the offered name is that of the cue to come, not the id of one
  // that exists (Cue 0 while cue 0 is the Intro).
  int nextId = 0;
  // Relies on cues_ iterating by ascending id. With cues 0, 1 and 3, nextId rises to 2 and the
  // loop stops at 3, so numbering starts at 2; if a cue is already named "Cue 2", the search below
  // goes on to "Cue 3".
  for (const auto& [id, cue] : cues_) {
    if (id > nextId) break;
    if (id == nextId) ++nextId;
  }
  QString proposal;
  for (int i = nextId;; ++i) {
    proposal = tr("Cue %1").arg(i);
    if (names.count(proposal.toStdString()) == 0) break;
  }
  // Kept in both members, so that the next call recognises the name as the window's own and may
  // replace it.
  newCueName_ = proposal;
  proposedCueName_ = proposal;
  if (proposal == shown) return;  // still right: the focus stays where the operator has it
  nameField_->setText(proposal);
  nameField_->selectAll();
  nameField_->setFocus(Qt::OtherFocusReason);
}

void CaptureWindow::ApplyCueNameAndComment(int32_t id) {
  const auto it = cues_.find(id);
  if (it == cues_.end()) return;
  const QByteArray name = nameField_->text().toUtf8(), comment = commentField_->text().toUtf8();
  // Leaving a cue or finishing a field calls this even without an edit; returning here avoids
  // sending a needless "Modify Cue" batch.
  if (name == it->second->GetName().Cstr() && comment == it->second->GetComment().Cstr()) return;
  // Works on a copy, so the cue's other contents go back with the new name and comment, while the
  // entry in cues_ stays as it is until the server's update arrives.
  OrvCue copy(*it->second);
  copy.SetName(String(name.constData()));
  copy.SetComment(String(comment.constData()));
  MessageRef archive = GetMessageFromPool();
  if (!archive || copy.SaveToMessage(*archive) != 0) return;
  CompleteAutomationUpdateGateway& gateway = GetAutomationGateway();
  gateway.BeginBatch(tr("Modify Cue").toUtf8().constData());
  (void)gateway.SetNodeData(CuePath(id), archive, 0, nullptr, nullptr);  // the node update refreshes the table
  (void)gateway.EndBatch();
}

// --- Subcue types of the current cue ---

void CaptureWindow::ResetTypeChecksForCue() {
  // In persistent mode the checks outlive a change of cue, so only the underlining that marks the
  // cue's own types is removed. Otherwise the checks are cleared as well.
  if (persistentBox_->isChecked()) {
    SetUnderlineAll(false);
  } else {
    SetAllSubcueTypesSelected(false, true, true);
  }
}

void CaptureWindow::RequestCueSubcueTypes() {
  if (currentCueId_ < 0) {
    SetUnderlineAll(false);
    return;
  }
  // Done before the request goes out, so the previous cue's marks do not linger until the answer
  // comes.
  ResetTypeChecksForCue();
  MessageRef query = GetMessageFromPool(MakeTypeCode("CueQ"));
  if (!query || query->AppendString("!SnKy", CuePath(currentCueId_)) != 0) return;
  (void)GetAutomationGateway().SendMessageToServer(query, static_cast<IAutomationSubscriber*>(this));  // answered by "Crer"
}

void CaptureWindow::HandleCueSubcueTypes(const Message& reply) {
  if (currentCueId_ < 0) return;
  MessageRef types;
  // The answer is filed under the cue's id, for example "7". If the operator has meanwhile moved
  // on to another cue, the field for the current id is absent and the late answer is dropped.
  if (reply.ReadMessage(String(std::to_string(currentCueId_).c_str()), types) != 0 || !types) return;
  ResetTypeChecksForCue();
  const bool persistent = persistentBox_->isChecked();
  // Only the field names count: they are the type strings of the cue's subcues.
  MessageFieldIterator names = types->IterateFieldNames();
  while (const String* field = names.NextName()) {
    const QString typeText = QString::fromUtf8(StripIndexListSuffix(*field).Cstr());
    for (const auto& [name, category] : categories_) {
      for (const auto& [id, box] : category->GetTypes()) {
        // A button label doubles an ampersand to show it literally, so "Pan && Tilt" has to be
        // compared as "Pan & Tilt". text() returns a copy, so the label itself is not changed.
        if (box->text().replace(QStringLiteral("&&"), QStringLiteral("&")) != typeText) continue;
        // With persistent checks the box keeps its state and only the font marks the type as part
        // of the cue.
        SetCheckedAndFont(box, persistent ? box->isChecked() : true, true);
      }
    }
  }
  ScheduleUpdateWindowStatus();
}

int32_t CaptureWindow::HandleServerReply(const MessageRef& reply) {
  // MessageReceivedFromAutomation takes the same two codes, so an answer is handled alike whether
  // it comes as a reply or as an ordinary message.
  if (reply && reply->what == MakeTypeCode("Crer")) {
    HandleCueSubcueTypes(*reply);
    return 0;
  }
  if (reply && reply->what == MakeTypeCode("Cre|")) {
    HandleRetrievalReply(reply);
    return 0;
  }
  return IAutomationSubscriber::HandleServerReply(reply);
}

void CaptureWindow::MessageReceivedFromAutomation(const MessageRef& message) {
  if (message && message->what == MakeTypeCode("Crer")) {
    HandleCueSubcueTypes(*message);
    return;
  }
  if (message && message->what == MakeTypeCode("Cre|")) {
    HandleRetrievalReply(message);
    return;
  }
  OrvStandardWindow::MessageReceivedFromAutomation(message);
}

// --- Recall and details ---

void CaptureWindow::RecallCue() {
  if (currentCueId_ < 0) return;
  MessageRef recall = GetMessageFromPool(MakeTypeCode("CueG"));
  if (!recall || recall->AppendString("!SnKy", CuePath(currentCueId_)) != 0) return;
  (void)GetAutomationGateway().SendMessageToServer(recall, nullptr);
}

void CaptureWindow::ShowCue() {
  if (currentCueId_ < 0) return;
  MessageRef show = GetMessageFromPool(MakeTypeCode("ClW0"));
  if (!show || show->AppendInt32("cueID", currentCueId_) != 0) return;
  ShowHideWindowType(3, int(MakeTypeCode("ovw9")), show, false, false);
}

// --- Cue lists ---

int32_t CaptureWindow::CueListNodeChanged(int32_t id, const MessageRef& message) {
  // Removes and inserts again as for cues, but this chooser has no leading entry, so the row
  // equals the position. Lists are ordered by name without regard to case, and removing an unknown
  // id returns -1.
  if (message) {
    (void)CueListNodeChanged(id, MessageRef());
    auto list = std::make_unique<OrvCueList>();
    if (list->SetFromMessage(*message) != 0) return -1;
    const OrvCueList& stored = *list;
    cueLists_[id] = std::move(list);
    const auto place = std::upper_bound(cueListOrder_.begin(), cueListOrder_.end(), id, [&](int32_t, int32_t other) {
      return stored.GetName().CompareIgnoreCase(cueLists_.at(other)->GetName()) < 0;
    });
    const int32_t position = int32_t(place - cueListOrder_.begin());
    cueListOrder_.insert(place, id);
    cueListChooser_->insertItem(position, CueEntryText(id, stored));
    // ChooseCueList was asked for this list before it had arrived. The wish is met once and then
    // forgotten, so later updates of the list do not select it for this reason again.
    if (id == pendingCueListId_) {
      SetSelectedCueList(id);
      pendingCueListId_ = -1;
      return 0;
    }
    if (cueListChooser_->count() == 1) {
      SetSelectedCueList(id);
      return 0;
    }
  } else {
    const auto it = std::find(cueListOrder_.begin(), cueListOrder_.end(), id);
    if (it == cueListOrder_.end()) return -1;
    const int32_t position = int32_t(it - cueListOrder_.begin());
    cueListOrder_.erase(it);
    cueLists_.erase(id);
    cueListChooser_->removeItem(position);
  }
  // Inserting or removing a row can shift the others, so the index is worked out again from the
  // id.
  SetSelectedCueList(selectedCueListId_);
  return 0;
}

void CaptureWindow::SetSelectedCueList(int32_t id) {
  // An id that is not in the table selects nothing: both the stored id and the chooser's index
  // become -1.
  const auto it = std::find(cueListOrder_.begin(), cueListOrder_.end(), id);
  selectedCueListId_ = it == cueListOrder_.end() ? -1 : id;
  cueListChooser_->setCurrentIndex(it == cueListOrder_.end() ? -1 : int(it - cueListOrder_.begin()));
  ScheduleUpdateWindowStatus();
}

void CaptureWindow::SelectedCueListChanged() {
  const int index = cueListChooser_->currentIndex();
  SetSelectedCueList(index >= 0 && size_t(index) < cueListOrder_.size() ? cueListOrder_[size_t(index)] : -1);
}

}  // namespace msgkit
