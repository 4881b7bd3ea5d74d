// TransportWindow.cpp — window type 'ovwD': one transport row per cue-list player under the time code and MASTER STOP.
#include "windows/cues/TransportWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/PageGroupView.h"
#include "windows/cues/TimeCodeLabelWidget.h"
#include "windows/cues/TransportRow.h"
#include "windows/cues/TransportTableWidget.h"
#include "windows/cues/TransportView.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace msgkit {
namespace {

// Assembles a window from a time code label, a MASTER STOP button, a paged view of transport rows
// and a page group bar, all driven by one mask of display flags. The view holds the mask; the
// constructor, the Display menu and RestoreState pass changes through ApplyDisplayFlags, which
// updates the view first and then the window's own parts. Key presses enter at
// HandleApplicationEvent and act on the row found by GetFocusedRow, which also answers the cue
// context queries. SaveState nests the states of the view and the bar beside the mask, and
// RestoreState reads them back.
constexpr int32_t kTransportMasterStopPrivilege = 9;

// The Display menu in its order: the item's bit, or -1 for a separator.
constexpr int32_t kTransportMenuOrder[] = {
    kTransportShowCueListName,     kTransportShowCueList,          kTransportShowIndexPrefixes,  -1,
    kTransportShowTimeCode,        kTransportShowMasterStop,       -1,                           kTransportShowControls,
    kTransportEnableControls,      -1,                             kTransportShowActiveDisplay,  kTransportEnlargeActiveDisplay,
    kTransportColorActiveDisplay,  -1,                             kTransportShowOnDeckDisplay,  kTransportEnlargeOnDeckDisplay,
    kTransportColorOnDeckDisplay,  -1,                             kTransportShowPageGroup};

// The macros only mark the texts for extraction; the constructor translates them, so the context
// it passes must stay "TransportWindow" as here. A bit put into the menu order without a case in
// this switch gets an empty title.
const char* TransportMenuText(int32_t bit) {
  switch (bit) {
    case kTransportShowCueList: return QT_TRANSLATE_NOOP("TransportWindow", "Show Cue List");
    case kTransportShowIndexPrefixes: return QT_TRANSLATE_NOOP("TransportWindow", "Show Cue Index Prefixes");
    case kTransportShowTimeCode: return QT_TRANSLATE_NOOP("TransportWindow", "Show Time Code");
    case kTransportShowActiveDisplay: return QT_TRANSLATE_NOOP("TransportWindow", "Show Active Cue Display");
    case kTransportShowOnDeckDisplay: return QT_TRANSLATE_NOOP("TransportWindow", "Show Cue-On-Deck Display");
    case kTransportEnlargeActiveDisplay: return QT_TRANSLATE_NOOP("TransportWindow", "Enlarge Active Cue Display");
    case kTransportEnlargeOnDeckDisplay: return QT_TRANSLATE_NOOP("TransportWindow", "Enlarge Cue-On-Deck Display");
    case kTransportShowControls: return QT_TRANSLATE_NOOP("TransportWindow", "Show Transport Controls");
    case kTransportShowPageGroup: return QT_TRANSLATE_NOOP("TransportWindow", "Show Page Group Controls");
    case kTransportShowCueListName: return QT_TRANSLATE_NOOP("TransportWindow", "Show Cue List Name");
    case kTransportShowMasterStop: return QT_TRANSLATE_NOOP("TransportWindow", "Show Master Stop");
    case kTransportColorActiveDisplay: return QT_TRANSLATE_NOOP("TransportWindow", "Color Active Cue Display");
    case kTransportColorOnDeckDisplay: return QT_TRANSLATE_NOOP("TransportWindow", "Color Cue-On-Deck Display");
    case kTransportEnableControls: return QT_TRANSLATE_NOOP("TransportWindow", "Enable Transport Controls");
    default: return "";
  }
}

}  // namespace

