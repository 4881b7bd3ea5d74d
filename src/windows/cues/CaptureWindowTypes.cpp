// CaptureWindowTypes.cpp — the capture window's project tables: node dispatch, subcue types by category and their check boxes.
#include "windows/cues/CaptureWindow.h"

#include "db/OrvSubcueTypeHeader.h"
#include "util/IControlChangeModifiersProvider.h"
#include "widgets/FlowLayout.h"
#include "widgets/OrvComboBox.h"
#include "widgets/SubcueCategoryLayout.h"
#include "windows/cues/ChannelSelector.h"
#include "windows/cues/SubcueCategory.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace msgkit {

namespace {

// Menu entries before the show actions: the "Cue Sort Order" submenu and a separator.
constexpr int kFixedDisplayEntries = 2;

// A missing provider counts as Ctrl not held, so toggles act on one box when no modifier source
// exists.
bool IsCtrlHeldForCapture() {
  const IControlChangeModifiersProvider* provider = GetControlChangeModifiersProvider();
  return provider != nullptr && (provider->GetControlChangeModifiers() & kModifierCtrl) != 0;
}

// Qt takes a single ampersand in a check box label as a shortcut mark, so "Wash & Spot" is stored
// as "Wash && Spot". Comparisons with a box's text must go through this function as well, or an
// unchanged name would look renamed.
QString TypeBoxText(const QString& name) { return QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace

// Sorts one node update by the second part of its path, with the id in the third:
// "default/stypes/7" gives folder "stypes" and id 7. Tables change at once, while the costlier
// refreshes are only flagged here and done in NodeUpdatesDone. A null message means the node is
// gone.
void CaptureWindow::NodeDataUpdated(const String& path, const MessageRef& data) {
  const QStringList parts = QString::fromUtf8(path.Cstr()).split(QLatin1Char('/'));
  // Paths without an id part are skipped, which also keeps parts[1] and parts[2] in range below.
  if (parts.size() < 3) return;
  const QString& folder = parts[1];
  const int32_t id = int32_t(std::atol(parts[2].toUtf8().constData()));
  if (folder.startsWith(QLatin1String("psets"))) {
    selectLightsStale_ = true;
    if (ControlPointSetNodeChanged(id, data) == 0) setsChanged_ = true;  // -1: unreadable, nothing changed
    return;
  }
  if (folder.startsWith(QLatin1String("csets"))) {
    selectLightsStale_ = true;
    if (IndexSetNodeChanged(id, data) == 0) setsChanged_ = true;
    return;
  }
  if (folder.startsWith(QLatin1String("cuelists"))) {
    (void)CueListNodeChanged(id, data);  // -1: a node that cannot be read changes nothing
  } else if (folder.startsWith(QLatin1String("cues"))) {
    CueNodeChanged(id, data, true);
  } else if (folder.startsWith(QLatin1String("stypes"))) {
    selectLightsStale_ = true;
    // Depth tells the two nodes of a type apart: three parts is the header, while four parts
    // ending in "stdata" carry its data. Anything deeper is ignored.
    if (parts.size() == 3) {
      SubcueTypeHeaderChanged(id, data);
    } else if (parts.size() == 4 && parts[3].startsWith(QLatin1String("stdata"))) {
      SubcueTypeDataNodeChanged(id, data);
    }
  }
}

// Runs the refreshes that NodeDataUpdated and its helpers flagged, once for a whole batch of
// updates. Category visibility comes first, and painting is switched back on last so that the
// window shows only the finished state.
void CaptureWindow::NodeUpdatesDone() {
  if (categoriesChanged_) {
    categoriesChanged_ = false;
    for (const auto& [action, category] : showActions_) {
      const bool hidden = hiddenCategories_.count(category->GetName()) != 0;
      // setChecked does not emit triggered, so ToggleShowCategory is not entered from here and
      // hiddenCategories_ stays as it is.
      action->setChecked(!hidden);
      category->setVisible(!hidden);
    }
  }
  if (setsChanged_) {
    setsChanged_ = false;
    UpdateChannelSelectorVisibility();
  }
  if (selectLightsStale_) UpdateSelectLights();
  if (typesChanged_) {
    typesChanged_ = false;
    ScheduleUpdateWindowStatus();
  }
  // The count never drops below zero. With nested batches, say a count of 2, this call leaves 1
  // and the cue batch stays open until the outer one ends.
  if (updateNesting_ > 0) --updateNesting_;
  if (updateNesting_ == 0) FinishCueBatch();
  ProposeNewCueName();
  setUpdatesEnabled(true);
}

// Brings the check box in line with a type's header. AddOrRemoveSubcueType returns an existing box
// untouched, or one moved from another category with its old label, so the comparison afterwards
// is what notices a new name, order or flags.
void CaptureWindow::SubcueTypeHeaderChanged(int32_t id, const MessageRef& message) {
  if (!message) {
    (void)AddOrRemoveSubcueType(id, nullptr, 0, 0, false, QString());
    typesChanged_ = true;
    return;
  }
  OrvSubcueTypeHeader header;
  // A header that cannot be read leaves box and flags alone.
  if (header.SetFromMessage(*message) != 0) return;
  const QString category = QString::fromUtf8(header.GetCategory().Cstr());
  const QString name = QString::fromUtf8(header.GetName().Cstr());
  const int32_t flags = int32_t(header.GetPermissionBits());
  SubcueTypeItem* box = AddOrRemoveSubcueType(id, &category, header.GetDisplayOrder(), flags, true, name);
  if (box != nullptr && (box->text() != TypeBoxText(name) || box->GetSortKey() != header.GetDisplayOrder() ||
                         box->GetFlags() != flags)) {
    // A renamed or reordered type is made again at its new place, keeping check, data and underline.
    const OrvSubcueTypeData data = *box;
    // Everything worth keeping is copied before the removal, since that deletes the box. It may
    // delete the category too if this was its last type, and the second add then makes the
    // category again.
    const QFont font = box->font();
    const bool checked = box->isChecked();
    (void)AddOrRemoveSubcueType(id, nullptr, 0, 0, false, QString());
    SubcueTypeItem* again = AddOrRemoveSubcueType(id, &category, header.GetDisplayOrder(), flags, true, name);
    if (again != nullptr) {
      // Only the data part is assigned; the new widget keeps its own label and connections.
      static_cast<OrvSubcueTypeData&>(*again) = data;
      again->setFont(font);
      // Set in both directions, because a new box may already have been checked through
      // defaultCheckedTypes_.
      again->setChecked(checked);
    }
  }
  typesChanged_ = true;
}

// Hands a type's data to the box its header made. A null message removes that box, and with it the
// category if nothing else is left there.
void CaptureWindow::SubcueTypeDataNodeChanged(int32_t id, const MessageRef& message) {
  QString categoryName;
  bool found = false;
  for (const auto& [name, category] : categories_) {
    if (category->FindType(id) != nullptr) {
      // Copied rather than pointed to, because the removal below can erase the map entry that
      // holds the key.
      categoryName = name;
      found = true;
      break;
    }
  }
  if (!found) return;  // data before its header: the header's arrival makes the box
  // The box is known to exist in this category, so an add just returns it and the zero order, zero
  // flags and empty label are not used.
  SubcueTypeItem* box = AddOrRemoveSubcueType(id, &categoryName, 0, 0, bool(message), QString());
  if (box != nullptr && message) (void)box->SetFromMessage(*message);  // unreadable data leaves the box as it was
  typesChanged_ = true;
}

// Keeps each type id in at most one category. Adding returns the existing box, moves one over from
// another category, or makes a new one, creating the category when needed. Removing returns null
// and drops a category left empty. Without a category name a removal covers every category and an
// add does nothing.
SubcueTypeItem* CaptureWindow::AddOrRemoveSubcueType(int32_t id, const QString* categoryName, float sortKey,
                                                     int32_t flags, bool add, const QString& text) {
  if (categoryName == nullptr) {
    if (!add) {
      // The names are copied first because each recursive call may erase an entry of categories_,
      // which would break a loop running over the map itself.
      std::vector<QString> names;
      for (const auto& [name, category] : categories_) names.push_back(name);
      for (const QString& name : names) (void)AddOrRemoveSubcueType(id, &name, 0, 0, false, QString());
    }
    return nullptr;
  }
  const auto found = categories_.find(*categoryName);
  SubcueCategory* category = found != categories_.end() ? found->second : nullptr;
  SubcueTypeItem* existing = category != nullptr ? category->FindType(id) : nullptr;
  if (!add) {
    if (existing != nullptr) {
      delete category->RemoveType(id);  // unparented by RemoveType
      if (category->GetTypes().empty()) (void)RemoveSubcueCategory(*categoryName);
    }
    return nullptr;
  }
  if (existing != nullptr) return existing;

  // A type whose header now names another category keeps its widget, and so its check, data and
  // connections.
  SubcueTypeItem* reused = nullptr;
  // Emptied categories are noted and removed after the loop, as erasing inside it would invalidate
  // the iteration.
  std::vector<QString> emptied;
  for (const auto& [name, other] : categories_) {
    if (other == category) continue;
    SubcueTypeItem* box = other->RemoveType(id);
    if (box == nullptr) continue;
    if (reused == nullptr) {
      reused = box;
    } else {
      delete box;
    }
    if (other->GetTypes().empty()) emptied.push_back(name);
  }
  for (const QString& name : emptied) (void)RemoveSubcueCategory(name);

  if (category == nullptr) {
    auto* action = new QAction(tr("Show '%1' Category").arg(*categoryName), displayMenu_);
    action->setCheckable(true);
    action->setChecked(true);
    // The map is sorted by name and the show actions follow the same order. With "Beam" and "Wash"
    // present, a new "Color" gives 2 + 1 = 3, the place of the "Wash" action. A name that sorts
    // last finds no action there, and the null position appends it.
    int before = kFixedDisplayEntries;
    for (const auto& [name, other] : categories_) {
      if (name < *categoryName) ++before;
    }
    const QList<QAction*> actions = displayMenu_->actions();
    displayMenu_->insertAction(before < actions.size() ? actions[before] : nullptr, action);
    connect(action, &QAction::triggered, this, &CaptureWindow::ToggleShowCategory);
    category = new SubcueCategory(action, *categoryName, categoryContainer_);
    // The category's own request to check everything reaches the other visible categories through
    // the window; hidden ones are left out.
    connect(category, &SubcueCategory::SetAllCategoriesChecked, this,
            [this](bool checked) { SetAllSubcueTypesSelected(checked, false, false); });
    connect(category, &SubcueCategory::RequestDelayedWindowStateUpload, this,
            &OrvStandardWindow::RequestDelayedWindowStateUpload);
    showActions_[action] = category;
    categories_[*categoryName] = category;
    // Counted after the insertion into the map, so the column lands at its sorted place: "Color"
    // between "Beam" and "Wash" gets index 1.
    int index = 0;
    for (const auto& [name, other] : categories_) {
      if (other == category) break;
      ++index;
    }
    categoryLayout_->AddWidget(index, category, category->GetFlowLayout());
    category->show();
    ScheduleScrollAreaHeightUpdate();
    // Lets NodeUpdatesDone apply hiddenCategories_, so a category hidden by name is hidden again
    // when it comes back.
    categoriesChanged_ = true;
  }
  SubcueTypeItem* box = reused != nullptr ? reused : new SubcueTypeItem(TypeBoxText(text), sortKey, flags);
  category->AddType(id, box);
  // A moved box is already connected; connecting it again would run each slot twice. The default
  // check is set before the connections so that it does not count as a toggle.
  if (reused == nullptr) {
    if (defaultCheckedTypes_.count(id) != 0) box->setChecked(true);
    connect(box, &QCheckBox::stateChanged, this, &CaptureWindow::SubcueTypeToggled);
    // clicked fires for the user's own clicks but not for setChecked, so checks set by code
    // refresh the window status without asking for a state upload.
    connect(box, &QCheckBox::clicked, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  }
  return box;
}

// The category leaves both maps before it or its action is deleted, so neither map is left with a
// dangling pointer. Deleting the action also takes it out of the menu. An unknown name returns -1.
int32_t CaptureWindow::RemoveSubcueCategory(const QString& name) {
  const auto it = categories_.find(name);
  if (it == categories_.end()) return -1;
  SubcueCategory* category = it->second;
  categories_.erase(it);
  showActions_.erase(category->GetShowAction());
  delete category->GetShowAction();
  delete category;  // its layout item goes with it
  ScheduleScrollAreaHeightUpdate();
  return 0;
}

// Folds many requests into one update on the next pass of the event loop, after the layout has
// taken in the added or removed columns.
void CaptureWindow::ScheduleScrollAreaHeightUpdate() {
  if (scrollAreaUpdatePending_) return;
  scrollAreaUpdatePending_ = true;
  QTimer::singleShot(0, this, &CaptureWindow::UpdateScrollAreaMinimumHeight);
}

void CaptureWindow::UpdateScrollAreaMinimumHeight() {
  // Cleared first so that a change arising from this update can schedule another one.
  scrollAreaUpdatePending_ = false;
  // Room for the horizontal scroll bar is always counted in, so the columns keep their full height
  // when it appears.
  categoryScrollArea_->setMinimumHeight(categoryScrollArea_->horizontalScrollBar()->sizeHint().height() +
                                        categoryLayout_->sizeHint().height() + 3);
  WidenToShowEveryCategory();
}

void CaptureWindow::showEvent(QShowEvent* event) {
  OrvStandardWindow::showEvent(event);
  // Only the first showing records the opening width; later ones leave it alone.
  if (selfSizedWidth_ >= 0) return;
  selfSizedWidth_ = width();
  ScheduleScrollAreaHeightUpdate();  // once the page is laid out at the opening size
}

// Grows the window until all category columns fit, as far as the screen allows. It stops for good
// once the width differs from the last one set here, for then the user or something else has
// resized the window, and it leaves a size taken from saved state alone.
void CaptureWindow::WidenToShowEveryCategory() {
  if (sizedByState_ || selfSizedWidth_ < 0 || width() != selfSizedWidth_) return;
  // The scroll area scrolls whenever its viewport is narrower than the columns' minimum.
  const int missing = categoryLayout_->minimumSize().width() - categoryScrollArea_->viewport()->width();
  if (missing <= 0) return;
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  // The frame's width is taken off the screen's. At width 800 with 300 missing, a 1000 wide screen
  // and a 10 wide frame, room is 990 and the window grows by 190 to 990. Without a screen the full
  // missing width is granted.
  const int room = screen != nullptr ? screen->availableGeometry().width() - (frameGeometry().width() - width())
                                     : width() + missing;
  const int wanted = width() + std::clamp(room - width(), 0, missing);
  if (wanted == width()) return;
  // Recorded before the resize so that the width still counts as self-made and a later category
  // can widen the window again.
  selfSizedWidth_ = wanted;
  resize(wanted, height());
}

// The first match is enough, since AddOrRemoveSubcueType keeps an id in one category.
SubcueTypeItem* CaptureWindow::FindSubcueTypeItem(int32_t typeId) const {
  for (const auto& [name, category] : categories_) {
    if (SubcueTypeItem* box = category->FindType(typeId)) return box;
  }
  return nullptr;
}

bool CaptureWindow::AnyCategoryHasCheckedType() const {
  for (const auto& [name, category] : categories_) {
    if (category->HasCheckedType()) return true;
  }
  return false;
}

// Hidden categories keep their checks unless includeHidden is set.
void CaptureWindow::SetAllSubcueTypesSelected(bool checked, bool includeHidden, bool underline) {
  for (const auto& [name, category] : categories_) {
    if (includeHidden || hiddenCategories_.count(name) == 0) category->SetAllChecked(checked, underline);
  }
}

void CaptureWindow::SetUnderlineAll(bool underline) {
  for (const auto& [name, category] : categories_) category->SetUnderline(underline);
}

// One checked type is enough to make this a clear; only when none is checked does it check the
// visible types.
void CaptureWindow::GlobalSelectToggle() {
  SetAllSubcueTypesSelected(!AnyCategoryHasCheckedType(), false, false);
  RequestDelayedWindowStateUpload();
}

// With Ctrl held, the new state of one box spreads to its whole category. The box is found through
// sender(), so this works only as a slot of the box's own signal.
void CaptureWindow::SubcueTypeToggled(int state) {
  auto* box = qobject_cast<QCheckBox*>(sender());
  if (box != nullptr && IsCtrlHeldForCapture()) {
    for (const auto& [name, category] : categories_) {
      if (category->HoldsBox(box)) {
        category->SetAllChecked(state != 0, false);
        break;
      }
    }
  }
  ScheduleUpdateWindowStatus();
}

void CaptureWindow::ToggleShowCategory() {
  auto* action = qobject_cast<QAction*>(sender());
  // A call that does not come from a show action gives null here, finds no entry and ends.
  const auto it = showActions_.find(action);
  if (it == showActions_.end()) return;
  SubcueCategory* category = it->second;
  if (action->isChecked()) {
    category->show();
    // Hiding is remembered by name rather than by pointer, so it outlasts the category object.
    hiddenCategories_.erase(category->GetName());
  } else {
    category->hide();
    hiddenCategories_.insert(category->GetName());
  }
  UpdateSelectLights();
  RequestDelayedWindowStateUpload();
}

// Empties every project table along with its widgets. The cue tables are cleared before the
// chooser is rebuilt, so the chooser is filled from nothing. hiddenCategories_ is not touched
// here.
void CaptureWindow::ClearProjectTables() {
  cues_.clear();
  cueOrder_.clear();
  if (cueChooser_ != nullptr) {
    RebuildCueChooser();
    SelectedCueChanged(0);
  }
  cueLists_.clear();
  cueListOrder_.clear();
  if (cueListChooser_ != nullptr) cueListChooser_->clear();
  selectedCueListId_ = -1;
  std::vector<QString> names;
  // Copied because RemoveSubcueCategory erases from the map being read.
  for (const auto& [name, category] : categories_) names.push_back(name);
  for (const QString& name : names) (void)RemoveSubcueCategory(name);
  if (categoryScrollArea_ != nullptr) ScheduleScrollAreaHeightUpdate();
  for (const auto& [id, item] : setItems_) delete item;  // takes it out of the list
  setItems_.clear();
  selectors_.clear();  // each takes its row out of the list
  selectArrivingCount_ = 0;
}

}  // namespace msgkit
