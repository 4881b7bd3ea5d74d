// SysexSubcueEditor.cpp — the externals subcue editor: entry list, selection, storing and loading template controls, audition.
#include "editors/SysexSubcueEditor.h"

#include "db/OrvDBObject.h"
#include "db/SysexSubcueData.h"
#include "editors/script/TemplateEngine.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/OrvMessageBox.h"
#include "qtsupport/OrvNumericMenu.h"
#include "qtsupport/OrvPopupMenu.h"
#include "qtsupport/OrvSplitter.h"
#include "qtsupport/SV4DragDropHeader.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <new>

namespace msgkit {

namespace {

// Handed to SetupTemplateEngine by the first editor; the call that stops the engine passes null
// instead.
constexpr const char* kEngineProgramName = "sv-sysex-editor";
constexpr int32_t kRecallExternalsAction = 21;
// Sizes the header and sizing arrays alike. "Enabled" has to stay the last column, because
// BuildLayout drops it by passing one column fewer.
constexpr int kListColumnCount = 9;

// Counts the living editors, so that they can share one script engine. It is a plain integer
// without a lock, which holds as long as editors are made and destroyed on the GUI thread.
int32_t externalsEditorCount = 0;

// Source texts only: QT_TRANSLATE_NOOP marks them for the translation tools and leaves them
// unchanged. ColumnHeaders does the translating at run time.
const char* const kColumnHeaders[kListColumnCount] = {
    "",
    QT_TRANSLATE_NOOP("SysexSubcueEditor", "Type"),
    QT_TRANSLATE_NOOP("SysexSubcueEditor", "Command"),
    QT_TRANSLATE_NOOP("SysexSubcueEditor", "Frame"),
    QT_TRANSLATE_NOOP("SysexSubcueEditor", "Wait"),
    QT_TRANSLATE_NOOP("SysexSubcueEditor", "Port"),
    QT_TRANSLATE_NOOP("SysexSubcueEditor", "Track From Top"),
    QT_TRANSLATE_NOOP("SysexSubcueEditor", "Comment"),
    QT_TRANSLATE_NOOP("SysexSubcueEditor", "Enabled"),
};

QString Tr(const char* text) { return QCoreApplication::translate("SysexSubcueEditor", text); }

QString ToQString(const String& s) { return QString::fromUtf8(s.Cstr(), qsizetype(s.Length())); }

// Translates on the first call and keeps the result for the life of the process. A translator
// installed later does not change these headers. The static array keeps the returned pointer
// valid.
const QString* ColumnHeaders() {
  static QString headers[kListColumnCount];
  static bool made = false;
  if (!made) {
    for (int i = 0; i < kListColumnCount; ++i) headers[i] = i == 0 ? QString() : Tr(kColumnHeaders[i]);
    made = true;
  }
  return headers;
}

// One sample text per column, in the order of kColumnHeaders, given to the list for its column
// sizing. Entry 0 stays a null string, as that column has no header either.
const QString* ColumnSizingTexts() {
  static QString texts[kListColumnCount];
  static bool made = false;
  if (!made) {
    texts[1] = QStringLiteral("OpenSoundControl");
    texts[2] = QStringLiteral("A Reasonably Sized Command Name");
    texts[3] = QStringLiteral("zarudoduvo");
    texts[4] = QStringLiteral("88.88s");
    texts[5] = Tr("B (RS-422)");
    texts[6] = QStringLiteral("Key: Blah");
    texts[7] = QStringLiteral("Some Long Comment Goes Here");
    texts[8] = Tr("Disabled");
    made = true;
  }
  return texts;
}

// The pointer refers into the shared templates table, so use it at once and don't keep it. Callers
// must allow for null, which an unknown category gives.
const TemplateNameTable* TemplatesOf(const String& category) {
  return GetTemplatesTable().GetValuePointer(category);
}

}  // namespace

int32_t AppendEntryCopy(SysexSubcueData& data, const SysexEntry& entry) {
  // The nothrow form gives null instead of throwing, so a failed allocation and a failed append
  // end in the same logged -1.
  SysexEntryRef copy(new (std::nothrow) SysexEntry(entry));
  if (!copy || data.GetEntries().AppendItem(copy) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return 0;
}

// ---- SysexTextEdit ----

SysexTextEdit::SysexTextEdit(QWidget* parent) : QTextEdit(parent) { setReadOnly(true); }

uint32_t SysexTextEdit::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  (void)selectedItems;
  (void)markedItems;
  // Copy is offered only while text is selected. The two counts are left as the caller set them.
  return textCursor().hasSelection() ? kEditCopy : 0;
}

int32_t SysexTextEdit::Delete(bool force) {
  (void)force;
  return -1;
}

int32_t SysexTextEdit::Copy() {
  // Refusing early leaves the clipboard's present contents alone when nothing is selected.
  if (!textCursor().hasSelection()) return -1;
  auto* data = new QMimeData;
  // The selection's plain text: selectedText() would end lines with U+2029.
  data->setText(textCursor().selection().toPlainText());
  return PutMimeDataOnClipboard(data);
}

int32_t SysexTextEdit::SelectAll() {
  selectAll();
  return 0;
}

String SysexTextEdit::GetItemTypeName(bool plural) const {
  (void)plural;
  return String(QCoreApplication::translate("QTextEdit", "Sysex Bytes").toUtf8().constData());
}

// ---- SysexSubcueEditor: construction ----

SysexSubcueEditor::SysexSubcueEditor(bool allowDisabling, IAutomationUpdateGateway* automationGateway,
                                     IControlPointValueUpdateGateway* valueGateway, QWidget* parent)
    : OrvSubcueEditor(parent),
      IAutomationSubscriber(automationGateway != nullptr ? automationGateway : GetDefaultAutomationUpdateGateway()),
      IControlPointValueSubscriber(valueGateway != nullptr ? valueGateway : GetDefaultControlPointValueUpdateGateway()),
      allowDisabling_(allowDisabling),
      automationGateway_(automationGateway),
      valueGateway_(valueGateway),
      bracket_(*this) {
  // The post-increment lets just the editor that finds the count at 0 start the engine. The count
  // rises even when the start fails, so the destructor's decrement stays balanced. A failed start
  // is logged and the editor still opens.
  if (externalsEditorCount++ == 0 && SetupTemplateEngine(kEngineProgramName, true) != 0) {
    (void)WriteLogLine(kLogError, "SysexSubcueEditor: the script template engine did not start\n");
  }
  // The order matters: RebuildTemplateArea needs the container and its layout, and the two updates
  // need the buttons, list and preview that BuildLayout makes.
  BuildLayout();
  RebuildTemplateArea();
  UpdateButtons();
  UpdatePreview();
}

SysexSubcueEditor::~SysexSubcueEditor() {
  // With two editors open the first destructor takes the count from 2 to 1 and leaves the engine
  // running; the second reaches 0 and stops it.
  if (--externalsEditorCount == 0) (void)SetupTemplateEngine(nullptr, false);
}

void SysexSubcueEditor::BuildLayout() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  outerSplitter_ = new OrvSplitter(Qt::Vertical, this);
  layout->addWidget(outerSplitter_);

