// VGroupsWindow.cpp — the VGroups window: one master strip per virtual group, with listen CLEAR and HOLD in its header.
#include "windows/mixing/VGroupsWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "windows/mixing/MastersHeaderStrip.h"

#include <QBoxLayout>
#include <QCoreApplication>

#include <algorithm>

namespace msgkit {
namespace {

using namespace component;

// The listen cell holds the header's CLEAR and, below it, HOLD, which keeps a VGroup's
// listen on while others are picked.
class VGroupHeaderStrip : public MastersHeaderStrip {
 public:
  VGroupHeaderStrip(MastersView* view, QWidget* parent) : MastersHeaderStrip(view, 0x100, parent) {}

  void DoLabelUpdates() override {
    // Made here with "HOLD"; the base's "CLEAR" then only places it.
    PlaceHeaderCell(QCoreApplication::translate("MastersHeaderStrip", "HOLD"), QStringLiteral("pfl1"));
    MastersHeaderStrip::DoLabelUpdates();
    // The cell takes the height of the strips' one listen button; CLEAR and HOLD need two
    // rows, so it grows about the same centre instead of squeezing them on top of each other.
    QWidget* cell = GetHeaderCell(QStringLiteral("pfl1"));
    if (cell == nullptr || cell->isHidden()) return;
    const QRect placed = cell->geometry();
    const int height = std::max(placed.height(), cell->sizeHint().height());
    cell->setGeometry(placed.x(), std::max(0, placed.center().y() - height / 2), placed.width(), height);
  }

  QWidget* CreateHeaderCell(const QString& text, const QString& name, QWidget* parent) override {
    if (name != QLatin1String("pfl1")) return MastersHeaderStrip::CreateHeaderCell(text, name, parent);
    auto* cell = new QWidget(parent);
    cell->setObjectName(name);
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(
        MastersHeaderStrip::CreateHeaderCell(QCoreApplication::translate("MastersHeaderStrip", "CLEAR"), name, cell));
    auto* hold = new OrvToggleButtonWidget(text, GetMastersView()->GetMixerGateway(), nullptr, cell);
    hold->setObjectName(QStringLiteral("hold"));
    hold->SetBaseAddress(ControlPointAddress(kVGroup, kListen, kHold));
    const QColor green(Qt::green);
    hold->SetStateColors(IsDarkColorSchemeEnabled() != 0 ? green.darker(140) : green, GetDefaultButtonColor());
    layout->addWidget(hold);
    return cell;
  }
};

}  // namespace

VGroupsMastersView::VGroupsMastersView(IControlPointValueUpdateGateway* hostGateway,
                                       IControlPointValueUpdateGateway* mixerGateway, uint32_t viewFlags,
                                       uint32_t initialRegions, QWidget* parent)
    : MastersView(ControlPointAddress(kVGroup), hostGateway, mixerGateway, viewFlags, initialRegions, parent) {}

MastersHeaderStrip* VGroupsMastersView::CreateMastersHeaderStrip(QWidget* parent) {
  return new VGroupHeaderStrip(this, parent);
}

VGroupsWindow::VGroupsWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : MastersWindow(kVGroup, args, permissionMask, kVGroupsViewFlags, parent) {}

uint32_t VGroupsWindow::GetWindowType() const { return MakeTypeCode("ovwF"); }

MastersView* VGroupsWindow::CreateMastersView(QWidget* parent) {
  return new VGroupsMastersView(&GetHostControlPointGateway(), ViewMixerGateway(), GetViewFlags(),
                                kMastersKnownRegions, parent);
}

}  // namespace msgkit
