// CaptureWindowStatus.cpp — what the capture window offers after each change: usable type boxes, the CAPTURE button and its privileges, the table button rows and the controls a running capture locks.
#include "windows/cues/CaptureWindow.h"

#include "controlpoints/ControlPointAddress.h"
#include "db/AccessPolicyTable.h"
#include "db/OrvParameterSet.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/ChannelSetsTableWidget.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/ParameterSetContentsEditor.h"
#include "widgets/ParameterSetsTableWidget.h"
#include "widgets/SubcueTypeHeadersTableWidget.h"
#include "windows/cues/CaptureGraphWidget.h"
#include "windows/cues/CaptureRules.h"
#include "windows/cues/CaptureSelectionWatcher.h"
#include "windows/cues/ChannelSelector.h"
#include "windows/cues/SubcueCategory.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace msgkit {

namespace {

// Permission bits of a project object ("o_per") that decide what the window offers.
constexpr int32_t kObjectEnabledBit = 4;
// Tested as a mask: permission bits 12 contain it, 4 do not. UpdateTableButtons needs it on every
// selected object before it offers deletion.
constexpr int32_t kObjectDeletableBit = 8;

// Positions of the pages in pageStack_, so they must follow the order in which the pages were
// added.
constexpr int kCaptureSetupPage = 0;
constexpr int kCaptureProgressPage = 1;

// A template because both the automation gateway and the window itself are asked for privileges. A
// null address asks without naming an object.
template <typename Provider>
bool HasPrivilege(const Provider& provider, Privilege privilege, const ControlPointAddress* address) {
  return provider.IsActionPermitted(int32_t(privilege), address);
}

ControlPointAddress ObjectAddress(int32_t id) {
  ControlPointAddress address;
  address.SetComponent(0, int16_t(id));
  return address;
}

}  // namespace

Ref<IndexRangeSet> CaptureWindow::ConfigRemapper::GetSingleMapping(const ControlPointAddress& address) const {
  // The configuration is looked up on each call, so a new one takes effect without telling the
  // remapper. Before the first one arrives the result is a null reference.
  return window_->config_ ? window_->config_->GetSingleMapping(address) : Ref<IndexRangeSet>();
}

Ref<DoubleMapping> CaptureWindow::ConfigRemapper::GetDoubleMappings(const ControlPointAddress& address) const {
  return window_->config_ ? window_->config_->GetDoubleMappings(address) : Ref<DoubleMapping>();
}

void CaptureWindow::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  OrvStandardWindow::ControlPointValueUpdated(address, value);
  // Only a configuration replaces the one in use: an unset value says nothing new.
  if (address == kCaptureConfigAddress && value.GetType() == kValueTypeConfig && value.GetConfig()) {
    // Must come before the calls below: the set rows are judged through configRemapper_, which
    // reads config_.
    config_ = value.GetConfig();
    ReevaluateParameterSetItems();
    for (const auto& [key, selector] : selectors_) selector->UpdateDisplay();
    selectionWatcher_->RewatchAll();
    UpdateSelectLights();
    // Type boxes depend on the configuration too, and IsTypeBoxUsable is asked again in the status
    // update.
    ScheduleUpdateWindowStatus();
  }
}

bool CaptureWindow::IsTypeBoxUsable(const SubcueTypeItem& box) const {
  // Without a configuration no wildcard can be resolved, so every box stays unusable until one
  // arrives.
  if (!config_ || (box.GetFlags() & kObjectEnabledBit) == 0) return false;
  const Queue<int32_t>& setIds = box.GetControlPointSetIDs();
  for (uint32_t i = 0; i < setIds.GetNumItems(); ++i) {
    // The sets table holds only control-point sets (its CreateObject makes them).
    const auto* set = static_cast<const OrvParameterSet*>(parameterSetsTable_->FindRowItem(setIds[i]));
    // One usable set is enough. With ids 3 and 8, if 3 has no row it is passed over, and 8 decides
    // if it is enabled and resolves. A type with no sets is never usable.
    if (set != nullptr && set->IsEnabled() && set->CanResolveWildcards(configRemapper_)) return true;
  }
  return false;
}

// Tabs 1 to 3 hold the tables; for any other tab the caller gets null and must check for it.
QWidget* CaptureWindow::GetTableButtonRow(int32_t tab) const {
  switch (tab) {
    case 1: return subcueTypesButtons_;
    case 2: return parameterSetsButtons_;
    case 3: return indexSetsButtons_;
    default: return nullptr;
  }
}

