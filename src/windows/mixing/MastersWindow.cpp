// MastersWindow.cpp — the standard window holding one masters view of a channel kind, with its Display menu and state.
#include "windows/mixing/MastersWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Rect.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "widgets/PageGroupView.h"
#include "windows/mixing/MastersView.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace msgkit {
namespace {

// The narrowest width at which the menu bar shows every menu, with no "»" extension.
int MastersMenuBarFitWidth(const QMenuBar* bar) {
  int right = 0;
  if (bar == nullptr) return right;
  for (QAction* action : bar->actions()) {
    if (action->isVisible()) right = std::max(right, bar->actionGeometry(action).right() + 1);
  }
  return right;
}

}  // namespace

MastersWindow::MastersWindow(int16_t kind, const Queue<String>& args, uint32_t permissionMask, uint32_t viewFlags,
                             QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent), kind_(kind), viewFlags_(viewFlags) {}

IControlPointValueUpdateGateway* MastersWindow::ViewMixerGateway() { return &GetMixerGateway(); }

MastersView* MastersWindow::CreateMastersView(QWidget* parent) {
  return new MastersView(ControlPointAddress(kind_), &GetHostControlPointGateway(), ViewMixerGateway(), viewFlags_,
                         kMastersKnownRegions, parent);
}