  auto* top = new QWidget(outerSplitter_);
  auto* topLayout = new QVBoxLayout(top);
  topLayout->setContentsMargins(5, 5, 5, 5);
  topLayout->setSpacing(5);
  auto* buttonRow = new QWidget(top);
  auto* buttonLayout = new QHBoxLayout(buttonRow);
  buttonLayout->setContentsMargins(5, 5, 5, 5);
  buttonLayout->setSpacing(5);
  recallButton_ = new QPushButton(tr("&Recall Selected"), buttonRow);
  addButton_ = new QPushButton(tr("&Add Entry"), buttonRow);
  deleteButton_ = new QPushButton(tr("&Delete Selected"), buttonRow);
  buttonLayout->addWidget(recallButton_);
  buttonLayout->addWidget(addButton_);
  buttonLayout->addWidget(deleteButton_);
  topLayout->addWidget(buttonRow);

  // 9 columns with "Enabled", 8 without; the list is given the same arrays either way.
  const uint32_t columns = allowDisabling_ ? kListColumnCount : kListColumnCount - 1;
  auto* list = new OrvListWidget(true, columns, ColumnHeaders(), ColumnSizingTexts(), top, this);
  topLayout->addWidget(list);
  // Has to come before anything that calls GetListWidget, which the row methods, the selection
  // code and the state code all do.
  SetListWidget(list);
  outerSplitter_->addWidget(top);

