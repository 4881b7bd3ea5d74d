// SyncMapSubcueEditor.cpp — the sync-map subcue editor: layout, name tables, bus count, load and save, menus, drags.
#include "editors/SyncMapSubcueEditor.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/SingleAddressSet.h"
#include "db/OrvDBObject.h"
#include "db/OrvPanoscape.h"
#include "db/OrvTrajectory.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/OrvNumericMenu.h"
#include "qtsupport/OrvPopupMenu.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "util/TimeCodeConversions.h"
#include "widgets/OrvLineEdit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace msgkit {

namespace {

// Edits a sync-map subcue through three main controls (group, time code, enabled) and a list with
// one row per entry. LoadSyncMapData fills controls and rows from parsed data, and
// BuildSyncMapData collects them again; subcue loading and saving use this pair, and so do drops
// and drags. Two subscriptions supply map and trajectory names and the bus count, which serve only
// for display and menus and never alter an entry. Adding, dropping and menu choices change the
// entries first and then call EmitDataChanged once for the whole action.
constexpr const char* kSyncMapListStatePrefix = "sms";
constexpr const char* kSyncMapNamePattern = "default/(maps,traj)/*";
// ContextMenuItemChosen takes -1 to mean that nothing was chosen, so the "(None)" line needs an id
// of its own, which is turned into map -1 there.
constexpr int32_t kNoMapMenuId = 99999;
// This is 16383, so a limited group always fits the int16_t cast in BuildSyncMapData.
constexpr int32_t kMaxSyncMapGroup = 0x3FFF;

QString SyncMapEditorTr(const char* text) { return QCoreApplication::translate("SyncMapSubcueEditor", text); }

QString SyncMapString(const String& text) { return QString::fromUtf8(text.Cstr(), int(text.Length())); }

const QString* SyncMapColumnTitles() {
  // The position in the array is the column number, so it must follow SyncMapColumn. The texts are
  // translated on the first call and kept until the program ends, which also keeps the returned
  // pointer valid.
  static const QString titles[kSyncMapColumnCount] = {
      QString(),
      SyncMapEditorTr("Time Offset"),
      SyncMapEditorTr("Trajectory"),
      SyncMapEditorTr("Panoscape A"),
      SyncMapEditorTr("Panoscape B"),
      SyncMapEditorTr("Bus"),
      SyncMapEditorTr("Duration"),
      SyncMapEditorTr("Repetitions"),
      SyncMapEditorTr("XScale"),
      SyncMapEditorTr("YScale"),
      SyncMapEditorTr("XOffset"),
      SyncMapEditorTr("YOffset"),
      SyncMapEditorTr("Rotation"),
      SyncMapEditorTr("Divergence"),
      SyncMapEditorTr("Pan"),
      SyncMapEditorTr("Level"),
      SyncMapEditorTr("Enable"),
  };
  return titles;
}

const QString* SyncMapSizingTexts() {
  static const QString floatText = QStringLiteral("888.88");
  // In column order like the titles; columns 8 to 15 share one text, which must be declared first
  // because the array copies it.
  static const QString texts[kSyncMapColumnCount] = {
      QString(),
      QStringLiteral("888:88:88.88"),
      QStringLiteral("A Long Trajectory Name"),
      QStringLiteral("A Long Panoscape Name"),
      QStringLiteral("A Long Panoscape Name"),
      QStringLiteral("888"),
      QStringLiteral("888:88:88.88"),
      QStringLiteral("88888"),
      floatText, floatText, floatText, floatText, floatText, floatText, floatText, floatText,
      SyncMapEditorTr("Disabled"),
  };
  return texts;
}

/// The group id a text names, limited to what a subcue stores.
int32_t SyncMapGroupOf(const QString& text) {
  // For example "12abc" gives 12, "-3" gives 0 and "70000" gives 16383.
  return int32_t(std::clamp<int64_t>(ParseEditedInteger(text.trimmed()), 0, kMaxSyncMapGroup));
}

int32_t SyncMapOffsetOf(const QString& text) {
  const int32_t frames = TimecodeStringToFrameCount(text.trimmed().toUtf8().constData());
  return frames > 0 ? frames : 0;
}

QString SyncMapTimeCodeText(int32_t frames) { return SyncMapString(FrameCountToTimecodeString(frames)); }

ControlPointAddress SyncMapConfigAddress() { return ControlPointAddress(component::kSystem, component::kConfig); }

// Returns the row and hands its layout back through the reference. The parent owns the row and the
// row owns the layout, so callers delete neither.
QWidget* SyncMapRowWidget(QWidget* parent, QHBoxLayout*& layout) {
  auto* row = new QWidget(parent);
  layout = new QHBoxLayout(row);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  return row;
}

}  // namespace