MastersView* MastersWindow::CreateConnectedView(QWidget* parent) {
  MastersView* view = CreateMastersView(parent);
  if (view == nullptr) return nullptr;
  connect(view, &MastersView::LaunchEQWindow, this, &MastersWindow::LaunchEQWindow);
  for (auto signal : {&OrvPageView::VisiblePagesChanged, &OrvPageView::ScrollBarsChanged}) {
    connect(view, signal, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  }
  for (auto signal : {&MastersView::FlipModeChanged, &MastersView::MasterLockStateChanged,
                      &MastersView::UserChangedRegionDisplaySet}) {
    connect(view, signal, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  }
  connect(view, &MastersView::PhantomPowerLockToggled, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(view, &OrvPageView::MaximumSizeChanged, this, &OrvWindow::DoInitialResizeIfNecessary);
  connect(view, &OrvPageView::MaximumSizeChanged, this, &OrvStandardWindow::TriggerWindowLayoutChangedAsync);
  return view;
}

void MastersWindow::InstallView(QWidget* parent, QVBoxLayout* layout) {
  view_ = CreateConnectedView(parent);
  if (view_ != nullptr) layout->addWidget(view_);
}

QSize MastersWindow::GetViewMaximumSize() const { return view_ != nullptr ? view_->maximumSize() : QSize(); }

void MastersWindow::DoInitialResize() {
  if (isMinimized()) {
    RearmInitialResize();
    fitWhenShown_ = true;
    return;
  }
  // The strips' size is known only with the configuration, which may come long after the
  // view's first size change: until then the first second of fitting has not begun, and
  // the view's next size change asks again.
  if (view_ == nullptr || !view_->HasConfiguration()) {
    RearmInitialResize();
    return;
  }
  initialResizeStart_ = clock_ ? clock_() : CurrentRunTimeMicros();
  hasInitialResizeStart_ = true;
  FitWindowToContents();
}

void MastersWindow::FitWindowToContents() {
  if (view_ == nullptr || fitting_) return;
  // A minimised window moved or resized comes back on some window managers; its first
  // second of fitting begins when it is shown.
  if (isMinimized()) {
    fitWhenShown_ = true;
    return;
  }
  fitting_ = true;
  const QSize before = this->size();
  const QSize previousCap = maximumSize();
  QSize size = view_->HasConfiguration() ? GetViewMaximumSize() : QSize();
  if (size.width() <= 0 || size.width() >= QWIDGETSIZE_MAX || size.height() >= QWIDGETSIZE_MAX) {
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    fitting_ = false;
    return;
  }
  // The layout's margins around the view, and the bars outside the client area.
  QWidget* client = centralWidget();
  if (client != nullptr && client->layout() != nullptr) {
    const QMargins margins = client->layout()->contentsMargins();
    size += QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
  }
  if (pageGroupView_ != nullptr && !pageGroupView_->isHidden()) {
    size.setWidth(std::max(size.width(), pageGroupView_->minimumSizeHint().width()));
    const int spacing = client != nullptr && client->layout() != nullptr ? std::max(0, client->layout()->spacing()) : 0;
    size.rheight() += pageGroupView_->sizeHint().height() + spacing;
  }
  if (client != nullptr) size.rheight() += std::max(0, height() - client->height());
  // Strips narrower than the menus (the system level's one column) would hide menus.
  size.setWidth(std::max(size.width(), MastersMenuBarFitWidth(menuBar())));
  if ((GetWindowStateBits(*this) & kWindowModeFullScreen) != 0) {
    SetWindowMode(GetWindowStateBits(*this) & ~kWindowModeFullScreen);
    // The platform puts back the geometry the window had before full screen only after
    // this returns, undoing the size set below: fit once more when it has.
    QTimer::singleShot(0, this, &MastersWindow::FitWindowToContents);
  }
  setMaximumSize(size);
  // A geometry restored by the platform is not held to the maximum size.
  if (width() > size.width() || height() > size.height()) resize(this->size().boundedTo(size));
  const uint64_t now = clock_ ? clock_() : CurrentRunTimeMicros();
  // The strips' first sizes can fall short of their settled ones, and the cap shrinks the
  // window with them: during the first second of fitting a restored window grows back to
  // the size it was saved with.
  if (restoredSize_.isValid()) {
    if (!hasRestoredSizeStart_) {
      restoredSizeStart_ = now;
      hasRestoredSizeStart_ = true;
    }
    if (now - restoredSizeStart_ < 1'000'000) {
      resize(restoredSize_.boundedTo(size).expandedTo(minimumSize()));
    } else {
      restoredSize_ = QSize();
    }
  }
  if (hasInitialResizeStart_ && now - initialResizeStart_ < 1'000'000) {
    FitOntoScreen(size);
  } else {
    // A window that showed all of its strips in a direction goes on showing them when they
    // grow (auxes added by a new configuration, a pager's "+"): kept at its old size, the
    // rows below the new ones (level, wait, fade) would fall out of view. A window the
    // operator made smaller keeps its size.
    QSize grown = before;
    if (previousCap.width() < QWIDGETSIZE_MAX && before.width() >= previousCap.width()) grown.setWidth(size.width());
    if (previousCap.height() < QWIDGETSIZE_MAX && before.height() >= previousCap.height()) {
      grown.setHeight(size.height());
    }
    grown = grown.expandedTo(before);
    if (grown != before) {
      resize(grown);
      KeepOnScreen();
    }
  }
  fitting_ = false;
}

void MastersWindow::changeEvent(QEvent* event) {
  OrvStandardWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || isMinimized() || !fitWhenShown_) return;
  fitWhenShown_ = false;
  DoInitialResizeIfNecessary();
  TriggerWindowLayoutChangedAsync();
}

void MastersWindow::FitOntoScreen(const QSize& wanted) {
  MoveWindowOntoScreen(wanted.width(), wanted.height());
  KeepOnScreen();
}

void MastersWindow::KeepOnScreen() {
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The first fit stays within the screen: a window whose strips need more than the
  // screen holds (seven bus strips are 808 px tall) takes the screen's room and scrolls
  // the rest; the cap stays the strips' size. A window opened near the right or bottom
  // edge then moves in so that its frame is on the screen.
  const QRect area = screen->availableGeometry();
  const QSize decoration = frameGeometry().size() - size();
  const QSize room = (area.size() - decoration).expandedTo(minimumSize());
  if (width() > room.width() || height() > room.height()) resize(size().boundedTo(room));
  const QRect frame = frameGeometry();
  QPoint at = frame.topLeft();
  if (frame.right() > area.right()) at.setX(std::max(area.left(), area.right() + 1 - frame.width()));
  if (frame.bottom() > area.bottom()) at.setY(std::max(area.top(), area.bottom() + 1 - frame.height()));
  if (at != frame.topLeft()) move(at);
}

void MastersWindow::InitializeWindow() {
  OrvStandardWindow::InitializeWindow();
  auto* layout = new QVBoxLayout(GetClientArea());
  layout->setContentsMargins(0, 0, 0, 0);
  InstallView(GetClientArea(), layout);
  if (view_ == nullptr) return;
  view_->InstallPagingKeyFilter(this);
  // A view may offer no Display menu (the system level's).
  if (QMenu* display = view_->CreateDisplayMenu(this); display != nullptr) InsertMenu(display->title(), display);
  if ((viewFlags_ & kMastersViewFlagPageGroup) == 0) return;
  connect(view_, &MastersView::UserChangedRegionDisplaySet, this, &MastersWindow::UpdatePageGroupsVisible);
  pageGroupView_ = new PageGroupView(ViewMixerGateway(), view_, false, GetClientArea());
  connect(pageGroupView_, &PageGroupView::PageGroupSettingsChanged, this,
          &OrvStandardWindow::RequestDelayedWindowStateUpload);
  layout->addWidget(pageGroupView_);
  UpdatePageGroupsVisible();
}

void MastersWindow::UpdatePageGroupsVisible() {
  if (pageGroupView_ == nullptr || view_ == nullptr) return;
  pageGroupView_->setVisible(view_->IsRegionVisible(kMastersRegionPageGroup));
}

int32_t MastersWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  if (view_ != nullptr && view_->SaveState(out) != 0) return -1;
  if (pageGroupView_ == nullptr) return 0;
  MessageRef group = ObtainNestedMessageFromPool(out);
  if (!group || pageGroupView_->SaveState(*group) != 0 || out.AppendMessage("mw_pg", group) != 0) {
    WriteLogLine(kLogError, "MastersWindow: could not save the page group state\n");
    return -1;
  }
  return 0;
}

int32_t MastersWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  Rect geometry;
  if (state.ReadRect("geometry", 0, geometry) == 0) {
    const QSize saved(int(std::lround(geometry.Right() - geometry.Left())),
                      int(std::lround(geometry.Bottom() - geometry.Top())));
    restoredSize_ = saved.width() > 0 && saved.height() > 0 ? saved : QSize();  // none for a place only
    hasRestoredSizeStart_ = false;
  }
  if (pageGroupView_ != nullptr) {
    MessageRef group;
    if (state.ReadMessage("mw_pg", group) != 0 || !group) group = SharedEmptyMessage();
    (void)pageGroupView_->RestoreState(*group);  // always 0
  }
  if (view_ != nullptr) view_->RestoreState(state);
  UpdatePageGroupsVisible();
  return 0;
}

