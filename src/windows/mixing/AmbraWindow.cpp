// AmbraWindow.cpp — the Ambra window ('ovw='): one column per room-acoustics unit, and the Display menu's three sections.
#include "windows/mixing/AmbraWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

namespace msgkit {

using namespace component;

namespace {

// Shows the units as columns of a paged view and lets three checkable menu actions switch sections
// of every column. The actions hold the state: a toggle or a restore ends in ApplyActions, which
// reads all three and passes them to the view, and the view hands them on to its columns. The view
// does not exist until InitializeWindow has run, so the other methods check for it. Actions, state
// keys and settings share one order: graphs, channels, delays.
constexpr int32_t kMaxAmbraColumns = 8;
// The window-state keys of the three sections, in the order they are written and read.
constexpr const char* kAmbraShowKeys[3] = {"vr_sg", "vr_sc", "vr_dl"};

}  // namespace

// --- AmbraView ---

AmbraView::AmbraView(IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* mixerGateway,
                     QWidget* parent)
    : OrvPageView(hostGateway, mixerGateway, false, true, 1, kMaxAmbraColumns, false, 0, 0, parent),
      hostGateway_(hostGateway),
      mixerGateway_(mixerGateway),
      inputNormalizer_(NewObject<AmbraInputNormalizer>()) {}

AmbraView::~AmbraView() = default;

// Only axis 0 has an address, the unit level itself; another axis gets an empty one.
ControlPointAddress AmbraView::GetAxisAddress(int32_t axis, int32_t& subIndex) const {
  subIndex = -1;
  return axis == 0 ? ControlPointAddress(kAmbra) : ControlPointAddress();
}

OrvPageStrip* AmbraView::CreateStrip(QWidget* container) {
  // A new column is given the stored settings, so columns made after a toggle match those already
  // there.
  return new AmbraColumn(GetInputNormalizer(), show_, hostGateway_, mixerGateway_, this, container);
}

void AmbraView::ConfigurationApplied() {
  if (!inputNormalizer_.IsValid()) return;
  const ConfigRef& config = GetConfiguration();
  // Without a configuration the normalizer gets a null mapping, so it does not keep one from an
  // earlier configuration.
  inputNormalizer_->SetInputs(config.IsValid() ? config->GetSingleMappingPointer(ControlPointAddress(kInput)) : nullptr);
}

void AmbraView::ApplyShowSettings(const AmbraShowSettings& show) {
  // Stored before the loop so that columns created later start with the same settings.
  show_ = show;
  // Counts down with the test before the decrement, which keeps the unsigned index from wrapping
  // and handles zero strips.
  for (uint32_t i = GetNumStrips(); i-- > 0;) {
    if (auto* column = qobject_cast<AmbraColumn*>(GetStrip(i))) column->ApplyShowSettings(show);
  }
}

// --- AmbraWindow ---

AmbraWindow::AmbraWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  displayMenu_ = new QMenu(tr("&Display"), this);
  // The array index matters: ApplyActions, SaveState and RestoreState all find the sections by it,
  // so a reordering here must be made there and in the key list too.
  actions_[0] = AddMenuAction(displayMenu_, tr("Show Graphs"), this, &AmbraWindow::ToggleShowGraphsEnabled,
                              QKeySequence(), 0, -1, true);
  actions_[1] = AddMenuAction(displayMenu_, tr("Show Channel Assignments"), this,
                              &AmbraWindow::ToggleShowChannelsEnabled, QKeySequence(), 1, -1, true);
  actions_[2] = AddMenuAction(displayMenu_, tr("Show ER Delays"), this, &AmbraWindow::ToggleShowDelaysEnabled,
                              QKeySequence(), 2, -1, true);
  // The sections start unchecked, while RestoreState turns on those that have no stored value.
  for (QAction* action : actions_) action->setChecked(false);
  InsertMenu(displayMenu_->title(), displayMenu_);
}

AmbraWindow::~AmbraWindow() = default;

uint32_t AmbraWindow::GetWindowType() const { return MakeTypeCode("ovw="); }

void AmbraWindow::InitializeWindow() {
  OrvStandardWindow::InitializeWindow();
  QWidget* client = GetClientArea();
  view_ = new AmbraView(&GetHostControlPointGateway(), &GetMixerGateway(), client);
  view_->SetPagingKeys(Qt::Key_F7, Qt::Key_F8, 0, 0);
  view_->InstallPagingKeyFilter(this);
  // Paging is part of the saved window state, so a change of visible pages asks for an upload just
  // as the menu toggles do.
  connect(view_, &OrvPageView::VisiblePagesChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(5);
  layout->addWidget(view_);
}

void AmbraWindow::ApplyActions() {
  if (view_ == nullptr) return;
  const AmbraShowSettings show{actions_[0]->isChecked(), actions_[1]->isChecked(), actions_[2]->isChecked()};
  const AmbraShowSettings& now = view_->GetShowSettings();
  // Columns are touched only on a real difference, so a call that changes nothing costs no new
  // layout.
  if (show.graphs != now.graphs || show.channels != now.channels || show.delays != now.delays) {
    view_->ApplyShowSettings(show);
  }
}

void AmbraWindow::ToggleShowGraphsEnabled() {
  ApplyActions();
  // Requested here and not in ApplyActions, which RestoreState also calls.
  RequestDelayedWindowStateUpload();
}

void AmbraWindow::ToggleShowChannelsEnabled() {
  ApplyActions();
  RequestDelayedWindowStateUpload();
}

void AmbraWindow::ToggleShowDelaysEnabled() {
  ApplyActions();
  RequestDelayedWindowStateUpload();
}

int32_t AmbraWindow::SaveState(Message& out) const {
  // The base state, the view's state and the three flags go into the same message. The first
  // failure returns −1, and what was appended before it stays in the message.
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  if (view_ != nullptr && view_->SaveState(out) != 0) return -1;
  for (int32_t i = 0; i < 3; ++i) {
    if (out.AppendBool(kAmbraShowKeys[i], actions_[i]->isChecked()) != 0) return -1;
  }
  return 0;
}

int32_t AmbraWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  if (view_ != nullptr) view_->RestoreState(state);
  for (int32_t i = 0; i < 3; ++i) {
    bool on = true;
    // A missing or unreadable key means shown, so a state saved without these keys brings up all
    // three sections. The reset also covers a read that changed the variable before failing.
    if (state.ReadBool(kAmbraShowKeys[i], on) != 0) on = true;
    actions_[i]->setChecked(on);
  }
  // Called once after all three are set, so the columns get the complete settings in one go.
  ApplyActions();
  return 0;
}

void AmbraWindow::SetPrimaryPageIndex(int32_t index) {
  if (view_ == nullptr) return;
  IPagerAxis* pager = view_->GetPrimaryPager();
  if (pager == nullptr) return;
  // With a configuration the index scrolls the pager directly and the strips are updated
  // afterwards; without one it is handed to the pager as a value to jump to.
  if (view_->HasConfiguration()) {
    pager->SetFirstVisibleCellIndex(index);
    view_->ScheduleUpdateStrips();
  } else {
    pager->JumpToIndexValue(index, true);
  }
}

}  // namespace msgkit
