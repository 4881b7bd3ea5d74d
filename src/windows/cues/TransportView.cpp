// TransportView.cpp — the paged view of transport rows, one per cue-list player, with the display flags they share.
#include "windows/cues/TransportView.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "windows/cues/TransportRow.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QBoxLayout>

#include <algorithm>

namespace msgkit {
namespace {

constexpr const char* kTransportRowKey = "tw_row";

}  // namespace

TransportView::TransportView(OrvStandardWindow* window, IControlPointValueUpdateGateway* hostGateway,
                             IControlPointValueUpdateGateway* controlPointGateway,
                             IAutomationUpdateGateway* hostAutomationGateway,
                             IAutomationUpdateGateway* automationGateway, QWidget* parent)
    : OrvPageView(hostGateway, controlPointGateway, false, false, 0, 0, true, 1, 16, parent),
      hostGateway_(hostGateway),
      controlPointGateway_(controlPointGateway),
      hostAutomationGateway_(hostAutomationGateway),
      automationGateway_(automationGateway),
      restored_(GetMessageFromPool()),
      flags_(kTransportInitialDisplayFlags),
      colors_(MakeTransportColors(IsDarkColorSchemeEnabled() != 0)),
      window_(window) {}

TransportRow* TransportView::GetRow(uint32_t i) const { return static_cast<TransportRow*>(GetStrip(i)); }

void TransportView::RequestStateUpload() const {
  if (window_ != nullptr) window_->RequestDelayedWindowStateUpload();
}

ControlPointAddress TransportView::GetAxisAddress(int32_t axis, int32_t& subIndex) const {
  (void)subIndex;
  return axis == 0 ? ControlPointAddress(component::kAutomation) : ControlPointAddress();
}

OrvPageStrip* TransportView::CreateStrip(QWidget* container) {
  auto* row = new TransportRow(this, hostGateway_, controlPointGateway_, hostAutomationGateway_, automationGateway_,
                               container);
  row->ApplyDisplayFlags(flags_);
  // A new row takes the layout saved for its position, else that of the nearest lower
  // position that was saved: rows beyond the saved ones look like the last saved row.
  if (restored_) {
    for (int32_t i = std::min<int32_t>(int32_t(GetNumStrips()), int32_t(restored_->CountFieldItems(kTransportRowKey, kMessageTypeCode)) - 1);
         i >= 0; --i) {
      MessageRef layout;
      if (restored_->ReadMessage(kTransportRowKey, uint32_t(i), layout) == 0 && layout) {
        (void)row->RestoreState(*layout);
        break;
      }
    }
  }
  return row;
}

QLayout* TransportView::CreateStripLayout(QWidget* container, bool vertical) {
  if (vertical) return NewVBoxLayout(container, 0, 10);
  return NewHBoxLayout(container, 0, 10);
}

int32_t TransportView::SaveState(Message& message) const {
  if (OrvPageView::SaveState(message) != 0) return -1;
  for (uint32_t i = 0; i < GetNumStrips(); ++i) {
    MessageRef layout = ObtainNestedMessageFromPool(message);
    if (!layout || GetRow(i)->SaveState(*layout) != 0 || message.AppendMessage(kTransportRowKey, layout) != 0) {
      return -1;
    }
  }
  return 0;
}

void TransportView::RestoreState(const Message& message) {
  OrvPageView::RestoreState(message);
  MessageRef copy = GetMessageFromPool();
  if (copy) {
    *copy = message;
    restored_ = copy;
  }
  for (uint32_t i = 0; i < GetNumStrips(); ++i) {
    MessageRef layout;
    if (message.ReadMessage(kTransportRowKey, i, layout) == 0 && layout) (void)GetRow(i)->RestoreState(*layout);
  }
}

void TransportView::SetDisplayFlags(int32_t flags) {
  if (flags == flags_) return;
  flags_ = flags;
  for (uint32_t i = 0; i < GetNumStrips(); ++i) GetRow(i)->ApplyDisplayFlags(flags);
}

}  // namespace msgkit
