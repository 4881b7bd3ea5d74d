// SubcueCategory.cpp — a box of the subcue type check boxes of one category, with a master button.
#include "windows/cues/SubcueCategory.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "util/IControlChangeModifiersProvider.h"
#include "widgets/FlowLayout.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace msgkit {

namespace {

// Keeps check boxes in a sorted vector and puts the same boxes at the same indexes of a flow
// layout, so a position found in the vector also serves for the layout. AddType and RemoveType
// therefore change both together. A click on the master button sets this category's boxes or, with
// Ctrl held, is passed on as a signal; either way a window state upload is requested afterwards.
bool IsCtrlHeldForCategory() {
  const IControlChangeModifiersProvider* provider = GetControlChangeModifiersProvider();
  return provider != nullptr && (provider->GetControlChangeModifiers() & kModifierCtrl) != 0;
}

}  // namespace

SubcueCategory::SubcueCategory(QAction* showAction, const QString& name, QWidget* parent)
    : QGroupBox(parent), showAction_(showAction), name_(name) {
  QVBoxLayout* layout = NewVBoxLayout(this, 3, 3);
  masterButton_ = new QToolButton(this);
  masterButton_->setText(name);
  masterButton_->setCheckable(true);
  masterButton_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
  layout->addWidget(masterButton_);
  container_ = new QWidget(this);
  flow_ = new FlowLayout(true, false, container_);
  flow_->setContentsMargins(0, 0, 0, 0);
  flow_->setSpacing(0);
  flow_->lineGap = 5;
  layout->addWidget(container_);
  connect(masterButton_, &QToolButton::clicked, this, &SubcueCategory::MasterButtonClicked);
}

SubcueCategory::~SubcueCategory() { types_.clear(); }  // the boxes die with the container

SubcueTypeItem* SubcueCategory::FindType(int32_t id) const {
  for (const auto& [typeId, box] : types_) {
    if (typeId == id) return box;
  }
  return nullptr;
}

bool SubcueCategory::HoldsBox(const QCheckBox* box) const {
  return std::any_of(types_.begin(), types_.end(), [box](const auto& entry) { return entry.second == box; });
}

void SubcueCategory::AddType(int32_t id, SubcueTypeItem* box) {
  // Has to run before the place is searched, because erasing an entry shifts the indexes behind
  // it.
  SubcueTypeItem* old = RemoveType(id);
  delete old;  // unparented by RemoveType: nothing else owns it
  box->setParent(container_);
  // A box that sorts equal to existing ones goes behind them; one that belongs after the second of
  // three boxes gets index 2 in both vector and layout.
  const auto place = std::upper_bound(types_.begin(), types_.end(), box, [](const SubcueTypeItem* item, const auto& entry) {
    return SubcueTypeItemLess(item, entry.second);
  });
  const int index = int(place - types_.begin());
  types_.insert(place, {id, box});
  flow_->InsertWidget(index, box);
  box->show();
}

SubcueTypeItem* SubcueCategory::RemoveType(int32_t id) {
  for (auto it = types_.begin(); it != types_.end(); ++it) {
    if (it->first != id) continue;
    SubcueTypeItem* box = it->second;
    // Erasing invalidates the iterator, so the box pointer is copied first and the loop is left by
    // the return below.
    types_.erase(it);
    flow_->removeWidget(box);
    box->hide();
    box->setParent(nullptr);
    return box;
  }
  return nullptr;
}

bool SubcueCategory::HasCheckedType() const {
  return std::any_of(types_.begin(), types_.end(),
                     [](const auto& entry) { return entry.second->isEnabled() && entry.second->isChecked(); });
}

void SubcueCategory::SetAllChecked(bool checked, bool underline) {
  for (const auto& [id, box] : types_) {
    // With underline set, the font follows this value too, so a disabled box loses both its check
    // mark and its underline.
    const bool value = checked && box->isEnabled();
    if (underline) {
      SetCheckedAndFont(box, value, value);
    } else {
      box->setChecked(value);
    }
  }
}

void SubcueCategory::SetUnderline(bool underline) {
  for (const auto& [id, box] : types_) SetCheckedAndFont(box, box->isChecked(), underline);
}

void SubcueCategory::SetMasterChecked(bool checked) {
  // setChecked does not emit clicked, so updating the button from code never runs
  // MasterButtonClicked.
  masterButton_->setChecked(checked);
  if (checked) {
    SetButtonColors(masterButton_, AdjustColorForScheme(QColor(Qt::blue).lighter(170)));
  } else {
    ClearWidgetColors(masterButton_);
  }
}

void SubcueCategory::MasterButtonClicked() {
  // Qt toggles the button before it emits clicked, so isChecked() below is already the new state.
  if (IsCtrlHeldForCategory()) {
    Q_EMIT SetAllCategoriesChecked(masterButton_->isChecked());
  } else {
    SetAllChecked(masterButton_->isChecked(), false);
  }
  Q_EMIT RequestDelayedWindowStateUpload();
}

}  // namespace msgkit
