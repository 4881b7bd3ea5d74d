// SystemStatusWindow.cpp — the system status window's areas, Display menu, shrinking and state.
#include "windows/mixing/SystemStatusWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvLabelWidgets.h"
#include "widgets/ProjectChecksumWidget.h"
#include "windows/mixing/LoadMeter.h"
#include "windows/mixing/SystemStatusView.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace msgkit {
namespace {

using namespace component;

// The Display menu's switches, their window-state keys, in menu order.
constexpr const char* kStatusAreaKeys[] = {"ss_sd", "ss_sw", "ss_ss"};

// Index of the server in the checksum and subscription-count control points.
constexpr int16_t kServerStatusIndex = 56;

}  // namespace

// Only the menu is made here; the areas it switches follow in InitializeWindow, so until then the
// code that uses them has to test for null. The numbers 0 to 2 match the order of kStatusAreaKeys,
// which SaveState and RestoreState rely on.
SystemStatusWindow::SystemStatusWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  displayMenu_ = new QMenu(tr("&Display"), this);
  actions_[0] = AddMenuAction(displayMenu_, tr("Show DSPs"), this, &SystemStatusWindow::ToggleShowDSPsEnabled,
                              QKeySequence(), 0, -1, true);
  actions_[1] = AddMenuAction(displayMenu_, tr("Show Reelix"), this, &SystemStatusWindow::ToggleShowReelixEnabled,
                              QKeySequence(), 1, -1, true);
  actions_[2] = AddMenuAction(displayMenu_, tr("Show Server"), this, &SystemStatusWindow::ToggleShowServerEnabled,
                              QKeySequence(), 2, -1, true);
  // The switches start unchecked; RestoreState checks each one unless the saved state says
  // otherwise.
  for (QAction* action : actions_) action->setChecked(false);
  InsertMenu(displayMenu_->title(), displayMenu_);
}

uint32_t SystemStatusWindow::GetWindowType() const { return MakeTypeCode("ovw?"); }