  innerSplitter_ = new OrvSplitter(Qt::Vertical, outerSplitter_);
  outerSplitter_->addWidget(innerSplitter_);
  templateArea_ = new QScrollArea(innerSplitter_);
  templateArea_->setWidgetResizable(true);
  container_ = new QWidget;
  containerLayout_ = new QVBoxLayout(container_);
  containerLayout_->setContentsMargins(5, 5, 5, 5);
  containerLayout_->setSpacing(0);
  // The stretch takes up spare height below the controls. RebuildTemplateArea inserts the template
  // widget at index 0, which keeps it above both the stretch and the error label.
  containerLayout_->addStretch(1);
  errorLabel_ = new QLabel(tr("Error Executing Template Script\n\nTemplate Editor GUI Not Available"), container_);
  errorLabel_->setAlignment(Qt::Alignment(0x84));
  QPalette palette = errorLabel_->palette();
  QColor base = QColor(Qt::red).lighter(150);
  // The paler red is toned down for a dark colour scheme. The scheme is read once, when the layout
  // is built.
  if (IsDarkColorSchemeEnabled() != 0) base = base.darker(140);
  palette.setColor(QPalette::All, QPalette::Base, base);
  errorLabel_->setPalette(palette);
  // A label does not paint its own background by default. Auto fill turns that on, and the Base
  // role makes it use the colour set in the palette above.
  errorLabel_->setAutoFillBackground(true);
  errorLabel_->setBackgroundRole(QPalette::Base);
  containerLayout_->addWidget(errorLabel_, 10);
  // Stays hidden until UpdateTemplateGUI finds that a template's CreateGUI call failed.
  errorLabel_->hide();
  templateArea_->setWidget(container_);
  innerSplitter_->addWidget(templateArea_);
  preview_ = new SysexTextEdit(innerSplitter_);
  innerSplitter_->addWidget(preview_);
  // The controls are what the user works with: they get most of the room below the list,
  // the preview's few lines the rest.
  outerSplitter_->setStretchFactor(0, 2);
  outerSplitter_->setStretchFactor(1, 3);
  innerSplitter_->setStretchFactor(0, 4);
  innerSplitter_->setStretchFactor(1, 1);
  outerSplitter_->setSizes({200, 300});  // proportions until a saved state says otherwise
  innerSplitter_->setSizes({400, 100});

  // Moving either splitter changes what SaveEditorState would write, so both report a layout
  // change.
  connect(outerSplitter_, &QSplitter::splitterMoved, this, &SysexSubcueEditor::EmitLayoutChanged);
  connect(innerSplitter_, &QSplitter::splitterMoved, this, &SysexSubcueEditor::EmitLayoutChanged);
  connect(recallButton_, &QPushButton::clicked, this, &SysexSubcueEditor::TestSelectedExternals);
  connect(addButton_, &QPushButton::clicked, this, &SysexSubcueEditor::AddNewItem);
  connect(deleteButton_, &QPushButton::clicked, this, &SysexSubcueEditor::RemoveSelectedItems);
  connect(list, &QTreeWidget::itemDoubleClicked, this, &SysexSubcueEditor::ExternalDoubleClicked);
  connect(preview_, &QTextEdit::selectionChanged, this, &SysexSubcueEditor::PreviewSelectionChanged);
}

void SysexSubcueEditor::RebuildTemplateArea() {
  // Deleting the widget deletes the controls parented below it as well. On the first call the
  // pointer is null, which delete accepts.
  delete templateWidget_;
  templateWidget_ = new QWidget(container_);
  auto* grid = new QGridLayout(templateWidget_);
  grid->setContentsMargins(5, 5, 5, 5);
  grid->setSpacing(5);
  containerLayout_->insertWidget(0, templateWidget_);
  // The names belong to the controls just deleted, so the lookup cache has to be emptied with
  // them.
  controlsByName_.clear();
  // An empty name means that no template is built, so the next UpdateTemplateGUI for an entry with
  // a command builds its controls.
  builtTemplate_ = String();
}

IAutomationUpdateGateway* SysexSubcueEditor::AutomationGateway() const {
  // The default is looked up on each call and not stored, so a default set after construction is
  // picked up. The result can still be null, which UpdateButtons checks.
  return automationGateway_ != nullptr ? automationGateway_ : GetDefaultAutomationUpdateGateway();
}

IControlPointValueUpdateGateway* SysexSubcueEditor::ValueGateway() const {
  return valueGateway_ != nullptr ? valueGateway_ : GetDefaultControlPointValueUpdateGateway();
}

// ---- rows ----

std::vector<SysexEntryItem*> SysexSubcueEditor::GetRows() const {
  std::vector<SysexEntryItem*> rows;
  OrvListWidget* list = GetListWidget();
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (auto* row = dynamic_cast<SysexEntryItem*>(list->topLevelItem(i))) rows.push_back(row);
  }
  return rows;
}

SysexEntryItem* SysexSubcueEditor::RowAt(int position) const {
  OrvListWidget* list = GetListWidget();
  // Positions outside the list give null, so a caller may pass one that is no longer valid as long
  // as it checks the result.
  if (position < 0 || position >= list->topLevelItemCount()) return nullptr;
  return dynamic_cast<SysexEntryItem*>(list->topLevelItem(position));
}

int SysexSubcueEditor::RowPosition(const SysexEntryItem* item) const {
  // Qt's lookup takes a non-const pointer but does not modify the item. It returns -1 for an item
  // that is not a top-level row.
  return GetListWidget()->indexOfTopLevelItem(const_cast<SysexEntryItem*>(item));
}

SysexEntryItem* SysexSubcueEditor::GetSingleSelectedItem() const {
  // Reads selection_, the editor's own record, and not the list's current selection. The two can
  // differ until SelectionChanged has run, and StoreGUIIntoEntry relies on that to reach the entry
  // being left.
  return selection_.size() == 1 ? selection_.front() : nullptr;
}