// A null gateway argument selects the default gateway for that kind. The result is still checked
// below before anything is subscribed.
SyncMapSubcueEditor::SyncMapSubcueEditor(IControlPointValueUpdateGateway* valueGateway,
                                         IAutomationUpdateGateway* automationGateway, QWidget* parent)
    : OrvSubcueEditor(parent),
      IControlPointValueSubscriber(valueGateway != nullptr ? valueGateway : GetDefaultControlPointValueUpdateGateway()),
      IAutomationSubscriber(automationGateway != nullptr ? automationGateway : GetDefaultAutomationUpdateGateway()) {
  // The widgets must exist before the subscriptions, because the callbacks reach the list through
  // UpdateAllSyncMapEntries.
  BuildLayout();
  if (IAutomationUpdateGateway* automation = IAutomationSubscriber::GetGateway()) {
    (void)automation->SubscribeToNodes(kSyncMapNamePattern, ConstQueryFilterRef(), this, false);
  }
  if (IControlPointValueUpdateGateway* values = IControlPointValueSubscriber::GetGateway()) {
    const ControlPointAddress address = SyncMapConfigAddress();
    const SingleReferenceAddressSet set(&address);
    (void)values->AddMixerSubscription(set, this);
  }
}

SyncMapSubcueEditor::~SyncMapSubcueEditor() {
  trajectories_.clear();
  maps_.clear();
  // Forgotten before the rows are deleted, so that it never points at a deleted row.
  busMenuRow_ = nullptr;
  // The rows use this editor as their name source, and the child list would outlive this
  // destructor's body. Deleting the rows here ends that use while the editor is still whole.
  if (OrvListWidget* list = GetListWidget()) list->clear();
}

void SyncMapSubcueEditor::BuildLayout() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  QHBoxLayout* buttons = nullptr;
  QWidget* buttonRow = SyncMapRowWidget(this, buttons);
  addButton_ = new QPushButton(tr("&Add Entry"), buttonRow);
  deleteButton_ = new QPushButton(tr("&Delete Selected"), buttonRow);
  buttons->addWidget(addButton_);
  buttons->addWidget(deleteButton_);
  layout->addWidget(buttonRow);

  QHBoxLayout* options = nullptr;
  QWidget* optionRow = SyncMapRowWidget(this, options);
  groupBox_ = new OrvLineEdit(QStringLiteral("88888"), optionRow);
  timeCodeBox_ = new OrvLineEdit(QStringLiteral("88:88:88:88"), optionRow);
  enabledBox_ = new QCheckBox(tr("Ena&bled"), optionRow);
  auto* groupLabel = new QLabel(tr("&Group ID:"), optionRow);
  // The buddy makes the label's shortcut letter move the focus to the box.
  groupLabel->setBuddy(groupBox_);
  auto* timeLabel = new QLabel(tr("&Time Code:"), optionRow);
  timeLabel->setBuddy(timeCodeBox_);
  options->addWidget(groupLabel);
  options->addWidget(groupBox_);
  options->addStretch();
  options->addWidget(timeLabel);
  options->addWidget(timeCodeBox_);
  options->addStretch();
  options->addWidget(enabledBox_);
  layout->addWidget(optionRow);
  groupBox_->setText(QStringLiteral("0"));
  timeCodeBox_->setText(SyncMapTimeCodeText(0));
  enabledBox_->setChecked(true);

  auto* list = new OrvListWidget(true, kSyncMapColumnCount, SyncMapColumnTitles(), SyncMapSizingTexts(), this, this);
  layout->addWidget(list);
  // Must come before SelectionChanged at the end, which uses the list without a null check.
  SetListWidget(list);

  // Connected after the starting values are set, so filling the controls reports no change.
  connect(addButton_, &QPushButton::clicked, this, &SyncMapSubcueEditor::AddNewItem);
  connect(deleteButton_, &QPushButton::clicked, list, &OrvListWidget::RemoveSelected);
  connect(groupBox_, &OrvLineEdit::TextUpdated, this, &SyncMapSubcueEditor::EmitDataChanged);
  connect(timeCodeBox_, &OrvLineEdit::TextUpdated, this, &SyncMapSubcueEditor::EmitDataChanged);
  // Uses clicked, which Qt does not emit for setChecked, so loading data into the box is not taken
  // for a user's edit.
  connect(enabledBox_, &QCheckBox::clicked, this, &SyncMapSubcueEditor::EmitDataChanged);
  SelectionChanged();
}

