// CaptureWindowState.cpp — the capture window's settings in its window-state message: written after the standard window's keys, read back with defaults for what is missing.
#include "windows/cues/CaptureWindow.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/Rect.h"
#include "qtsupport/OrvSplitter.h"
#include "widgets/ChannelSetsTableWidget.h"
#include "widgets/OrvComboBox.h"
#include "widgets/ParameterSetsTableWidget.h"
#include "widgets/SubcueTypeHeadersTableWidget.h"
#include "windows/cues/CaptureRules.h"
#include "windows/cues/SubcueCategory.h"

#include <QAction>
#include <QCheckBox>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

namespace msgkit {

namespace {

// Writes the capture window's settings into one state message and reads them back from it.
// SaveState lets the standard window write first and then adds tabs, splitters, tables, hidden
// categories, checked types and capture rules under the keys below; RestoreState reads the same
// keys and puts a default in place of a value that is missing or out of range. Some settings refer
// to things that may not be there yet, so they are kept aside: a pending cue list, default checked
// types and a player index that the spin box may not reach. A key changed here no longer finds
// what earlier states stored under it.
constexpr const char* kTabKey = "cw_tab";
constexpr const char* kTypesVerticalSplitterKey = "cw_tsplit";
constexpr const char* kTypesHorizontalSplitterKey = "cw_tapsplit";
constexpr const char* kSetsSplitterKey = "cw_psplit";
constexpr const char* kPlayerKey = "cw_pli";
constexpr const char* kHiddenCategoryKey = "cw_hidcat";
constexpr const char* kTypesTableKey = "cw_typestable";
constexpr const char* kSetsTableKey = "cw_psetstable";
constexpr const char* kIndexSetsTableKey = "cw_csetstable";
constexpr const char* kAddToCueListKey = "cw_atcl";
constexpr const char* kCueListKey = "cw_clid";
constexpr const char* kCheckedTypeKey = "cw_deft";
constexpr const char* kActionKey = "cw_act";
constexpr const char* kAutoHideKey = "cw_hide";
constexpr const char* kPersistentKey = "cw_pss";
constexpr const char* kShareKey = "cw_res";
constexpr const char* kControlPointRuleKey = "cw_cop";
constexpr const char* kValueRuleKey = "cw_cpp";
constexpr const char* kCueSortKey = "cw_scm";

constexpr int32_t kDefaultCueSortMethod = 1;  // by name

// A stored index outside the list (an older or a hostile layout) takes the default.
int32_t ReadIndex(const Message& state, const char* key, int32_t count, int32_t fallback) {
  int32_t value = fallback;
  // With 3 entries a stored 2 is kept, while 3, -1 or a missing value gives the fallback. An empty
  // list rejects every index.
  if (state.ReadInt32(String(key), value) != 0 || value < 0 || value >= count) value = fallback;
  return value;
}

bool ReadFlag(const Message& state, const char* key, bool fallback) {
  bool value = fallback;
  // The fallback is set again on failure, so the result does not depend on what a failed read left
  // in value.
  if (state.ReadBool(String(key), value) != 0) value = fallback;
  return value;
}

// A table that gives no state counts as success, so it cannot stop the rest of the window from
// being saved; only a failed append is an error.
int32_t AppendTableState(Message& out, const char* key, const OrvTableWidget* table) {
  MessageRef tableState = ObtainNestedMessageFromPool(out);
  if (!tableState || table->SaveState(*tableState) != 0) return 0;  // a table that cannot say is left out
  return out.AppendMessage(String(key), tableState);
}

// If the key is missing the table is left as it is; there is no default to apply.
void RestoreTableState(const Message& state, const char* key, OrvTableWidget* table) {
  MessageRef tableState;
  if (state.ReadMessage(String(key), tableState) == 0 && tableState) (void)table->RestoreState(*tableState);
}

}  // namespace

int32_t CaptureWindow::SaveState(Message& out) const {
  // The base writes first, and if it fails none of the keys of this window are added.
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  // Each step runs only if the ones before it succeeded, so the first failure skips the remaining
  // writes and ends in the one log line below.
  bool ok = out.AppendInt32(String(kTabKey), tabs_->currentIndex()) == 0 &&
            typesVerticalSplitter_->SaveState(String(kTypesVerticalSplitterKey), out) == 0 &&
            typesHorizontalSplitter_->SaveState(String(kTypesHorizontalSplitterKey), out) == 0 &&
            setsSplitter_->SaveState(String(kSetsSplitterKey), out) == 0 &&
            out.AppendInt16(String(kPlayerKey), int16_t(playerIndex_)) == 0;
  // The key is repeated, one string for each hidden category; RestoreState reads them by index
  // until a read fails. UTF-8 is used both ways so that the names match again.
  for (auto it = hiddenCategories_.begin(); ok && it != hiddenCategories_.end(); ++it) {
    ok = out.AppendString(String(kHiddenCategoryKey), String(it->toUtf8().constData())) == 0;
  }
  // If no cue list is selected, the pending id is written instead. A choice restored earlier whose
  // cue list has not arrived therefore survives another save.
  ok = ok && AppendTableState(out, kTypesTableKey, subcueTypesTable_) == 0 &&
       AppendTableState(out, kSetsTableKey, parameterSetsTable_) == 0 &&
       AppendTableState(out, kIndexSetsTableKey, indexSetsTable_) == 0 &&
       out.AppendBool(String(kAddToCueListKey), addToCueListBox_->isChecked()) == 0 &&
       out.AppendInt32(String(kCueListKey), selectedCueListId_ >= 0 ? selectedCueListId_ : pendingCueListId_) == 0;
  // Boxes of hidden categories are included, so hiding a category does not lose its checks. After
  // a failure the loops run on but append nothing.
  for (const auto& [categoryName, category] : categories_) {
    for (const auto& [id, box] : category->GetTypes()) {
      if (ok && box->isChecked()) ok = out.AppendInt32(String(kCheckedTypeKey), id) == 0;
    }
  }
  // Actions and rules are stored as list positions, so reordering the entries of those lists would
  // change what a stored state means.
  ok = ok && out.AppendInt32(String(kActionKey), actionList_->currentIndex()) == 0 &&
       out.AppendBool(String(kAutoHideKey), autoHideBox_->isChecked()) == 0 &&
       out.AppendBool(String(kPersistentKey), persistentBox_->isChecked()) == 0 &&
       out.AppendBool(String(kShareKey), reuseButton_->isChecked()) == 0 &&
       out.AppendInt32(String(kControlPointRuleKey), controlPointRuleList_->currentIndex()) == 0 &&
       out.AppendInt32(String(kValueRuleKey), valueRuleList_->currentIndex()) == 0 &&
       out.AppendInt32(String(kCueSortKey), cueSortMethod_) == 0;
  if (!ok) {
    (void)WriteLogLine(kLogError, "Capture window: could not add its settings to the window state\n");
    // The message may already hold part of the settings at this point, so a caller must not take
    // it as complete.
    return -1;
  }
  return 0;
}

int32_t CaptureWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  // Only the first state restored decides whether the window got its size from a state; later
  // calls leave sizedByState_ alone.
  if (!restoredOnce_) {
    restoredOnce_ = true;
    Rect saved;
    // A rectangle whose right edge is not beyond its left one, such as an empty one, does not
    // count as a stored size.
    sizedByState_ = state.ReadRect("geometry", 0, saved) == 0 && saved.Right() > saved.Left();
  }
  // If the base cannot restore, none of the settings below are touched.
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  (void)typesVerticalSplitter_->RestoreState(String(kTypesVerticalSplitterKey), state, false);
  (void)typesHorizontalSplitter_->RestoreState(String(kTypesHorizontalSplitterKey), state, false);
  (void)setsSplitter_->RestoreState(String(kSetsSplitterKey), state, false);