void SysexSubcueEditor::RefreshAllRows() {
  OrvListWidget* list = GetListWidget();
  list->BeginBatchUpdate();
  for (SysexEntryItem* row : GetRows()) row->UpdateTexts();
  (void)list->EndBatchUpdate(true);
}

// ---- subcue editor operations ----

void SysexSubcueEditor::FinishPendingEdit(bool commit) {
  // The base class finishes its own edit first. Then the bytes are generated, the controls stored
  // and the preview refreshed, so the preview shows the new bytes. The steps after the base call
  // run whatever `commit` says.
  OrvSubcueEditor::FinishPendingEdit(commit);
  RegenerateSelectedEntry();
  (void)StoreGUIIntoEntry();  // a failure leaves the values written before it; the engine logged it
  UpdatePreview();
  UpdateEditMenuSlot(this);
}

void SysexSubcueEditor::RegenerateSelectedEntry() {
  SysexEntryItem* row = GetSingleSelectedItem();
  if (row == nullptr) return;
  (void)GenerateTemplateSysex(*this, row->GetEntry());  // without bytes the entry keeps its old ones
  // The row is redrawn even if no bytes were generated.
  row->UpdateTexts();
}

int32_t SysexSubcueEditor::SetSubcueData(const Message& data) {
  if (OrvSubcueEditor::SetSubcueData(data) != 0) return -1;
  // Replacing discards the rows there were; dropped data goes through the same method with
  // `replace` false and is added to them.
  return SetEntries(data, true);
}

int32_t SysexSubcueEditor::GetSubcueData(Message& out) { return FillSubcueData(out, false); }

bool SysexSubcueEditor::MatchesTypeCode(uint32_t typeCode) const {
  return typeCode == kSysexSubcueDataTypeCode || typeCode == kSubcueKindExternals;
}

void SysexSubcueEditor::SetReadOnly(bool readOnly) {
  // Returning early avoids redrawing each row when nothing changes.
  if (readOnly == IsReadOnly()) return;
  OrvSubcueEditor::SetReadOnly(readOnly);
  RefreshAllRows();
  UpdateButtons();
  // Disabling the container disables the template controls inside it, including those of a
  // template built later.
  container_->setEnabled(!readOnly);
}

void SysexSubcueEditor::EmitDataChanged() {
  // The edit is finished before the signal goes out, so a listener that calls GetSubcueData at
  // once gets the current values and bytes.
  FinishPendingEdit(true);
  Q_EMIT DataChanged();
}

uint32_t SysexSubcueEditor::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  uint32_t flags = OrvSubcueEditor::GetEditOperationFlags(selectedItems, markedItems);
  // Keeps the Edit menu in step with EnableItems and DisableItems, which refuse with -1 when
  // disabling is not allowed.
  if (!allowDisabling_) flags &= ~(kEditEnable | kEditDisable);
  return flags;
}

int32_t SysexSubcueEditor::EnableItems() { return allowDisabling_ ? OrvSubcueEditor::EnableItems() : -1; }

int32_t SysexSubcueEditor::DisableItems() { return allowDisabling_ ? OrvSubcueEditor::DisableItems() : -1; }

String SysexSubcueEditor::GetItemTypeName(bool plural) const {
  return String(Tr(plural ? "Externals" : "External").toUtf8().constData());
}

void SysexSubcueEditor::GatewayConnectionChanged() { UpdateButtons(); }

void SysexSubcueEditor::AccessPoliciesChanged() { UpdateButtons(); }

void SysexSubcueEditor::UpdateButtons() {
  IAutomationUpdateGateway* automation = AutomationGateway();
  IControlPointValueUpdateGateway* values = ValueGateway();
  // A missing automation gateway counts as no permission. Recall also needs a connected value
  // gateway and at least one selected entry, while read-only mode does not block it.
  const bool permitted = automation != nullptr && automation->IsActionPermitted(kRecallExternalsAction, nullptr);
  recallButton_->setEnabled(values != nullptr && values->IsConnected() && !selection_.empty() && permitted);
  addButton_->setEnabled(!IsReadOnly());
  deleteButton_->setEnabled(!IsReadOnly() && !selection_.empty());
}

// ---- selection and the template controls ----