// Order matters in two places: the page group bar takes view_, so the view comes first, and
// ApplyDisplayFlags touches the view, the bar, the label and the button, so it can run only after
// all four exist.
TransportWindow::TransportWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  QVBoxLayout* content = NewVBoxLayout(GetClientArea(), 3, 3);
  auto* bar = new QWidget(GetClientArea());
  SetWidgetFontPixelSize(bar, 17);
  QHBoxLayout* barLayout = NewHBoxLayout(bar, 3, -1);
  barLayout->addSpacing(30);
  timeCodeLabel_ = new TimeCodeLabelWidget(&GetMixerGateway(), bar);
  QFont fixed = timeCodeLabel_->font();
  MakeFixedPitchFont(fixed);
  fixed.setPixelSize(25);
  timeCodeLabel_->setFont(fixed);
  timeCodeLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Measured with the 25 pixel fixed-pitch font already set; a font change after this line would
  // leave the width stale. Fixing the width keeps the label's size steady while the digits run.
  timeCodeLabel_->setFixedWidth(timeCodeLabel_->fontMetrics().horizontalAdvance(QStringLiteral("88:88:88.88 (88fps drop)")) + 10);
  timeCodeLabel_->SetBaseAddress(ControlPointAddress(component::kSystem, component::kTimeCode, component::kEnable));
  barLayout->addWidget(timeCodeLabel_);
  barLayout->addStretch();
  masterStop_ = new QToolButton(bar);
  masterStop_->setText(tr("MASTER STOP"));
  masterStop_->setFocusPolicy(Qt::NoFocus);
  SetButtonColors(masterStop_, AdjustColorForScheme(QColor(Qt::red)));
  masterStop_->setFixedSize(masterStop_->sizeHint());
  connect(masterStop_, &QToolButton::clicked, this, [this] {
    UpdateMasterStopEnabled();  // the policies may have changed since it was last enabled
    if (masterStop_->isEnabled()) MasterStop();
  });
  barLayout->addWidget(masterStop_);
  barLayout->addSpacing(30);
  timeCodeLabel_->setFixedHeight(masterStop_->sizeHint().height());
  content->addWidget(bar);

  view_ = new TransportView(this, &GetHostControlPointGateway(), &GetMixerGateway(), &GetHostAutomationGateway(),
                            &GetAutomationGateway(), GetClientArea());
  view_->SetColors(MakeTransportColors(IsDarkColorSchemeEnabled() != 0));
  view_->SetPagingKeys(Qt::Key_F5, Qt::Key_F6, 0, 0);
  connect(view_, &OrvPageView::VisiblePagesChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  view_->InstallPagingKeyFilter(this);
  content->addWidget(view_, 1);

  pageGroupView_ = new PageGroupView(&GetMixerGateway(), view_, false, GetClientArea());
  connect(pageGroupView_, &PageGroupView::PageGroupSettingsChanged, this,
          &OrvStandardWindow::RequestDelayedWindowStateUpload);
  content->addWidget(pageGroupView_);

  displayMenu_ = new QMenu(tr("&Display"), this);
  for (const int32_t bit : kTransportMenuOrder) {
    if (bit < 0) {
      displayMenu_->addSeparator();
      continue;
    }
    QAction* action = displayMenu_->addAction(QCoreApplication::translate("TransportWindow", TransportMenuText(bit)));
    action->setCheckable(true);
    // The action carries its bit number, which TickDisplayMenu and the menu slot read back, so
    // neither depends on the item's position or its translated text.
    action->setData(bit);
    connect(action, &QAction::triggered, this, &TransportWindow::UserSelectedDisplayMenuItem);
  }
  InsertMenu(displayMenu_->title(), displayMenu_);
  const int32_t flags = view_->GetDisplayFlags();
  TickDisplayMenu(flags);
  // The view already holds these flags, so the call matters here for the visibility of the bar,
  // the label and the button and for the button's enabled state.
  ApplyDisplayFlags(flags);
}