// ---- names and bus count ----

QString SyncMapSubcueEditor::GetSyncMapObjectName(bool map, int32_t id) const {
  const std::map<int32_t, QString>& table = map ? maps_ : trajectories_;
  // An id without a name gives an empty text, and the lookup adds nothing to the table.
  const auto found = table.find(id);
  return found != table.end() ? found->second : QString();
}

void SyncMapSubcueEditor::NodeDataUpdated(const String& path, const MessageRef& data) {
  const QString text = SyncMapString(path);
  const QStringList parts = text.split(QLatin1Char('/'));
  // Only paths of the form "default/maps/12" are wanted: three parts, the last one a number.
  if (parts.size() != 3) return;
  bool isNumber = false;
  const int32_t id = parts[2].toInt(&isNumber);
  if (!isNumber) return;
  std::map<int32_t, QString>* table = nullptr;
  if (text.startsWith(QLatin1String("default/maps"))) table = &maps_;
  if (text.startsWith(QLatin1String("default/traj"))) table = &trajectories_;
  if (table == nullptr) return;
  // Erased first in all cases, so a removed node (null data) or one that fails to read leaves no
  // old name behind.
  table->erase(id);
  if (data) {
    // Only a node that reads as the right kind gives a name; anything else is dropped.
    if (table == &maps_) {
      OrvPanoscape map;
      if (map.SetFromMessage(*data) == 0) (*table)[id] = SyncMapString(map.GetName());
    } else {
      OrvTrajectory trajectory;
      if (trajectory.SetFromMessage(*data) == 0) (*table)[id] = SyncMapString(trajectory.GetName());
    }
  }
  // Only marks the change. The rows are redrawn in NodeUpdatesDone, so a hundred names arriving
  // together cost one pass over the list.
  namesChanged_ = true;
}

void SyncMapSubcueEditor::NodeUpdatesDone() {
  if (!namesChanged_) return;
  namesChanged_ = false;
  UpdateAllSyncMapEntries();
}

void SyncMapSubcueEditor::GatewayConnectionChanged() {
  // The subscription sends every name again on reconnection; rows keep their texts until then.
  trajectories_.clear();
  // GetMenuItems reads the same tables, so until the names return the trajectory and Panoscape A
  // menus are empty and Panoscape B offers only "(None)".
  maps_.clear();
}

void SyncMapSubcueEditor::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address.GetComponent(0) != component::kSystem || address.GetComponent(1) != component::kConfig) return;
  // Reset before the value is examined, so a value of another type or without a bus mapping leaves
  // 0, and ShowContextMenu then opens no bus menu.
  busCount_ = 0;
  if (value.GetType() != kValueTypeConfig || !value.GetConfig()) return;
  const IndexRangeSet* buses = value.GetConfig()->GetSingleMappingPointer(ControlPointAddress(component::kBus));
  // Bus indexes start at 0, so a largest index of 31 gives 32 buses, and -1 gives none.
  if (buses != nullptr) busCount_ = std::max<int32_t>(0, int32_t(buses->GetLargestLast(-1)) + 1);
}

// ---- loading and saving ----

bool SyncMapSubcueEditor::MatchesTypeCode(uint32_t typeCode) const {
  return typeCode == kSubcueKindSyncMap || typeCode == kSyncMapDataTypeCode;
}

String SyncMapSubcueEditor::GetItemTypeName(bool plural) const {
  return String((plural ? tr("SyncMap Items") : tr("SyncMap Item")).toUtf8().constData());
}

int32_t SyncMapSubcueEditor::SetSubcueData(const Message& data) {
  if (OrvSubcueEditor::SetSubcueData(data) != 0) return -1;
  // Parsed into a local object first, so a message that fails to read leaves the controls and rows
  // as they were.
  SyncMapData syncMap;
  if (syncMap.SetFromMessage(data) != 0) return -1;
  return LoadSyncMapData(syncMap, true);
}

