// SubcueEditorWidget.cpp — subscriptions, editor switching, read-only state, uploads and splits of the shown subcue.
#include "editors/SubcueEditorWidget.h"

#include "db/OrvSubcueHeader.h"
#include "editors/OrvSubcueEditor.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>

namespace msgkit {

namespace {

constexpr const char* kSubcuesFolder = "default/subcues";
// The decimal subcue type follows this prefix in the field names, such as "editorgui_2"; SaveState
// writes them and RestoreState reads them back.
constexpr const char* kEditorStatePrefix = "editorgui_";
constexpr uint32_t kQuietSetFlags = 2;
constexpr int32_t kUploadLevel = 6;

QByteArray ModifySubcueTitle() {
  return QCoreApplication::translate("SubcueEditorWidget", "Modify Subcue").toUtf8();
}

/// The text before a trailing "(...)" of digits, "*", "," and "-", trimmed; else `text`.
String SplitBaseText(const String& text) {
  const char* s = text.Cstr();
  const uint32_t length = text.Length();
  if (length == 0 || s[length - 1] != ')') return text;
  // Signed on purpose: for the text ")" the search starts at -1, the loop is skipped and the text
  // comes back unchanged.
  int32_t open = int32_t(length) - 2;
  while (open >= 0 && s[open] != '(') {
    const char c = s[open];
    // A character outside the set means the brackets belong to the name: "Deck (copy)" is kept,
    // while "Deck (1,*)" becomes "Deck".
    if (!((c >= '0' && c <= '9') || c == '*' || c == ',' || c == '-')) return text;
    --open;
  }
  if (open < 0) return text;
  return text.GetRange(0, uint32_t(open)).TrimmedCopy();
}

String DecimalText(int32_t value) { return String(std::to_string(value).c_str()); }

}  // namespace

SubcueEditorWidget::SubcueEditorWidget(uint32_t smpteFormat, IAutomationUpdateGateway* automationGateway,
                                       IControlPointValueUpdateGateway* valueGateway, QWidget* parent)
    : QWidget(parent),
      IAutomationSubscriber(automationGateway),
      IControlPointValueSubscriber(valueGateway),
      smpteFormat_(smpteFormat) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  // The placeholder fills the layout while no editor is shown, so that the area does not collapse
  // between two subcues.
  placeholder_ = new QWidget(this);
  placeholder_->hide();
  layout_->addWidget(placeholder_);
}

SubcueEditorWidget::~SubcueEditorWidget() {
  // The editors go with the widget; unsubscribing is the gateway's part of unregistering.
  editor_ = nullptr;
}

IAutomationUpdateGateway* SubcueEditorWidget::AutomationGateway() const {
  // The gateway this subscriber was given comes first; the default one serves only when there is
  // none.
  IAutomationUpdateGateway* gateway = IAutomationSubscriber::GetGateway();
  return gateway != nullptr ? gateway : GetDefaultAutomationUpdateGateway();
}

IControlPointValueUpdateGateway* SubcueEditorWidget::ValueGateway() const {
  IControlPointValueUpdateGateway* gateway = IControlPointValueSubscriber::GetGateway();
  return gateway != nullptr ? gateway : GetDefaultControlPointValueUpdateGateway();
}

// ID 7 gives "default/subcues/7". A negative ID gives "default/subcues/", the form that asks for a
// new node.
String SubcueEditorWidget::HeaderPath(int32_t id) const {
  String path(kSubcuesFolder);
  (void)path.AppendChars("/");
  if (id >= 0) (void)path.AppendString(DecimalText(id));
  return path;
}

String SubcueEditorWidget::DataPath(int32_t id) const {
  String path = HeaderPath(id);
  // With a negative ID the path names the node generated last, so the header must have been
  // written through HeaderPath just before.
  if (id < 0) (void)path.AppendString(MakeLastGeneratedIDToken(kSubcuesFolder));
  (void)path.AppendChars("/scd");
  return path;
}

String SubcueEditorWidget::CueEntryPath() const {
  // Empty unless both IDs are known; the callers then pass a null owner key.
  if (cueID_ < 0 || entryID_ < 0) return String();
  String path("default/cues/");
  (void)path.AppendString(DecimalText(cueID_));
  (void)path.AppendChars("/");
  (void)path.AppendString(DecimalText(entryID_));
  return path;
}