void SysexSubcueEditor::SelectionChanged() {
  // Deleting rows changes the list's selection too. Without this guard, each such change could
  // rebuild the controls while rows are being destroyed.
  if (removing_) return;
  OrvListWidget* list = GetListWidget();
  list->BeginBatchUpdate();
  std::vector<SysexEntryItem*> now;
  for (QTreeWidgetItem* item : list->selectedItems()) {
    if (auto* row = dynamic_cast<SysexEntryItem*>(item)) now.push_back(row);
  }
  // Compares the selections as sets: equal size, and each new row already in the old selection.
  // {A, B} against {B, A} is no change, so the controls are not reloaded just because the order
  // differs.
  bool changed = now.size() != selection_.size();
  for (size_t i = 0; !changed && i < now.size(); ++i) {
    changed = std::find(selection_.begin(), selection_.end(), now[i]) == selection_.end();
  }
  if (changed) {
    (void)StoreGUIIntoEntry();  // into the entry that loses the selection
    // May only change after the store above, which finds its entry through selection_. Swapped,
    // the old entry's control values would be written into the newly selected one.
    selection_ = std::move(now);
    // The controls have to exist before the load below can fill them.
    UpdateTemplateGUI();
    (void)LoadEntryIntoGUI(nullptr, true);
    UpdateButtons();
  }
  (void)list->EndBatchUpdate(true);
}

void SysexSubcueEditor::UpdateTemplateGUI() {
  SysexEntryItem* row = GetSingleSelectedItem();
  const String name = row != nullptr ? row->GetEntry().GetCommand() : String();
  // Two entries of the same template share the built controls; the load that follows just puts
  // other values in them. With no row or several rows selected the name is empty, so a built
  // template is cleared away.
  if (name == builtTemplate_) return;
  RebuildTemplateArea();
  // Set before CreateGUI runs and kept if it fails, so a failing template is not run again on each
  // update while its name stays the same.
  builtTemplate_ = name;
  if (row == nullptr || name.Length() == 0) return;
  if (CallTemplateFunction(*this, name, "CreateGUI", Message(), false) != 0) {
    templateWidget_->hide();
    errorLabel_->show();
  } else {
    errorLabel_->hide();
    templateWidget_->show();
  }
}

int32_t SysexSubcueEditor::StoreGUIIntoEntry() {
  SysexEntryItem* row = GetSingleSelectedItem();
  // No single selected entry is not an error: there is nothing to store, so the result is 0.
  if (row == nullptr) return 0;
  SysexEntry& entry = row->GetEntry();
  Message& gui = entry.GetTemplateState();
  // A clear of the entry's own state, not of a copy. It drops values of controls the template no
  // longer has, and each write below lands directly in the entry.
  gui.ClearFields();
  if (gui.AppendInt32("frame", entry.GetFrame()) != 0 || gui.AppendInt32("port", entry.GetPort()) != 0 ||
      gui.AppendInt32("wait", int32_t(entry.GetWaitTimeMillis())) != 0) {
    return -1;
  }
  int32_t result = 0;
  for (QWidget* child : templateWidget_->findChildren<QWidget*>()) {
    const QString objectName = child->objectName();
    // findChildren searches the whole tree, so it also returns layout helpers and the inner parts
    // of controls. The "py_" prefix marks the template's own controls, and that full name is the
    // field name for storing and loading.
    if (!objectName.startsWith(QStringLiteral("py_"))) continue;
    auto* control = dynamic_cast<ITemplateWidget*>(child);
    if (control == nullptr || !control->IsPersistent()) continue;
    if (control->WriteValueToMessage(gui, String(objectName.toUtf8().constData())) != 0) {
      (void)WriteLogLine(kLogError, "SysexSubcueEditor: control %s of template %s could not store its value\n",
                         objectName.toUtf8().constData(), entry.GetCommand().Cstr());
      result = -1;
      break;
    }
  }
  (void)rememberedSettings_.PutValue(entry.GetCommand(), gui);
  // The old warning goes first, so an entry whose store failed does not keep a warning about
  // earlier values. A new one is generated only after a complete store.
  entry.SetWarning(String());
  if (result == 0) {
    GenerateTemplateWarning(*this, entry);
    result = SaveTemplateUserData(*this, entry.GetCommand(), gui);
  }
  return result;
}

void SysexSubcueEditor::ApplyTemplateDefaults(SysexEntry& entry, bool resetWait) {
  entry.SetFrame(SysexEntry::kFrameAllTargets);
  entry.SetPort(SysexEntry::kPortCubrelay);
  // With `resetWait` false the entry keeps its present wait time. EntryEdited uses that so that
  // choosing another template does not lose it.
  if (resetWait) entry.SetWaitTimeMillis(0);
  if (entry.GetCommand().Length() > 0) {
    (void)CallTemplateFunction(*this, entry.GetCommand(), "SetGUIToDefaults", Message(), false);
  }
}

