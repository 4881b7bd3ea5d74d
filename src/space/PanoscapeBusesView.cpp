// PanoscapeBusesView.cpp — the Panoscape window's page view: one bus page per Panoscape bus, paged by bus and output.
#include "space/PanoscapeBusesView.h"

#include "controlpoints/ComponentCodes.h"
#include "space/PanoscapeBus.h"
#include "space/PanoscapeGraphicsScene.h"
#include "space/PanoscapeMenuWidget.h"
#include "space/PanoscapeWindow.h"
#include "space/TrajectoryMenuWidget.h"

#include <QBoxLayout>
#include <QPushButton>

#include <array>

namespace msgkit {
namespace {

using namespace component;

constexpr const char* kPageStatesField = "pnbv_bs";
// Bus pages are tall: one shows by default; a page holds 16 output cells by default.
constexpr int32_t kDefaultVisiblePages = 1;
constexpr int32_t kDefaultVisibleOutputs = 16;
constexpr int32_t kMaxVisibleCells = 32;

}  // namespace

PanoscapeBusesView::PanoscapeBusesView(PanoscapeWindow* window, IAutomationUpdateGateway* automation,
                                       IControlPointValueUpdateGateway* watcherGateway,
                                       IControlPointValueUpdateGateway* widgetGateway, QWidget* parent)
    // The pages stack as rows, so the vertical pager pages buses and the horizontal one outputs.
    : OrvPageView(watcherGateway, widgetGateway, false, true, kDefaultVisibleOutputs, kMaxVisibleCells, true,
                  kDefaultVisiblePages, kMaxVisibleCells, parent),
      window_(window),
      automation_(automation),
      watcherGateway_(watcherGateway),
      widgetGateway_(widgetGateway) {
  SetPagingKeys(Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8);
}

PanoscapeBus* PanoscapeBusesView::GetPage(uint32_t i) const { return qobject_cast<PanoscapeBus*>(GetStrip(i)); }

void PanoscapeBusesView::SetDisplayBits(uint32_t bits) {
  if (bits == displayBits_) return;
  displayBits_ = bits;
  for (uint32_t i = GetNumStrips(); i-- > 0;) {
    if (PanoscapeBus* page = GetPage(i); page != nullptr) page->SetDisplayBits(bits);
  }
}

void PanoscapeBusesView::SetGridSpacings(const PanoscapeGridSpacing& cartesian, const PanoscapeGridSpacing& polar) {
  if (cartesian == spacings_[0] && polar == spacings_[1]) return;
  spacings_[0] = cartesian;
  spacings_[1] = polar;
  for (uint32_t i = 0; i < GetNumStrips(); ++i) {
    if (PanoscapeBus* page = GetPage(i); page != nullptr) page->SetGridSpacings(cartesian, polar);
  }
}

ControlPointAddress PanoscapeBusesView::GetAxisAddress(int32_t axis, int32_t& subIndex) const {
  subIndex = -1;
  if (axis == 0) return ControlPointAddress(kPanoscape, kBus);
  if (axis == 1) return ControlPointAddress(kOutput);
  return ControlPointAddress();
}

OrvPageStrip* PanoscapeBusesView::CreateStrip(QWidget* container) {
  auto* page = new PanoscapeBus(window_, automation_, watcherGateway_, widgetGateway_, this, GetConfiguration(),
                                container);  // owned by `container`, deleted by the page view
  connect(page, &PanoscapeBus::RequestDelayedWindowStateUpload, window_,
          &OrvStandardWindow::RequestDelayedWindowStateUpload);
  AttachMenus(page);
  page->SetDisplayBits(displayBits_);
  page->SetGridSpacings(spacings_[0], spacings_[1]);
  RestorePageFromSavedState(page, GetNumStrips());
  return page;
}

void PanoscapeBusesView::AttachMenus(PanoscapeBus* page) {
  QPushButton* trajectoryButton = page->GetTrajectoryMenuButton();
  std::array<OrvMenuWidget*, 3> menus{};
  if (trajectoryButton != nullptr) {
    auto* menu = new TrajectoryMenuWidget(widgetGateway_, automation_, this, trajectoryButton);  // owned by the button
    trajectoryButton->setMenu(menu);
    menus[0] = menu;
  }
  const int16_t slots[2] = {kA, kB};
  for (int32_t slot = 0; slot < 2; ++slot) {
    QPushButton* button = page->GetMapMenuButton(slot);
    if (button == nullptr) continue;
    // Both slots insert through scene A's loader, each into the map chosen in its own slot.
    auto* menu = new PanoscapeMenuWidget(slots[slot], widgetGateway_, automation_, page->GetScene(0), this,
                                         button);  // owned by the button
    button->setMenu(menu);
    menus[size_t(slot) + 1] = menu;
  }
  for (OrvMenuWidget* menu : menus) {
    if (menu == nullptr) continue;
    connect(menu, &OrvMenuWidget::SelectedObjectChanged, page, &PanoscapeBus::UpdateButtonsStatus);
    connect(menu, &OrvMenuWidget::SelectedObjectUpdated, page, &PanoscapeBus::UpdateButtonsStatus);
  }
}

void PanoscapeBusesView::RestorePageFromSavedState(PanoscapeBus* page, uint32_t position) const {
  const uint32_t saved = savedState_.CountFieldItems(kPageStatesField, kMessageTypeCode);
  if (saved == 0) return;
  // A page past the saved ones looks like the last saved page.
  for (uint32_t i = position < saved ? position + 1 : saved; i-- > 0;) {
    MessageRef state;
    if (savedState_.ReadMessage(kPageStatesField, i, state) != 0 || !state) continue;
    if (page->RestoreState(*state) == 0) return;
  }
}

QLayout* PanoscapeBusesView::CreateStripLayout(QWidget* container, bool vertical) {
  QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(container))
                                : static_cast<QBoxLayout*>(new QHBoxLayout(container));
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(5);
  return layout;
}

int32_t PanoscapeBusesView::SaveState(Message& message) const {
  if (OrvPageView::SaveState(message) != 0) return -1;
  for (uint32_t i = 0; i < GetNumStrips(); ++i) {
    const PanoscapeBus* page = GetPage(i);
    if (page == nullptr) continue;
    MessageRef state = ObtainNestedMessageFromPool(message);
    if (!state || page->SaveState(*state) != 0 || message.AppendMessage(kPageStatesField, state) != 0) return -1;
  }
  return 0;
}

void PanoscapeBusesView::RestoreState(const Message& message) {
  OrvPageView::RestoreState(message);
  savedState_ = message;
  const uint32_t saved = savedState_.CountFieldItems(kPageStatesField, kMessageTypeCode);
  // Entries beyond the pages held wait for pages made later.
  for (uint32_t i = 0; i < GetNumStrips() && i < saved; ++i) {
    PanoscapeBus* page = GetPage(i);
    MessageRef state;
    if (page == nullptr || savedState_.ReadMessage(kPageStatesField, i, state) != 0 || !state) continue;
    (void)page->RestoreState(*state);  // a page keeps its defaults where the entry lacks fields
  }
}

}  // namespace msgkit