int32_t SubcueEditorWidget::AddKeyedWidget(int32_t key, QWidget* editor) {
  // The key is a subcue type, and the map is the one ShowNewEditor searches, so a widget added
  // here takes the place of the editor that would be created for that type. A taken key is refused
  // instead of replacing a widget that may be on show.
  if (editor == nullptr || editors_.count(key) != 0) return -1;
  editors_[key] = editor;
  layout_->addWidget(editor);
  return 0;
}

void SubcueEditorWidget::SelectedSubcuesChanged(const Hashtable<int32_t, OrvDBObject*>& selection) {
  SelectedSubcuesChanged(selection, -1, -1);
}

void SubcueEditorWidget::SelectedSubcuesChanged(const Hashtable<int32_t, OrvDBObject*>& selection, int32_t cueID,
                                                int32_t entryID) {
  int32_t id = -1;
  // Exactly one selected subcue can be edited; with none or several, the widget goes back to
  // showing nothing and the cue and entry are dropped as well.
  if (selection.GetNumItems() == 1) {
    HashtableIterator<int32_t, OrvDBObject*> it(selection, kHashtableIteratorNoRegister);
    const int32_t* key = it.NextKey();
    if (key != nullptr) id = *key;
  }
  if (id < 0) {
    SetSubcueID(-1, -1, -1);
  } else {
    SetSubcueID(id, cueID, entryID);
  }
}

// Moves the widget to another subcue. The old one is wound up completely before the ID changes,
// because paths, uploads and incoming updates all go by subcueID_.
void SubcueEditorWidget::SetSubcueID(int32_t subcueID, int32_t cueID, int32_t entryID) {
  if (subcueID != subcueID_) {
    IAutomationUpdateGateway* gateway = AutomationGateway();
    if (subcueID_ >= 0) {
      (void)gateway->UnsubscribeFromNodes(HeaderPath(subcueID_), ConstQueryFilterRef(), this);
      (void)gateway->UnsubscribeFromNodes(DataPath(subcueID_), ConstQueryFilterRef(), this);
      // Finishing the edit can emit DataChanged, which uploads to subcueID_. It must therefore
      // happen while that is still the old subcue and the editor is still connected.
      if (editor_ != nullptr) editor_->FinishPendingEdit(true);
    }
    subcueID_ = subcueID;
    header_.ReleaseItem();
    locked_ = false;
    ClearEditor();
    // Subscribing comes after the new ID is set, as NodeDataUpdated drops data whose path does not
    // match it.
    if (subcueID_ >= 0) {
      (void)gateway->SubscribeToNodes(HeaderPath(subcueID_), ConstQueryFilterRef(), this, false);
      (void)gateway->SubscribeToNodes(DataPath(subcueID_), ConstQueryFilterRef(), this, false);
    }
  }
  // Set outside the test, since the same subcue may be selected through another cue entry. Coming
  // last, they leave the old owner key in force for the upload of a pending edit.
  cueID_ = cueID;
  entryID_ = entryID;
}

void SubcueEditorWidget::SetSMPTEDisplayFormat(uint32_t format) {
  if (format == smpteFormat_) return;
  smpteFormat_ = format;
  // Only the shown editor is told; the hidden ones get the format from PrepareEditor when they are
  // shown again.
  if (editor_ != nullptr) editor_->SetSMPTEDisplayFormat(format);
}

void SubcueEditorWidget::ClearEditor() {
  if (editor_ == nullptr) return;
  (void)SaveCurrentEditorGUI();
  // Editors are hidden and kept for reuse, not deleted. Without this, showing one again would
  // connect it a second time and each change would be handled twice.
  disconnect(editor_, nullptr, this, nullptr);
  // Taking over the size of the editor keeps the layout from jumping.
  placeholder_->resize(editor_->size());
  editor_->hide();
  editor_ = nullptr;
  subcueData_.ReleaseItem();
  placeholder_->show();
}

void SubcueEditorWidget::UpdateEditorReadOnly() {
  if (editor_ == nullptr) return;
  IAutomationUpdateGateway* gateway = AutomationGateway();
  // Editing needs an unlocked subcue, a connection and the privilege for this subcue. The
  // privilege for the cue counts only when the subcue was reached through one.
  const bool editable = !locked_ && gateway->IsConnected() &&
                        (cueID_ < 0 || CheckPermissionForIndex(*gateway, kPrivilegeEditCues, cueID_)) &&
                        CheckPermissionForIndex(*gateway, kPrivilegeEditSubcues, subcueID_);
  editor_->SetReadOnly(!editable);
}