uint32_t TransportWindow::GetWindowType() const { return MakeTypeCode("ovwD"); }

// QAction::setChecked emits toggled but not triggered, so ticking from code does not run
// UserSelectedDisplayMenuItem.
void TransportWindow::TickDisplayMenu(int32_t flags) {
  for (QAction* action : displayMenu_->actions()) {
    if (!action->isSeparator()) action->setChecked(HasTransportBit(flags, action->data().toInt()));
  }
}

// Rebuilds the whole mask from the ticks instead of flipping the chosen bit, so a bit without a
// menu item comes out clear. Ticks on bits 0 and 3 alone, for example, give 1 | 8 = 9.
void TransportWindow::UserSelectedDisplayMenuItem() {
  int32_t flags = 0;
  for (QAction* action : displayMenu_->actions()) {
    if (!action->isSeparator() && action->isChecked()) flags |= 1 << action->data().toInt();
  }
  if (flags == view_->GetDisplayFlags()) return;
  ApplyDisplayFlags(flags);
  // Requested here and not in ApplyDisplayFlags, which the constructor and RestoreState also call
  // without the user having changed anything.
  RequestDelayedWindowStateUpload();
}

void TransportWindow::ApplyDisplayFlags(int32_t flags) {
  // Must come first: UpdateMasterStopEnabled below reads the flags back from the view and would
  // otherwise judge by the old mask.
  view_->SetDisplayFlags(flags);
  pageGroupView_->setVisible(HasTransportBit(flags, kTransportShowPageGroup));
  timeCodeLabel_->setVisible(HasTransportBit(flags, kTransportShowTimeCode));
  masterStop_->setVisible(HasTransportBit(flags, kTransportShowMasterStop));
  UpdateMasterStopEnabled();
}

void TransportWindow::UpdateMasterStopEnabled() {
  // All three must hold: a connected mixer gateway, the privilege, and the Enable bit. Each can
  // change by its own route, which is why the status, policy and flag handlers all call this
  // method.
  masterStop_->setEnabled(GetMixerGateway().IsConnected() && IsActionPermitted(kTransportMasterStopPrivilege, nullptr) &&
                          HasTransportBit(view_->GetDisplayFlags(), kTransportEnableControls));
}

void TransportWindow::UpdateWindowStatus() {
  OrvStandardWindow::UpdateWindowStatus();
  UpdateMasterStopEnabled();
}

void TransportWindow::AccessPoliciesChanged() {
  OrvStandardWindow::AccessPoliciesChanged();
  UpdateMasterStopEnabled();
}

// A single row needs no focus to be chosen. With several, the row is the one that is the focus
// widget or contains it, so focus in the time code bar or in another window yields null, as does
// an empty view.
TransportRow* TransportWindow::GetFocusedRow() const {
  if (view_->GetNumStrips() == 1) return view_->GetRow(0);
  const QWidget* focus = QApplication::focusWidget();
  for (uint32_t i = 0; focus != nullptr && i < view_->GetNumStrips(); ++i) {
    TransportRow* row = view_->GetRow(i);
    if (row == focus || row->isAncestorOf(focus)) return row;
  }
  return nullptr;
}

// Without a focused row the arguments keep the caller's values. With one, the player and cue list
// are overwritten, but a negative active cue id leaves the cue as the caller set it.
void TransportWindow::GetCurrentCueContext(int32_t& player, int32_t& cueList, int32_t& cue) const {
  const TransportRow* row = GetFocusedRow();
  if (row == nullptr) return;
  player = row->GetPlayerIndex();
  cueList = row->GetTable()->GetCueListID();
  if (row->GetActiveCueId() >= 0) cue = row->GetActiveCueId();
}

