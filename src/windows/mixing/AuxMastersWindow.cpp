// AuxMastersWindow.cpp — the aux masters window: one master strip per aux and an "Aux Mute" toggle in the header.
#include "windows/mixing/AuxMastersWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "windows/mixing/MastersColumn.h"
#include "windows/mixing/MastersHeaderStrip.h"

#include <QCoreApplication>

namespace msgkit {
namespace {

using namespace component;

// The header's "Aux Mute" row sits beside the strips' EQ buttons and mutes every aux at once.
class AuxMastersHeaderStrip : public MastersHeaderStrip {
 public:
  AuxMastersHeaderStrip(MastersView* view, QWidget* parent) : MastersHeaderStrip(view, 0x100, parent) {}

  void DoLabelUpdates() override {
    // Added before the base class adds its own rows. CreateRowWidget below recognises the row by
    // the key "eq", so the two strings must stay the same.
    AddLabelRow(QCoreApplication::translate("MastersHeaderStrip", "Aux Mute"), QStringLiteral("eq"));
    MastersHeaderStrip::DoLabelUpdates();
  }

  QWidget* CreateRowWidget(const QString& text, const QString& key, QWidget* parent) override {
    if (key != QLatin1String("eq")) return MastersHeaderStrip::CreateRowWidget(text, key, parent);
    // The null page source and the lack of offset addresses keep this toggle on one fixed address,
    // whichever auxes the strips show.
    auto* mute = new OrvToggleButtonWidget(text, GetMastersView()->GetMixerGateway(), nullptr, parent);
    mute->setObjectName(QStringLiteral("eq"));
    mute->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    mute->SetBaseAddress(ControlPointAddress(kSystem, kAux, kMute));
    const QColor red(Qt::red);
    mute->SetStateColors(IsDarkColorSchemeEnabled() != 0 ? red.darker(140) : red, GetDefaultButtonColor());
    return mute;
  }
};

}  // namespace

// The base constructor gets the same address as the member, but runs before the member is set;
// virtual calls made during it do not reach this class's overrides.
AuxMastersView::AuxMastersView(IControlPointValueUpdateGateway* hostGateway,
                               IControlPointValueUpdateGateway* mixerGateway, uint32_t viewFlags,
                               uint32_t initialRegions, QWidget* parent)
    : MastersView(ControlPointAddress(kAux), hostGateway, mixerGateway, viewFlags, initialRegions, parent),
      primaryIndexAddress_(kAux) {}

// Axis 0 is answered from the member at each call, so a new primary index address counts from the
// next query on. The other axes stay with the base class.
ControlPointAddress AuxMastersView::GetAxisAddress(int32_t axis, int32_t& subIndex) const {
  if (axis != 0) return MastersView::GetAxisAddress(axis, subIndex);
  subIndex = -1;
  return primaryIndexAddress_;
}

void AuxMastersView::SetPrimaryIndexAddress(const ControlPointAddress& address) {
  // UpdateVisibleRegions passes the aux address on each call, so without this test each change of
  // regions would apply the whole configuration again.
  if (address == primaryIndexAddress_) return;
  primaryIndexAddress_ = address;
  // The address is stored first, so the held configuration, sent again as if it had just arrived,
  // is laid out under the new one. With no configuration held there is nothing to lay out yet.
  if (HasConfiguration()) ControlPointValueUpdated(FrameConfigAddress(), ControlPointValue(GetConfiguration()));
  FlipModeUpdated();
}

void AuxMastersView::UpdateVisibleRegions() {
  MastersView::UpdateVisibleRegions();
  // Runs after the base update, so the view ends on the auxes. An address set from outside through
  // SetPrimaryIndexAddress therefore lasts only until the next call of this slot.
  SetPrimaryIndexAddress(ControlPointAddress(kAux));
}

MastersColumn* AuxMastersView::CreateColumn(QWidget* parent) { return new MastersColumn(this, 1, parent); }

MastersHeaderStrip* AuxMastersView::CreateMastersHeaderStrip(QWidget* parent) {
  return new AuxMastersHeaderStrip(this, parent);
}

AuxMastersWindow::AuxMastersWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : MastersWindow(kAux, args, permissionMask, kAuxMastersViewFlags, parent) {}

uint32_t AuxMastersWindow::GetWindowType() const { return MakeTypeCode("ovw4"); }

// The view starts with kMastersKnownRegions; kAuxMastersDefaultRegions is what it reports through
// GetDefaultVisibleRegions. The flags are the ones the window holds, given to its base class at
// construction.
MastersView* AuxMastersWindow::CreateMastersView(QWidget* parent) {
  return new AuxMastersView(&GetHostControlPointGateway(), ViewMixerGateway(), GetViewFlags(), kMastersKnownRegions,
                            parent);
}

}  // namespace msgkit