void SubcueEditorWidget::PrepareEditor(OrvSubcueEditor* editor) {
  editor->SetSubcueID(subcueID_);
  editor->SetSMPTEDisplayFormat(smpteFormat_);
}

void SubcueEditorWidget::NodeDataUpdated(const String& path, const MessageRef& data) {
  if (subcueID_ < 0) return;
  if (path == HeaderPath(subcueID_)) {
    if (data) {
      OrvSubcueHeader header;
      if (header.SetFromMessage(*data) == 0) {
        // The subcue is locked when the bit of value 2 is clear: permission bits 3 leave it
        // editable, 1 locks it.
        const bool locked = (header.GetPermissionBits() & 2) == 0;
        if (locked != locked_) {
          locked_ = locked;
          UpdateEditorReadOnly();
        }
      }
    }
    // Kept, even when null, because SplitSubcueRequested builds the headers of the parts from it.
    header_ = data;
    return;
  }
  if (path != DataPath(subcueID_)) return;
  // Removed data and data that cannot be unpacked are treated alike: the editor goes away.
  const MessageRef plain = data ? DecompressMessage(data) : MessageRef();
  if (!plain) {
    ClearEditor();
    return;
  }
  subcueData_.ReleaseItem();
  if (editor_ != nullptr) {
    UpdateEditorReadOnly();
    PrepareEditor(editor_);
    // The shown editor gets the first try, which spares a switch when the data changes but not the
    // type. If it refuses, it is cleared and an editor is chosen by the what-code.
    if (editor_->SetSubcueData(*plain) == 0) {
      subcueData_ = plain;
      return;
    }
    ClearEditor();
  }
  ShowNewEditor(plain);
}

void SubcueEditorWidget::ShowNewEditor(const MessageRef& data) {
  const int32_t type = int32_t(data->what);
  OrvSubcueEditor* editor = nullptr;
  const auto found = editors_.find(type);
  // One editor per type is made on first need and then reused for all subcues of that type.
  if (found != editors_.end()) {
    // A widget from AddKeyedWidget that is no OrvSubcueEditor yields null, and the placeholder
    // stays.
    editor = qobject_cast<OrvSubcueEditor*>(found->second);
  } else {
    editor = CreateSubcueEditor(data->what, ValueGateway(), AutomationGateway(), this);
    if (editor == nullptr) return;
    editor->hide();
    editors_[type] = editor;
    layout_->addWidget(editor);
  }
  if (editor == nullptr) return;
  // Set before the calls below because the read-only and state functions work on editor_.
  editor_ = editor;
  UpdateEditorReadOnly();
  PrepareEditor(editor);
  (void)RestoreCurrentEditorGUI();
  // On failure the editor is still hidden and unconnected, so forgetting the pointer is enough to
  // undo the attempt.
  if (editor->SetSubcueData(*data) != 0) {
    editor_ = nullptr;
    return;
  }
  subcueData_ = data;
  // Connected only after loading, so that signals emitted while the data is filled in are not
  // taken for edits by the user.
  connect(editor, &OrvSubcueEditor::DataChanged, this, &SubcueEditorWidget::SubcueStateChangedLocally);
  connect(editor, &OrvSubcueEditor::LayoutChanged, this, &SubcueEditorWidget::LayoutChanged);
  connect(editor, &OrvSubcueEditor::SplitSubcue, this, &SubcueEditorWidget::SplitSubcueRequested);
  placeholder_->hide();
  editor->show();
  if (subcueID_ == userCreatedID_) {
    // Cleared first, so that the editor is told about its new subcue once and not at each later
    // showing.
    userCreatedID_ = -1;
    editor->NewSubcueCreated();
  }
}

void SubcueEditorWidget::SubcueStateChangedLocally() {
  // A read-only editor has nothing of the user's to send.
  if (editor_ == nullptr || subcueID_ < 0 || editor_->IsReadOnly()) return;
  MessageRef fresh = ObtainMessageFromPool(0);
  if (!fresh) return;
  if (editor_->GetSubcueData(*fresh) != 0) return;
  // Compared in plain form with what was last loaded or sent; a signal without a real difference
  // sends nothing.
  if (subcueData_ && !(*subcueData_ != *fresh)) return;
  const MessageRef packed = CompressMessage(fresh, kUploadLevel, true);
  if (!packed) return;
  IAutomationUpdateGateway* gateway = AutomationGateway();
  const QByteArray title = ModifySubcueTitle();
  gateway->BeginBatch(title.constData());
  const String key = CueEntryPath();
  if (gateway->SetNodeData(DataPath(subcueID_), packed, kQuietSetFlags, nullptr,
                           key.Length() > 0 ? key.Cstr() : nullptr) == 0) {
    // Updated only when the send succeeded. After a failure the old data stays, so the next change
    // signal still finds a difference and sends again.
    subcueData_ = fresh;
  }
  (void)gateway->EndBatch();
}