int32_t SysexSubcueEditor::LoadEntryIntoGUI(const Message* gui, bool resetWait) {
  SysexEntryItem* row = GetSingleSelectedItem();
  if (row != nullptr) {
    SysexEntry& entry = row->GetEntry();
    // isHidden reports the widget's own flag and not whether its parents are showing. Restoring it
    // at the end keeps the controls hidden when the error label stands in for them.
    const bool wasHidden = templateWidget_->isHidden();
    templateWidget_->hide();
    // Defaults come first because the reads below leave a value alone when its field is missing. A
    // state without "port" therefore ends up with the default port.
    ApplyTemplateDefaults(entry, resetWait);
    // A copy: the template's defaults call may not change what is read.
    const Message source = gui != nullptr ? *gui : entry.GetTemplateState();
    int32_t value = 0;
    if (source.ReadInt32("frame", 0, value) == 0) entry.SetFrame(uint8_t(value));
    if (source.ReadInt32("port", 0, value) == 0) entry.SetPort(uint8_t(value));
    if (resetWait && source.ReadInt32("wait", 0, value) == 0) entry.SetWaitTimeMillis(uint32_t(value));
    (void)RestoreTemplateUserData(*this, entry.GetCommand(), source);  // a raise is the engine's to log
    for (QWidget* child : templateWidget_->findChildren<QWidget*>()) {
      const QString objectName = child->objectName();
      if (!objectName.startsWith(QStringLiteral("py_"))) continue;
      auto* control = dynamic_cast<ITemplateWidget*>(child);
      if (control == nullptr || !control->IsPersistent()) continue;
      (void)control->ReadValueFromMessage(source, String(objectName.toUtf8().constData()), 0);  // missing: unchanged
    }
    // Null stands for the whole GUI, so the template is told once after all values are in and not
    // once per control.
    NotifyGUIUpdated(nullptr);
    templateWidget_->setHidden(wasHidden);
  }
  // Also runs without a single selected row, in which case it empties and hides the preview.
  UpdatePreview();
  return 0;
}

int32_t SysexSubcueEditor::ApplyRememberedSettings(bool resetWait) {
  SysexEntryItem* row = GetSingleSelectedItem();
  if (row == nullptr) return -1;
  // These are the settings last stored for the same template, from whichever entry had them.
  // StoreGUIIntoEntry writes to this table, so the load below works from a copy and not from this
  // pointer.
  const Message* remembered = rememberedSettings_.GetValuePointer(row->GetEntry().GetCommand());
  if (remembered != nullptr) {
    const Message copy = *remembered;
    (void)LoadEntryIntoGUI(&copy, resetWait);
  } else {
    ApplyTemplateDefaults(row->GetEntry(), resetWait);
  }
  NotifyGUIUpdated(nullptr);
  return 0;
}

void SysexSubcueEditor::EntryEdited(SysexEntryItem* item, bool applyRememberedSettings, bool emitChanged) {
  if (item == nullptr) return;
  OrvListWidget* list = GetListWidget();
  list->BeginBatchUpdate();
  item->UpdateTexts();
  (void)list->EndBatchUpdate(true);
  // Must be read before the selection is changed below, since it decides whether the controls
  // still have to be rebuilt here.
  const bool wasSelected = GetSingleSelectedItem() == item;
  if (!wasSelected) {
    list->clearSelection();
    item->setSelected(true);
    list->scrollToItem(item);
  }
  if (applyRememberedSettings) {
    // A row that was already selected causes no selection change, so nothing else rebuilds the
    // controls for its new command.
    if (wasSelected) UpdateTemplateGUI();
    (void)ApplyRememberedSettings(false);
    list->scrollToItem(item);
  }
  // Comes last, so listeners see the entry with the remembered settings applied.
  if (emitChanged) EmitDataChanged();
}

void SysexSubcueEditor::RememberTemplateChoice(SysexEntryItem* item) {
  if (item == nullptr) return;
  const SysexEntry& entry = item->GetEntry();
  // A half-made choice is not remembered, because a new entry needs both the type and the command.
  if (entry.GetType().Length() == 0 || entry.GetCommand().Length() == 0) return;
  // Every control change passes here; the host saves the state only when it changed.
  if (entry.GetType() == lastCategory_ && entry.GetCommand() == lastTemplate_) return;
  lastCategory_ = entry.GetType();
  lastTemplate_ = entry.GetCommand();
  // Both names are part of the saved editor state, so a new choice counts as a layout change.
  EmitLayoutChanged();
}

// ---- adding, duplicating, removing, loading, producing ----

void SysexSubcueEditor::AddNewItem() { AddOrDuplicateEntries(false); }

void SysexSubcueEditor::DuplicateSelectedItems() {
  if (!selection_.empty()) AddOrDuplicateEntries(true);
}