// Falls back to 0 when no row has the focus, which a caller cannot tell from a focused row of
// player 0.
int16_t TransportWindow::GetCurrentCueListPlayer() const {
  const TransportRow* row = GetFocusedRow();
  return row != nullptr ? row->GetPlayerIndex() : int16_t(0);
}

// Returning true consumes the event. The standard window gets the first chance, and each guard
// returns false so that the key travels on to its normal receiver when no row can act on it.
bool TransportWindow::HandleApplicationEvent(QObject* watched, QEvent* event) {
  if (OrvStandardWindow::HandleApplicationEvent(watched, event)) return true;
  if (event->type() != QEvent::KeyPress) return false;
  TransportRow* row = GetFocusedRow();
  if (row == nullptr || !isActiveWindow() || AreWindowMenusActive()) return false;
  if (!HasTransportBit(view_->GetDisplayFlags(), kTransportEnableControls) || !row->MayOperate()) return false;
  // A key meant for another top-level window (a dialog of this one) is left alone.
  const auto* target = qobject_cast<const QWidget*>(watched);
  if (target == nullptr || target->window() != this) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Alt is the only modifier looked at: Alt+Up sends the same step as Home and Alt+Down the same
  // as End, while Shift+Down still moves by 1.
  const bool alt = (key->modifiers() & Qt::AltModifier) != 0;
  switch (key->key()) {
    case Qt::Key_Space: row->StabTimeCode(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: row->GoPressed(); return true;
    case Qt::Key_Home: row->MoveBy(-kTransportMoveToEnd); return true;
    case Qt::Key_End: row->MoveBy(kTransportMoveToEnd); return true;
    case Qt::Key_Left:
    case Qt::Key_Up: row->MoveBy(alt ? -kTransportMoveToEnd : -1); return true;
    case Qt::Key_Right:
    case Qt::Key_Down: row->MoveBy(alt ? kTransportMoveToEnd : 1); return true;
    default: return false;
  }
}

// The first failing step ends the chain with -1, so fields appended before it may remain in the
// message. "tw_hen" is written as true whatever the Enable bit says: it marks a state whose
// "tw_dpy" can be taken at its word, and RestoreState adds the bit where the marker is absent.
int32_t TransportWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  MessageRef view = ObtainNestedMessageFromPool(out);
  MessageRef group = ObtainNestedMessageFromPool(out);
  if (!view || !group || view_->SaveState(*view) != 0 || out.AppendMessage("tw_vmsg", view) != 0 ||
      pageGroupView_->SaveState(*group) != 0 || out.AppendMessage("tw_pg", group) != 0 ||
      out.AppendBool("tw_hen", true) != 0 || out.AppendInt32("tw_dpy", view_->GetDisplayFlags()) != 0) {
    WriteLogLine(kLogError, "TransportWindow: could not save the window state\n");
    return -1;
  }
  return 0;
}

int32_t TransportWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  MessageRef view;
  // An absent view state is replaced by an empty message so that the view still goes through its
  // restore.
  if (state.ReadMessage("tw_vmsg", view) != 0 || !view) view = SharedEmptyMessage();
  view_->RestoreState(*view);
  MessageRef group;
  if (state.ReadMessage("tw_pg", group) == 0 && group) (void)pageGroupView_->RestoreState(*group);  // always 0
  int32_t flags = kTransportInitialDisplayFlags;
  // Assigned again on failure, so the result does not depend on what a failed read leaves in its
  // argument.
  if (state.ReadInt32("tw_dpy", flags) != 0) flags = kTransportInitialDisplayFlags;
  // States saved before the Enable bit existed keep working controls.
  if (HasTransportBit(flags, kTransportShowControls) && !state.HasField("tw_hen")) flags |= 1 << kTransportEnableControls;
  // Comes after the Enable bit has been settled, so the rows, MASTER STOP and the menu ticks all
  // see the same final mask.
  ApplyDisplayFlags(flags);
  TickDisplayMenu(flags);
  return 0;
}

}  // namespace msgkit