int32_t SubcueEditorWidget::SaveCurrentEditorGUI() {
  if (editor_ == nullptr) return 0;
  MessageRef state = ObtainMessageFromPool(0);
  if (!state || editor_->SaveEditorState(*state) != 0) return -1;
  // One state per subcue type, not per subcue: the next subcue of that type opens with the layout
  // the last one had.
  editorStates_[editor_->GetSubcueType()] = state;
  return 0;
}

int32_t SubcueEditorWidget::RestoreCurrentEditorGUI() {
  if (editor_ == nullptr) return 0;
  const auto found = editorStates_.find(editor_->GetSubcueType());
  // Having no state yet is normal for a type shown for the first time; the callers ignore this -1.
  if (found == editorStates_.end() || !found->second) return -1;
  return editor_->RestoreEditorState(*found->second);
}

int32_t SubcueEditorWidget::SaveState(Message& out) {
  (void)SaveCurrentEditorGUI();
  // The shown editor was stored just above, so its latest layout is among the states written.
  for (const auto& [type, state] : editorStates_) {
    String name(kEditorStatePrefix);
    (void)name.AppendString(DecimalText(type));
    if (out.AppendMessage(name, state) != 0) return -1;
  }
  return 0;
}

int32_t SubcueEditorWidget::RestoreState(const Message& in) {
  // The restored states replace those in memory, including ones for types the Message does not
  // mention.
  editorStates_.clear();
  MessageFieldIterator it = in.IterateFieldNames(kMessageTypeCode);
  const size_t prefixLength = std::strlen(kEditorStatePrefix);
  for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) {
    if (!name->StartsWith(kEditorStatePrefix)) continue;
    MessageRef state;
    if (in.ReadMessage(*name, 0, state) != 0 || !state) continue;
    // "editorgui_2" gives type 2.
    const int32_t type = int32_t(std::strtol(name->Cstr() + prefixLength, nullptr, 10));
    editorStates_[type] = state;
  }
  (void)RestoreCurrentEditorGUI();
  return 0;
}

void SubcueEditorWidget::SplitSubcueRequested(const Queue<MessageRef>& newSubcueDatas,
                                              const Queue<String>& newTags) {
  // Without a header there is no type text or permission to hand on to the parts, so nothing is
  // split.
  if (!header_) return;
  OrvSubcueHeader header;
  if (header.SetFromMessage(*header_) != 0) return;
  // The old unit suffix is cut off first, or the tags would pile up: "Deck (1-2,*)" with the tag "
  // (1,*)" becomes "Deck (1,*)".
  const String base = SplitBaseText(header.GetTypeText());
  IAutomationUpdateGateway* gateway = AutomationGateway();
  const QByteArray title = ModifySubcueTitle();
  const String key = CueEntryPath();
  const char* ownerKey = key.Length() > 0 ? key.Cstr() : nullptr;
  gateway->BeginBatch(title.constData());
  int32_t target = subcueID_;
  // Data and tags belong together by index; a surplus in either queue is ignored.
  const uint32_t count = std::min(newSubcueDatas.GetNumItems(), newTags.GetNumItems());
  for (uint32_t i = 0; i < count; ++i) {
    const MessageRef& data = newSubcueDatas[i];
    if (!data) continue;
    header.SetTypeText(base + newTags[i]);
    header.SetSubcueType(int32_t(data->what));
    MessageRef archive = ObtainMessageFromPool(0);
    if (!archive || header.SaveToMessage(*archive) != 0) continue;
    // The first usable part overwrites the shown subcue and the rest become new ones: for subcue 7
    // and three parts the IDs are 7, -1, -1. Skipped parts have left the loop turn before this
    // point and do not use up the 7.
    const int32_t id = target;
    target = -1;
    // The data goes out only after its header was accepted. For a new part DataPath means the last
    // generated subcue, which would be a different one if this header had failed.
    if (gateway->SetNodeData(HeaderPath(id), archive, 0, nullptr, ownerKey) == 0) {
      (void)gateway->SetNodeData(DataPath(id), data, 0, nullptr, ownerKey);
    }
  }
  (void)gateway->EndBatch();
}

}  // namespace msgkit
