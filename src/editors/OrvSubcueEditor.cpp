// OrvSubcueEditor.cpp — the subcue editor base: GUI state, read-only, drops, Edit menu; the factory.
#include "editors/OrvSubcueEditor.h"

#include "editors/HeldDataSubcueEditor.h"
#include "editors/MixerParameterSubcueEditor.h"
#include "editors/ReelixDeckSubcueEditor.h"
#include "editors/SyncMapSubcueEditor.h"
#include "editors/SysexSubcueEditor.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/SV4DragDropHeader.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <new>

namespace msgkit {

namespace {
// Holds two int32 values, width at index 0 and height at index 1; RestoreEditorState and
// SaveEditorState must keep the same order.
constexpr const char* kEditorSizeField = "sce_size";
}  // namespace

// Without setAcceptDrops, Qt would not deliver drag and drop events to the handlers below. The
// list arrives later through SetListWidget, so the methods here check list_ for null.
OrvSubcueEditor::OrvSubcueEditor(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

OrvSubcueEditor::~OrvSubcueEditor() = default;

void OrvSubcueEditor::FinishPendingEdit(bool commit) {
  if (list_ != nullptr) list_->FinishEditing(commit);
}

// Checks the what-code and stores nothing, so a kind that overrides this has to load its own
// entries once it has seen 0.
int32_t OrvSubcueEditor::SetSubcueData(const Message& data) { return AcceptsSubcueType(data.what) ? 0 : -1; }

int32_t OrvSubcueEditor::GetSubcueData(Message& out) {
  out.what = uint32_t(GetSubcueType());
  return 0;
}

// A state with one value or none leaves the size alone and still counts as success. A resize that
// takes effect runs resizeEvent and so emits LayoutChanged.
int32_t OrvSubcueEditor::RestoreEditorState(const Message& state) {
  int32_t width = 0;
  int32_t height = 0;
  if (state.ReadInt32(kEditorSizeField, 0, width) == 0 && state.ReadInt32(kEditorSizeField, 1, height) == 0) {
    resize(width, height);
  }
  return 0;
}

int32_t OrvSubcueEditor::SaveEditorState(Message& out) const {
  if (out.AppendInt32(kEditorSizeField, width()) != 0) return -1;
  return out.AppendInt32(kEditorSizeField, height());
}

// The flag is kept here as well as in the list because the Edit menu methods and RefusesDragFrom
// test it themselves.
void OrvSubcueEditor::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  if (list_ != nullptr) list_->SetReadOnly(readOnly);
}

// The base takes no data, so drops and Paste fail until a kind overrides this. An override must
// change nothing when `execute` is false, since dragEnterEvent calls it that way just to ask.
int32_t OrvSubcueEditor::HandleMimeData(const QMimeData* data, bool execute) {
  (void)data;
  (void)execute;
  return -1;
}

uint32_t OrvSubcueEditor::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  (void)markedItems;
  // With no list the result is 0 and selectedItems keeps the caller's value; markedItems is not
  // written in either case.
  return list_ != nullptr ? list_->ComputeEditOperationFlags(this, selectedItems) : 0;
}

// The result tells whether editing is allowed, not whether an item was added: AddNewItem returns
// nothing.
int32_t OrvSubcueEditor::New() {
  if (readOnly_) return -1;
  AddNewItem();
  return 0;
}

int32_t OrvSubcueEditor::Duplicate() {
  if (readOnly_) return -1;
  DuplicateSelectedItems();
  return 0;
}

int32_t OrvSubcueEditor::Delete(bool force) {
  (void)force;
  if (readOnly_) return -1;
  RemoveSelectedItems();
  return 0;
}

// Works while read-only too, as it adds or removes no entries. The open cell is committed first so
// that the copied data holds the text just typed.
int32_t OrvSubcueEditor::Copy() {
  FinishPendingEdit(true);
  QMimeData* data = CreateMimeDataFromSelection(nullptr);
  if (data == nullptr) return -1;
  return PutMimeDataOnClipboard(data);
}

int32_t OrvSubcueEditor::Paste() {
  if (readOnly_) return -1;
  // The clipboard owns this object, so it must not be deleted here.
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (data == nullptr || data->formats().isEmpty()) return -1;
  return HandleMimeData(data, true);
}

int32_t OrvSubcueEditor::SelectAll() {
  if (list_ != nullptr) list_->selectAll();
  return 0;
}