  int32_t sortMethod = kDefaultCueSortMethod;
  // Methods 0 to 4 are accepted; a stored 5 or -1 falls back to the default of 1.
  if (state.ReadInt32(String(kCueSortKey), sortMethod) != 0 || sortMethod < 0 || sortMethod > 4) {
    sortMethod = kDefaultCueSortMethod;
  }
  SetCueSortMethod(sortMethod);

  // Cleared first, since a window may be restored more than once and names from the earlier state
  // would otherwise stay hidden.
  hiddenCategories_.clear();
  String name;
  for (uint32_t i = 0; state.ReadString(String(kHiddenCategoryKey), i, name) == 0; ++i) {
    hiddenCategories_.insert(QString::fromUtf8(name.Cstr()));
  }
  for (const auto& [action, category] : showActions_) {
    // Names that match no present category remain in hiddenCategories_, so they are written again
    // by the next save.
    const bool hidden = hiddenCategories_.count(category->GetName()) != 0;
    action->setChecked(!hidden);
    category->setVisible(!hidden);
  }
  ScheduleScrollAreaHeightUpdate();

  // The ids are only collected here, without touching the boxes, as a type's box need not exist
  // yet.
  defaultCheckedTypes_.clear();
  int32_t typeId = -1;
  for (uint32_t i = 0; state.ReadInt32(String(kCheckedTypeKey), i, typeId) == 0; ++i) defaultCheckedTypes_.insert(typeId);