int32_t SyncMapSubcueEditor::LoadSyncMapData(const SyncMapData& data, bool replace) {
  // The main controls are set whether or not the rows are replaced, so a drop also brings its
  // group, time code and enabled state.
  groupBox_->setText(QString::number(data.GetGroup()));
  timeCodeBox_->setText(SyncMapTimeCodeText(data.GetOffset()));
  enabledBox_->setChecked(data.IsEnabled());
  OrvListWidget* list = GetListWidget();
  // Remembered because clearing the list loses the scroll position.
  const int horizontal = list->horizontalScrollBar()->value();
  const int vertical = list->verticalScrollBar()->value();
  if (replace) {
    // clear deletes the rows, so the row waiting for a bus choice must be forgotten first.
    busMenuRow_ = nullptr;
    list->clear();
  }
  list->BeginBatchUpdate();
  const Queue<SyncMapEntry>& entries = data.GetEntries();
  for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
    auto* row = new SyncMapEntryItem(this, list);
    // Creating the row already puts it in the list; the entry is copied in next, and only then can
    // UpdateTexts show it.
    row->GetEntry() = entries[i];
    row->UpdateTexts();
  }
  (void)list->EndBatchUpdate(true);
  UpdateAllSyncMapEntries();
  UpdateMainControls();
  SelectionChanged();
  // Restored last, once the rows are in, because a scroll bar limits a value to its current range.
  list->horizontalScrollBar()->setValue(horizontal);
  list->verticalScrollBar()->setValue(vertical);
  return 0;
}

void SyncMapSubcueEditor::BuildSyncMapData(SyncMapData& data, const std::vector<SyncMapEntryItem*>& rows) const {
  // Reads and limits the box texts again instead of relying on UpdateMainControls having run.
  data.SetGroup(int16_t(SyncMapGroupOf(groupBox_->text())));
  data.SetOffset(SyncMapOffsetOf(timeCodeBox_->text()));
  data.SetEnabled(enabledBox_->isChecked());
  Queue<SyncMapEntry>& entries = data.GetEntries();
  entries.RemoveAllItems();
  for (const SyncMapEntryItem* row : rows) {
    // A failed append leaves fewer entries than rows. There is no return value, so callers must
    // compare the two counts.
    if (entries.AppendItem(row->GetEntry()) != 0) return;
  }
}

int32_t SyncMapSubcueEditor::GetSubcueData(Message& out) {
  SyncMapData data;
  BuildSyncMapData(data, GetRows());
  if (data.GetEntries().GetNumItems() != uint32_t(GetListWidget()->topLevelItemCount())) return -1;  // out of memory
  // Reached only when every row was collected, so a failed collection leaves the caller's message
  // alone. The base class writes after this, since clearing later would drop whatever it adds.
  out.ClearFields();
  if (data.SaveToMessage(out) != 0) return -1;
  return OrvSubcueEditor::GetSubcueData(out);
}

// Gives the rows from top to bottom. The pointers belong to the list and are good only until a row
// is removed.
std::vector<SyncMapEntryItem*> SyncMapSubcueEditor::GetRows() const {
  std::vector<SyncMapEntryItem*> rows;
  const OrvListWidget* list = GetListWidget();
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (auto* row = dynamic_cast<SyncMapEntryItem*>(list->topLevelItem(i))) rows.push_back(row);
  }
  return rows;
}

std::vector<SyncMapEntryItem*> SyncMapSubcueEditor::SelectedRows() const {
  std::vector<SyncMapEntryItem*> rows;
  // Walks the list instead of asking Qt for its selection, so the result is in display order, and
  // duplicates are added in that order.
  for (SyncMapEntryItem* row : GetRows()) {
    if (row->isSelected()) rows.push_back(row);
  }
  return rows;
}

QString SyncMapSubcueEditor::DescribeEntries(const std::vector<SyncMapEntryItem*>& rows) const {
  QString text;
  for (const SyncMapEntryItem* row : rows) text += SyncMapString(row->GetEntry().ToString(0)) + QLatin1Char('\n');
  return text;
}

// ---- main controls and buttons ----