int32_t OrvSubcueEditor::MarkSelectedEnabled(bool enabled) {
  if (readOnly_) return -1;
  if (list_ != nullptr) list_->SetSelectedItemsEnabled(enabled);
  return 0;
}

void OrvSubcueEditor::RemoveSelectedItems() {
  if (list_ != nullptr) list_->RemoveSelected();
}

// A null list is ignored and keeps the current one. Connections to a previous list are not undone,
// so a second call would leave both lists wired to this editor.
void OrvSubcueEditor::SetListWidget(OrvListWidget* list) {
  if (list == nullptr) return;
  list_ = list;
  // The slots are virtual, so naming the base method still runs the override of the concrete
  // editor.
  connect(list, &OrvListWidget::DataChanged, this, &OrvSubcueEditor::EmitDataChanged);
  connect(list, &OrvListWidget::LayoutChanged, this, &OrvSubcueEditor::EmitLayoutChanged);
  connect(list, &OrvListWidget::SelectionChanged, this, &OrvSubcueEditor::SelectionChanged);
  connect(list, &OrvListWidget::ContextMenuRequested, this, &OrvSubcueEditor::ShowContextMenu);
}

// The size is part of the saved editor state, so a resize is announced as a layout change.
void OrvSubcueEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  EmitLayoutChanged();
}

bool OrvSubcueEditor::RefusesDragFrom(const QObject* source) const {
  if (readOnly_ || source == this) return true;
  // A null source means the drag began in another application and is let through. The viewport is
  // a widget of its own, so it needs a comparison besides the one with the list.
  return source != nullptr && list_ != nullptr && (source == list_ || source == list_->viewport());
}

// Enter and drop share this one test, so a drop is judged by the same rules as the drag that
// announced it; `execute` is the difference.
bool OrvSubcueEditor::OffersDrop(QDropEvent* event, bool execute) {
  if (RefusesDragFrom(event->source())) return false;
  const QMimeData* data = event->mimeData();
  return data != nullptr && HandleMimeData(data, execute) == 0;
}

void OrvSubcueEditor::dragEnterEvent(QDragEnterEvent* event) {
  if (OffersDrop(event, false)) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void OrvSubcueEditor::dropEvent(QDropEvent* event) {
  if (OffersDrop(event, true)) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

OrvSubcueEditor* CreateSubcueEditor(uint32_t type, IControlPointValueUpdateGateway* valueGateway,
                                    IAutomationUpdateGateway* automationGateway, QWidget* parent) {
  if (type > kSubcueKindReelixDeck) return nullptr;
  OrvSubcueEditor* editor = nullptr;
  if (type == kSubcueKindMixerSettings) {
    // The constructors take the two gateways in different orders: SysexSubcueEditor wants the
    // automation gateway first, the others here the value gateway.
    editor = new (std::nothrow) MixerParameterSubcueEditor(valueGateway, parent);
  } else if (type == kSubcueKindExternals) {
    editor = new (std::nothrow) SysexSubcueEditor(true, automationGateway, valueGateway, parent);
  } else if (type == kSubcueKindSyncMap) {
    editor = new (std::nothrow) SyncMapSubcueEditor(valueGateway, automationGateway, parent);
  } else if (type == kSubcueKindReelixDeck) {
    editor = new (std::nothrow) ReelixDeckSubcueEditor(true, valueGateway, automationGateway, nullptr, parent);
  } else {
    editor = new (std::nothrow) HeldDataSubcueEditor(type, parent);
  }
  // The type was checked at the top, so null here can mean nothing but a failed allocation.
  if (editor == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return editor;
}

QString GetSubcueEditorTypeName(uint32_t type) {
  // Indexed by type number, so the order must follow the kSubcueKind constants: type 2 gives
  // "SyncMap", while type 7 is past the end and gives "Unknown". The macro just marks the text;
  // the lookup happens at each call, in the language then installed.
  static const char* const kNames[] = {QT_TRANSLATE_NOOP("SubcueTypes", "Mixer Settings"),
                                       QT_TRANSLATE_NOOP("SubcueTypes", "Externals"),
                                       QT_TRANSLATE_NOOP("SubcueTypes", "SyncMap"),
                                       QT_TRANSLATE_NOOP("SubcueTypes", "Reelix Deck")};
  const char* name = type <= kSubcueKindReelixDeck ? kNames[type] : QT_TRANSLATE_NOOP("SubcueTypes", "Unknown");
  return QCoreApplication::translate("SubcueTypes", name);
}

}  // namespace msgkit