  tabs_->setCurrentIndex(ReadIndex(state, kTabKey, tabs_->count(), 0));
  RestoreTableState(state, kTypesTableKey, subcueTypesTable_);
  RestoreTableState(state, kSetsTableKey, parameterSetsTable_);
  RestoreTableState(state, kIndexSetsTableKey, indexSetsTable_);

  addToCueListBox_->setChecked(ReadFlag(state, kAddToCueListKey, false));
  int32_t cueListId = -1;
  if (state.ReadInt32(String(kCueListKey), cueListId) != 0) cueListId = -1;
  // An id that is not in cueLists_ is not an error: it waits in pendingCueListId_, and a missing
  // key leaves -1 there.
  if (cueListId >= 0 && cueLists_.count(cueListId) != 0) {
    SetSelectedCueList(cueListId);
  } else {
    pendingCueListId_ = cueListId;  // chosen when that cue list arrives
  }
  actionList_->setCurrentIndex(ReadIndex(state, kActionKey, actionList_->count(), kCaptureNew));
  autoHideBox_->setChecked(ReadFlag(state, kAutoHideKey, false));
  persistentBox_->setChecked(ReadFlag(state, kPersistentKey, false));
  // Unlike the other flags, this one is on when the state does not mention it.
  reuseButton_->setChecked(ReadFlag(state, kShareKey, true));
  // Called directly because setChecked emits toggled only on a change; if the button already had
  // the stored state, its handler would not run.
  ReuseExistingSubcuesButtonToggled();
  controlPointRuleList_->setCurrentIndex(
      ReadIndex(state, kControlPointRuleKey, controlPointRuleList_->count(), kControlPointUnion));
  valueRuleList_->setCurrentIndex(ReadIndex(state, kValueRuleKey, valueRuleList_->count(), kNewValuesPreferred));
  int16_t player = 0;
  // Read as the 16-bit type SaveState wrote; a missing or negative index becomes the first player,
  // 0.
  if (state.ReadInt16(String(kPlayerKey), player) != 0 || player < 0) player = 0;
  // Kept even if it is above what the spin box allows now, so the choice can show once the range
  // grows.
  playerIndex_ = player;
  UpdatePlayerSpinBox();
  ScheduleUpdateWindowStatus();
  return 0;
}

void CaptureWindow::UpdatePlayerSpinBox() {
  // Blocked so that showing the index is not taken for the user choosing a player.
  const QSignalBlocker blocker(playerSpinBox_);
  const int32_t count = std::max(1, playerSpinBox_->maximum());
  // The index counts from 0 and the box from 1: index 2 shows as 3 when the maximum is 4. With a
  // maximum of 2 the box shows 1, while playerIndex_ stays 2.
  playerSpinBox_->setValue(playerIndex_ < count ? playerIndex_ + 1 : 1);
  // Reads the enabled state of the cue list chooser, so that must be set before this is called.
  // With a single player there is nothing to choose.
  playerSpinBox_->setEnabled(cueListChooser_->isEnabled() && count > 1);
}

}  // namespace msgkit