void CaptureWindow::UpdateTableButtons(OrvTableWidget* table, QWidget* row) {
  const bool connected = IsAutomationConnected();
  OrvTableSelection selection;
  table->GetSelectedItems(selection);
  // Starts false for an empty selection, as the loop below can only clear it and would otherwise
  // leave deletion enabled with nothing selected.
  bool allDeletable = selection.GetNumItems() > 0;
  HashtableIterator<int32_t, OrvDBObject*> it(selection);
  const int32_t* id = nullptr;
  OrvDBObject** object = nullptr;
  while (it.GetNextKeyAndValue(id, object) == 0) {
    if (*object == nullptr || ((*object)->GetPermissionBits() & kObjectDeletableBit) == 0) allDeletable = false;
  }
  // Buttons are found by object name, so renaming one where it is made silently ends its updates
  // here. A row without one of them is accepted.
  if (auto* button = row->findChild<QPushButton*>(QStringLiteral("newbutton"))) button->setEnabled(connected);
  if (auto* button = row->findChild<QPushButton*>(QStringLiteral("dupbutton"))) {
    button->setEnabled(connected && selection.GetNumItems() > 0);
  }
  if (auto* button = row->findChild<QPushButton*>(QStringLiteral("delbutton"))) button->setEnabled(connected && allDeletable);
}