bool MastersWindow::HandleApplicationEvent(QObject* watched, QEvent* event) {
  if (view_ != nullptr && event->type() == QEvent::KeyPress && isActiveWindow() &&
      QApplication::activePopupWidget() == nullptr) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F && (key->modifiers() & Qt::ControlModifier) != 0) {
      view_->ClickMasterFlipButton();
      return true;
    }
  }
  return OrvStandardWindow::HandleApplicationEvent(watched, event);
}

void MastersWindow::SetPrimaryPageIndex(int32_t index) {
  if (view_ == nullptr) return;
  if (IPagerAxis* pager = view_->GetPrimaryPager(); pager != nullptr) pager->SetFirstVisibleCellIndex(index);
  view_->ScheduleUpdateStrips();
}

void MastersWindow::SetFlipIndex(int32_t index) {
  if (view_ == nullptr) return;
  view_->SetAllFlipModes(index >= 0 ? 1 : 0);
}

void MastersWindow::LaunchEQWindow(int16_t channel) {
  if (view_ == nullptr || (uint16_t(channel) & 0x8000) != 0) return;
  uint32_t type = 0;
  switch (kind_) {
    case component::kInput: type = MakeTypeCode("ovw5"); break;
    case component::kOutput: type = MakeTypeCode("ovw6"); break;
    case component::kAux: type = MakeTypeCode("ovw7"); break;
    default: return;
  }
  MessageRef message = GetMessageFromPool(MakeTypeCode("EqW0"));
  if (!message.IsValid() || message->AppendInt32("eqIdx", int32_t(channel)) != 0) return;  // out of memory, logged
  ShowHideWindowType(3, int(type), message, true, true);
}

}  // namespace msgkit