void SyncMapSubcueEditor::UpdateMainControls() {
  const QString group = QString::number(SyncMapGroupOf(groupBox_->text()));
  // Written only when the text differs: "007" becomes "7" and "99999" becomes "16383", while a
  // text in normal form is left alone. A nested call would thus find nothing more to write.
  if (groupBox_->text() != group) groupBox_->setText(group);
  const QString time = SyncMapTimeCodeText(SyncMapOffsetOf(timeCodeBox_->text()));
  if (timeCodeBox_->text() != time) timeCodeBox_->setText(time);
}

void SyncMapSubcueEditor::EmitDataChanged() {
  // The controls are put in normal form before the signal, so listeners do not see half-typed
  // values.
  UpdateMainControls();
  Q_EMIT DataChanged();
}

void SyncMapSubcueEditor::SetReadOnly(bool readOnly) {
  if (readOnly == IsReadOnly()) return;
  // Must precede the two calls below, because SelectionChanged reads the new state through
  // IsReadOnly.
  OrvSubcueEditor::SetReadOnly(readOnly);
  UpdateAllSyncMapEntries();
  SelectionChanged();
}

// Works everything out afresh from the current state, so it can be called at any time once
// BuildLayout has made the list and controls.
void SyncMapSubcueEditor::SelectionChanged() {
  const bool writable = !IsReadOnly();
  deleteButton_->setEnabled(!GetListWidget()->selectedItems().isEmpty());
  addButton_->setEnabled(writable);
  groupBox_->setEnabled(writable);
  timeCodeBox_->setEnabled(writable);
  enabledBox_->setEnabled(writable);
}

void SyncMapSubcueEditor::UpdateAllSyncMapEntries() {
  OrvListWidget* list = GetListWidget();
  list->BeginBatchUpdate();
  // GetRows returns a separate list of pointers, so the walk visits each row once even if rows
  // change places.
  for (SyncMapEntryItem* row : GetRows()) row->UpdateTexts();
  (void)list->EndBatchUpdate(true);
}

// ---- entries ----

void SyncMapSubcueEditor::AddNewItem() { AddEntries({}); }

void SyncMapSubcueEditor::DuplicateSelectedItems() {
  const std::vector<SyncMapEntryItem*> selected = SelectedRows();
  // The check matters because AddEntries takes an empty list as a request for one new default
  // entry.
  if (!selected.empty()) AddEntries(selected);
}

void SyncMapSubcueEditor::AddEntries(const std::vector<SyncMapEntryItem*>& sources) {
  OrvListWidget* list = GetListWidget();
  list->BeginBatchUpdate();
  const auto add = [this, list](const SyncMapEntry* source) {
    auto* row = new SyncMapEntryItem(this, list);
    // Without a source the row keeps the values of a default-constructed entry.
    if (source != nullptr) row->GetEntry() = *source;
    row->UpdateTexts();
    list->scrollToItem(row);
  };
  if (sources.empty()) add(nullptr);
  // Copy the entries first: the new rows may sort in among the sources.
  std::vector<SyncMapEntry> copies;
  for (const SyncMapEntryItem* source : sources) copies.push_back(source->GetEntry());
  for (const SyncMapEntry& copy : copies) add(&copy);
  (void)list->EndBatchUpdate(true);
  SelectionChanged();
  // One signal for the whole action, however many rows were added.
  EmitDataChanged();
}

// ---- context menus ----

std::vector<SyncMapSubcueEditor::MenuItem> SyncMapSubcueEditor::GetMenuItems(int column, int position) const {
  std::vector<MenuItem> items;
  // A position outside the list yields a null item, the cast keeps it null, and the menu stays
  // empty.
  const auto* row = dynamic_cast<const SyncMapEntryItem*>(GetListWidget()->topLevelItem(position));
  if (row == nullptr) return items;
  const SyncMapEntry& entry = row->GetEntry();
  const auto named = [&items](const std::map<int32_t, QString>& table, int32_t ticked) {
    for (const auto& [id, name] : table) {
      // The map is ordered, so lines appear by rising id. Ampersands in names are escaped because
      // a menu would read them as shortcut marks.
      items.push_back({QStringLiteral("%1. %2").arg(id).arg(EscapeAmpersands(name)), id, id == ticked});
    }
  };
  switch (SyncMapColumn(column)) {
    case SyncMapColumn::kTrajectory: named(trajectories_, entry.GetTrajectory()); break;
    case SyncMapColumn::kMapA: named(maps_, entry.GetMap(0)); break;
    case SyncMapColumn::kMapB:
      items.push_back({SyncMapEditorTr("(None)"), kNoMapMenuId, entry.GetMap(1) < 0});
      named(maps_, entry.GetMap(1));
      break;
    case SyncMapColumn::kEnabled:
      items.push_back({SyncMapEditorTr("Enabled"), 1, entry.IsEnabled()});
      items.push_back({SyncMapEditorTr("Disabled"), 0, !entry.IsEnabled()});
      break;
    default: break;
  }
  return items;
}

