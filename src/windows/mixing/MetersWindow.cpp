// MetersWindow.cpp — the meters windows: Display menu, tablet row, page groups, state and the peak-hold prompt.
#include "windows/mixing/MetersWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvInputDialog.h"
#include "widgets/PageGroupView.h"
#include "windows/mixing/MetersView.h"
#include "windows/mixing/PeakHoldDuration.h"
#include "windows/mixing/TabletControlsView.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

namespace msgkit {
namespace {

using Item = MetersWindow::DisplayItem;

// Joins the Display menu, the meters view, the tablet row and the page group controls into one
// window and keeps their state. The check marks in the menu are the single source for the display
// settings: toggling an entry or restoring a state ends in UpdateDisplaySettings(), which pushes
// all of them to the child views at once. The constructor builds only the menu, and the views come
// with InitializeWindow(), so methods that use them first test view_. User changes also request a
// delayed upload of the window state. Input, output and aux windows differ in the kind they pass
// to the shared base and in their type code.
struct MetersDisplayEntry {
  Item item;
  const char* key;
  // Used by RestoreState() when the state has no such key; SaveState() writes the present check
  // mark whatever the default.
  bool byDefault;
};

// The window-state keys of the menu's switches, in the order they are written.
constexpr MetersDisplayEntry kMetersDisplayEntries[] = {
    {Item::kAux, "mt_ax", true},        {Item::kListen, "mt_pf", false},  {Item::kLevels, "mt_sl", true},
    {Item::kCompression, "mt_sc", true}, {Item::kPeakHold, "mt_sh", true}, {Item::kPeakText, "mt_sv", false},
    {Item::kLabels, "mt_sb", true},     {Item::kTablet, "mt_st", false},  {Item::kPageGroup, "mt_sp", false},
};

}  // namespace

MetersWindow::MetersWindow(int16_t kind, const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent), kind_(kind) {
  displayMenu_ = new QMenu(tr("&Display"), this);
  auto add = [this](Item item, const char* text) {
    QAction* action = AddMenuAction(displayMenu_, tr(text), this, &MetersWindow::ToggleDisplayEnabled, QKeySequence(),
                                    int(item), -1, true);
    // Entries start unchecked; the defaults in the table take effect only through RestoreState().
    action->setChecked(false);
    actions_[uint32_t(item)] = action;
  };
  // Only the aux window gets these two. For other kinds their slots in actions_ stay null, which
  // the rest of the class uses to tell the cases apart.
  if (kind_ == component::kAux) {
    add(Item::kAux, "Show Aux Meters");
    add(Item::kListen, "Show PFL/AFL Meters");
    displayMenu_->addSeparator();
  }
  add(Item::kLevels, "Show Meter Levels");
  add(Item::kCompression, "Show Compression");
  add(Item::kLabels, "Show Labels");
  add(Item::kPeakHold, "Show Peak Hold");
  add(Item::kPeakText, "Show Peak Hold Text");
  AddMenuAction(displayMenu_, tr("Set Peak Hold Duration") + GetSymbolText(11, displayMenu_->fontMetrics()), this,
                qOverload<>(&MetersWindow::ChangePeakHoldDuration), QKeySequence(), -1);
  displayMenu_->addSeparator();
  add(Item::kTablet, "Show Tablet Controls");
  add(Item::kPageGroup, "Show Page Group Controls");
  InsertMenu(displayMenu_->title(), displayMenu_);
}

MetersWindow::~MetersWindow() = default;

MetersView* MetersWindow::CreateMetersView(QWidget* parent) {
  // Called from InitializeWindow() and not from the constructor, so a subclass's override takes
  // effect.
  return new MetersView(ControlPointAddress(kind_), &GetHostControlPointGateway(), &GetMixerGateway(), parent);
}

void MetersWindow::InitializeWindow() {
  // The base goes first; the client area it provides is the parent of the three views made below.
  OrvStandardWindow::InitializeWindow();
  QWidget* client = GetClientArea();
  view_ = CreateMetersView(client);
  view_->SetPagingKeys(Qt::Key_F7, Qt::Key_F8, 0, 0);
  view_->InstallPagingKeyFilter(this);
  connect(view_, &OrvPageView::VisiblePagesChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The stretch of 10 against 0 for the rows below gives spare height to the meters.
  layout->addWidget(view_, 10);
  tablet_ = new TabletControlsView(&GetMixerGateway(), kind_, client);
  connect(tablet_, &TabletControlsView::CurrentModeChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(tablet_, &TabletControlsView::ShowWindowForTablet, this, &MetersWindow::ShowWindowForTablet);
  // The view only reports the channel clicked; what a click does is left to the tablet row.
  connect(view_, &MetersView::MeterClicked, tablet_, &TabletControlsView::MeterClicked);
  layout->addWidget(tablet_, 0);
  // Takes view_ as an argument, so the view has to exist by now.
  pageGroupView_ = new PageGroupView(&GetMixerGateway(), view_, false, client);
  connect(pageGroupView_, &PageGroupView::PageGroupSettingsChanged, this,
          &OrvStandardWindow::RequestDelayedWindowStateUpload);
  layout->addWidget(pageGroupView_, 0);
  // Brings the new views in line with the check marks the menu already holds.
  UpdateDisplaySettings();
}

bool MetersWindow::IsChecked(Item item) const {
  const QAction* action = actions_[uint32_t(item)];
  // A missing entry counts as unchecked, so callers need not know the window's kind.
  return action != nullptr && action->isChecked();
}

void MetersWindow::UpdateDisplaySettings() {
  // Before InitializeWindow() there are no views; the check marks wait in the menu until it calls
  // this again.
  if (view_ == nullptr) return;
  tablet_->setVisible(IsChecked(Item::kTablet));
  pageGroupView_->setVisible(IsChecked(Item::kPageGroup));
  // The tablet entry acts twice: it shows the row above and puts the columns in tablet mode, where
  // they show mute and isolate colours.
  view_->SetDisplayFlags(IsChecked(Item::kLevels), IsChecked(Item::kCompression), IsChecked(Item::kPeakHold),
                         IsChecked(Item::kPeakText), IsChecked(Item::kLabels), IsChecked(Item::kTablet));
  // Input and output windows stop here and keep the address given in CreateMetersView().
  if (actions_[uint32_t(Item::kAux)] == nullptr || actions_[uint32_t(Item::kListen)] == nullptr) return;
  const bool aux = IsChecked(Item::kAux);
  const bool listen = IsChecked(Item::kListen);
  // Both marks give the combined aux and listen address, one mark gives that kind alone, and none
  // gives an empty address.
  const ControlPointAddress address = aux && listen ? ControlPointAddress(component::kAux, component::kListen)
                                      : aux         ? ControlPointAddress(component::kAux)
                                      : listen      ? ControlPointAddress(component::kListen)
                                                    : ControlPointAddress();
  view_->SetMeterAddress(address);
}

void MetersWindow::ToggleDisplayEnabled() {
  UpdateDisplaySettings();
  RequestDelayedWindowStateUpload();
}

void MetersWindow::ShowWindowForTablet(uint32_t windowType, int16_t channel) {
  MessageRef message;
  // A negative channel means no particular one: the window is then opened with a null message
  // instead of one naming a column.
  if (channel >= 0) {
    message = GetMessageFromPool(MakeTypeCode("Crew"));
    if (!message || message->AppendInt32("colidx", int32_t(channel)) != 0) return;  // out of memory, logged
  }
  ShowHideWindowType(3, int(windowType), message, true, true);
}

void MetersWindow::ChangePeakHoldDuration() {
  if (view_ == nullptr) return;
  auto* dialog = new OrvInputDialog(true, tr("Set Metering Peak Hold Indicator Duration"),
                                    tr("Please enter the new peak hold time in milliseconds."),
                                    QString::number(view_->GetPeakHoldDuration() / 1000) + QStringLiteral("ms"), this);
  connect(dialog, &OrvInputDialog::OptionChosen, this,
          [this](int option, const QString& text) { ChangePeakHoldDuration(option, text); });
  dialog->Go(0, 0, MessageRef());
}

void MetersWindow::ChangePeakHoldDuration(int option, const QString& text) {
  uint64_t micros = 0;
  // Rejected input leaves both the duration and the stored window state as they were.
  if (view_ == nullptr || !ParsePeakHoldDuration(option, text, micros)) return;
  view_->SetPeakHoldDuration(micros);
  RequestDelayedWindowStateUpload();
}

int32_t MetersWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  for (const MetersDisplayEntry& entry : kMetersDisplayEntries) {
    // Entries this window lacks are left out, so an input window writes no "mt_ax" or "mt_pf".
    if (actions_[uint32_t(entry.item)] == nullptr) continue;
    if (out.AppendBool(entry.key, IsChecked(entry.item)) != 0) return -1;
  }
  // Without views the state holds just the base's fields and the check marks, which still counts
  // as success.
  if (view_ == nullptr) return 0;
  if (view_->SaveState(out) != 0) return -1;
  // The tablet row and the page group each save into a message of their own, so their field names
  // cannot clash with those of the window and the view, which share out. A failure part way
  // returns -1 with the earlier fields already written.
  MessageRef tablet = ObtainNestedMessageFromPool(out);
  if (!tablet || tablet_->SaveState(*tablet) != 0 || out.AppendMessage("mt_tc", tablet) != 0) return -1;
  MessageRef group = ObtainNestedMessageFromPool(out);
  if (!group || pageGroupView_->SaveState(*group) != 0 || out.AppendMessage("mt_pg", group) != 0) return -1;
  return 0;
}

int32_t MetersWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  if (view_ != nullptr) view_->RestoreState(state);
  for (const MetersDisplayEntry& entry : kMetersDisplayEntries) {
    QAction* action = actions_[uint32_t(entry.item)];
    if (action == nullptr) continue;
    bool on = entry.byDefault;
    // A failed read sets the default again, so a missing key resets the entry instead of keeping
    // its present mark.
    if (state.ReadBool(entry.key, on) != 0) on = entry.byDefault;
    action->setChecked(on);
  }
  if (view_ != nullptr) {
    MessageRef tablet;
    // A missing part is restored from an empty message, so the child's RestoreState() runs either
    // way.
    if (state.ReadMessage("mt_tc", tablet) != 0 || !tablet) tablet = SharedEmptyMessage();
    (void)tablet_->RestoreState(*tablet);  // always 0
    MessageRef group;
    if (state.ReadMessage("mt_pg", group) != 0 || !group) group = SharedEmptyMessage();
    (void)pageGroupView_->RestoreState(*group);  // always 0
  }
  // Applied once, after all the marks are set, so the views go straight to the final combination.
  UpdateDisplaySettings();
  return 0;
}

void MetersWindow::SetPrimaryPageIndex(int32_t index) {
  if (view_ == nullptr) return;
  IPagerAxis* pager = view_->GetPrimaryPager();
  if (pager == nullptr) return;
  // With a configuration the index can be set as the first visible cell at once, followed by a
  // scheduled update of the strips. Without one it is passed to the pager as an index value to
  // jump to.
  if (view_->HasConfiguration()) {
    pager->SetFirstVisibleCellIndex(index);
    view_->ScheduleUpdateStrips();
  } else {
    pager->JumpToIndexValue(index, true);
  }
}

InputMetersWindow::InputMetersWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : MetersWindow(component::kInput, args, permissionMask, parent) {}
uint32_t InputMetersWindow::GetWindowType() const { return MakeTypeCode("ovwH"); }

OutputMetersWindow::OutputMetersWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : MetersWindow(component::kOutput, args, permissionMask, parent) {}
uint32_t OutputMetersWindow::GetWindowType() const { return MakeTypeCode("ovwI"); }

// Passing kAux is what makes the base constructor add the aux and listen entries, and so lets
// UpdateDisplaySettings() switch the view's address.
AuxOutMetersWindow::AuxOutMetersWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : MetersWindow(component::kAux, args, permissionMask, parent) {}
uint32_t AuxOutMetersWindow::GetWindowType() const { return MakeTypeCode("ovwJ"); }

}  // namespace msgkit