void SysexSubcueEditor::AddOrDuplicateEntries(bool duplicate) {
  OrvListWidget* list = GetListWidget();
  list->BeginBatchUpdate();
  std::vector<SysexEntryItem*> appended;
  if (duplicate && !selection_.empty()) {
    // Copies are added in the order of selection_. None of them is selected inside the loop, so
    // the vector being walked does not change.
    for (SysexEntryItem* source : selection_) {
      auto* row = new SysexEntryItem(this, list);
      row->GetEntry() = source->GetEntry();
      row->UpdateTexts();
      appended.push_back(row);
    }
  } else {
    auto* row = new SysexEntryItem(this, list);
    SysexEntry& entry = row->GetEntry();
    entry.SetTrackFromTopMode(SysexEntry::kTrackFromTopNo);
    const TemplateNameTable* templates = TemplatesOf(lastCategory_);
    // The remembered names may come from a restored state, so they are checked against the present
    // table. If the template is not there, the new entry starts without type and command.
    if (templates != nullptr && templates->ContainsKey(lastTemplate_)) {
      entry.SetType(lastCategory_);
      entry.SetCommand(lastTemplate_);
    }
    row->UpdateTexts();
    appended.push_back(row);
  }
  (void)list->EndBatchUpdate(true);
  // Finishes the previously selected entry while the controls still show its values. The selection
  // change below would store them but not regenerate the bytes.
  FinishPendingEdit(true);
  if (!appended.empty()) {
    list->clearSelection();
    // NoUpdate moves the current item without touching the selection, which is set row by row
    // below.
    list->setCurrentItem(appended.back(), 0, QItemSelectionModel::NoUpdate);
    // Walks backwards so that the last scroll goes to the first new row. With three copies it
    // scrolls to the third, the second and then the first.
    for (auto it = appended.rbegin(); it != appended.rend(); ++it) {
      (*it)->setSelected(true);
      list->scrollToItem(*it);
    }
  }
  // Duplicates already carry their source's settings and bytes. A new entry takes the remembered
  // settings first and then has its bytes generated from them.
  if (!duplicate) {
    (void)ApplyRememberedSettings(true);
    RegenerateSelectedEntry();
    UpdatePreview();
  }
  EmitDataChanged();
  UpdateButtons();
}

void SysexSubcueEditor::RemoveSelectedItems() {
  if (selection_.empty()) return;
  OrvListWidget* list = GetListWidget();
  list->BeginBatchUpdate();
  removing_ = true;
  // A copy, because selection_ has to be empty before the rows are deleted; otherwise it would
  // hold pointers to destroyed rows.
  const std::vector<SysexEntryItem*> doomed = selection_;
  selection_.clear();
  for (SysexEntryItem* row : doomed) delete row;
  removing_ = false;
  // selection_ is empty by now, so this removes the deleted entry's controls, and the load after
  // it clears the preview.
  UpdateTemplateGUI();
  (void)LoadEntryIntoGUI(nullptr, true);
  EmitDataChanged();
  (void)list->EndBatchUpdate(true);
  UpdateButtons();
}

int32_t SysexSubcueEditor::SetEntries(const Message& data, bool replace) {
  OrvListWidget* list = GetListWidget();
  list->BeginBatchUpdate();
  if (replace) {
    // Emptied before the rows go, so that no pointer to a deleted row is left behind.
    selection_.clear();
    removing_ = true;  // clearing the list is no change of the user's selection
    list->clear();
    removing_ = false;
  }
  SysexSubcueData parsed;
  (void)parsed.SetFromMessage(data);  // never fails; an entry it cannot hold is left out (logged)
  bool selectedHere = false;
  for (uint32_t i = 0; i < parsed.GetEntries().GetNumItems(); ++i) {
    const SysexEntryRef& entry = parsed.GetEntries()[i];
    if (!entry) continue;
    auto* row = new SysexEntryItem(this, list);
    row->GetEntry() = *entry;
    row->UpdateTexts();
    // When adding, just the first new row is selected: dropping three entries onto a list of five
    // selects the sixth row.
    if (!replace && !selectedHere) {
      list->clearSelection();
      selection_.clear();
      row->setSelected(true);
      list->scrollToItem(row);
      selectedHere = true;
    }
  }
  int32_t result = 0;
  if (list->topLevelItemCount() == 0) {
    UpdateTemplateGUI();
    UpdatePreview();
  } else {
    // A replaced list gets its first row selected, so there is an entry for the controls to show.
    if (!selectedHere && GetSingleSelectedItem() == nullptr) list->topLevelItem(0)->setSelected(true);
    result = LoadEntryIntoGUI(nullptr, true);
  }
  UpdateButtons();
  (void)list->EndBatchUpdate(true);
  return result;
}

int32_t SysexSubcueEditor::FillSubcueData(Message& out, bool selectedOnly) {
  SysexSubcueData data;
  OrvListWidget* list = GetListWidget();
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    auto* row = dynamic_cast<SysexEntryItem*>(list->topLevelItem(i));
    if (row == nullptr || (selectedOnly && !row->isSelected())) continue;
    if (AppendEntryCopy(data, row->GetEntry()) != 0) return -1;
  }
  // The caller's message is cleared only after the entries have been copied, so running out of
  // memory there leaves it as it was. The base class adds its own fields last, or this clear would
  // remove them.
  out.ClearFields();
  if (data.SaveToMessage(out) != 0) return -1;
  return OrvSubcueEditor::GetSubcueData(out);
}