void SyncMapSubcueEditor::ShowContextMenu(const OrvListItem& item, const QModelIndex& index) {
  OrvListWidget* list = GetListWidget();
  // The Qt call takes a non-const pointer but only looks the item up; the cast changes nothing.
  const int position = list->indexOfTopLevelItem(const_cast<OrvListItem*>(&item));
  if (position < 0) return;
  const int column = index.column();
  if (column == int(SyncMapColumn::kHandle)) {
    QMimeData* data = CreateMimeDataFromSelection(&item);
    if (data != nullptr) {
      auto* drag = new QDrag(list);
      // The drag takes ownership of the data, so it is not deleted here. exec returns when the
      // drag has ended.
      drag->setMimeData(data);
      drag->exec(Qt::CopyAction);
    }
    return;
  }
  if (column == int(SyncMapColumn::kBus)) {
    if (busCount_ > 0) OpenBusMenu(position);
    return;
  }
  auto* menu = new OrvPopupMenu(true, this);
  connect(menu, &OrvPopupMenu::PopupMenuResult, this,
          [this](int value1, int value2, int id, QAction*) { ContextMenuItemChosen(value1, value2, id); });
  for (const MenuItem& entry : GetMenuItems(column, position)) {
    (void)menu->AddItem(entry.text, entry.id, true, entry.checked);
  }
  // Column and position go along with the menu and are read back as the first two arguments of
  // ContextMenuItemChosen.
  menu->Go(column, position);
}

void SyncMapSubcueEditor::OpenBusMenu(int position) {
  auto* row = dynamic_cast<SyncMapEntryItem*>(GetListWidget()->topLevelItem(position));
  if (row == nullptr || busCount_ <= 0) return;
  // The menu is kept between uses and rebuilt only when the bus count has changed, for example
  // from 32 to 64. deleteLater lets events still pending for the old menu finish.
  if (busMenu_ != nullptr && busMenu_->Last() != busCount_) {
    busMenu_->deleteLater();
    busMenu_ = nullptr;
  }
  if (busMenu_ == nullptr) {
    busMenu_ = new OrvNumericMenu(1, busCount_, false, this);
    connect(busMenu_, &OrvNumericMenu::NumberSelected, this, &SyncMapSubcueEditor::BusMenuItemSelected);
  }
  // The menu's signal carries only the number, so the row it applies to is remembered here.
  busMenuRow_ = row;
  busMenu_->PopupAtCursor(int32_t(row->GetEntry().GetBus()) + 1);
}

void SyncMapSubcueEditor::ContextMenuItemChosen(int column, int position, int id) {
  OrvListWidget* list = GetListWidget();
  auto* clicked = dynamic_cast<SyncMapEntryItem*>(list->topLevelItem(position));
  // The row is looked up again by position, since the list may have become shorter while the menu
  // was open.
  if (id == -1 || clicked == nullptr) return;
  std::vector<SyncMapEntryItem*> targets = SelectedRows();
  // The choice applies to all selected rows and also to the clicked one, even when it is not part
  // of the selection.
  if (std::find(targets.begin(), targets.end(), clicked) == targets.end()) targets.push_back(clicked);
  bool changed = false;
  list->BeginBatchUpdate();
  for (SyncMapEntryItem* row : targets) {
    SyncMapEntry& entry = row->GetEntry();
    // The copy shows whether the choice altered anything: picking the value that is already ticked
    // on a single row sends no signal.
    const SyncMapEntry before = entry;
    switch (SyncMapColumn(column)) {
      case SyncMapColumn::kTrajectory: entry.SetTrajectory(id); break;
      case SyncMapColumn::kMapA: entry.SetMap(0, id == kNoMapMenuId ? -1 : id); break;
      case SyncMapColumn::kMapB: entry.SetMap(1, id == kNoMapMenuId ? -1 : id); break;
      case SyncMapColumn::kEnabled: entry.SetEnabled(id != 0); break;
      default: break;
    }
    changed = changed || entry != before;
    row->UpdateTexts();
  }
  (void)list->EndBatchUpdate(true);
  if (changed) EmitDataChanged();
}