// Works everything out anew from the present state. mayCapture is raised by the type boxes and can
// only be lowered by the checks after them, so a new condition belongs between that loop and the
// line that enables the button.
void CaptureWindow::UpdateWindowStatus() {
  OrvStandardWindow::UpdateWindowStatus();
  if (graph_ == nullptr) return;  // the base's constructor may ask before the widgets exist
  const int32_t action = actionList_->currentIndex();
  captureButton_->setText(tr("Click to") + QLatin1Char(' ') + GetCaptureActionText(action));

  UpdateTableButtons(subcueTypesTable_, subcueTypesButtons_);
  UpdateTableButtons(parameterSetsTable_, parameterSetsButtons_);
  UpdateTableButtons(indexSetsTable_, indexSetsButtons_);
  OrvTableSelection selectedSets;
  parameterSetsTable_->GetSelectedItems(selectedSets);
  // Matches SelectedParameterSetsChanged, which loads the editor only for a single selected set;
  // otherwise it would show contents of an earlier selection.
  parameterSetEditor_->setVisible(selectedSets.GetNumItems() == 1);

  // Capturing needs the mixer as well as the automation server, while the table buttons above need
  // only the latter.
  const bool connected = IsMixerConnected() && IsAutomationConnected();
  bool mayCapture = false;
  typesChanged_ = false;
  bool anyLit = false;
  for (const auto& [name, category] : categories_) {
    // Boxes of a hidden category neither get a new enabled state nor count towards a capture, even
    // if they are checked.
    if (hiddenCategories_.count(name) != 0) continue;
    bool lit = false;
    for (const auto& [id, box] : category->GetTypes()) {
      // Must come before the next test, which reads isEnabled: a checked box whose sets cannot be
      // resolved does not light its category.
      box->setEnabled(IsTypeBoxUsable(*box));
      if (box->isEnabled() && box->isChecked()) lit = true;
    }
    // Takes the value of connected rather than true, so checked types alone do not offer a capture
    // while a connection is down.
    if (lit) mayCapture = connected;
    anyLit = anyLit || lit;
    category->SetMasterChecked(lit);
  }

  globalSelectButton_->setEnabled(connected);
  globalSelectButton_->setChecked(anyLit);
  if (anyLit) {
    // Both texts mark the K, so the keyboard shortcut stays the same when the label changes.
    globalSelectButton_->setText(tr("Unchec&k all Subcue Types"));
    SetButtonColors(globalSelectButton_, AdjustColorForScheme(QColor(Qt::blue).lighter(170)));
  } else {
    globalSelectButton_->setText(tr("Chec&k all Subcue Types"));
    ClearWidgetColors(globalSelectButton_);
  }
  UpdatePresetButton(replaceButton_, kNewControlPointsOnly, kNewValuesPreferred, AdjustColorForScheme(QColor(Qt::red)));
  UpdatePresetButton(amendButton_, kControlPointUnion, kNewValuesPreferred, AdjustColorForScheme(QColor(Qt::magenta)));

  // An id that is set but not in cues_ counts as no existing cue, which also keeps recall and
  // details off.
  const bool existingCue = currentCueId_ >= 0 && cues_.count(currentCueId_) != 0;
  const ControlPointAddress cueAddress = ObjectAddress(currentCueId_);
  // An existing cue is checked by its own address; for a new one there is no object to name, so
  // the privilege is asked in general.
  if (!HasPrivilege(GetAutomationGateway(), Privilege::kEditCues, existingCue ? &cueAddress : nullptr)) {
    mayCapture = false;
  }
  if (addToCueListBox_->isChecked()) {
    // Adding to a cue list changes that list, so its privilege is needed on top of the one for
    // cues.
    const ControlPointAddress listAddress = ObjectAddress(selectedCueListId_);
    if (!HasPrivilege(GetAutomationGateway(), Privilege::kEditCueLists, &listAddress)) mayCapture = false;
  }
  // Old points with old values would change nothing, so that pair blocks an update. Old points
  // with new values still passes, and for a new cue the rules are not looked at.
  const int32_t pointRule = controlPointRuleList_->currentIndex(), valueRule = valueRuleList_->currentIndex();
  if (action != kCaptureNew &&
      (!existingCue || (pointRule == kOldControlPointsOnly && valueRule == kOldValuesPreferred))) {
    mayCapture = false;  // nothing to change, or a capture that keeps only what is there
  }
  if (action == kCaptureUpdateSubcues && !HasPrivilege(*this, Privilege::kEditSubcues, nullptr)) mayCapture = false;
  captureButton_->setEnabled(mayCapture);

  const bool capturing = IsCapturing();
  autoSelectButton_->setEnabled(!capturing);
  autoSelectButton_->setToolTip(GetIndexSetRuleText(captureLookup_.GetSelectionMode()));
  // Follows the checked state, not the enabled one, so a capture that locks the button does not
  // stop the watcher.
  selectionWatcher_->setEnabled(autoSelectButton_->isChecked());
  selectionWatcher_->UpdateRecords();
  for (QWidget* widget : std::initializer_list<QWidget*>{cueChooser_, nameField_, commentField_, commentLabel_}) {
    widget->setEnabled(!capturing);
  }
  // Recall is locked during a capture, while the details button below stays available.
  recallButton_->setEnabled(!capturing && connected && existingCue);
  detailsButton_->setEnabled(connected && existingCue);
  rulesFrame_->setEnabled(!capturing);
  actionList_->setEnabled(!capturing);

  // Offered only while no cue is chosen and there is a list to add to.
  addToCueListBox_->setEnabled(connected && !capturing && currentCueId_ < 0 && !cueLists_.empty());
  // Reads the enabled state set just above, so the order of these two lines matters.
  cueListChooser_->setEnabled(addToCueListBox_->isChecked() && addToCueListBox_->isEnabled());
  pageStack_->setCurrentIndex(capturing ? kCaptureProgressPage : kCaptureSetupPage);
  // With no captures pending the bar keeps its last range and value.
  if (capturing && !pendingCaptures_.empty()) {
    int64_t total = 0;
    int64_t done = 0;
    for (const auto& [key, record] : pendingCaptures_) {
      total += record.weight;
      // A record counts as done once it has a command. Weights 5, 3 and 2 with commands for the
      // first and last give 7 of 10.
      if (record.command) done += record.weight;
    }
    // Summed in 64 bits and capped, since the progress bar takes an int.
    progressBar_->setRange(0, int(std::min<int64_t>(total, int64_t{INT_MAX})));
    progressBar_->setValue(int(std::min<int64_t>(done, int64_t{INT_MAX})));
  }
  // Runs after the cue list chooser was enabled or disabled, because the spin box follows it.
  UpdatePlayerSpinBox();

  const bool editable = IsFocusedTypeEditable();
  if (editable != focusedTypeEditable_) {
    // Stored before the rows are judged again, as ReevaluateParameterSetItems passes this field to
    // them. Comparing first avoids that work on every status update.
    focusedTypeEditable_ = editable;
    ReevaluateParameterSetItems();
  }
  channelSelectorList_->setEnabled(editable);

  // A new cue has no old points or values to combine with, so the rules have no effect there.
  controlPointRuleList_->setEnabled(action != kCaptureNew);
  valueRuleList_->setEnabled(action != kCaptureNew);
  graph_->SetSettings(action, pointRule, valueRule);

  if (existingCue) {
    // Yellow warns that the name belongs to a cue that already exists.
    SetWidgetBackgroundColor(nameField_, QColor(Qt::yellow), true);
  } else {
    ClearWidgetColors(nameField_);
  }
}

}  // namespace msgkit