QMimeData* SysexSubcueEditor::CreateMimeDataFromSelection(const OrvListItem* item) {
  SysexSubcueData data;
  QString text;
  const QList<QTreeWidgetItem*> rows =
      GetListWidget()->GetItems(false, const_cast<OrvListItem*>(item), false);
  for (QTreeWidgetItem* r : rows) {
    auto* row = dynamic_cast<SysexEntryItem*>(r);
    if (row == nullptr) continue;
    if (AppendEntryCopy(data, row->GetEntry()) != 0) return nullptr;
    // Builds a plain text version next to the binary payload, one line per entry.
    text += ToQString(row->GetDescription()) + QLatin1Char('\n');
  }
  if (data.GetEntries().GetNumItems() == 0) return nullptr;  // nothing to carry
  Message payload;
  if (data.SaveToMessage(payload) != 0) return nullptr;
  const String description(Tr("Externals Data").toUtf8().constData());
  return NewDragMimeData(0, description, payload, text);
}

int32_t SysexSubcueEditor::HandleMimeData(const QMimeData* data, bool execute) {
  const DragPayload payload(true, data);
  MessageRef message;
  int32_t modifiers = 0;
  // Refuses data without a readable message as well as messages of another type. A null message
  // has to be ruled out before its type code is read.
  if (payload.GetMessage(message, modifiers) != 0 || !message || message->what != kSysexSubcueDataTypeCode) return -1;
  // With `execute` false this is just a question whether the data fits: the answer is 0 and no row
  // is added.
  if (execute && SetEntries(*message, false) == 0) EmitDataChanged();
  return 0;
}

// ---- editor state ----

int32_t SysexSubcueEditor::SaveEditorState(Message& out) const {
  if (OrvSubcueEditor::SaveEditorState(out) != 0) return -1;
  if (outerSplitter_->SaveState("sse_sp1", out) != 0 || innerSplitter_->SaveState("sse_sp2", out) != 0) return -1;
  if (GetListWidget()->SaveState(out, "sse2") != 0) return -1;
  // Without a single selected entry both names are left out, and RestoreEditorState then keeps the
  // ones it has.
  if (GetSingleSelectedItem() != nullptr) {
    if (out.AppendString("sse_lt", lastCategory_) != 0 || out.AppendString("sse_lc", lastTemplate_) != 0) return -1;
  }
  return 0;
}

int32_t SysexSubcueEditor::RestoreEditorState(const Message& state) {
  (void)OrvSubcueEditor::RestoreEditorState(state);
  if (GetListWidget()->RestoreState(state, "sse2") != 0) return -1;
  (void)outerSplitter_->RestoreState("sse_sp1", state, false);  // absent: the splitter keeps its layout
  (void)innerSplitter_->RestoreState("sse_sp2", state, false);
  String category;
  String name;
  // Both names are read into locals and taken over together, so a type is not paired with the
  // command of another choice.
  if (state.ReadString("sse_lt", 0, category) == 0 && state.ReadString("sse_lc", 0, name) == 0) {
    lastCategory_ = category;
    lastTemplate_ = name;
  }
  return 0;
}

// ---- preview ----

void SysexSubcueEditor::UpdatePreview() {
  SysexEntryItem* row = GetSingleSelectedItem();
  if (row == nullptr) {
    preview_->setPlainText(QString());
    preview_->hide();
    return;
  }
  const SysexEntry& entry = row->GetEntry();
  QString text;
  String help;
  // If the template has no help to give, the preview shows the bytes alone.
  if (entry.GetCommand().Length() > 0 && GenerateTemplateHelp(*this, entry.GetCommand(), help) == 0) {
    text = ToQString(help) + QStringLiteral("\n\n");
  }
  const Queue<uint8_t>& bytes = entry.GetData();
  for (uint32_t i = 0; i < bytes.GetNumItems(); ++i) {
    // Room for two hex digits, a space and the terminating zero. The last byte gets no space: 0x0a
    // followed by 0xff gives "0a ff".
    char hex[4];
    std::snprintf(hex, sizeof(hex), "%02x%s", unsigned(bytes[i]), i + 1 < bytes.GetNumItems() ? " " : "");
    text += QLatin1String(hex);
  }
  // Setting the same text again would rebuild the document and drop the user's selection.
  if (preview_->toPlainText() != text) preview_->setPlainText(text);
  preview_->show();
}

// The Edit menu is pointed at the preview, so that Copy follows the text selected there;
// FinishPendingEdit points it back at the editor.
void SysexSubcueEditor::PreviewSelectionChanged() { UpdateEditMenuSlot(preview_); }

}  // namespace msgkit