void SyncMapSubcueEditor::BusMenuItemSelected(int number) {
  if (busMenuRow_ != nullptr && number >= 0) {
    OrvListWidget* list = GetListWidget();
    list->BeginBatchUpdate();
    const std::vector<SyncMapEntryItem*> rows = GetRows();
    // The remembered row may have been deleted while the menu was open. Its pointer is only
    // compared here and is followed below only after it is found among the current rows.
    const bool present = std::find(rows.begin(), rows.end(), busMenuRow_) != rows.end();
    bool changed = false;
    if (present && number != int32_t(busMenuRow_->GetEntry().GetBus()) + 1) {
      // The menu counts from 1, so choosing 5 stores bus 4; a 0 would become -1 and is raised to
      // 0.
      busMenuRow_->GetEntry().SetBus(int16_t(std::clamp(number - 1, 0, kSyncMapMaxBus)));
      busMenuRow_->UpdateTexts();
      changed = true;
    }
    (void)list->EndBatchUpdate(true);
    if (changed) EmitDataChanged();
  }
  // Cleared whatever the outcome, so a later signal cannot change this row again.
  busMenuRow_ = nullptr;
  if (busMenu_ != nullptr) busMenu_->hide();
}

// ---- drags, drops and state ----

QMimeData* SyncMapSubcueEditor::CreateMimeDataFromSelection(const OrvListItem* item) {
  std::vector<SyncMapEntryItem*> rows;
  for (QTreeWidgetItem* r : GetListWidget()->GetItems(false, const_cast<OrvListItem*>(item), false)) {
    if (auto* row = dynamic_cast<SyncMapEntryItem*>(r)) rows.push_back(row);
  }
  // With no rows there is nothing to drag, and ShowContextMenu then starts no drag.
  if (rows.empty()) return nullptr;
  SyncMapData data;
  // The payload holds the group, time code and enabled state as well as the rows, in the same form
  // as saved subcue data.
  BuildSyncMapData(data, rows);
  Message payload;
  if (data.GetEntries().GetNumItems() != rows.size() || data.SaveToMessage(payload) != 0) return nullptr;
  const String description(tr("SyncMap Data").toUtf8().constData());
  if (SetDragDescription(payload, description, description) != 0) return nullptr;
  return NewDragMimeData(0, String("SyncMapData"), payload, DescribeEntries(rows));
}

int32_t SyncMapSubcueEditor::HandleMimeData(const QMimeData* data, bool execute) {
  const DragPayload payload(true, data);
  MessageRef message;
  int32_t modifiers = 0;
  // A payload without a message or of another type is refused before anything is parsed.
  if (payload.GetMessage(message, modifiers) != 0 || !message || message->what != kSyncMapDataTypeCode) return -1;
  SyncMapData dropped;
  if (dropped.SetFromMessage(*message) != 0) return -1;
  // Without execute this only answers whether the data could be dropped, and the editor stays
  // unchanged. With it the entries are added to the existing ones.
  if (execute) {
    (void)LoadSyncMapData(dropped, false);
    EmitDataChanged();
  }
  return 0;
}

int32_t SyncMapSubcueEditor::SaveEditorState(Message& out) const {
  if (OrvSubcueEditor::SaveEditorState(out) != 0) return -1;
  // The prefix must be the one used in RestoreEditorState, or the list would not find its saved
  // state.
  return GetListWidget()->SaveState(out, kSyncMapListStatePrefix);
}

int32_t SyncMapSubcueEditor::RestoreEditorState(const Message& state) {
  (void)OrvSubcueEditor::RestoreEditorState(state);
  // Runs whatever the base class returned, so the list's state is restored even when the base part
  // fails; only the list's result is reported.
  return GetListWidget()->RestoreState(state, kSyncMapListStatePrefix);
}

}  // namespace msgkit