void SystemStatusWindow::InitializeWindow() {
  OrvStandardWindow::InitializeWindow();
  QWidget* client = GetClientArea();
  QVBoxLayout* layout = NewVBoxLayout(client, 2, 2);
  frames_ = new SystemStatusView(kFrame, &GetMixerGateway(), &GetHostControlPointGateway(), client);
  frames_->setObjectName(QStringLiteral("frames"));
  // The two views need different keys because both install their key filter on this same window:
  // F5 and F6 page the frames, F7 and F8 the playback units.
  frames_->SetPagingKeys(Qt::Key_F5, Qt::Key_F6, 0, 0);
  reelix_ = new SystemStatusView(kReelix, &GetMixerGateway(), &GetHostControlPointGateway(), client);
  reelix_->setObjectName(QStringLiteral("reelix"));
  reelix_->SetPagingKeys(Qt::Key_F7, Qt::Key_F8, 0, 0);
  for (SystemStatusView* view : {frames_, reelix_}) {
    connect(view, &OrvPageView::VisiblePagesChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
    view->InstallPagingKeyFilter(this);
    layout->addWidget(view);
  }
  // Takes up spare height, which keeps the server panel at the bottom edge when few rows are
  // shown.
  layout->addStretch(20);
  // Must come after frames_ is made, because the panel borrows its count normalizer.
  serverPanel_ = BuildServerPanel(client);
  layout->addWidget(serverPanel_);
  // Connected only once all areas exist, so extents reported while they are being built do not
  // reach the resize code.
  for (SystemStatusView* view : {frames_, reelix_}) {
    connect(view, &OrvPageView::TotalStripAreaExtentChanged, this, &SystemStatusWindow::TotalStripAreaExtentChanged);
  }
}

// The server is a single unit, not a paged one, so its widgets get a null page source where those
// in the rows get their view.
QFrame* SystemStatusWindow::BuildServerPanel(QWidget* parent) {
  IControlPointValueUpdateGateway* gateway = &GetMixerGateway();
  QFrame* panel = NewSunkenPanelFrame(parent);
  panel->setObjectName(QStringLiteral("server"));
  panel->setAutoFillBackground(true);
  SetWidgetBackgroundColor(panel, QApplication::palette().color(QPalette::Active, QPalette::Button), true);
  QHBoxLayout* layout = NewHBoxLayout(panel, 5, 5);
  QLabel* title = NewStatusTitleLabel(panel, QString());
  title->setText(tr("Server"));
  layout->addWidget(title);
  auto* column = new QWidget(panel);
  layout->addWidget(column, 1);
  QVBoxLayout* columnLayout = NewVBoxLayout(column, 0, 3);
  const ControlPointAddress kStatusIndexStep(0, 0, 1);
  auto* cpu = new LoadMeter(tr("CPU Load"), gateway, nullptr, column, 0.8f, 1.0f);
  cpu->setObjectName(QStringLiteral("cpu"));
  cpu->SetBaseAddress(ControlPointAddress(kServer, kDSP));
  cpu->SetOffsetAddress(0, kStatusIndexStep);
  columnLayout->addWidget(cpu);
  auto* memory = new LoadMeter(tr("Memory Usage"), gateway, nullptr, column, 0.8f, 1.0f);
  memory->setObjectName(QStringLiteral("memory"));
  memory->SetBaseAddress(ControlPointAddress(kServer, kMemory));
  memory->SetOffsetAddress(0, kStatusIndexStep);
  columnLayout->addWidget(memory);
  auto* lineWidget = new QWidget(column);
  columnLayout->addWidget(lineWidget);
  QHBoxLayout* line = NewHBoxLayout(lineWidget, 0, -1);
  line->addStretch();
  auto* checksum = new ProjectChecksumWidget(gateway, nullptr, tr("OK"), tr("MISMATCH"), tr("Unknown"), lineWidget, -1);
  checksum->setObjectName(QStringLiteral("checksum"));
  // The server's fixed index stands where a frame row adds its page index: (kDSP, kChecksum, 56)
  // instead of (kDSP, kChecksum, n).
  checksum->SetBaseAddress(ControlPointAddress(kDSP, kChecksum, kServerStatusIndex));
  line->addWidget(checksum);
  line->addStretch();
  line->addWidget(new QLabel(tr("Subscriptions") + QLatin1Char(':'), lineWidget));
  auto* subscriptions = new OrvLabelWidget(gateway, nullptr, lineWidget);
  subscriptions->setObjectName(QStringLiteral("subscriptions"));
  // The index is the fourth component here, after kCount, as in the subscription cell of a frame
  // row.
  subscriptions->SetBaseAddress(ControlPointAddress(kFrame, kSubscription, kCount, kServerStatusIndex));
  subscriptions->SetNormalizer(frames_->GetCountNormalizer());
  line->addWidget(subscriptions);
  line->addStretch();
  return panel;
}

// Records which view changed and its new extent, then leaves the resizing to the Aux method.
// sender() is only valid during the signal's delivery, so the view has to be noted now and not
// when the timer fires.
void SystemStatusWindow::TotalStripAreaExtentChanged(int extent) {
  if (isMaximized()) return;
  extent_ = extent;
  extentView_ = qobject_cast<SystemStatusView*>(sender());
  // With this window as context object, Qt drops the call if the window is destroyed first.
  QTimer::singleShot(1, this, &SystemStatusWindow::TotalStripAreaExtentChangedAux);
}

void SystemStatusWindow::TotalStripAreaExtentChangedAux() {
  // The view keeps its height when rows go away; the window gives up the room they left
  // and keeps everything else (menu bar, the other view, the server panel) as it is.
  SystemStatusView* view = extentView_ != nullptr ? extentView_.data() : frames_;
  // Tested again because the window may have been maximized between the signal and the timer.
  if (view == nullptr || isMaximized()) return;
  // Room the view no longer needs: a view 400 high with an extent of 300 leaves 100, so a window
  // of 700 shrinks to 600. Zero or less means the rows fill the view, and the window is not
  // enlarged for them.
  const int slack = view->height() - extent_;
  if (slack <= 0) return;
  const int height = std::max(this->height() - slack, minimumSizeHint().height());
  // The clamp to the minimum height can cancel the whole reduction; without this test the window
  // could even grow.
  if (height >= this->height()) return;
  resize(width(), height);
  MoveWindowOntoScreen(width(), height);
}

// The three toggle handlers do the same work: none receives a state, since UpdateVisibleAreas
// reads it from the actions. The upload request makes the choice part of the saved window state.
void SystemStatusWindow::ToggleShowDSPsEnabled() {
  RequestDelayedWindowStateUpload();
  UpdateVisibleAreas();
}

void SystemStatusWindow::ToggleShowReelixEnabled() {
  RequestDelayedWindowStateUpload();
  UpdateVisibleAreas();
}

void SystemStatusWindow::ToggleShowServerEnabled() {
  RequestDelayedWindowStateUpload();
  UpdateVisibleAreas();
}

// Testing frames_ covers the units view and the server panel too, as InitializeWindow makes all
// three together. Before that there is nothing to show or hide, and the checked states simply wait
// in the actions.
void SystemStatusWindow::UpdateVisibleAreas() {
  if (frames_ == nullptr) return;
  frames_->setVisible(actions_[0]->isChecked());
  reelix_->setVisible(actions_[1]->isChecked());
  serverPanel_->setVisible(actions_[2]->isChecked());
}

int32_t SystemStatusWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  if (frames_ != nullptr) {
    if (frames_->SaveState(out) != 0) return -1;
    // The frames view writes straight into `out`; the units view gets a nested message, since both
    // are of the same class and would otherwise write the same field names.
    MessageRef units = ObtainNestedMessageFromPool(out, 0);
    if (!units || reelix_->SaveState(*units) != 0 || out.AppendMessage("ss_rl", units) != 0) return -1;
  }
  for (uint32_t i = 0; i < 3; ++i) {
    // Saved even when the areas do not exist yet, because the actions are made in the constructor.
    // A failure returns -1 and may leave `out` partly filled.
    if (out.AppendBool(kStatusAreaKeys[i], actions_[i]->isChecked()) != 0) return -1;
  }
  return 0;
}

// Reverses SaveState: frames from the top level, units from "ss_rl", then the three switches. Only
// a failure of the base class is reported; missing fields of this window fall back to defaults.
int32_t SystemStatusWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  if (frames_ != nullptr) {
    frames_->RestoreState(state);
    // Without its own state the units view still takes the pager's defaults: skipping
    // it would leave it showing no rows at all.
    MessageRef units;
    if (state.ReadMessage("ss_rl", units) != 0 || !units) units = SharedEmptyMessage();
    reelix_->RestoreState(*units);
  }
  for (uint32_t i = 0; i < 3; ++i) {
    bool shown = true;
    // A missing key means shown, so an empty state brings up all three areas. The value is set
    // again so that it does not depend on what a failed read left behind.
    if (state.ReadBool(kStatusAreaKeys[i], shown) != 0) shown = true;
    actions_[i]->setChecked(shown);
  }
  // Runs after all three switches are set, so the areas are brought in line with the complete
  // restored state.
  UpdateVisibleAreas();
  return 0;
}

}  // namespace msgkit
